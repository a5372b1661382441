// An LD_PRELOAD library that makes a program's file reading slow, as a big soundfont on a slow
// disk would be, for the tests of stopping a load:
//   TAVIK_SLOW_READ_MS_PER_MB=N  each read() or pread() of 1 MiB or more first waits N ms per MiB;
//   TAVIK_SLOW_CLOSE_MS=N        close() of a file whose name ends in ".sf2" first waits N ms.
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

long EnvMs(const char* name) {
  const char* v = getenv(name);
  return v ? strtol(v, nullptr, 10) : 0;
}

void Wait(long ms) {
  if (ms <= 0) return;
  timespec t{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&t, &t) != 0) {
  }
}

void SlowRead(size_t n) {
  constexpr size_t kMiB = 1024 * 1024;
  if (n >= kMiB) Wait(EnvMs("TAVIK_SLOW_READ_MS_PER_MB") * static_cast<long>(n / kMiB));
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t n) {
  static auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  SlowRead(n);
  return next(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  static auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  SlowRead(n);
  return next(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off64_t at) {
  static auto next = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  SlowRead(n);
  return next(fd, buf, n, at);
}

int close(int fd) {
  static auto next = Next<int (*)(int)>("close");
  if (const long ms = EnvMs("TAVIK_SLOW_CLOSE_MS"); ms > 0) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 4 && memcmp(path + n - 4, ".sf2", 4) == 0) Wait(ms);
  }
  return next(fd);
}

}  // extern "C"
