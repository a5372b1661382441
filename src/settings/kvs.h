// The settings store: TKVS owns one object per section of the settings file. Every key is a public
// field named after it. A new object holds zeros; SetStartupDefaults gives the values a first run
// starts with; Load reads the file over them; LimitAndMigrate brings them into range, migrates
// files of older versions and stamps the version; Save writes everything back once, at shut-down.
//
// Only the window thread touches these objects; the engine works on copies made at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "settings/ini_file.h"

namespace tavik {

constexpr const char* kSettingsVersion = "1.6.9";
// Files whose Version compares below this (as text) get the migration.
constexpr const char* kMigrateBelowVersion = "1.6.7";
constexpr const char* kDefaultDrumChannels = "00000000010000000000000001000000";

// The form every section shares: a section lists its keys once, in file order, in Keys() as
// f(name, field, first-run value). Reading, writing, the first-run values and the tests go through
// that one list, so neither the order nor a default can drift between them.
template <class Section>
class IniSection {
 public:
  // Calls f(key, field) for every key, in file order.
  template <class F>
  void Fields(F&& f) {
    static_cast<Section&>(*this).Keys(
        [&](const char* key, auto& field, const auto&) { f(key, field); });
  }
  void SetStartupDefaults() {
    static_cast<Section&>(*this).Keys(
        [](const char*, auto& field, const auto& firstRun) { field = firstRun; });
  }
};

class TIni_KVS : public IniSection<TIni_KVS> {
 public:
  std::string Version;
  std::int32_t UseASIO = 0;
  std::int32_t UseFloat = 0;
  std::int32_t UseSinc = 0;
  std::int32_t Use2Port = 0;
  std::int32_t ASIODevice = 0;
  std::int32_t SampleRate = 0;
  std::int32_t Voices = 0;
  std::int32_t Device = 0;
  std::int32_t Device2 = 0;
  std::string SoundFont;
  std::int32_t Volume = 0;
  std::int32_t Interval = 0;
  std::int32_t Latency = 0;
  bool AutoReset = false;
  std::int32_t AutoResetDelay = 0;
  bool UnloadWithReset = false;
  bool Original = false;
  std::int32_t GlobalReverb = 0;
  std::int32_t GlobalChorus = 0;
  std::int32_t ReleaseTime = 0;
  bool VelocityToAttack = false;
  std::int32_t StereoEh = 0;
  std::int32_t DefReverb = 0;
  std::int32_t Caching = 0;
  std::int32_t OverNote = 0;
  std::int32_t UseGSReset = 0;
  std::int32_t LoadingType = 0;
  std::int32_t Priority = 0;
  // The MIDI system of the input ports: "alsa", "jack", or empty for automatic.
  std::string MidiApi;
  // Interface language: empty = the system's locale, "ko" or "en".
  std::string Language;
  // JACK output: connect to the physical playback ports at start (1), one stereo pair of outputs
  // per MIDI channel beside the main mix (1), and the client the outputs go to ("" = physical).
  std::int32_t JackAutoConnect = 1;
  std::int32_t JackChannelOutputs = 0;
  std::string JackDestination;

  static constexpr const char* kSection = "KVS";
  template <class F>
  void Keys(F&& f) {
    f("Version", Version, "");
    f("UseASIO", UseASIO, 0);
    f("UseFloat", UseFloat, 0);
    f("UseSinc", UseSinc, 0);
    f("Use2Port", Use2Port, 0);
    f("ASIODevice", ASIODevice, 0);
    f("SampleRate", SampleRate, 44100);
    f("Voices", Voices, 500);
    f("Device", Device, 0);
    f("Device2", Device2, 0);
    f("SoundFont", SoundFont, "");
    f("Volume", Volume, 28);
    f("Interval", Interval, 10);
    f("Latency", Latency, 100);
    f("AutoReset", AutoReset, false);
    f("AutoResetDelay", AutoResetDelay, 10);
    f("UnloadWithReset", UnloadWithReset, false);
    f("Original", Original, false);
    f("GlobalReverb", GlobalReverb, 0);
    f("GlobalChorus", GlobalChorus, 0);
    f("ReleaseTime", ReleaseTime, 64);
    f("VelocityToAttack", VelocityToAttack, false);
    f("StereoEh", StereoEh, 0);
    f("DefReverb", DefReverb, 20);
    f("Caching", Caching, 0);
    f("OverNote", OverNote, 0);
    f("UseGSReset", UseGSReset, 1);
    f("LoadingType", LoadingType, 0);
    f("Priority", Priority, 1);
    f("MidiApi", MidiApi, "");
    f("Language", Language, "");
    f("JackAutoConnect", JackAutoConnect, 1);
    f("JackChannelOutputs", JackChannelOutputs, 0);
    f("JackDestination", JackDestination, "");
  }
};

class TIni_Boost : public IniSection<TIni_Boost> {
 public:
  std::int32_t Use = 0;
  std::int32_t Bass = 0;
  std::int32_t Treble = 0;

