// An LD_PRELOAD library that watches the JACK process callbacks of a program: it wraps
// jack_set_process_callback so every callback runs marked on its thread, and counts the heap
// calls (malloc, calloc, realloc, free, aligned allocations), the mutex locks
// (pthread_mutex_lock, g_mutex_lock, g_rec_mutex_lock) and the file opens (open, openat, fopen)
// made while a callback runs. Heap calls inside FluidSynth's render calls (fluid_synth_process,
// fluid_synth_write_float, fluid_synth_nwrite_float) are counted apart as heap_in_render. At exit
// it writes "name count" lines, and for each kind the callers seen, to the file named by
// TAVIK_RT_PROBE_OUT (appended).
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

extern "C" {
// Defines functions with the names of library calls, so that calls land here first and are then
// passed on: to the next definition in load order, or to glibc's __libc_ entry points for the
// heap. Trampoline raises a per-thread depth around the real JACK callback and the render wrappers
// raise a second one; Note reads both to decide whether a call counts and under which kind. The
// counters and caller slots are process-wide atomics, so several threads can add to them at once,
// and Report reads them at the end. The heap wrappers avoid dlsym because it may allocate and so
// re-enter them.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

using JackProcess = int (*)(std::uint32_t, void*);
using SetProcess = int (*)(void*, JackProcess, void*);

// kKinds is the number of kinds and sizes the arrays below. The names follow the enum's order, so
// a new kind needs its name at the same position.
enum Kind { kHeap, kLock, kOpen, kHeapInRender, kKinds };
const char* const kKindNames[kKinds] = {"heap", "lock", "open", "heap_in_render"};

// The initial-exec model reserves these in the static TLS block. Lazily allocated TLS could call
// malloc on first access, and the malloc wrapper reads these variables through Note. They are
// depths rather than flags, so nested entries unwind correctly.
__thread int tInCallback __attribute__((tls_model("initial-exec"))) = 0;
__thread int tInRender __attribute__((tls_model("initial-exec"))) = 0;
std::atomic<long> gCounts[kKinds];
std::atomic<long> gCallbacks{0};

// A few distinct callers per kind, named at exit.
constexpr int kCallers = 16;
std::atomic<void*> gCallers[kKinds][kCallers];

// Counts one call if this thread is inside a process callback, then remembers its caller. Calls A,
// B, A of one kind give a count of 3 but fill only two slots. Once all slots are taken, new
// callers go unrecorded while the count still rises.
void Note(Kind k, void* caller) {
  if (!tInCallback) return;
  // Only heap calls change kind here; a lock or open inside a render call stays under its own
  // kind.
  if (k == kHeap && tInRender) k = kHeapInRender;
  // TAVIK_RT_PROBE_ABORT: a core at the first lock, whose backtrace names the path.
  if (k == kLock && getenv("TAVIK_RT_PROBE_ABORT")) abort();
  gCounts[k].fetch_add(1, std::memory_order_relaxed);
  for (auto& slot : gCallers[k]) {
    void* seen = slot.load(std::memory_order_relaxed);
    if (seen == caller) return;
    if (!seen) {
      void* expected = nullptr;
      // If another thread takes the slot first, expected holds that thread's caller: the same
      // address means the work is done, a different one sends the search on to the next slot.
      if (slot.compare_exchange_strong(expected, caller) || expected == caller) return;
    }
  }
}

struct Hook {
  JackProcess process;
  void* arg;
};
constexpr int kHooks = 32;
// JACK keeps a pointer to an entry as the callback argument, so entries must stay in place and are
// not reused when a callback is registered again.
Hook gHooks[kHooks];
std::atomic<int> gHookCount{0};

int Trampoline(std::uint32_t frames, void* arg) {
  const Hook* h = static_cast<const Hook*>(arg);
  gCallbacks.fetch_add(1, std::memory_order_relaxed);
  ++tInCallback;
  const int r = h->process(frames, h->arg);
  --tInCallback;
  return r;
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Report() __attribute__((destructor));
// The destructor attribute runs this when the process exits normally or the library is unloaded.
// Without an output path nothing is written.
void Report() {
  const char* path = getenv("TAVIK_RT_PROBE_OUT");
  if (!path) return;
  // Looks up the real fopen directly, so the report's own file does not pass through the wrapper
  // below.
  FILE* f = Next<FILE* (*)(const char*, const char*)>("fopen")(path, "a");
  if (!f) return;
  fprintf(f, "callbacks %ld\n", gCallbacks.load());
  for (int k = 0; k < kKinds; ++k) fprintf(f, "%s %ld\n", kKindNames[k], gCounts[k].load());
  for (int k = 0; k < kKinds; ++k)
    for (auto& slot : gCallers[k]) {
      void* c = slot.load();
      // Slots fill from the front and are not cleared, so the first empty one ends the list.
      if (!c) break;
      // Zeroed so that a failed dladdr leaves null names, printed as "?", and a null base, which
      // makes the offset the raw address.
      Dl_info info{};
      const char* sym = dladdr(c, &info) && info.dli_sname ? info.dli_sname : "?";
      const char* obj = info.dli_fname ? info.dli_fname : "?";
      // The offset in the object names a static function too (gdb's "info symbol").
      const auto offset =
          reinterpret_cast<std::uintptr_t>(c) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
      fprintf(f, "caller %s %s (%s+0x%lx)\n", kKindNames[k], sym, obj,
              static_cast<unsigned long>(offset));
    }
  fclose(f);
}

}  // namespace

extern "C" {

int jack_set_process_callback(void* client, JackProcess process, void* arg) {
  static const SetProcess real = Next<SetProcess>("jack_set_process_callback");
  const int i = gHookCount.fetch_add(1);
  if (!real) return -1;
  // A null callback, or one beyond the table's 32 entries, goes to JACK as given and runs
  // unwatched.
  if (i >= kHooks || !process) return real(client, process, arg);
  // Filled before JACK receives its address, since Trampoline reads both fields on each cycle.
  gHooks[i] = {process, arg};
  return real(client, &Trampoline, &gHooks[i]);
}

// Each wrapper raises the render depth only around the real call, on the calling thread. Outside a
// process callback the depth has no effect, because Note returns first.
#define TAVIK_RENDER_WRAPPER(name, params, args)         \
  int name params {                                      \
    static const auto real = Next<int(*) params>(#name); \
    ++tInRender;                                         \
    const int result = real args;                        \
    --tInRender;                                         \
    return result;                                       \
  }
TAVIK_RENDER_WRAPPER(fluid_synth_process,
                     (void* synth, int len, int nfx, float** fx, int nout, float** out),
                     (synth, len, nfx, fx, nout, out))
TAVIK_RENDER_WRAPPER(fluid_synth_write_float,
                     (void* synth, int len, void* l, int loff, int lincr, void* r, int roff,
                      int rincr),
                     (synth, len, l, loff, lincr, r, roff, rincr))
TAVIK_RENDER_WRAPPER(fluid_synth_nwrite_float,
                     (void* synth, int len, float** l, float** r, float** fxl, float** fxr),
                     (synth, len, l, r, fxl, fxr))

void* malloc(size_t n) {
  // The return address must be taken in the wrapper itself; taken inside Note it would point back
  // into this library instead of at the code that asked for memory.
  Note(kHeap, __builtin_return_address(0));
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  Note(kHeap, __builtin_return_address(0));
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  Note(kHeap, __builtin_return_address(0));
  return __libc_realloc(p, n);
}
void free(void* p) {
  // free(nullptr) does no heap work, so it is not counted.
  if (p) Note(kHeap, __builtin_return_address(0));
  __libc_free(p);
}
void* memalign(size_t a, size_t n) {
  Note(kHeap, __builtin_return_address(0));
  return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
  Note(kHeap, __builtin_return_address(0));
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  Note(kHeap, __builtin_return_address(0));
  void* p = __libc_memalign(a, n);
  // posix_memalign reports failure through its return value, and *out is left untouched.
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
  static const auto real = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  // Noted before the real call, so a lock that has to wait is counted when it is requested, not
  // when it is obtained.
  Note(kLock, __builtin_return_address(0));
  return real(m);
}
void g_mutex_lock(void* m) {
  static const auto real = Next<void (*)(void*)>("g_mutex_lock");
  Note(kLock, __builtin_return_address(0));
  if (real) real(m);
}
void g_rec_mutex_lock(void* m) {
  static const auto real = Next<void (*)(void*)>("g_rec_mutex_lock");
  Note(kLock, __builtin_return_address(0));
  if (real) real(m);
}

// Note sits in the macro body, so the recorded address is that of open's caller. It runs before
// the real call, so opens that fail count too.
#define TAVIK_OPEN_WRAPPER(name, ...)                                             \
  int name(const char* path, int flags, ...) {                                    \
    static const auto real = Next<int (*)(const char*, int, ...)>(#name);         \
    Note(kOpen, __builtin_return_address(0));                                     \
    va_list ap;                                                                   \
    va_start(ap, flags);                                                          \
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0; \
    va_end(ap);                                                                   \
    return real(path, flags, mode);                                               \
  }
TAVIK_OPEN_WRAPPER(open)
TAVIK_OPEN_WRAPPER(open64)

int openat(int dir, const char* path, int flags, ...) {
  static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  Note(kOpen, __builtin_return_address(0));
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return real(dir, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
  static const auto real = Next<FILE* (*)(const char*, const char*)>("fopen");
  Note(kOpen, __builtin_return_address(0));
  return real(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
  static const auto real = Next<FILE* (*)(const char*, const char*)>("fopen64");
  Note(kOpen, __builtin_return_address(0));
  return real(path, mode);
}

}  // extern "C"
