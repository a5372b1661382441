/*
 * Loads samples through the synthesizer and reads font files ahead in the background.
 * LoadAllPresets takes the font list, gives each font a share of the bar equal to its preset
 * count, and passes a FontWatch into the synthesizer's load, which turns unit counts into bar
 * positions and carries a stop request back. QueueFontsForCaching weighs which fonts supply the
 * group's presets and hands the files with the highest counts to a TCacheThread, which reads them
 * and drops the bytes. That thread writes to the CacheLog of the FontCache that made it, so the
 * old thread is joined before a new one starts.
 */
#include "soundfont/loading.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "engine/engine.h"
#include "settings/text_file.h"
#include "soundfont/fonts.h"

namespace tavik {

int LoadPresetSamples(const SoundFonts& fonts, int bank, int program) {
  return fonts.LoadPresetSamples(bank, program);
}

namespace {

// A font whose info cannot be read counts as 0 presets: it gets no share of the bar, but
// LoadAllPresets still loads it.
int PresetsOf(Synth& synth, SynthHandle font) {
  FontInfo info;
  return synth.FontGetInfo(font, &info) ? static_cast<int>(info.presets) : 0;
}

// One font's load seen as presets on the bar: its share filled as its units load.
class FontWatch : public LoadWatch {
 public:
  FontWatch(SoundFonts& fonts, LoadProgress* progress, int base, int share, int total)
      : fonts_(fonts), progress_(progress), base_(base), share_(share), total_(total) {}
  bool Progress(std::uint64_t done, std::uint64_t of) override {
    if (progress_) {
      // With base 100, share 50 and 3 of 12 units done, the bar stands at 100 + 12 = 112. The
      // product is taken in double, so large unit counts do not overflow the int share.
      const int shown =
          base_ + (of == 0 ? 0 : static_cast<int>(static_cast<double>(share_) * done / of));
      if (shown != shown_) {
        shown_ = shown;
        progress_->Advance(shown, total_);
      }
      progress_->ProcessMessages();
      if (progress_->StopRequested()) return false;
    }
    return !fonts_.LoadingStopped();
  }
  // Without a progress object shown_ stays -1, so a load that ends early then counts just the
  // fonts finished before it.
  int shown() const { return shown_ < 0 ? base_ : shown_; }

 private:
  SoundFonts& fonts_;
  LoadProgress* progress_;
  int base_, share_, total_;
  int shown_ = -1;
};

}  // namespace

int LoadAllCount(const SoundFonts& fonts) {
  int total = 0;
  for (const SoundFonts::FontToLoad& f : fonts.FontsToLoad())
    total += PresetsOf(*fonts.engine().synth, f.handle);
  return total;
}

LoadAllResult LoadAllPresets(SoundFonts& fonts, LoadProgress* progress, int pauseAfterMs) {
  LoadAllResult result;
  Synth& synth = *fonts.engine().synth;
  const std::vector<SoundFonts::FontToLoad> list = fonts.FontsToLoad();
  const int total = LoadAllCount(fonts);
  if (progress) progress->ProcessMessages();
  int base = 0;
  for (const SoundFonts::FontToLoad& f : list) {
    const int share = PresetsOf(synth, f.handle);
    FontWatch watch(fonts, progress, base, share, total);
    const int err = synth.FontLoadAll(f.handle, &watch);
    // Taken before the error checks, so a stop or a failure reports the part reached; a complete
    // font replaces it with its full share below.
    result.loaded = watch.shown();
    if (err == kSynthErrorStopped) {
      result.stopped = true;
      return result;
    }
    if (err != 0) {
      result.error = err;
      result.errorFile = f.path;
      return result;
    }
    base += share;
    result.loaded = base;
    if (progress) progress->Advance(base, total);
  }
  if (pauseAfterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseAfterMs));
  if (progress) progress->ProcessMessages();
  return result;
}

std::uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool CacheLog::Find(const std::string& lowerPath, std::uint32_t* tick) const {
  auto it = entries_.find(lowerPath);
  if (it == entries_.end()) return false;
  *tick = it->second;
  return true;
}

void CacheLog::Store(const std::string& lowerPath, std::uint32_t tick) {
  entries_[lowerPath] = tick;
}

TCacheThread::TCacheThread(std::vector<std::string> paths, CacheLog& log, int startDelayMs)
    : paths_(std::move(paths)), log_(log), startDelayMs_(startDelayMs) {
  // Started in the body, when the members that Run uses have been constructed.
  thread_ = std::thread([this] { Run(); });
}

TCacheThread::~TCacheThread() { Stop(); }

void TCacheThread::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void TCacheThread::Run() {
  // The start delay also listens for a stop, so shutting down right after a load is quick.
  for (int waited = 0; waited < startDelayMs_ && !stop_.load(); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, startDelayMs_ - waited)));
  std::vector<char> buffer(kCacheBlockBytes);
  for (const std::string& path : paths_) {
    if (stop_.load()) break;
    const std::string lower = LowerAscii(path);
    std::uint32_t last;
    // The unsigned difference stays right when the tick count wraps: last 4294967000 and now 704
    // give 1000 ms.
    if (log_.Find(lower, &last) && static_cast<std::uint32_t>(TickCount() - last) <= kCacheRereadMs)
      continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;  // the rest of the list is not read
    bool stopped = false;
    for (;;) {
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes_.fetch_add(static_cast<std::uint64_t>(n));
      if (static_cast<std::size_t>(n) < buffer.size()) break;
      if (stop_.load()) {
        stopped = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    // A file cut short is not logged, so a later thread reads it again.
    if (stopped) break;
    log_.Store(lower, TickCount());
  }
  finished_.store(true);
}

FontCache::~FontCache() { Stop(); }

void FontCache::Stop() {
  if (thread_) thread_->Stop();
}

std::vector<std::string> FontCache::QueueFontsForCaching(const SoundFonts& fonts) {
  std::vector<std::string> files;
  const TFontList& list = fonts.FontList();
  const int n = static_cast<int>(list.size());
  if (n == 0) return files;
  const ModBanks& mods = fonts.engine().Mods;
  std::vector<int> count(n, 0);
  for (int bank = 0; bank < kPresetBanks; ++bank) {
    bool any = false;
    for (int program = 0; program < 128 && !any; ++program)
      any = mods.PresetRow(bank, program) != 0;
    if (!any) continue;
    for (int program = 0; program < 128; ++program) {
      int p = fonts.FontForPresetKey(bank * 256 + program);
      // The range test drops answers that are not list positions. Three presets of bank 0 and five
      // of bank 8 count 35.
      if (p >= 0 && p < n && !list[p].CacheQueued) count[p] += (bank == 0 || bank == 128) ? 10 : 1;
    }
  }
  std::vector<int> sorted = count;
  std::sort(sorted.begin(), sorted.end(), std::greater<int>());
  // Padded with zeros to four entries, so that begin() + 4 below is valid for a group of fewer
  // fonts.
  sorted.resize(std::max<std::size_t>(sorted.size(), 4), 0);
  for (int i = 0; i < n; ++i) {
    if (count[i] < 1) continue;
    // Compares counts, not places, so ties come in together: counts 30, 20, 20, 10, 10 queue five
    // files.
    if (std::find(sorted.begin(), sorted.begin() + 4, count[i]) == sorted.begin() + 4) continue;
    files.push_back(list[i].FontPath);
    list[i].CacheQueued = true;
  }
  if (files.empty()) return files;
  if (thread_) {
    thread_->Stop();
    thread_.reset();
  }
  thread_ = std::make_unique<TCacheThread>(files, log_, startDelayMs);
  return files;
}

}  // namespace tavik
