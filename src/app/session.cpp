#include "app/session.h"

#include <algorithm>
#include <filesystem>

#include "app/main_window_texts.h"
#include "app/system_setup.h"
#include "settings/ini_file.h"

namespace tavik {

std::string DefaultSoundFont() {
  static const char* const kCandidates[] = {
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
  };
  std::error_code ec;
  for (const char* path : kCandidates)
    if (std::filesystem::is_regular_file(path, ec)) return path;
  return {};
}

Session::Session(Synth& synth, AudioOutputDevice& audio, MidiInputSystem& midi, FontUi* fontUi)
    : synth_(synth), audio_(audio), owner_(engine_), effects_(engine_), ports_(engine_, midi) {
  engine_.synth = &synth_;
  // Until the owner thread starts, the window thread calling is the owner (OnEngine runs inline).
  engine_.Owner.store(&owner_, std::memory_order_release);
  fonts_ = std::make_unique<SoundFonts>(engine_, fontUi);
}

Session::~Session() {
  // A run that was never closed (an error on the way) still releases the ports and fonts, so no
  // MIDI or audio thread calls into a destroyed engine.
  ports_.Shutdown();
  StopOwner();
  fonts_.reset();
  engine_.Owner.store(nullptr, std::memory_order_release);
}

void Session::StopOwner() {
  // After the inputs: nothing queues MIDI any more, and what was queued is delivered first. The
  // window thread is the owner again for the rest of the shut-down.
  owner_.Stop();
}

void Session::Warn(const std::vector<std::string>& w) {
  warnings_.insert(warnings_.end(), w.begin(), w.end());
}

std::vector<std::string> Session::TakeWarnings() { return std::exchange(warnings_, {}); }

bool Session::Create(const StartupEnvironment& env) {
  state_ = RunStartup(env, engine_, &ports_);
  if (state_.ShowHelp || state_.ShowVersion) return false;
  settingsPathGiven_ = ParseCommandLine(env.Args, env.PathExists).HasIniPath;
  Warn(state_.Warnings);
  state_.Warnings.clear();
  ports_.TwoPortMode = state_.TwoPortMode;
  ports_.WaitForDevice = state_.WaitForDevice;
  ports_.PortDevice1 = state_.PortDevice1;
  ports_.PortDevice2 = state_.PortDevice2;
  // A first run (no soundfont chosen yet) plays the system's General MIDI soundfont.
  if (state_.Settings->KVS.SoundFont.empty()) state_.Settings->KVS.SoundFont = DefaultSoundFont();
  fonts_->CurrentFontFile = state_.CurrentFontFile;
  PrepareEffects(state_, effects_);
  caption_ = state_.BaseCaption;
  return true;
}

void Session::Init() {
  const auto scope = busy_.TryEnter();  // loading may show message boxes; no tick meanwhile
  const TKVS& s = *state_.Settings;
  SystemStartSteps steps;
  // A font named on the command line is tried first; when it cannot be loaded (it was warned
  // about) the stored one plays and stays in the settings.
  steps.loadFonts = [&] {
    return (!state_.CommandLineFont.empty() && Load(state_.CommandLineFont)) ||
           Load(s.KVS.SoundFont);
  };
  steps.outputStarted = [&](const AudioStartupResult& out) {
    Warn(out.warnings);
    state_.OutputMode = out.outputMode;
    state_.OutputLatency = out.outputLatency;
    rate_ = out.rate;
    if (!out.caption.empty()) caption_ = out.caption;
    lowLatencyButton_ = out.showAsioButton;
  };
  steps.openInputs = [&] {
    Warn(ports_.OpenInputPorts(ports_.PortDevice1, ports_.TwoPortMode ? ports_.PortDevice2 : -1));
    // From here on MIDI may arrive: the engine is the owner thread's. The JACK client (opened by
    // the output or the inputs by now) tells the priority that keeps it next to the process
    // thread (normal priority on a JACK server that runs without real-time scheduling, as its
    // process thread does); where the system refuses real-time priority it runs at normal
    // priority.
    int priority = OwnerPriority ? OwnerPriority() : -1;
    if (priority < 0) priority = kDefaultOwnerPriority;
    owner_.Start(priority);
  };
  volume_ = StartSystem(state_, engine_, effects_, audio_, steps).volume;
  ApplyChannelLocks();
  initialised_ = true;
}

void Session::ApplyChannelLocks() {
  const std::vector<ChannelLockEntry> locks = ParseChannelLocks(state_.Settings->Channels.Locks);
  if (locks.empty()) return;
  OnEngine(engine_, [&] {
    for (const ChannelLockEntry& l : locks) {
      if (l.channel > engine_.LastChannel) continue;  // port 2's channels in a one-port run
      // The kind the lock holds (bank 128: a drum kit), then bank and program as the stream
      // would select them, so the preset is resolved by the fonts' rules.
      tavik::SetChannelKind(engine_, l.channel, l.bank == 128);
      const int port = l.channel / 16;
      const auto status = static_cast<std::uint32_t>(l.channel % 16);
      if (l.bank < 128)
        MidiInputCallback(engine_, kMimData, port,
                          0xB0u | status | static_cast<std::uint32_t>(l.bank) << 16, nullptr);
      MidiInputCallback(engine_, kMimData, port,
                        0xC0u | status | static_cast<std::uint32_t>(l.program) << 8, nullptr);
      tavik::SetChannelLock(engine_, l.channel, true);
    }
  });
}

std::vector<ChannelLockEntry> Session::CurrentChannelLocks() {
  std::vector<ChannelLockEntry> locks;
  locks.reserve(kMaxChannels);
  OnEngine(engine_, [&] {
    for (int ch = 0; ch <= engine_.LastChannel && ch < kMaxChannels; ++ch)
      if (engine_.Locked[ch])
        locks.push_back({ch, engine_.DrumChannel[ch] ? 128 : engine_.BankSelect[ch],
                         engine_.ProgramNumber[ch]});
  });
  return locks;
}

void Session::SetChannelLock(int channel, bool locked) {
  OnEngine(engine_, [&] { tavik::SetChannelLock(engine_, channel, locked); });
}

void Session::SetChannelMute(int channel, bool muted) {
  OnEngine(engine_, [&] { tavik::SetChannelMute(engine_, channel, muted); });
}

void Session::SetChannelSolo(int channel, bool solo) {
  OnEngine(engine_, [&] { tavik::SetChannelSolo(engine_, channel, solo); });
}

std::string Session::LockedChannelsText() {
  std::string out;
  for (const ChannelLockEntry& l : CurrentChannelLocks()) {
    if (!out.empty()) out += ", ";
    out += std::to_string(l.channel / 16 + 1) + "-" + std::to_string(l.channel % 16 + 1) + " " +
           std::to_string(l.bank) + ":" + std::to_string(l.program);
  }
  return out;
}

void Session::SetVolume(int position) {
  volume_ = std::clamp(position, 0, 32);
  OnEngine(engine_, [&] {
    engine_.MasterScale = volume_ * 4;
    ApplyMasterVolume(engine_);
  });
}

bool Session::Tick() {
  const auto scope = busy_.TryEnter();
  if (!scope || closed_) return false;
  // A lost sound server is said once; the output and the ports come back when it does.
  Warn(audio_.WatchServer());
  // A JACK server that changed its rate: the synthesizer follows it.
  if (const int r = FollowLowLatencyRate(audio_, synth_, engine_.SynthStream, engine_.Dsp); r > 0)
    rate_ = effects_.SampleRate = r;
  if (ports_.WaitForDevice) Warn(ports_.PollForDevice());
  if (engine_.EffectsDirty.load(std::memory_order_acquire)) effects_.ApplyPendingEffects();
  AutoResetTick(engine_);
  if (state_.OutputMode > 0)
    caption_ = LowLatencyCaption(state_.BaseCaption, audio_.LowLatencySamples(), rate_);
  DrainNotifications();
  return true;
}

void Session::DrainNotifications() {
  int code = 0, value = 0;
  while (PollNotify(engine_, code, value)) {
    // Master volume news (5) only rewrites a slider's hint in the window.
    if (code >= kNotifyDelayMacro && code <= kNotifyDelayLevel)
      effects_.DelayNotification(code, value);
    if (Notified) Notified(code, value);
  }
}

bool Session::Load(const std::string& fileName) {
  if (!fonts_->LoadSoundFont(fileName)) return false;
  loadedFont_ = fileName;
  return true;
}

bool Session::LoadSoundFont(const std::string& fileName) {
  const auto scope = busy_.TryEnter();
  if (!scope || closed_) return false;
  Load(fileName);
  return true;
}

bool Session::Reset() {
  const auto scope = busy_.TryEnter();
  if (!scope || closed_) return false;
  FullReset(engine_);
  return true;
}

std::string Session::LoadedSamplesText(const std::string& separator) const {
  return FormatLoadedBytes(fonts_->LoadedSampleBytes(), separator);
}

void Session::SetAutoReset(bool on) {
  engine_.AutoResetEnabled.store(on, std::memory_order_relaxed);
}

std::optional<std::string> Session::VoiceCountText() const {
  const SynthHandle stream = engine_.SynthStream;
  if (stream == 0 || engine_.AutoResetCountdown.load(std::memory_order_relaxed) <= 0)
    return std::nullopt;
  return FormatVoiceCount(synth_.ChannelGetAttribute(stream, kAttribVoicesActive));
}

std::string Session::VolumeHint() const {
  return MasterVolumeHint(engine_.MasterScale.load(std::memory_order_relaxed),
                          engine_.SysExMasterVolume.load(std::memory_order_relaxed));
}

SaveOutcome Session::Close(std::string* error) {
  if (closed_) return SaveOutcome::Saved;
  TKVS& s = *state_.Settings;
  s.KVS.SoundFont = fonts_->CurrentFontFile;
  s.KVS.Device = ports_.PortDevice1;
  s.KVS.Device2 = ports_.PortDevice2;
  s.KVS.Volume = volume_;
  s.KVS.AutoReset = engine_.AutoResetEnabled.load(std::memory_order_relaxed);
  // Before the start-up's reset the engine holds no locks yet: the stored ones stay. So do
  // those of port 2's channels in a one-port run.
  if (initialised_) {
    std::vector<ChannelLockEntry> locks = CurrentChannelLocks();
    for (const ChannelLockEntry& l : ParseChannelLocks(s.Channels.Locks))
      if (l.channel > engine_.LastChannel) locks.push_back(l);
    s.Channels.Locks = FormatChannelLocks(locks);
  }
  effects_.StoreSettings(s);
  GatherEffectSettings(s, effects_.AppliedEffectValues);
  SaveOutcome outcome = SaveOutcome::Saved;
  try {
    if (s.Save() == TKVS::SaveResult::ReadOnly) outcome = SaveOutcome::ReadOnly;
  } catch (const std::exception& e) {
    // The old file is as it was; the run goes on with everything open.
    if (error) *error = e.what();
    return SaveOutcome::Failed;
  }
  Release();
  return outcome;
}

void Session::CloseWithoutSaving() {
  if (!closed_) Release();
}

std::string Session::ReadOnlyMessage() const {
  return std::string(kTextSettingsReadOnly) + state_.SettingsPath;
}

void Session::Release() {
  ports_.Shutdown();
  StopOwner();
  fonts_->StopPreRead();
  fonts_->FreeFonts();
  if (state_.OutputMode > 0) {
    audio_.LowLatencyStop();
    audio_.LowLatencyFree();
  }
  closed_ = true;
}

}  // namespace tavik
