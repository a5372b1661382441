// Loading strategies: the one-preset load (strategy 1), the load of every sample of the group's
// fonts (strategy 2), and the background pre-read of the most used font files (strategies 0 and
// 1).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tavik {

class SoundFonts;

// Loads the samples of the preset that (bank, program) resolves to; 0, or the synthesizer's
// error code. Safe on the MIDI input threads.
int LoadPresetSamples(const SoundFonts& fonts, int bank, int program);

// The loading window's side of LoadAllPresets: the progress bar, the message pump and "중지".
class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  virtual void Advance(int done, int total) = 0;  // presets; as the load goes on
  virtual bool StopRequested() = 0;               // looked at as the load goes on
  virtual void ProcessMessages() {}
};
struct LoadAllResult {
  int loaded = 0;         // presets the progress counted as loaded
  bool stopped = false;   // stopped by the user, or because the program is ending
  int error = 0;          // the synthesizer's error code when a font failed (the walk stops)
  std::string errorFile;  // that font's file
};
// Loading strategy 2: every sample of the fonts LoadSoundFont is opening (else of the fonts in
// force), font by font in the group's order, each whole (Synth::FontLoadAll). The progress
// counts presets: each font's share of the bar is its number of presets, filled as its samples
// load. A stop (the progress's, or SoundFonts::StopLoading) ends it within a fraction of a second;
// fonts loaded before stay loaded. progress may be null. pauseAfterMs: the wait after a
// complete walk (100 ms).
LoadAllResult LoadAllPresets(SoundFonts& fonts, LoadProgress* progress, int pauseAfterMs = 100);
// The number of presets LoadAllPresets will count.
int LoadAllCount(const SoundFonts& fonts);

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick count.
std::uint32_t TickCount();

// Lower-case font path -> tick count at which its last complete pre-read ended.
class CacheLog {
 public:
  bool Find(const std::string& lowerPath, std::uint32_t* tick) const;
  void Store(const std::string& lowerPath, std::uint32_t tick);
  std::size_t Size() const { return entries_.size(); }

 private:
  std::map<std::string, std::uint32_t> entries_;
};

constexpr std::uint32_t kCacheRereadMs = 900000;  // 15 minutes
constexpr std::size_t kCacheBlockBytes = 131072;

// Reads its files once, in 128 KB blocks with a 1 ms pause after each full block, so that the
// system's file cache holds them. Started at once; Stop asks it to end after the current block.
class TCacheThread {
 public:
  TCacheThread(std::vector<std::string> paths, CacheLog& log, int startDelayMs = 100);
  ~TCacheThread();  // stops and joins
  void Stop();      // asks to stop and waits until the thread has ended
  bool Finished() const { return finished_.load(); }
  std::uint64_t BytesRead() const { return bytes_.load(); }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  void Run();
  std::vector<std::string> paths_;
  CacheLog& log_;
  int startDelayMs_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<std::uint64_t> bytes_{0};
  std::thread thread_;
};

// The pre-read of one SoundFonts: at most one thread at a time; a new one starts only after the
// previous one has stopped and ended. CacheLog lives as long as this object.
class FontCache {
 public:
  ~FontCache();
  // Chooses the fonts with the four highest counts (bank 0 and drum kits weigh 10, other banks
  // 1; fonts already queued since their scan count 0), marks them queued and starts a thread on
  // them. Returns the paths queued (empty: none, and no thread is started).
  std::vector<std::string> QueueFontsForCaching(const SoundFonts& fonts);
  void Stop();  // stops and joins the current thread, if any
  // Window thread, and only while no thread runs (after Stop, or once it has finished).
  CacheLog& Log() { return log_; }
  TCacheThread* CacheThread() { return thread_.get(); }
  int startDelayMs = 100;

 private:
  CacheLog log_;
  std::unique_ptr<TCacheThread> thread_;
};

}  // namespace tavik
