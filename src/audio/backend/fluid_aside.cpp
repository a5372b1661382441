// The FluidSynth layer: soundfonts loaded aside, in a FluidSynth instance of their own, and moved
// into a stream's synthesizer once complete (fluid_synth_add_sfont): whole (loading strategy 2),
// or their tables only (strategies 0 and 1, ahead of the hand-over).
//
// FluidSynth reads a font without dynamic sample loading in one block; with it, each sample is
// looked up in a list of every sample loaded so far, which makes loading every preset of a big
// font take time that grows with the square of its size. So a whole load runs with dynamic
// loading off. Both kinds of load run off every lock of the layer: reading the tables of a font
// with thousands of instruments takes FluidSynth seconds.
//
// FluidSynth cannot cancel a load: its file callbacks are ours, and fail once the watch asks to
// stop; a stop that comes while FluidSynth builds its presets (no file read left to fail) gives
// the load up and leaves its thread to finish alone. FluidSynth tries its other loaders when ours
// fails, so the file is named to FluidSynth by a path that no file can have ("/dev/null/..."); only
// our callbacks know the real one. That name holds the file's identity too: FluidSynth shares
// sample data between loads of the same name, and a file changed on disk must not be taken for the
// one loaded before.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>

#include "audio/backend/fluid_synth.h"
#include "audio/backend/fluid_synth_internal.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it, and the read faults pages
#endif

namespace tavik {
namespace fluid_detail {
namespace {

constexpr const char kNamePrefix[] = "/dev/null/tavik-font/";
constexpr std::size_t kBufferBytes = 64 * 1024;       // FluidSynth reads the tables word by word
constexpr std::size_t kPieceBytes = 8 * 1024 * 1024;  // sample data is read in these

// What a load aside's file callbacks and FluidSynth's error log share with the thread that waits
// for the load.
struct LoadContext {
  std::atomic<std::uint64_t> done{0};  // bytes read: the tables, then the sample data
  std::atomic<bool> stop{false}, outOfMemory{false}, openFailed{false};

