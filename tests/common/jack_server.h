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
#include <jack/jack.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tavik::testing {

inline constexpr int kJackServerSlots = 4;

// The folder of the lock files, this user's alone (mode 700), shared with the shell tests
// (jack_dummy.sh): in the world-writable /tmp anyone could create or replace them. Empty, with
// the reason in *error, when the folder is not safe.
inline std::string JackLockDir(std::string* error) {
  const std::string dir = "/tmp/tavik-test-locks-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0) {
    if (error) *error = dir + " is not a folder of this user's alone (mode 700)";
    return {};
  }
  return dir;
}

// Opens (creates, mode 600) a lock file of that folder; -1 when it cannot. Not close-on-exec
// unless asked: jackd keeps a server name's lock for as long as it runs.
inline int OpenJackLock(const std::string& name, bool closeOnExec, std::string* error) {
  const std::string dir = JackLockDir(error);
  if (dir.empty()) return -1;
  const int fd = open((dir + "/" + name).c_str(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | (closeOnExec ? O_CLOEXEC : 0), 0600);
  if (fd < 0 && error) *error = "cannot open " + dir + "/" + name;
  return fd;
}

// Held while a test server starts (and while a test first talks to JACK without one). On a fresh
// machine the first servers create JACK's shared registry and its metadata database in /dev/shm;
// two doing that at once overwrite each other's entries (a server then vanishes for its clients)
// and leave libdb's half-made environment behind. One at a time, the first creates and the rest
// find. The shell tests take the same lock (jack_dummy.sh).
class JackStartLock {
 public:
  JackStartLock() {
    fd_ = OpenJackLock("jack-start.lock", true, nullptr);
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
    setenv("JACK_NO_START_SERVER", "1", 1);
    for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
      if (!TakeSlot()) return;
      Start(rate, period);
      // A server of this name started elsewhere at the same moment: another name.
      if (ready_ || log_.find("already active") == std::string::npos) break;
      taken_.push_back(name_);
      close(lockFd_);
      lockFd_ = -1;
    }
  }
  ~JackDummyServer() {
    Stop();
    if (!logPath_.empty()) unlink(logPath_.c_str());
    if (lockFd_ >= 0) close(lockFd_);
  }
  JackDummyServer(const JackDummyServer&) = delete;
  JackDummyServer& operator=(const JackDummyServer&) = delete;

  // SIGTERM, and waits until jackd has gone (also used to take the server away mid-test); a
  // jackd that hangs at its end is killed after 20 s rather than hang the test.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st = 0;
      bool gone = false;
      for (int i = 0; i < 400 && !gone; ++i) {
        gone = waitpid(pid_, &st, WNOHANG) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!gone) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
      }
      pid_ = -1;
    }
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }  // jackd's, for a test that freezes it (SIGSTOP)
  const std::string& name() const { return name_; }
  // Why the server is not ready, with jackd's own output.
  const std::string& error() const { return log_; }

 private:
  static bool Answers(const std::string& name) {
    jack_status_t status{};
    jack_client_t* c =
        jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                         &status, name.c_str());
    if (c) jack_client_close(c);
    return c != nullptr;
  }

  void Start(int rate, int period) {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    const JackStartLock starting;
    if (!logPath_.empty()) unlink(logPath_.c_str());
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
    // Ready when a client can connect twice, 50 ms apart, while our jackd runs: a jackd that
    // finds its name taken by another server ends at once, and the client reached that one.
    int answers = 0;
    for (int i = 0; i < 200 && pid_ > 0 && answers < 2; ++i) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (Answers(name_)) ++answers;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ready_ = answers >= 2 && pid_ > 0;
    if (!ready_) {
      Stop();
      std::ifstream in(logPath_);
      std::stringstream text;
      text << in.rdbuf();
      log_ = "jackd -n " + name_ + " did not start: " + text.str();
    }
  }

  // The first free name of the set; waits a while when parallel tests hold all of them.
  bool TakeSlot() {
    if (JackLockDir(&log_).empty()) return false;
    for (int attempt = 0; attempt < 600; ++attempt) {
      for (int slot = 0; slot < kJackServerSlots; ++slot) {
        const int fd = OpenJackLock("jack-test-" + std::to_string(slot) + ".lock", false, nullptr);
        if (fd < 0) continue;
        const std::string name = "tavik_test_" + std::to_string(slot);
        // A server of this name that no lock here covers (one started outside these tests or by
        // an older copy of them) would take our clients: another name.
        if (std::find(taken_.begin(), taken_.end(), name) == taken_.end() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && !Answers(name)) {
          lockFd_ = fd;
          name_ = name;
          return true;
        }
        close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    log_ = "all " + std::to_string(kJackServerSlots) + " test server names are in use (" +
           JackLockDir(nullptr) + "/jack-test-*.lock)";
    return false;
  }

  std::string name_, log_, logPath_;
  std::vector<std::string> taken_;  // names found taken at start, not tried again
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