  static constexpr const char* kSection = "Boost";
  template <class F>
  void Keys(F&& f) {
    f("Use", Use, 0);
    f("Bass", Bass, 4);
    f("Treble", Treble, 8);
  }
};

class TIni_Chorus : public IniSection<TIni_Chorus> {
 public:
  std::int32_t Preset = 0;
  std::int32_t Level = 0;
  std::int32_t Delay = 0;
  std::int32_t Depth = 0;
  std::int32_t Rate = 0;
  std::int32_t FeedBack = 0;
  std::int32_t ToReverb = 0;

  static constexpr const char* kSection = "Chorus";
  template <class F>
  void Keys(F&& f) {
    f("Preset", Preset, 0);
    f("Level", Level, 100);
    f("Delay", Delay, 171);
    f("Depth", Depth, 49);
    f("Rate", Rate, 25);
    f("FeedBack", FeedBack, 100);
    f("ToReverb", ToReverb, 0);
  }
};

class TIni_Delay : public IniSection<TIni_Delay> {
 public:
  std::int32_t Preset = 0;
  std::int32_t DelayType = 0;
  std::int32_t Level = 0;
  std::int32_t Time = 0;
  std::int32_t FeedBack = 0;
  std::int32_t UseDelaySysEx = 0;

  static constexpr const char* kSection = "Delay";
  template <class F>
  void Keys(F&& f) {
    f("Preset", Preset, 0);
    f("DelayType", DelayType, 3);
    f("Level", Level, 100);
    f("Time", Time, 340);
    f("FeedBack", FeedBack, 35);
    f("UseDelaySysEx", UseDelaySysEx, 0);
  }
};

class TIni_Drum : public IniSection<TIni_Drum> {
 public:
  std::string Channels;
  std::int32_t Level = 0;
  std::int32_t Reverb = 0;
  std::int32_t Chorus = 0;
  std::int32_t CutOff = 0;
  std::int32_t Reson = 0;
  std::string DrumMap2;
  // 1: a drum note whose key the selected kit lacks plays from the standard kit (bank 128,
  // program 0) of the same font list; 0: such a note stays silent.
  std::int32_t DrumNoteFallback = 0;

  static constexpr const char* kSection = "Drum";
  template <class F>
  void Keys(F&& f) {
    f("Channels", Channels, "");
    f("Level", Level, 100);
    f("Reverb", Reverb, 0);
    f("Chorus", Chorus, 0);
    f("CutOff", CutOff, 64);
    f("Reson", Reson, 64);
    f("DrumMap2", DrumMap2, "11,27");
    f("DrumNoteFallback", DrumNoteFallback, 1);
  }
};

class TIni_DXReverb : public IniSection<TIni_DXReverb> {
 public:
  std::int32_t Use = 0;
  std::int32_t Level = 0;

  static constexpr const char* kSection = "DXReverb";
  template <class F>
  void Keys(F&& f) {
    f("Use", Use, 0);
    f("Level", Level, 7);
  }
};

class TIni_Reverb : public IniSection<TIni_Reverb> {
 public:
  std::int32_t Preset = 0;
  std::int32_t Level = 0;
  std::int32_t Time = 0;
  std::int32_t Delay = 0;
  std::int32_t HighCutoff = 0;
  std::int32_t LowCutoff = 0;