  // `bytes` more are read; false once the load is to stop.
  bool Go(std::uint64_t bytes) {
    done.fetch_add(bytes, std::memory_order_relaxed);
    return !stop.load(std::memory_order_relaxed);
  }
};

// The load FluidSynth runs on this thread (FluidSynth may read from others of its own for
// compressed fonts: they reach the load through their file handle).
thread_local LoadContext* tLoad = nullptr;
// This thread waits for a load aside (and pumps events through the watch meanwhile).
thread_local bool tWaiting = false;

// Loads that were given up while FluidSynth went on with them (see LoadAside).
std::atomic<int> gLoadsLeft{0};

struct AsideFile {
  int fd = -1;
  std::uint64_t size = 0, pos = 0;
  std::unique_ptr<char[]> buffer;
  std::uint64_t bufferStart = 0, bufferLength = 0;
  LoadContext* load = nullptr;
};

bool ReadAt(int fd, char* dst, std::size_t n, std::uint64_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    dst += got;
    at += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// The pages of [p, p + n) that lie wholly inside it, rounded to `unit`.
bool Inner(void* p, std::size_t n, std::uintptr_t unit, void** start, std::size_t* length) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (a + unit - 1) & ~(unit - 1), end = (a + n) & ~(unit - 1);
  if (end <= first) return false;
  *start = reinterpret_cast<void*>(first);
  *length = end - first;
  return true;
}

std::string Identity(const struct stat& st) {
  char id[128];
  std::snprintf(id, sizeof id, "%" PRIuMAX "-%" PRIuMAX "-%" PRIdMAX "-%" PRIdMAX "-%ld",
                static_cast<std::uintmax_t>(st.st_dev), static_cast<std::uintmax_t>(st.st_ino),
                static_cast<std::intmax_t>(st.st_size),
                static_cast<std::intmax_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  return id;
}

void* AsideOpen(const char* name) {
  LoadContext* load = tLoad;
  const std::string n = name ? name : "";
  if (n.rfind(kNamePrefix, 0) != 0) return nullptr;
  const std::size_t slash = n.find('/', sizeof kNamePrefix - 1);
  if (slash == std::string::npos) return nullptr;
  const std::string identity = n.substr(sizeof kNamePrefix - 1, slash - (sizeof kNamePrefix - 1));
  const std::string path = n.substr(slash + 1);
  auto f = std::make_unique<AsideFile>();
  f->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (f->fd < 0 || ::fstat(f->fd, &st) != 0 || Identity(st) != identity) {
    if (f->fd >= 0) ::close(f->fd);
    if (load) load->openFailed = true;
    return nullptr;
  }
  f->size = static_cast<std::uint64_t>(st.st_size);
  f->buffer = std::make_unique<char[]>(kBufferBytes);
  f->load = load;
  return f.release();
}

int AsideRead(void* dst, fluid_long_long_t count, void* handle) {
  auto* f = static_cast<AsideFile*>(handle);
  if (count < 0 || static_cast<std::uint64_t>(count) > f->size - f->pos) return FLUID_FAILED;
  auto n = static_cast<std::size_t>(count);
  char* out = static_cast<char*>(dst);
  if (n <= kBufferBytes) {
    if (f->load && !f->load->Go(n)) return FLUID_FAILED;
    if (f->pos < f->bufferStart || f->pos + n > f->bufferStart + f->bufferLength) {
      const auto fill =
          static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes, f->size - f->pos));
      if (!ReadAt(f->fd, f->buffer.get(), fill, f->pos)) return FLUID_FAILED;
      f->bufferStart = f->pos;
      f->bufferLength = fill;
    }
    std::memcpy(out, f->buffer.get() + (f->pos - f->bufferStart), n);
    f->pos += n;
    return FLUID_OK;
  }
  // Sample data, into memory FluidSynth has just allocated: faulting it in page by page took
  // most of a load's time, so it gets huge pages where the system gives them and each piece is
  // faulted in at once before the read fills it.
  void* at;
  std::size_t length;
  if (Inner(out, n, 2 * 1024 * 1024, &at, &length)) ::madvise(at, length, MADV_HUGEPAGE);
  for (std::size_t off = 0; off < n;) {
    const std::size_t piece = std::min(kPieceBytes, n - off);
    if (Inner(out + off, piece, 4096, &at, &length)) ::madvise(at, length, MADV_POPULATE_WRITE);
    if (!ReadAt(f->fd, out + off, piece, f->pos + off)) return FLUID_FAILED;
    off += piece;
    if (f->load && !f->load->Go(piece)) return FLUID_FAILED;
  }
  f->pos += n;
  return FLUID_OK;
}

int AsideSeek(void* handle, fluid_long_long_t offset, int origin) {
  auto* f = static_cast<AsideFile*>(handle);
  fluid_long_long_t base = 0;
  if (origin == SEEK_CUR)
    base = static_cast<fluid_long_long_t>(f->pos);
  else if (origin == SEEK_END)
    base = static_cast<fluid_long_long_t>(f->size);
  else if (origin != SEEK_SET)
    return FLUID_FAILED;
  const fluid_long_long_t to = base + offset;
  if (to < 0 || static_cast<std::uint64_t>(to) > f->size) return FLUID_FAILED;
  f->pos = static_cast<std::uint64_t>(to);
  return FLUID_OK;
}

fluid_long_long_t AsideTell(void* handle) {
  return static_cast<fluid_long_long_t>(static_cast<AsideFile*>(handle)->pos);
}

int AsideClose(void* handle) {
  auto* f = static_cast<AsideFile*>(handle);
  ::close(f->fd);
  delete f;
  return FLUID_OK;
}

std::uint64_t ReadNumber(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t v = 0;
  if (!(in >> v)) return UINT64_MAX;  // "max", or no such file
  return v;
}

// A "Key: N kB" line of a /proc file, in bytes; 0 when absent.
std::uint64_t ProcKb(const char* file, const char* key) {
  std::ifstream in(file);
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(k, 0) == 0) return std::strtoull(line.c_str() + k.size(), nullptr, 10) * 1024;
  return 0;
}

// Room left under this process's memory cgroup (v2, else v1); UINT64_MAX when unlimited.
std::uint64_t CgroupRoom() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    std::string limit, usage;
    if (line.rfind("0::", 0) == 0) {
      const std::string dir = "/sys/fs/cgroup" + line.substr(3);
      limit = dir + "/memory.max";
      usage = dir + "/memory.current";
    } else if (const std::size_t p = line.find(":memory:"); p != std::string::npos) {
      const std::string dir = "/sys/fs/cgroup/memory" + line.substr(p + 8);
      limit = dir + "/memory.limit_in_bytes";
      usage = dir + "/memory.usage_in_bytes";
    } else {
      continue;
    }
    const std::uint64_t max = ReadNumber(limit), used = ReadNumber(usage);
    if (max == UINT64_MAX || used == UINT64_MAX) continue;
    return max > used ? max - used : 0;
  }
  return UINT64_MAX;
}

