#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "app/startup.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

using namespace std::chrono_literals;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(SingleInstanceDecision, EveryProbeGivesItsAction) {
  using P = PeerAnswer;
  using A = InstanceAction;
  struct Case {
    InstanceProbe probe;
    A expected;
  };
  const Case cases[] = {
      // The lock decides first: whatever a socket says, the holder runs.
      {{true, P::NoListener, true, false}, A::Run},
      {{true, P::Running, false, true}, A::Run},
      // A running holder takes a windowed start's request; without windows there is nothing
      // to hand over.
      {{false, P::Running, true, false}, A::HandedOver},
      {{false, P::Running, false, false}, A::AlreadyRunning},
      {{false, P::Running, true, true}, A::HandedOver},
      // A holder going away is waited for, never handed a request, until the wait is over.
      {{false, P::Closing, true, false}, A::Wait},
      {{false, P::Closing, false, false}, A::Wait},
      {{false, P::NoListener, true, false}, A::Wait},
      {{false, P::Dropped, false, false}, A::Wait},
      {{false, P::Closing, true, true}, A::Unreachable},
      {{false, P::NoListener, false, true}, A::Unreachable},
      {{false, P::Dropped, true, true}, A::Unreachable},
      // Silence until the end of the wait, or a refusal, ends the start.
      {{false, P::NoAnswer, true, false}, A::Unreachable},
      {{false, P::Refused, true, false}, A::Refused},
      {{false, P::Refused, false, false}, A::Refused},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideInstance(c.probe), c.expected)
        << "lock " << c.probe.lockTaken << " peer " << static_cast<int>(c.probe.peer) << " gui "
        << c.probe.gui << " deadline " << c.probe.deadlinePassed;
}

TEST(SingleInstanceProtocol, RequestsRoundTripAndBadOnesAreRefused) {
  const InstanceRequest full{true, "wayland-token_1.2:abc", "/home/u/my fonts/Piano.SF2"};
  EXPECT_EQ(FormatInstanceRequest(full),
            "tavik-instance 1\ntoken wayland-token_1.2:abc\nopen /home/u/my fonts/Piano.SF2\n"
            "show\nend\n");
  for (const InstanceRequest& r : {full, InstanceRequest{}, InstanceRequest{true, "", ""},
                                   InstanceRequest{false, "", "/a/b.sfg"}}) {
    std::string error;
    EXPECT_EQ(ParseInstanceRequest(FormatInstanceRequest(r), &error), r) << error;
  }

  const std::string head = "tavik-instance 1\n";
  const std::string bad[] = {
      "",
      "end\n",
      "tavik-instance 2\nend\n",
      "tavik-instance 1\n",                    // no end
      head + "show\nend\nshow\n",              // text after the end
      head + "show",                           // unfinished line
      head + "open relative/font.sf2\nend\n",  // only absolute paths
      head + "open /bin/sh\nend\n",            // only font files
      head + "open /x/font.sf2.sh\nend\n",
      head + "open /x/a\tb.sf2\nend\n",  // control characters
      head + "open /a.sf2\nopen /b.sf2\nend\n",
      head + "open \nend\n",
      head + "token \nend\n",
      head + "token a b\nend\n",
      head + "token " + std::string(600, 'x') + "\nend\n",
      head + "run /bin/sh\nend\n",
      head + "show \nend\n",
      head + std::string(9000, 'x') + "\nend\n",
  };
  for (const std::string& text : bad) {
    std::string error;
    EXPECT_FALSE(ParseInstanceRequest(text, &error)) << text.substr(0, 80);
    EXPECT_FALSE(error.empty()) << text.substr(0, 80);
  }
}

TEST(SingleInstanceProtocol, RepliesRoundTripAndOthersAreRefusals) {
  using P = PeerAnswer;
  for (const InstanceReply& r :
       {InstanceReply{P::Running, 4242, true, ""}, InstanceReply{P::Running, 7, false, ""},
        InstanceReply{P::Closing, 99, false, ""}, InstanceReply{P::Refused, 0, false, "why"}})
    EXPECT_EQ(ParseInstanceReply(FormatInstanceReply(r)), r);
  for (const char* line : {"", "running", "running 12", "running x windows", "running 0 windows",
                           "running 12 both", "closing", "closing -3", "hello 12", "refused"}) {
    const InstanceReply r = ParseInstanceReply(line);
    EXPECT_EQ(r.answer, P::Refused) << line;
    EXPECT_NE(r.reason, "") << line;
  }
}

