// Starts a private JACK server with the dummy driver for a test, and stops it again.
//
// JACK's server registry holds only 8 names, and a server that is not stopped cleanly leaves its
// name there until a server of the same name starts again. So the tests share a small fixed set
// of names (tavik_test_0..3), each held through a lock file for as long as its server lives
// (jackd inherits the lock), instead of a new name per run. jackd dies with the test process
// (PR_SET_PDEATHSIG), so an ASan abort or a ctest timeout leaves no server behind. Tests close
// their own clients before the server object goes (declare the server first).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <jack/jack.h>

namespace tavik::testing {

inline constexpr int kJackServerSlots = 4;

// Held while a test server starts (and while a test first talks to JACK without one). On a fresh
// machine the first servers create JACK's shared registry and its metadata database in /dev/shm;
// two doing that at once overwrite each other's entries (a server then vanishes for its clients)
// and leave libdb's half-made environment behind. One at a time, the first creates and the rest
// find. The shell tests take the same lock (jack_dummy.sh).
class JackStartLock {
 public:
  JackStartLock() {
    fd_ = open("/tmp/tavik-jack-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~JackStartLock() {
    if (fd_ >= 0) close(fd_);
  }
  JackStartLock(const JackStartLock&) = delete;
  JackStartLock& operator=(const JackStartLock&) = delete;

 private:
  int fd_ = -1;
};

class JackDummyServer {
 public:
  explicit JackDummyServer(int rate = 48000, int period = 128) {
    if (!TakeSlot()) {
      log_ = "all " + std::to_string(kJackServerSlots) +
             " test server names are in use (/tmp/tavik-jack-test-*.lock)";
      return;
    }
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    const JackStartLock starting;
    char logPath[] = "/tmp/tavik-jackd-XXXXXX";
    const int logFd = mkstemp(logPath);
    logPath_ = logFd >= 0 ? logPath : "";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      const int out = logFd >= 0 ? logFd : open("/dev/null", O_WRONLY);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      const std::string r = "-r" + std::to_string(rate), p = "-p" + std::to_string(period);
      execlp("jackd", "jackd", "-n", name_.c_str(), "-r", "-d", "dummy", r.c_str(), p.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (logFd >= 0) close(logFd);
    // Ready when a client can connect.
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      jack_status_t status{};
      jack_client_t* c = jack_client_open("probe", JackNoStartServer, &status);
      if (c) {
        jack_client_close(c);
        ready_ = true;
        break;
      }
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ready_) {
      std::ifstream in(logPath_);
      std::stringstream text;
      text << in.rdbuf();
      log_ = "jackd -n " + name_ + " did not start: " + text.str();
    }
  }
  ~JackDummyServer() {
    Stop();
    if (!logPath_.empty()) unlink(logPath_.c_str());
    if (lockFd_ >= 0) close(lockFd_);
  }
  JackDummyServer(const JackDummyServer&) = delete;
  JackDummyServer& operator=(const JackDummyServer&) = delete;

  // SIGTERM, and waits until jackd has gone (also used to take the server away mid-test).
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st = 0;
      waitpid(pid_, &st, 0);
      pid_ = -1;
    }
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }  // jackd's, for a test that freezes it (SIGSTOP)
  const std::string& name() const { return name_; }
  // Why the server is not ready, with jackd's own output.
  const std::string& error() const { return log_; }

 private:
  // The first free name of the set; waits a while when parallel tests hold all of them.
  bool TakeSlot() {
    for (int attempt = 0; attempt < 600; ++attempt) {
      for (int slot = 0; slot < kJackServerSlots; ++slot) {
        const std::string path = "/tmp/tavik-jack-test-" + std::to_string(slot) + ".lock";
        // Not close-on-exec: jackd keeps the name locked for as long as it runs.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
          lockFd_ = fd;
          name_ = "tavik_test_" + std::to_string(slot);
          return true;
        }
        close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string name_, log_, logPath_;
  int lockFd_ = -1;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A JACK client closed when it goes out of scope (before the server, declared earlier).
struct JackClientCloser {
  void operator()(jack_client_t* c) const {
    if (c) jack_client_close(c);
  }
};
using JackClientPtr = std::unique_ptr<jack_client_t, JackClientCloser>;

}  // namespace tavik::testing
