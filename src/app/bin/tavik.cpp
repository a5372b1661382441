// Tavik, the synthesizer. Without windows (--no-gui) the whole system runs as it does behind the
// main window: warnings go to standard error, SIGINT and SIGTERM shut it down cleanly.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "audio/backend/audio_output.h"
#include "audio/backend/fluid_synth.h"
#include "drum/nrpn_export.h"
#include "midi/backend/midi_system.h"
#include "settings/ini_file.h"
#include "settings/kvs.h"

namespace {

using namespace tavik;

class TerminalFontUi : public FontUi {
 public:
  bool AskSaveChanges() override { return false; }  // nobody to ask: keep the file as it is
  void Warning(const std::string& text) override { Print(text); }
  void Error(const std::string& text) override { Print(text); }
  static void Print(const std::string& text) {
    std::string line = text;
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "tavik: %s\n", line.c_str());
  }
};

void PrintWarnings(Session& session) {
  for (const auto& w : session.TakeWarnings()) TerminalFontUi::Print(w);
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

}  // namespace

int main(int argc, char** argv) {
  // --export-nrpn FILE writes the drum NRPN name list and exits, before anything starts.
  if (auto nrpnFile = FindExportNrpnOption(std::vector<std::string>(argv + 1, argv + argc))) {
    std::string error;
    if (nrpnFile->empty()) error = "--export-nrpn needs a file name";
    else if (ExportNrpnList(*nrpnFile, &error)) return 0;
    std::fprintf(stderr, "tavik: %s\n", error.c_str());
    return 1;
  }
  StartupEnvironment env;
  std::string midiApi;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--midi-api=", 0) == 0) {
      midiApi = a.substr(11);
      if (midiApi != "alsa" && midiApi != "jack") {
        std::fprintf(stderr, "tavik: --midi-api takes alsa or jack, not \"%s\"\n",
                     midiApi.c_str());
        return 2;
      }
      continue;
    }
    env.Args.push_back(a);
  }

  // Signals are taken synchronously by the main loop, so shut-down runs on this thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::string api;
  try {
    api = ChooseMidiApi(midiApi, env);
  } catch (const std::exception&) {
    api.clear();  // an unreadable settings file is reported by the start-up itself
  }
  auto midi = CreateMidiInputSystem(api == "alsa" || api == "jack" ? api : "");
  auto synth = std::make_unique<FluidSynthLayer>();
  auto audio = std::make_unique<RtAudioOutput>();
  TerminalFontUi ui;
  auto session = std::make_unique<Session>(*synth, *audio, *midi, &ui);

  if (!session->Create(env)) {
    if (session->state().ShowHelp)
      std::printf("%s", UsageText().c_str());
    else
      std::printf("%s\n", kBaseCaption);
    return 0;
  }
  if (!session->state().NoGui)
    std::fprintf(stderr, "tavik: this build has no windows; running without them\n");
  PrintWarnings(*session);
  session->Init();
  PrintWarnings(*session);
  std::fprintf(stderr, "%s\nSoundfont: %s\nMIDI: %s %s\nSettings: %s\n",
               session->caption().c_str(), session->fonts().CurrentFontFile.c_str(),
               midi->Name().c_str(), session->deviceCaption().c_str(),
               session->state().SettingsPath.c_str());

  int status = 0;
  auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (;;) {
    timespec wait{0, 20 * 1000 * 1000};  // notifications are handled within 20 ms
    const int sig = sigtimedwait(&stopSignals, nullptr, &wait);
    if (sig == SIGINT || sig == SIGTERM) {
      try {
        session->Close();
        break;
      } catch (const SettingsWriteError& e) {
        // The old file stays as it was; say so and end with an error.
        std::fprintf(stderr, "tavik: %s\n", e.what());
        status = 1;
        break;
      }
    }
    session->DrainNotifications();
    if (std::chrono::steady_clock::now() >= nextTick) {
      nextTick += std::chrono::milliseconds(500);
      session->Tick();
    }
    PrintWarnings(*session);
  }
  // The audio threads run the engine's processors: stop them before the engine goes.
  audio.reset();
  session.reset();
  synth.reset();
  midi.reset();
  return status;
}