// Whether the system can give `bytes` more: the address-space and data limits (ulimit -v, -d),
// the memory available with the swap left, and the cgroup's limit. Past the limits an
// allocation fails (FluidSynth then gives up cleanly); past the memory there is, it may succeed
// and have the process killed as the pages are filled.
bool MemoryHolds(std::uint64_t bytes) {
  rlimit rl;
  if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
      ProcKb("/proc/self/status", "VmSize") + bytes > rl.rlim_cur)
    return false;
  if (::getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
      ProcKb("/proc/self/status", "VmData") + bytes > rl.rlim_cur)
    return false;
  const std::uint64_t available =
      ProcKb("/proc/meminfo", "MemAvailable") + ProcKb("/proc/meminfo", "SwapFree");
  if (available > 0 && bytes > available) return false;
  return bytes <= CgroupRoom();
}

}  // namespace

void FluidErrorLog(int /*level*/, const char* message, void* /*data*/) {
  if (tLoad && message && std::strstr(message, "Out of memory")) tLoad->outOfMemory = true;
}

int LoadAside(const std::string& path, std::string* name, bool whole, std::uint64_t bytes,
              LoadWatch* watch, AsideFont* out) {
  if (tLoad || tWaiting) return kSynthErrorBusy;
  if (name->empty()) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return kSynthErrorFileOpen;
    *name = kNamePrefix + Identity(st) + "/" + path;
  }
  if (bytes > 0 && !MemoryHolds(bytes)) return kSynthErrorMemory;
  if (watch && !watch->Progress(0, bytes)) return kSynthErrorStopped;

  // What the loading thread and the waiting one share; the loading thread keeps it alive when
  // the waiting one has given up.
  struct Job {
    AsideFont font;
    std::string name;
    LoadContext load;
    std::mutex m;
    std::condition_variable cv;
    bool finished = false, givenUp = false;
    int result = kSynthOk;
  };
  auto job = std::make_shared<Job>();
  job->name = *name;
  AsideFont& w = job->font;
  w.settings = new_fluid_settings();
  if (!w.settings) return kSynthErrorMemory;
  fluid_settings_setint(w.settings, "synth.dynamic-sample-loading", whole ? 0 : 1);
  // Nothing plays here: the lowest rate keeps the effect units' buffers small.
  fluid_settings_setnum(w.settings, "synth.sample-rate", 8000.0);
  fluid_settings_setint(w.settings, "synth.lock-memory", 0);
  fluid_settings_setint(w.settings, "synth.polyphony", 1);
  fluid_settings_setint(w.settings, "synth.cpu-cores", 1);
  fluid_settings_setint(w.settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(w.settings, "synth.reverb.active", 0);
  fluid_settings_setint(w.settings, "synth.chorus.active", 0);
  w.synth = new_fluid_synth(w.settings);
  if (!w.synth) return kSynthErrorInit;
  fluid_sfloader_t* loader = new_fluid_defsfloader(w.settings);
  if (!loader) return kSynthErrorMemory;
  fluid_sfloader_set_callbacks(loader, AsideOpen, AsideRead, AsideSeek, AsideTell, AsideClose);
  fluid_synth_add_sfloader(w.synth, loader);

  auto run = [](Job& j) {
    tLoad = &j.load;
    j.font.id = fluid_synth_sfload(j.font.synth, j.name.c_str(), 0);
    tLoad = nullptr;
    // FluidSynth goes on without the 24-bit part of the samples when that part fails: a stop
    // there, or no memory for it, still counts.
    if (j.load.stop)
      j.result = kSynthErrorStopped;
    else if (j.load.outOfMemory)
      j.result = kSynthErrorMemory;
    else if (j.font.id == FLUID_FAILED)
      j.result = j.load.openFailed ? kSynthErrorFileOpen : kSynthErrorFormat;
  };
  if (!watch) {  // nobody to stop it: on this thread
    run(*job);
    if (job->result == kSynthOk) *out = std::move(job->font);
    return job->result;
  }

  // FluidSynth's load cannot be interrupted once it has read the file: it then builds its
  // presets, for a big font with many instruments for seconds. So it runs on a thread of its
  // own while this one reports the progress; after a stop, a load that has not ended within a
  // moment is given up, and its thread frees what it made when FluidSynth returns.
  std::thread loading([job, run] {
    run(*job);
    std::lock_guard<std::mutex> lock(job->m);
    job->finished = true;
    job->cv.notify_all();
    if (job->givenUp) gLoadsLeft.fetch_sub(1);
  });
  tWaiting = true;
  using Clock = std::chrono::steady_clock;
  Clock::time_point stoppedAt{};
  bool stopped = false;
  for (;;) {
    std::unique_lock<std::mutex> lock(job->m);
    if (job->cv.wait_for(lock, std::chrono::milliseconds(40), [&] { return job->finished; })) break;
    if (stopped) {
      if (Clock::now() - stoppedAt < std::chrono::milliseconds(250)) continue;
      job->givenUp = true;
      gLoadsLeft.fetch_add(1);
      lock.unlock();
      loading.detach();
      tWaiting = false;
      return kSynthErrorStopped;
    }
    lock.unlock();
    const std::uint64_t done = std::min(job->load.done.load(std::memory_order_relaxed), bytes);
    if (!watch->Progress(done, bytes)) {
      job->load.stop = true;
      stopped = true;
      stoppedAt = Clock::now();
    }
  }
  loading.join();
  tWaiting = false;
  if (job->result != kSynthOk) return stopped ? kSynthErrorStopped : job->result;
  watch->Progress(bytes, bytes);
  *out = std::move(job->font);
  return kSynthOk;
}