// A runtime folder of the test's own.
struct Runtime {
  TempDir tmp;
  std::string run = tmp / "run";
  std::map<std::string, std::string> vars{{"XDG_RUNTIME_DIR", run}};
  EnvLookup env = [this](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
  Runtime() { ::mkdir(run.c_str(), 0700); }
  std::string settings(const std::string& name) const { return tmp / name; }
};

TEST(SingleInstancePaths, OneLockPerSettingsFileWhereverItIsNamedFrom) {
  Runtime rt;
  std::filesystem::create_directory(rt.tmp / "cfg");
  std::filesystem::create_directory_symlink(rt.tmp / "cfg", rt.tmp / "link");
  const InstancePaths a = InstancePathsFor(rt.tmp / "cfg/Tavik.ini", rt.env);
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.folder, rt.run);
  EXPECT_EQ(a.lock.substr(0, rt.run.size() + 7), rt.run + "/tavik-");
  EXPECT_EQ(a.socket, a.lock.substr(0, a.lock.size() - 5) + ".sock");
  // The same file through a symbolic link or "..", before it exists: the same lock.
  EXPECT_EQ(InstancePathsFor(rt.tmp / "link/Tavik.ini", rt.env).lock, a.lock);
  EXPECT_EQ(InstancePathsFor(rt.tmp / "cfg/../link/./Tavik.ini", rt.env).lock, a.lock);
  EXPECT_NE(InstancePathsFor(rt.tmp / "cfg/Other.ini", rt.env).lock, a.lock);
}

TEST(SingleInstancePaths, WithoutARuntimeFolderAPrivateOneInTmp) {
  Runtime rt;
  const std::string own = rt.tmp / ("tavik-" + std::to_string(::geteuid()));
  for (const char* runtime : {"", "relative/run", "/nonexistent/run"}) {
    rt.vars["XDG_RUNTIME_DIR"] = runtime;
    if (*runtime == '\0') rt.vars.erase("XDG_RUNTIME_DIR");
    const InstancePaths p = InstancePathsFor(rt.settings("a.ini"), rt.env, rt.tmp.path());
    EXPECT_EQ(p.error, "") << runtime;
    EXPECT_EQ(p.folder, own) << runtime;
  }
  // A runtime folder whose socket path would not fit a socket address.
  const std::string deep = rt.tmp / std::string(100, 'd');
  std::filesystem::create_directory(deep);
  rt.vars["XDG_RUNTIME_DIR"] = deep;
  EXPECT_EQ(InstancePathsFor(rt.settings("a.ini"), rt.env, rt.tmp.path()).folder, own);

  struct stat st;
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder others can write into is refused, with its name.
  ::chmod(own.c_str(), 0755);
  const InstancePaths p = InstancePathsFor(rt.settings("a.ini"), rt.env, rt.tmp.path());
  EXPECT_NE(p.error.find(own), std::string::npos) << p.error;
  // ... and so is a file in its place.
  std::filesystem::remove(own);
  WriteBytes(own, "");
  EXPECT_NE(InstancePathsFor(rt.settings("a.ini"), rt.env, rt.tmp.path()).error, "");
}

// A second start on another thread while this one (the holder) answers its socket.
struct SecondStart {
  std::future<InstanceClaim> result;
  SecondStart(const Runtime& rt, const std::string& settings, bool gui,
              const InstanceRequest& request, std::chrono::milliseconds wait = 10s) {
    result = std::async(std::launch::async, [=, env = rt.env] {
      return ClaimInstance(settings, gui, request, env, wait);
    });
  }
  bool done() { return result.wait_for(0s) == std::future_status::ready; }
};

// Polls holder until the second start ends (bounded); returns the requests it took.
std::vector<InstanceRequest> Serve(SingleInstance& holder, SecondStart& second, bool windows,
                                   bool closing = false) {
  std::vector<InstanceRequest> taken;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!second.done() && std::chrono::steady_clock::now() < deadline) {
    for (auto& r : holder.Poll(windows, closing)) taken.push_back(r);
    std::this_thread::sleep_for(5ms);
  }
  return taken;
}

TEST(SingleInstanceHandOver, ASecondStartHandsItsRequestToTheHolder) {
  Runtime rt;
  const std::string settings = rt.settings("tavik.ini");
  InstanceClaim first = ClaimInstance(settings, true, {}, rt.env);
  ASSERT_TRUE(first.run);
  ASSERT_TRUE(first.instance);
  EXPECT_EQ(first.message, "");
  const InstancePaths& paths = first.instance->paths();
  EXPECT_EQ(ReadBytes(paths.lock), std::to_string(::getpid()) + "\n");
  struct stat st;
  ASSERT_EQ(::stat(paths.socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // With windows: the request goes over, the second start ends with status 0.
  const InstanceRequest request{true, "tok-1", "/fonts/Grand Piano.sf2"};
  SecondStart gui(rt, settings, true, request);
  const auto taken = Serve(*first.instance, gui, true);
  InstanceClaim second = gui.result.get();
  EXPECT_FALSE(second.run);
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.message, "");
  EXPECT_EQ(taken, std::vector<InstanceRequest>{request});

  // The holder runs without windows: a windowed start still hands its font over and says so.
  SecondStart toHeadless(rt, settings, true, request);
  EXPECT_EQ(Serve(*first.instance, toHeadless, false).size(), 1u);
  second = toHeadless.result.get();
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_NE(second.message.find("without windows"), std::string::npos) << second.message;

  // Without windows: nothing is handed over; status 1 naming the process and the file.
  SecondStart headless(rt, settings, false, request);
  const auto none = Serve(*first.instance, headless, true);
  second = headless.result.get();
  EXPECT_FALSE(second.run);
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_NE(second.message.find("process " + std::to_string(::getpid())), std::string::npos)
      << second.message;
  EXPECT_NE(second.message.find(settings), std::string::npos) << second.message;
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], InstanceRequest{});

  // Another settings file is another instance, running beside the first.
  InstanceClaim other = ClaimInstance(rt.settings("other.ini"), true, request, rt.env);
  EXPECT_TRUE(other.run);
  EXPECT_TRUE(other.instance);
}

