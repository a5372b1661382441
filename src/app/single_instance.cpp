/*
 * Keeps a second start from running beside the first with the same settings file, and passes its
 * wishes to the one that runs. ClaimInstanceForStart builds the request; ClaimInstance then loops:
 * it tries the file lock, asks the holder over a Unix socket when the lock is taken, and lets
 * DecideInstance choose the outcome. The holder replies from Poll, which its event loop has to
 * call. The lock alone decides who runs; the socket only carries requests and replies as lines of
 * text, and its path is bound and unlinked only while the lock is held.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/main_window_texts.h"
#include "app/startup.h"

namespace tavik {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kRequestHead = "tavik-instance ";
// Leaves room for the largest valid request: a token line of 519 bytes, an open line of 4102 and
// the short head, show and end lines add up to less than 4700.
constexpr std::size_t kMaxRequestBytes = 8192;
constexpr std::size_t kMaxTokenBytes = 512;
constexpr std::size_t kMaxPathBytes = 4096;
// A peer gets this long to send its whole request: the event loop waits on it meanwhile.
constexpr auto kRequestReadLimit = std::chrono::milliseconds(500);
constexpr auto kRetryInterval = std::chrono::milliseconds(100);

std::string Errno() { return std::strerror(errno); }

// A text from a peer, made safe to show: printable ASCII, at most max bytes.
std::string Printable(std::string_view text, std::size_t max) {
  std::string out;
  // Bytes of 0x80 and above fail one of the two comparisons whether char is signed or not, so each
  // byte of a UTF-8 letter becomes its own question mark. Newlines are replaced too, which keeps
  // quoted text on one line.
  for (char c : text.substr(0, max)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  return text.size() > max ? out + "..." : out;
}
std::string Quoted(std::string_view text) { return "\"" + Printable(text, 60) + "\""; }

bool ValidToken(std::string_view token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return false;
  // The token travels as the rest of one line, so a newline inside it would start another line of
  // the request.
  for (char c : token)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// Only absolute font file names without control characters: the path is loaded as a dropped
// font file would be, never run or read as anything else.
bool ValidFontPath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.size() > kMaxPathBytes) return false;
  // The cast keeps UTF-8 names valid: as signed chars their bytes would be negative and count as
  // below 0x20. A newline is refused because it would end the request's open line early.
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return IsSoundFontFileName(std::string(path));
}

// Parses a decimal process id: 1 to 10 digits, nothing else.
long ParsePid(std::string_view text) {
  // Zero means "no valid id", so callers test for pid > 0: "4242" gives 4242, while "42x", "-1"
  // and an empty text give 0.
  if (text.empty() || text.size() > 10) return 0;
  long pid = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// FNV-1a: a stable name for a path, the same in every build.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : text) {
    // The cast makes bytes above 0x7f hash alike where char is signed and where it is not; another
    // hash would mean another lock name.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The process id written in a lock file; 0 when there is none.
long ReadLockPid(const std::string& lockPath) {
  const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char buf[32];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  // The file is read without the lock, so the holder may be between emptying and writing it; the
  // result is then 0 and the message goes without a number.
  if (n <= 0) return 0;
  std::string_view text(buf, static_cast<std::size_t>(n));
  if (const auto end = text.find('\n'); end != text.npos) text = text.substr(0, end);
  return ParsePid(text);
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // A path of exactly sizeof sun_path bytes is refused too, so that at least one zero byte from
  // the memset ends it.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Never negative, because poll takes a negative timeout as waiting without limit.
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60000));
}

// Waits for fd to become ready for events until deadline; false when the time ran out.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is computed anew each round, so interrupting signals do not stretch the
    // deadline. A hang-up or an error also makes poll return above 0; the caller's next recv or
    // send then finds it.
    const int r = ::poll(&p, 1, MillisecondsUntil(deadline));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

// A second start's side of the hand-over: the holder's reply, or how it failed to give one.
InstanceReply Ask(const std::string& socketPath, const InstanceRequest& request,
                  Clock::time_point deadline) {
  InstanceReply none;
  none.answer = PeerAnswer::NoListener;
  sockaddr_un addr;
  if (!FillAddress(socketPath, addr)) return none;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return none;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // A missing socket, nobody listening, or a full backlog: no listener now.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return none;

  // Connected: from here on a broken connection means a holder that went away, which
  // DecideInstance treats like NoListener and retries. A holder that stays connected but silent
  // until the deadline gives NoAnswer instead, which ends the attempt.
  none.answer = PeerAnswer::Dropped;
  const std::string text = FormatInstanceRequest(request);
  std::size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by default
    // end this process. One send may take only part of the text, hence the offset.
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!WaitReady(fd, POLLOUT, deadline)) return {PeerAnswer::NoAnswer, 0, false, {}};
    } else {
      return none;  // the holder closed the connection: it is going away
    }
  }
  std::string line;
  // The reply may come in pieces, so reading goes on to the newline; the size limit stops it for a
  // peer that never sends one.
  while (line.find('\n') == line.npos && line.size() < 1024) {
    if (!WaitReady(fd, POLLIN, deadline)) return {PeerAnswer::NoAnswer, 0, false, {}};
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0)
      line.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    else
      return none;  // closed (or reset) without an answer
  }
  return ParseInstanceReply(line.substr(0, line.find('\n')));
}

}  // namespace

// A free lock wins over everything else, even past the deadline. For a holder that is shutting
// down, the first rounds see Closing and give Wait, a later one finds the lock free and gives Run.
InstanceAction DecideInstance(const InstanceProbe& probe) {
  if (probe.lockTaken) return InstanceAction::Run;
  switch (probe.peer) {
    case PeerAnswer::Running:
      return probe.gui ? InstanceAction::HandedOver : InstanceAction::AlreadyRunning;
    case PeerAnswer::Refused:
      return InstanceAction::Refused;
    case PeerAnswer::NoAnswer:
      return InstanceAction::Unreachable;
    case PeerAnswer::NoListener:
    case PeerAnswer::Dropped:
    case PeerAnswer::Closing:
      // Handing a request to a dying instance would lose it: wait for the lock instead.
      return probe.deadlinePassed ? InstanceAction::Unreachable : InstanceAction::Wait;
  }
  return InstanceAction::Unreachable;
}

// The values go out unchecked, so they must be valid already, as SecondStartRequest makes sure. A
// hidden start with a font and no token sends the head, "open /music/a.sf2" and "end"; the last
// line tells Answer that the request is complete.
std::string FormatInstanceRequest(const InstanceRequest& request) {
  std::string text = std::string(kRequestHead) + std::to_string(kInstanceProtocolVersion) + "\n";
  if (!request.activationToken.empty()) text += "token " + request.activationToken + "\n";
  if (!request.fontFile.empty()) text += "open " + request.fontFile + "\n";
  if (request.show) text += "show\n";
  return text + "end\n";
}

// All or nothing: the first bad line refuses the whole request, and nothing of it is carried out.
// The reason put in error is what Answer sends back to the peer.
std::optional<InstanceRequest> ParseInstanceRequest(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<InstanceRequest> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.size() > kMaxRequestBytes) return fail("request too long");
  InstanceRequest request;
  bool first = true, ended = false;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    // A request cut off by Answer's time limit in the middle of a line ends here; one cut between
    // lines is caught by the missing "end" below.
    if (newline == text.npos) return fail("unfinished line " + Quoted(text));
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (ended) return fail("text after \"end\"");
    if (first) {
      first = false;
      if (line.substr(0, kRequestHead.size()) != kRequestHead)
        return fail("not a Tavik request: " + Quoted(line));
      if (line.substr(kRequestHead.size()) != std::to_string(kInstanceProtocolVersion))
        return fail("protocol version " + Quoted(line.substr(kRequestHead.size())) +
                    " (this Tavik speaks " + std::to_string(kInstanceProtocolVersion) + ")");
      continue;
    }
    const auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    // Only the first space splits the line, so "open /music/My Font.sf2" keeps its path whole.
    const std::string_view arg = space == line.npos ? std::string_view() : line.substr(space + 1);
    if (line == "end") {
      ended = true;
    } else if (line == "show") {
      request.show = true;
    } else if (word == "token" && space != line.npos) {
      if (!request.activationToken.empty()) return fail("two activation tokens");
      if (!ValidToken(arg)) return fail("invalid activation token");
      request.activationToken = std::string(arg);
    } else if (word == "open" && space != line.npos) {
      if (!request.fontFile.empty()) return fail("two font files");
      if (!ValidFontPath(arg)) return fail("not an absolute .sf2 or .sfg path: " + Quoted(arg));
      request.fontFile = std::string(arg);
    } else {
      return fail("unknown line " + Quoted(line));
    }
  }
  if (first) return fail("empty request");
  if (!ended) return fail("no \"end\"");
  return request;
}

std::string FormatInstanceReply(const InstanceReply& reply) {
  switch (reply.answer) {
    case PeerAnswer::Running:
      return "running " + std::to_string(reply.pid) +
             (reply.windows ? " windows\n" : " headless\n");
    case PeerAnswer::Closing:
      return "closing " + std::to_string(reply.pid) + "\n";
    default:
      // Every answer other than the two above goes out as a refusal, with the reason as the rest
      // of the line. Reasons from ParseInstanceRequest show peer text through Quoted, so no stray
      // newline cuts the reply short.
      return "refused " + reply.reason + "\n";
  }
}

// "running 4242 windows" gives process 4242 with windows, while "running 0 windows" or an unknown
// mode word falls through to the last return. That one makes the answer a refusal, so
// ClaimInstance ends with a message instead of asking again.
InstanceReply ParseInstanceReply(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  InstanceReply reply;
  const auto space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  const std::string_view rest = space == line.npos ? std::string_view() : line.substr(space + 1);
  if (word == "running") {
    const auto space2 = rest.find(' ');
    const std::string_view mode =
        space2 == rest.npos ? std::string_view() : rest.substr(space2 + 1);
    reply.pid = ParsePid(rest.substr(0, space2));
    if (reply.pid > 0 && (mode == "windows" || mode == "headless")) {
      reply.answer = PeerAnswer::Running;
      reply.windows = mode == "windows";
      return reply;
    }
  } else if (word == "closing") {
    reply.pid = ParsePid(rest);
    if (reply.pid > 0) {
      reply.answer = PeerAnswer::Closing;
      return reply;
    }
  } else if (word == "refused" && !rest.empty()) {
    reply.reason = Printable(rest, 200);
    return reply;
  }
  return InstanceReply{PeerAnswer::Refused, 0, false, "an answer not understood: " + Quoted(line)};
}

InstancePaths InstancePathsFor(const std::string& settingsPath, const EnvLookup& env,
                               const std::string& tmpRoot) {
  InstancePaths paths;
  std::error_code ec;
  // Two spellings of one settings file, through a link or "..", must give the same lock name.
  // weakly_canonical also accepts a file that does not exist yet.
  std::string canonical = std::filesystem::weakly_canonical(settingsPath, ec).string();
  if (ec || canonical.empty()) canonical = settingsPath;
  char name[40];
  std::snprintf(name, sizeof name, "tavik-%016llx",
                static_cast<unsigned long long>(Fnv1a(canonical)));
  const std::string base = name;

  const char* runtime = env ? env("XDG_RUNTIME_DIR") : std::getenv("XDG_RUNTIME_DIR");
  // base has 22 characters, "tavik-" and 16 hex digits, so this is 28. With Linux's 108-byte
  // sun_path a runtime folder of up to 79 characters fits: 79 + 28 = 107 leaves one byte for the
  // ending zero.
  const std::size_t longest = base.size() + 6;  // "/" + base + ".sock"
  struct stat st;
  if (runtime != nullptr && runtime[0] == '/' &&
      std::strlen(runtime) + longest < sizeof(sockaddr_un::sun_path) && ::stat(runtime, &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    paths.folder = runtime;
  } else {
    // A folder of our own in /tmp: made 0700, and refused when someone else could have put
    // anything in it.
    paths.folder = tmpRoot + "/tavik-" + std::to_string(::geteuid());
    // A folder that already exists goes on to the checks below. lstat does not follow a symbolic
    // link, so a link fails S_ISDIR; mode 0750 fails as well, since 0750 & 077 is 050.
    if (::mkdir(paths.folder.c_str(), 0700) != 0 && errno != EEXIST) {
      paths.error = "Unable to create " + paths.folder + ": " + Errno();
    } else if (::lstat(paths.folder.c_str(), &st) != 0) {
      paths.error = "Unable to read " + paths.folder + ": " + Errno();
    } else if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
      paths.error = paths.folder + " is not a folder of this user's with mode 0700";
    }
  }
  // Both names are filled in even when error is set, so callers must look at error first.
  paths.lock = paths.folder + "/" + base + ".lock";
  paths.socket = paths.folder + "/" + base + ".sock";
  return paths;
}

// Null comes back in two cases: with error set when the locking itself failed, and with error
// untouched when another process holds the lock. ClaimInstance relies on the difference: it runs
// unguarded in the first case and asks the holder in the second.
std::unique_ptr<SingleInstance> SingleInstance::TryTake(const InstancePaths& paths,
                                                        std::string* error) {
  // There is no O_TRUNC because the lock is not ours yet: emptying the file here would wipe the
  // holder's process id. O_CLOEXEC keeps the descriptor from programs this run executes, which
  // could otherwise hold the lock after it ended.
  const int fd = ::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = "Unable to open the instance lock " + paths.lock + ": " + Errno();
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && error) *error = "Unable to lock " + paths.lock + ": " + Errno();
    ::close(fd);
    return nullptr;
  }
  // Our process id, for the message of a second start that gets no answer.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // Only the messages of a second start lose the number.
  }
  std::unique_ptr<SingleInstance> instance(new SingleInstance(paths, fd));
  // A failure to listen is only noted in listenError_; the lock stays held, so the run is still
  // guarded but cannot be asked anything.
  instance->Listen();
  return instance;
}

void SingleInstance::Listen() {
  sockaddr_un addr;
  if (!FillAddress(paths_.socket, addr)) {
    listenError_ = "the path " + paths_.socket + " is too long for a socket";
    return;
  }
  // A socket left by a run that ended without removing it: nobody listens there, we hold the
  // lock.
  ::unlink(paths_.socket.c_str());
  // Non-blocking, so that accept4 in Poll returns with EAGAIN when nobody waits instead of
  // stopping the event loop.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    listenError_ = "Unable to create a socket: " + Errno();
    return;
  }
  // On Linux the socket's mode before bind becomes the file's: 0600 from its first moment.
  ::fchmod(fd, 0600);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(paths_.socket.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    listenError_ = "Unable to listen on " + paths_.socket + ": " + Errno();
    ::close(fd);
    return;
  }
  listenFd_ = fd;
}

SingleInstance::~SingleInstance() {
  // The socket goes before the lock. The other way round, the next run could take the lock and
  // bind its own socket, which this run would then unlink.
  StopListening();
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock; the file stays for the next run
}

void SingleInstance::StopListening() {
  if (listenFd_ < 0) return;
  ::close(listenFd_);
  listenFd_ = -1;
  ::unlink(paths_.socket.c_str());
}

// Has to be called regularly: connections queue until then, and a second start waits only until
// its deadline. With closing set the peers still get their answer, but the result stays empty.
std::vector<InstanceRequest> SingleInstance::Poll(bool windows, bool closing) {
  std::vector<InstanceRequest> requests;
  // A bounded number per call: a flood of connections cannot hold the event loop.
  for (int i = 0; i < 16 && listenFd_ >= 0; ++i) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: nobody else waits
    }
    if (auto request = Answer(fd, windows, closing)) requests.push_back(std::move(*request));
    ::close(fd);
  }
  return requests;
}

std::optional<InstanceRequest> SingleInstance::Answer(int fd, bool windows, bool closing) {
  // The folder is the user's own, but the socket answers no one else in any case.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid())
    return std::nullopt;
  std::string text;
  const auto deadline = Clock::now() + kRequestReadLimit;
  // Stops at the end line and not at end of file, because the peer keeps its side open while it
  // waits for the reply.
  while (text.size() < kMaxRequestBytes && !text.ends_with("\nend\n")) {
    if (!WaitReady(fd, POLLIN, deadline)) break;
    char buf[1024];
    // One byte beyond the limit may be read, so that the parser can tell an oversized request:
    // with 8000 bytes in hand at most 193 more are taken, and 8193 fails as too long.
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, kMaxRequestBytes + 1 - text.size()), 0);
    if (n > 0)
      text.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    else
      break;
  }
  std::string error;
  std::optional<InstanceRequest> request = ParseInstanceRequest(text, &error);
  InstanceReply reply;
  if (!request) {
    reply.reason = error;
  } else {
    reply.answer = closing ? PeerAnswer::Closing : PeerAnswer::Running;
    reply.pid = ::getpid();
    reply.windows = windows;
  }
  const std::string line = FormatInstanceReply(reply);
  // The reply fits an empty socket buffer; a peer that is gone is not our problem.
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return std::nullopt;
  // The peer was told Closing and goes on trying for the lock, to run with its request itself.
  if (closing) return std::nullopt;
  return request;
}

InstanceClaim ClaimInstance(const std::string& settingsPath, bool gui,
                            const InstanceRequest& request, const EnvLookup& env,
                            std::chrono::milliseconds wait, const std::string& tmpRoot) {
  InstanceClaim claim;
  const InstancePaths paths = InstancePathsFor(settingsPath, env, tmpRoot);
  // A guard that cannot be set up does not stop the start: it runs without an instance and says
  // so. The lambda moves claim out, so its result must be returned at once.
  auto unguarded = [&](const std::string& why) {
    claim.run = true;
    claim.message =
        why + "; a second Tavik with the settings file " + settingsPath + " is not prevented";
    return std::move(claim);
  };
  if (!paths.error.empty()) return unguarded(paths.error);
  // Without windows nothing is handed over: the request only asks who runs.
  const InstanceRequest sent = gui ? request : InstanceRequest{};
  // One deadline covers all rounds, including the time Ask spends waiting for a reply.
  const auto deadline = Clock::now() + wait;
  for (;;) {
    std::string error;
    std::unique_ptr<SingleInstance> held = SingleInstance::TryTake(paths, &error);
    if (!error.empty()) return unguarded(error);
    InstanceProbe probe;
    probe.lockTaken = held != nullptr;
    probe.gui = gui;
    InstanceReply reply;
    if (!held) {
      reply = Ask(paths.socket, sent, deadline);
      probe.peer = reply.answer;
    }
    probe.deadlinePassed = Clock::now() >= deadline;
    // A holder that gave no process id in its reply is looked up in the lock file.
    const long pid = reply.pid > 0 ? reply.pid : ReadLockPid(paths.lock);
    const std::string process = pid > 0 ? " (process " + std::to_string(pid) + ")" : "";
    switch (DecideInstance(probe)) {
      case InstanceAction::Run:
        claim.run = true;
        if (!held->listenError().empty())
          claim.message = held->listenError() + "; a second start cannot hand its request over";
        claim.instance = std::move(held);
        return claim;
      case InstanceAction::HandedOver:
        claim.exitStatus = 0;
        if (!reply.windows)
          claim.message = "Tavik already runs without windows with the settings file " +
                          settingsPath + process +
                          (sent.fontFile.empty() ? "" : "; it loads " + sent.fontFile);
        return claim;
      case InstanceAction::AlreadyRunning:
        claim.exitStatus = 1;
        claim.message = "Tavik already runs with the settings file " + settingsPath + process;
        return claim;
      case InstanceAction::Unreachable:
        claim.exitStatus = 1;
        claim.message = "Tavik" + process + " holds the settings file " + settingsPath +
                        " but neither answers nor ends";
        return claim;
      case InstanceAction::Refused:
        claim.exitStatus = 1;
        claim.message = "the Tavik running with the settings file " + settingsPath + process +
                        " refused this start's request: " + reply.reason;
        return claim;
      case InstanceAction::Wait:
        // The sleep is cut to the time left, so one last try comes at the deadline. With a wait of
        // 250 ms and immediate failures, the tries come at about 0, 100, 200 and 250 ms, and the
        // last one ends as Unreachable.
        std::this_thread::sleep_for(
            std::min<Clock::duration>(kRetryInterval, deadline - Clock::now()));
        break;
    }
  }
}

InstanceRequest SecondStartRequest(const CommandLine& cl, const std::string& currentDir,
                                   const EnvLookup& env) {
  InstanceRequest request;
  // A start asked to stay hidden (an autostart entry run twice) leaves the window alone.
  request.show = !cl.StartHidden;
  if (!cl.SoundFont.empty()) {
    // The running instance has another current folder: the path goes over absolute.
    std::filesystem::path font(cl.SoundFont);
    // With the current folder "/music", "../b.sf2" becomes "/music/../b.sf2" and then "/b.sf2" on
    // the next line.
    if (font.is_relative()) font = std::filesystem::path(currentDir) / font;
    request.fontFile = font.lexically_normal().string();
    // An unsuitable path is dropped here, since the holder applies the same check and would refuse
    // the whole request, show and token included.
    if (!ValidFontPath(request.fontFile)) request.fontFile.clear();
  }
  const char* token = env ? env("XDG_ACTIVATION_TOKEN") : std::getenv("XDG_ACTIVATION_TOKEN");
  if (token != nullptr && ValidToken(token)) request.activationToken = token;
  return request;
}

InstanceClaim ClaimInstanceForStart(const StartupEnvironment& env, bool displayAvailable) {
  const CommandLine cl = ParseCommandLine(env.Args, env.PathExists);
  if (cl.ShowHelp || cl.ShowVersion) {
    InstanceClaim claim;
    claim.run = true;  // only prints a text: no settings, no ports
    return claim;
  }
  const std::string cwd = env.CurrentDir.empty() ? CurrentDirectory() : env.CurrentDir;
  // A start without windows, by option or for lack of a display, claims with gui false: a running
  // holder then gives AlreadyRunning and exit status 1, not a hand-over.
  return ClaimInstance(SettingsLocationFor(env, cl).path, !cl.NoGui && displayAvailable,
                       SecondStartRequest(cl, cwd, env.Env), env.Env);
}

}  // namespace tavik
