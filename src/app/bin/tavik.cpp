// Tavik, the synthesizer: its windows (src/app/gui), or without them (--no-gui, or when no
// display can be reached) the whole system as it runs behind the main window: warnings go to
// standard error, SIGINT and SIGTERM shut it down cleanly.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/message_catalog.h"
#include "app/gui/windowed_app.h"
#include "app/language.h"
#include "app/restart.h"
#include "app/session.h"
#include "app/shutdown.h"
#include "app/single_instance.h"
#include "audio/backend/audio_output.h"
#include "audio/backend/fluid_synth.h"
#include "core/backend/jack_client.h"
#include "drum/nrpn_export.h"
#include "midi/backend/midi_system.h"
#include "settings/ini_file.h"
#include "settings/kvs.h"
#include "soundfont/console_ui.h"
#include "soundfont/loading.h"

namespace {

using namespace tavik;

// SIGINT or SIGTERM waits for the main loop, which may be busy loading a soundfont: one that
// is pending stops the load.
bool StopSignalPending(const sigset_t& stopSignals) {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int sig : {SIGINT, SIGTERM})
    if (sigismember(&stopSignals, sig) == 1 && sigismember(&pending, sig) == 1) return true;
  return false;
}

// The load of every sample, with its progress line on standard error.
class TerminalProgress : public ConsoleProgress {
 public:
  TerminalProgress(std::FILE* out, const sigset_t& stopSignals)
      : ConsoleProgress(out), stopSignals_(stopSignals) {}
  bool StopRequested() override { return StopSignalPending(stopSignals_); }

 private:
  const sigset_t& stopSignals_;
};

// Messages on standard error, in the interface language the windows would show them in.
class TerminalFontUi : public FontUi {
 public:
  explicit TerminalFontUi(const sigset_t& stopSignals) : stopSignals_(stopSignals) {}
  bool AskSaveChanges() override { return false; }  // nobody to ask: keep the file as it is
  void Warning(const std::string& text) override { Print(text); }
  void Error(const std::string& text) override { Print(text); }
  bool KeepLoading() override { return !StopSignalPending(stopSignals_); }
  LoadAllResult RunLoading(SoundFonts& fonts, int) override {
    TerminalProgress progress(stderr, stopSignals_);
    const LoadAllResult r = LoadAllPresets(fonts, &progress);
    progress.Finish();
    return r;
  }
  void Print(const std::string& text) const {
    std::string line = LocalizeMessage(text, catalog);
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "tavik: %s\n", line.c_str());
  }
  const MessageCatalog* catalog = nullptr;

 private:
  const sigset_t& stopSignals_;
};

void PrintWarnings(Session& session, const TerminalFontUi& ui) {
  for (const auto& w : session.TakeWarnings()) ui.Print(w);
}

// The shut-down where nobody can be asked (a stop signal, the session's end): a read-only
// settings file is said once and the run ends normally; a failed save is reported, everything
// is closed all the same and the run ends with status 1.
int CloseUnattended(Session& session, StopCause cause, const TerminalFontUi& ui) {
  std::string error;
  const SaveOutcome outcome = session.Close(&error);
  const ShutdownStep step = NextShutdownStep(cause, outcome, SaveFailedAnswer::NotAsked);
  if (step.sayReadOnly) ui.Print(session.ReadOnlyMessage());
  if (step.reportFailure) {
    ui.Print(error);
    session.CloseWithoutSaving();
  }
  return step.exitStatus;
}

// A command line Tavik cannot run with: the reason, the usage line, and status 2.
int UsageError(const std::string& reason) {
  std::fprintf(stderr, "tavik: %s\n%s\nTry 'tavik --help' for more information.\n", reason.c_str(),
               UsageLine().c_str());
  return 2;
}

// The MIDI system named by --midi-api, else by the settings file's MidiApi key, else automatic.
std::string ChooseMidiApi(const std::string& fromCommandLine, const StartupEnvironment& env) {
  if (!fromCommandLine.empty()) return fromCommandLine;
  const CommandLine cl = ParseCommandLine(env.Args);
  TKVS settings(SettingsLocationFor(env, cl).path);
  settings.SetStartupDefaults();
  settings.Load();
  return settings.KVS.MidiApi;
}

// A second start with this settings file: its font file is loaded as a dropped one would be;
// there is no window to show.
void ServeSecondStarts(Session& session, const TerminalFontUi& ui) {
  for (const InstanceRequest& r : session.instance->Poll(false)) {
    if (r.fontFile.empty() || !session.LoadSoundFont(r.fontFile)) continue;
    PrintWarnings(session, ui);
    std::fprintf(stderr, "Soundfont: %s\n", session.fonts().CurrentFontFile.c_str());
  }
}