TEST(SingleInstanceHandOver, AHolderGoingAwayIsWaitedForThenTheStartRuns) {
  Runtime rt;
  const std::string settings = rt.settings("tavik.ini");
  // The holder answers "closing" (its close began in a running event loop), or no longer
  // listens (its event loop ended): either way the second start waits and then takes the lock.
  for (const bool stopListening : {false, true}) {
    InstanceClaim first = ClaimInstance(settings, true, {}, rt.env);
    ASSERT_TRUE(first.run);
    if (stopListening) first.instance->StopListening();
    SecondStart second(rt, settings, true, {true, "", "/f.sf2"});
    std::vector<InstanceRequest> taken;
    const auto until = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < until) {
      for (auto& r : first.instance->Poll(true, true)) taken.push_back(r);
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(taken.empty()) << "a closing holder took a request";
    EXPECT_FALSE(second.done()) << "the second start did not wait";
    first.instance.reset();  // the end of shut-down releases the lock
    ASSERT_EQ(second.result.wait_for(10s), std::future_status::ready);
    InstanceClaim claim = second.result.get();
    EXPECT_TRUE(claim.run) << claim.message;
    EXPECT_TRUE(claim.instance);
    EXPECT_GE(claim.instance->listenFd(), 0);
  }
}

TEST(SingleInstanceHandOver, AHolderThatNeitherAnswersNorEndsIsNamed) {
  Runtime rt;
  const std::string settings = rt.settings("tavik.ini");
  InstanceClaim first = ClaimInstance(settings, true, {}, rt.env);
  ASSERT_TRUE(first.run);
  // Listening but never polled (a hung event loop), then not listening at all (stuck in its
  // shut-down): after the wait, status 1 with the holder's process id from the lock file.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) first.instance->StopListening();
    const auto start = std::chrono::steady_clock::now();
    InstanceClaim second = ClaimInstance(settings, round == 0, {true, "", ""}, rt.env, 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(second.run);
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_NE(second.message.find("process " + std::to_string(::getpid())), std::string::npos)
        << second.message;
    EXPECT_NE(second.message.find(settings), std::string::npos) << second.message;
  }
}

TEST(SingleInstanceHandOver, ARequestOutsideTheProtocolIsRefusedAndNotTaken) {
  Runtime rt;
  InstanceClaim first = ClaimInstance(rt.settings("tavik.ini"), true, {}, rt.env);
  ASSERT_TRUE(first.run);
  for (const std::string text :
       {"tavik-instance 1\nopen ../x.sf2\nend\n", "tavik-instance 1\nexec rm -rf ~\nend\n",
        "tavik-instance 7\nshow\nend\n"}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, first.instance->paths().socket.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
    EXPECT_TRUE(first.instance->Poll(true).empty()) << text;
    char buf[512] = {};
    const ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0).substr(0, 8), "refused ")
        << text;
  }
}

TEST(SingleInstanceStart, TheCommandLineMakesTheRequest) {
  CommandLine cl;
  cl.SoundFont = "fonts/../Piano.sf2";
  std::map<std::string, std::string> vars{{"XDG_ACTIVATION_TOKEN", "kwin-123"}};
  EnvLookup env = [&](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
  EXPECT_EQ(SecondStartRequest(cl, "/home/u", env),
            (InstanceRequest{true, "kwin-123", "/home/u/Piano.sf2"}));
  cl.SoundFont = "/abs/Font.SFG";
  vars["XDG_ACTIVATION_TOKEN"] = "bad token";  // a token the protocol cannot carry is dropped
  EXPECT_EQ(SecondStartRequest(cl, "/home/u", env), (InstanceRequest{true, "", "/abs/Font.SFG"}));
  cl.SoundFont.clear();
  vars.clear();
  EXPECT_EQ(SecondStartRequest(cl, "/home/u", env), (InstanceRequest{true, "", ""}));
  cl.StartHidden = true;  // -H: an autostart run twice does not pop the window up
  EXPECT_EQ(SecondStartRequest(cl, "/home/u", env), (InstanceRequest{false, "", ""}));

  // --help and --version print a text and take no lock.
  StartupEnvironment start;
  start.Args = {"--help"};
  InstanceClaim claim = ClaimInstanceForStart(start, false);
  EXPECT_TRUE(claim.run);
  EXPECT_FALSE(claim.instance);
}

}  // namespace
}  // namespace tavik