  static constexpr const char* kSection = "Reverb";
  template <class F>
  void Keys(F&& f) {
    f("Preset", Preset, 0);
    f("Level", Level, 100);
    f("Time", Time, 2100);
    f("Delay", Delay, 171);
    f("HighCutoff", HighCutoff, 90);
    f("LowCutoff", LowCutoff, 2000);
  }
};

class TIni_VelocityRate : public IniSection<TIni_VelocityRate> {
 public:
  std::int32_t Use = 0;
  std::int32_t Level = 0;

  static constexpr const char* kSection = "VelocityRate";
  template <class F>
  void Keys(F&& f) {
    f("Use", Use, 0);
    f("Level", Level, 100);
  }
};

// The channels window ("채널"): the channels the user locked, and where the window was.
// Locks = comma-separated "channel:bank:program" entries, channel 1-32, bank 128 for a drum
// kit (ParseChannelLocks). Mute and solo are not kept. Width 0 = the window's own size.
class TIni_Channels : public IniSection<TIni_Channels> {
 public:
  std::string Locks;
  std::int32_t WindowLeft = 0;
  std::int32_t WindowTop = 0;
  std::int32_t WindowWidth = 0;
  std::int32_t WindowHeight = 0;

  static constexpr const char* kSection = "Channels";
  template <class F>
  void Keys(F&& f) {
    f("Locks", Locks, "");
    f("WindowLeft", WindowLeft, -1);
    f("WindowTop", WindowTop, -1);
    f("WindowWidth", WindowWidth, 0);
    f("WindowHeight", WindowHeight, 0);
  }
};

// One locked channel as the settings keep it: channel 0-31, and the bank (128 = a drum kit)
// and program it holds.
struct ChannelLockEntry {
  int channel = 0;
  int bank = 0;
  int program = 0;
  bool operator==(const ChannelLockEntry&) const = default;
};
// The Locks value read leniently: entries that are not three numbers in range are left out, a
// channel named twice keeps its first entry; the result is in channel order.
std::vector<ChannelLockEntry> ParseChannelLocks(const std::string& text);
std::string FormatChannelLocks(const std::vector<ChannelLockEntry>& locks);

class TKVS {
 public:
  std::string IniPath;
  TIni_KVS KVS;
  TIni_Boost Boost;
  TIni_Chorus Chorus;
  TIni_Delay Delay;
  TIni_Drum Drum;
  TIni_DXReverb DXReverb;
  TIni_Reverb Reverb;
  TIni_VelocityRate VelocityRate;
  TIni_Channels Channels;
  // Save creates the file's folder when it is missing (the per-user configuration folder).
  bool CreateFolder = false;

  explicit TKVS(std::string iniPath) : IniPath(std::move(iniPath)) {}
  virtual ~TKVS() = default;

  // Reads the file at IniPath over the current values. A missing or unreadable file, section or
  // key, or a value that is not a number, leaves the field as it is. Returns whether a file was
  // read.
  virtual bool Load();
  // Writes every section into the file at IniPath, keeping every line it does not own. Either the
  // complete new file is in place afterwards or the old one is untouched and SettingsWriteError
  // ("Unable to write to <IniPath>") is thrown. A file whose mode forbids writing it
  // (IsReadOnlyByMode) is left alone: ReadOnly.
  enum class SaveResult { Saved, ReadOnly };
  virtual SaveResult Save();

  // Calls f(sectionName, section) for the nine sections, in file order; loading, saving and the
  // first-run values go through it.
  template <class F>
  void Sections(F&& f) {
    f(TIni_KVS::kSection, KVS);
    f(TIni_Boost::kSection, Boost);
    f(TIni_Chorus::kSection, Chorus);
    f(TIni_Delay::kSection, Delay);
    f(TIni_Drum::kSection, Drum);
    f(TIni_DXReverb::kSection, DXReverb);
    f(TIni_Reverb::kSection, Reverb);
    f(TIni_VelocityRate::kSection, VelocityRate);
    f(TIni_Channels::kSection, Channels);
  }

  // Every field's first-run value (the effect parameters included).
  void SetStartupDefaults();
  // The range limits applied after loading, in their order.
  void ApplyLimits();
  // Old values of files older than 1.6.7 (text comparison of Version) replaced by the new ones.
  void Migrate();
  // ApplyLimits, Migrate, then Version := "1.6.9".
  void LimitAndMigrate();
};

}  // namespace tavik