int LoadsLeftRunning() { return gLoadsLeft.load(); }

int MoveAside(AsideFont& from, fluid_synth_t* to) {
  fluid_sfont_t* sfont = from ? fluid_synth_get_sfont_by_id(from.synth, from.id) : nullptr;
  if (!sfont || fluid_synth_remove_sfont(from.synth, sfont) != FLUID_OK) return FLUID_FAILED;
  const int id = fluid_synth_add_sfont(to, sfont);
  if (id == FLUID_FAILED) {
    fluid_synth_add_sfont(from.synth, sfont);  // freed with its own instance
    return FLUID_FAILED;
  }
  from.id = -1;
  return id;
}

}  // namespace fluid_detail

int FluidSynthLayer::FontLoadAll(SynthHandle handle, LoadWatch* watch) {
  std::string path, name;
  std::uint64_t bytes = 0;
  {
    std::lock_guard<std::mutex> lock(manage_);
    Font* f = FontOf(handle);
    if (!f) {
      tError = kSynthErrorHandle;
      return kSynthErrorHandle;
    }
    if (f->whole) {
      tError = kSynthOk;
      return kSynthOk;
    }
    path = f->path;
    bytes = f->info.totalSampleBytes;
  }
  // The long part, with no lock of the layer held: the watch may pump the windows' events.
  AsideFont loaded;
  if (const int err = LoadAside(path, &name, true, bytes, watch, &loaded); err != kSynthOk) {
    tError = err;
    return err;
  }
  std::lock_guard<std::mutex> lock(manage_);
  Font* f = FontOf(handle);
  if (!f) {  // freed meanwhile
    tError = kSynthErrorHandle;
    return kSynthErrorHandle;
  }
  if (!f->whole) {
    f->whole = true;
    f->asideName = name;
    f->prepared = std::move(loaded);
    // Streams that hold the font take the whole one now (only the first gets this load; another
    // gets FluidSynth's shared copy).
    for (auto& p : streams_) {
      Stream* s = p.load();
      if (!s || s->sfontId[f->slot].load() < 0 || s->wholeSlot[f->slot].load()) continue;
      std::lock_guard<std::mutex> calls(s->calls);
      AttachWhole(*s, f->slot);
    }
    UnloadFreedFonts();
  }
  tError = kSynthOk;
  return kSynthOk;
}

