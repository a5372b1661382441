// FluidSynth guards what its threads share (the sample cache that fonts loaded on different
// threads use, the lazy unloading of fonts still sounding) with GLib's mutexes, which lock with
// futexes ThreadSanitizer cannot see. This test program takes GLib's lock calls before the
// library does (an executable's symbols come first), passes them on, and tells ThreadSanitizer
// what each one means, so that FluidSynth's own locking counts and only a missing lock shows.
#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>

extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
}

namespace {

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void g_mutex_lock(void* m) {
  static auto next = Next<void (*)(void*)>("g_mutex_lock");
  next(m);
  __tsan_acquire(m);
}

int g_mutex_trylock(void* m) {
  static auto next = Next<int (*)(void*)>("g_mutex_trylock");
  const int got = next(m);
  if (got) __tsan_acquire(m);
  return got;
}

void g_mutex_unlock(void* m) {
  static auto next = Next<void (*)(void*)>("g_mutex_unlock");
  __tsan_release(m);
  next(m);
}

void g_rec_mutex_lock(void* m) {
  static auto next = Next<void (*)(void*)>("g_rec_mutex_lock");
  next(m);
  __tsan_acquire(m);
}

int g_rec_mutex_trylock(void* m) {
  static auto next = Next<int (*)(void*)>("g_rec_mutex_trylock");
  const int got = next(m);
  if (got) __tsan_acquire(m);
  return got;
}

void g_rec_mutex_unlock(void* m) {
  static auto next = Next<void (*)(void*)>("g_rec_mutex_unlock");
  __tsan_release(m);
  next(m);
}

// Waiting lets the mutex go and takes it again inside GLib.
void g_cond_wait(void* cond, void* m) {
  static auto next = Next<void (*)(void*, void*)>("g_cond_wait");
  __tsan_release(m);
  next(cond, m);
  __tsan_acquire(m);
}

int g_cond_wait_until(void* cond, void* m, long long endTime) {
  static auto next = Next<int (*)(void*, void*, long long)>("g_cond_wait_until");
  __tsan_release(m);
  const int got = next(cond, m, endTime);
  __tsan_acquire(m);
  return got;
}

}  // extern "C"
#endif
