// Starts a private JACK server with the dummy driver for a test, and stops it again.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <jack/jack.h>

namespace tavik::testing {

class JackDummyServer {
 public:
  explicit JackDummyServer(int rate = 48000, int period = 128) {
    name_ = "tavik_test_" + std::to_string(getpid());
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
      const std::string r = "-r" + std::to_string(rate), p = "-p" + std::to_string(period);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execlp("jackd", "jackd", "-n", name_.c_str(), "-r", "-d", "dummy", r.c_str(), p.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready when a client can connect.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      jack_status_t status{};
      jack_client_t* c = jack_client_open("probe", JackNoStartServer, &status);
      if (c) {
        jack_client_close(c);
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~JackDummyServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st = 0;
      waitpid(pid_, &st, 0);
    }
  }
  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace tavik::testing