bool FluidSynthLayer::AttachWhole(Stream& s, int slot) {
  Font* f = fonts_[slot].load();
  AsideFont w = std::move(f->prepared);
  if (!w && LoadAside(f->path, &f->asideName, true, 0, nullptr, &w) != kSynthOk) return false;
  // Its instance goes with `w`: a whole font never reads its file again.
  const int id = MoveAside(w, s.synth);
  if (id == FLUID_FAILED) return false;
  const int old = s.sfontId[slot].exchange(id);
  s.wholeSlot[slot] = true;
  if (old >= 0) {
    // FluidSynth chose every channel's preset again by its own lookup on taking the font: the
    // layer's choices go back. Voices of the copy replaced play on; it goes once they have all
    // ended, with the presets it held for them.
    for (int c = 0; c < s.channels; ++c) SelectProgram(s, c);
    s.pendingUnload.push_back({old, s.renders.load(), true, f->reader});
  }
  return true;
}

int FluidSynthLayer::FontPrepare(SynthHandle handle, LoadWatch* watch) {
  std::string path, name;
  {
    std::lock_guard<std::mutex> lock(manage_);
    Font* f = FontOf(handle);
    if (!f) {
      tError = kSynthErrorHandle;
      return kSynthErrorHandle;
    }
    tError = kSynthOk;
    if (f->whole || f->prepared || InAnyStream(*f)) return kSynthOk;
    path = f->path;
    name = f->asideName;
  }
  AsideFont loaded;
  if (const int err = LoadAside(path, &name, false, 0, watch, &loaded); err != kSynthOk) {
    tError = err;
    return err;
  }
  std::lock_guard<std::mutex> lock(manage_);
  Font* f = FontOf(handle);
  if (!f) {
    tError = kSynthErrorHandle;
    return kSynthErrorHandle;
  }
  if (!f->whole && !f->prepared && !InAnyStream(*f)) {
    f->asideName = name;
    f->prepared = std::move(loaded);
  }
  tError = kSynthOk;
  return kSynthOk;
}

bool FluidSynthLayer::InAnyStream(const Font& f) const {
  for (auto& p : streams_)
    if (Stream* s = p.load(); s && s->sfontId[f.slot].load() >= 0) return true;
  return false;
}

}  // namespace tavik
