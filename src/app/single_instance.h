// One Tavik per settings file. The first start takes an flock on a file named from a hash of its
// settings file's canonical path and listens on a local socket beside it; a later start with the
// same settings file finds the lock taken and hands its request (show the window, load a font
// file) over the socket instead of running a second synthesizer that would overwrite the first
// one's settings at shut-down. A different settings file is a different lock: a separate run.
//
// The folder is $XDG_RUNTIME_DIR, or /tmp/tavik-<uid> (created 0700) when that is unset or
// unusable; the socket is 0600 and only answers processes of the same user.
//
// Threads: everything here runs on the main thread; the listener never blocks the event loop
// longer than a misbehaving peer's bounded read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/settings_path.h"

namespace tavik {

// --- The decision, without I/O ---

// What a start learned from the instance holding the lock.
enum class PeerAnswer {
  NoListener,  // nobody listens: it is shutting down (or has not opened its socket yet)
  Dropped,     // it closed the connection without an answer: its shut-down began meanwhile
  NoAnswer,    // no answer before the wait ran out
  Running,     // it runs and took the request
  Closing,     // it is shutting down and took nothing
  Refused,     // it rejected the request (another protocol version, a malformed line)
};

struct InstanceProbe {
  bool lockTaken = false;
  PeerAnswer peer = PeerAnswer::NoListener;
  bool gui = false;             // this start would open windows
  bool deadlinePassed = false;  // the wait for the holder to go away is over
};

enum class InstanceAction {
  Run,             // this start holds the lock: it runs
  HandedOver,      // the running instance took the request: end with status 0
  Wait,            // the holder is going away: try the lock again shortly
  AlreadyRunning,  // without windows there is nothing to hand over: name the process, status 1
  Unreachable,     // the holder neither answers nor goes away: name it, status 1
  Refused,         // the holder rejected the request: say why, status 1
};

InstanceAction DecideInstance(const InstanceProbe& probe);

// --- The hand-over protocol: versioned text lines ---
//
// Request:  "tavik-instance 1\n", then any of "token <activation token>\n", "open <absolute font
//           path>\n", "show\n", then "end\n".
// Reply:    "running <pid> windows|headless\n", "closing <pid>\n" or "refused <reason>\n".

constexpr int kInstanceProtocolVersion = 1;

struct InstanceRequest {
  bool show = false;            // show and raise the main window
  std::string activationToken;  // XDG_ACTIVATION_TOKEN of the second start (Wayland)
  std::string fontFile;         // absolute .sf2/.sfg path to load as a dropped file; empty = none
  bool operator==(const InstanceRequest&) const = default;
};

std::string FormatInstanceRequest(const InstanceRequest& request);
// The whole request up to and including "end\n"; nullopt with the reason when any line breaks the
// format. Paths must be absolute font file names; nothing is ever run.
std::optional<InstanceRequest> ParseInstanceRequest(std::string_view text, std::string* error);

struct InstanceReply {
  PeerAnswer answer = PeerAnswer::Refused;  // Running, Closing or Refused
  long pid = 0;
  bool windows = false;
  std::string reason;  // Refused
  bool operator==(const InstanceReply&) const = default;
};

std::string FormatInstanceReply(const InstanceReply& reply);
// One reply line (with or without its newline); a line that is none of the three is Refused.
InstanceReply ParseInstanceReply(std::string_view line);

// --- Where the lock and the socket live ---

struct InstancePaths {
  std::string folder, lock, socket;
  std::string error;  // set when no safe folder exists: the run goes on without the guard
};

// tmpRoot is where the fallback folder tavik-<uid> is made (tests pass their own).
InstancePaths InstancePathsFor(const std::string& settingsPath, const EnvLookup& env,
                               const std::string& tmpRoot = "/tmp");

// --- The running side: the lock held and the socket listened on ---

class SingleInstance {
 public:
  // Takes the lock of paths (writing this process's id into the lock file) and listens on the
  // socket. nullptr when another process holds the lock; *error is set (and nullptr returned)
  // when the lock file cannot be opened.
  static std::unique_ptr<SingleInstance> TryTake(const InstancePaths& paths, std::string* error);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The listening socket (for a socket notifier or poll); -1 once StopListening ran or when the
  // socket could not be made.
  int listenFd() const { return listenFd_; }
  // Answers every start waiting on the socket, without waiting for new ones: "running" (or
  // "closing" when closing is set, taking nothing) and the request of each one answered
  // "running", in order; malformed requests are refused and dropped. windows goes in the answer.
  std::vector<InstanceRequest> Poll(bool windows, bool closing = false);
  // The end of the event loop: later starts find no listener and wait for the lock, which is
  // released only when this object goes.
  void StopListening();

  const InstancePaths& paths() const { return paths_; }
  // Why the socket could not be made (second starts then cannot hand over); empty when listening.
  const std::string& listenError() const { return listenError_; }

 private:
  SingleInstance(InstancePaths paths, int lockFd) : paths_(std::move(paths)), lockFd_(lockFd) {}
  void Listen();
  std::optional<InstanceRequest> Answer(int fd, bool windows, bool closing);

  InstancePaths paths_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::string listenError_;
};

struct InstanceClaim {
  bool run = false;  // this start goes on (holding `instance` when the guard could be set up)
  std::unique_ptr<SingleInstance> instance;
  int exitStatus = 0;   // when !run
  std::string message;  // for standard error: why it ends, or (with run) a warning
};

// Takes the settings file's lock, or hands request to the instance holding it. A holder that is
// shutting down (or not yet listening) is waited for up to `wait`; then this start runs if the
// lock came free. gui: this start would open windows (without them nothing is handed over).
InstanceClaim ClaimInstance(const std::string& settingsPath, bool gui,
                            const InstanceRequest& request, const EnvLookup& env,
                            std::chrono::milliseconds wait = std::chrono::seconds(10),
                            const std::string& tmpRoot = "/tmp");

struct CommandLine;
struct StartupEnvironment;

// What a second start asks of the running instance: show the window (unless the start asks to
// stay hidden, -H), with the activation token of this start (XDG_ACTIVATION_TOKEN), and load the
// font file named on the command line (made absolute against currentDir).
InstanceRequest SecondStartRequest(const CommandLine& cl, const std::string& currentDir,
                                   const EnvLookup& env);

// ClaimInstance for a program start: the settings file and the request from its command line;
// a start that only prints its help or version runs without a claim. displayAvailable: windows
// could open (the start has no --no-gui switch to refuse them).
InstanceClaim ClaimInstanceForStart(const StartupEnvironment& env, bool displayAvailable);

}  // namespace tavik