// The run without windows: start-up, then ticks and notifications until SIGINT or SIGTERM.
int RunHeadless(Session& session, MidiInputSystem& midi, const sigset_t& stopSignals,
                const TerminalFontUi& ui) {
  PrintWarnings(session, ui);
  session.Init();
  PrintWarnings(session, ui);
  // What actually plays: a soundfont that could not be loaded was warned about above.
  const std::string font =
      session.loadedFont().empty() ? std::string("none loaded") : session.loadedFont();
  std::fprintf(stderr, "%s\nSoundfont: %s\nMIDI: %s %s\n", session.caption().c_str(), font.c_str(),
               midi.Name().c_str(), session.deviceCaption().c_str());
  // Locked channels ignore the stream's program changes: said, or a song would seem broken.
  if (const std::string locked = session.LockedChannelsText(); !locked.empty())
    std::fprintf(stderr, "Locked channels: %s\n", locked.c_str());
  std::fprintf(stderr, "Settings: %s\n", session.state().SettingsPath.c_str());
  auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (;;) {
    timespec wait{0, 20 * 1000 * 1000};  // notifications are handled within 20 ms
    const int sig = sigtimedwait(&stopSignals, nullptr, &wait);
    if (sig == SIGINT || sig == SIGTERM) return CloseUnattended(session, StopCause::Signal, ui);
    session.DrainNotifications();
    if (session.instance) ServeSecondStarts(session, ui);
    if (std::chrono::steady_clock::now() >= nextTick) {
      nextTick += std::chrono::milliseconds(500);
      session.Tick();
    }
    PrintWarnings(session, ui);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --export-nrpn FILE writes the drum NRPN name list and exits, before anything starts.
  if (auto nrpnFile = FindExportNrpnOption(std::vector<std::string>(argv + 1, argv + argc))) {
    std::string error;
    if (nrpnFile->empty())
      error = "--export-nrpn needs a file name";
    else if (ExportNrpnList(*nrpnFile, &error))
      return 0;
    std::fprintf(stderr, "tavik: %s\n", error.c_str());
    return 1;
  }
  // Qt's own switches go to Qt, with their values, before ours are read.
  const SplitArguments split =
      SplitToolkitArguments(std::vector<std::string>(argv + 1, argv + argc));
  StartupEnvironment env;
  std::string midiApi;
  bool filesOnly = false;
  for (size_t i = 0; i < split.ours.size(); ++i) {
    const std::string& a = split.ours[i];
    if (a == "--") filesOnly = true;
    if (!filesOnly && (a == "--midi-api" || a.rfind("--midi-api=", 0) == 0)) {
      const bool joined = a != "--midi-api";
      if (!joined && i + 1 == split.ours.size())
        return UsageError("--midi-api needs a value: alsa or jack");
      midiApi = joined ? a.substr(11) : split.ours[++i];
      if (midiApi != "alsa" && midiApi != "jack")
        return UsageError("--midi-api takes alsa or jack, not \"" + midiApi + "\"");
      continue;
    }
    env.Args.push_back(a);
  }
  if (const CommandLine cl = ParseCommandLine(env.Args); !cl.Error.empty()) {
    std::fprintf(stderr, "tavik: %s\n%s\n", cl.Error.c_str(), UsageLine().c_str());
    return 2;
  }

  // Signals are taken synchronously by the main loop (or the windows' signalfd), so shut-down
  // runs on this thread; every thread started later inherits the block.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // One Tavik per settings file, settled before anything opens a port or writes: a second start
  // hands its request to the running one and ends. The lock is held until main returns.
  InstanceClaim claim = ClaimInstanceForStart(env, DisplayAvailable());
  if (!claim.message.empty()) std::fprintf(stderr, "tavik: %s\n", claim.message.c_str());
  if (!claim.run) return claim.exitStatus;

  // The windows' "재실행" is run by a keeper forked now, while this is the only thread and before
  // the settings change the priority: the new run starts at the nice value this one started
  // with. Only a windowed run can ask for a restart.
  RestartKeeper keeper;
  if (DisplayAvailable()) {
    const CommandLine cl = ParseCommandLine(env.Args);
    if (!cl.NoGui && !cl.ShowHelp && !cl.ShowVersion) keeper.Start();
  }

  std::string api;
  try {
    api = ChooseMidiApi(midiApi, env);
  } catch (const std::exception&) {
    api.clear();  // an unreadable settings file is reported by the start-up itself
  }
  auto midi = CreateMidiInputSystem(api == "alsa" || api == "jack" ? api : "");
  auto synth = std::make_unique<FluidSynthLayer>();
  auto audio = std::make_unique<RtAudioOutput>();
  TerminalFontUi ui(stopSignals);
  auto session = std::make_unique<Session>(*synth, *audio, *midi, &ui);
  session->instance = claim.instance.get();
  // The engine's owner thread runs next to JACK's process thread, at its priority.
  session->OwnerPriority = [] { return JackClient::ExistingRealTimePriority(); };

  if (!session->Create(env)) {
    if (session->state().ShowHelp)
      std::printf("%s", UsageText().c_str());
    else
      std::printf("%s\n", kBaseCaption);
    return 0;
  }
  int status = 0;
  std::optional<RestartCommand> restart;
  const bool windows = !session->state().NoGui && DisplayAvailable();
  if (!session->state().NoGui && !windows)
    std::fprintf(stderr,
                 "tavik: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
                 "running without windows\n");
  const std::string language = session->state().Settings->KVS.Language;
  std::unique_ptr<MessageCatalog> catalog;
  if (windows) {
    status =
        RunWindowed(*session, argc > 0 ? argv[0] : "tavik", split.toolkit, stopSignals, restart);
    if (!session->closed()) {  // the event loop ended without the shut-down (session's end)
      catalog = LoadMessageCatalog(language);
      ui.catalog = catalog.get();
      status = std::max(status, CloseUnattended(*session, StopCause::SessionEnd, ui));
    }
  } else {
    catalog = LoadMessageCatalog(language);
    ui.catalog = catalog.get();
    status = RunHeadless(*session, *midi, stopSignals, ui);
  }
  // Shut-down has begun: later starts wait for the lock instead of handing over.
  if (claim.instance) claim.instance->StopListening();
  // The audio threads run the engine's processors: stop them before the engine goes.
  audio.reset();
  session.reset();
  synth.reset();
  midi.reset();
  // Without a keeper the restart replaces this process, at this process's priority.
  if (restart && !keeper.Request(*restart)) RestartProgram(*restart);
  // A whole font load stopped while FluidSynth built the font's presets, which nothing can
  // interrupt, may still run on its thread: the process ends under it, not through exit
  // handlers that could pull its libraries' state from under it.
  if (FluidSynthLayer::LoadsLeftRunning() > 0) {
    claim = InstanceClaim{};
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
