#include "app/restart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tavik {

RestartCommand MakeRestartCommand(const std::string& argv0, bool settingsPathGiven,
                                  const std::string& settingsPath) {
  RestartCommand c;
  c.argv.push_back(argv0.empty() ? std::string("tavik") : argv0);
  if (settingsPathGiven) c.argv.push_back("--ini=" + settingsPath);
  return c;
}

void RestartProgram(const RestartCommand& command) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<char*> argv;
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(command.program.c_str(), argv.data());
}

namespace {

// The keeper's whole life: reads the command (NUL-terminated fields: program, then argv) until
// the program's end of the socket closes, then runs it, if there is one.
[[noreturn]] void KeeperMain(int fd) {
  // Nothing of the program is kept open (its instance lock and socket must go with it).
  (void)::close_range(3, static_cast<unsigned>(fd) - 1, 0);
  (void)::close_range(static_cast<unsigned>(fd) + 1, ~0u, 0);
  // The program blocks its stop signals for its own handling; the keeper may just end by them.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::string data;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  std::vector<std::string> fields;
  for (std::size_t start = 0, end; (end = data.find('\0', start)) != std::string::npos;
       start = end + 1)
    fields.push_back(data.substr(start, end - start));
  if (fields.size() >= 2) RestartProgram({fields[0], {fields.begin() + 1, fields.end()}});
  ::_exit(0);
}

}  // namespace

RestartKeeper::~RestartKeeper() {
  if (fd_ >= 0) ::close(fd_);
}

bool RestartKeeper::Start() {
  if (fd_ >= 0) return true;
  int fds[2];
  // Both ends close on exec: programs this one starts hold neither. A socket, so that a keeper
  // that is gone makes the hand-over fail instead of raising SIGPIPE.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[1]);
    KeeperMain(fds[0]);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return false;
  }
  fd_ = fds[1];
  return true;
}

bool RestartKeeper::Request(const RestartCommand& command) {
  if (fd_ < 0) return false;
  std::string data = command.program + '\0';
  for (const std::string& a : command.argv) data += a + '\0';
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace tavik
