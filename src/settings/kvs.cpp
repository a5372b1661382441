/*
 * Moves settings between the section objects and the INI file, and repairs what was read. Loading
 * and saving both walk Sections and Fields, with a small functor choosing the INI call by field
 * type. LimitAndMigrate is meant to follow Load, since Load takes numbers from the file without
 * checking their range. The channel lock functions convert between the Locks text, which counts
 * channels from 1, and entries that count from 0.
 */
#include "settings/kvs.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace tavik {

namespace {

// The field's current value is passed as the default, so a key missing from the file leaves the
// field as it was.
struct FieldReader {
  const IniFile& ini;
  const char* section;
  void operator()(const char* key, std::string& v) const { v = ini.ReadString(section, key, v); }
  void operator()(const char* key, std::int32_t& v) const { v = ini.ReadInteger(section, key, v); }
  void operator()(const char* key, bool& v) const { v = ini.ReadBool(section, key, v); }
};

struct FieldWriter {
  IniFile& ini;
  const char* section;
  void operator()(const char* key, const std::string& v) const { ini.WriteString(section, key, v); }
  void operator()(const char* key, std::int32_t v) const { ini.WriteInteger(section, key, v); }
  void operator()(const char* key, bool v) const { ini.WriteBool(section, key, v); }
};

void Limit(std::int32_t& v, std::int32_t lo, std::int32_t hi) { v = std::clamp(v, lo, hi); }

void Replace(std::int32_t& v, std::int32_t oldValue, std::int32_t newValue) {
  if (v == oldValue) v = newValue;
}

}  // namespace

std::vector<ChannelLockEntry> ParseChannelLocks(const std::string& text) {
  std::vector<ChannelLockEntry> out;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    int v[3] = {-1, -1, -1};
    const char* p = item.data();
    const char* end = p + item.size();
    while (p < end && *p == ' ') ++p;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      const auto r = std::from_chars(p, end, v[i]);
      // The first two numbers must be followed directly by a colon. from_chars skips no blanks, so
      // "4: 0:5" is dropped while " 4:0:5 " is accepted.
      ok = r.ec == std::errc() && (i == 2 || (r.ptr < end && *r.ptr == ':'));
      p = r.ptr + (i < 2 ? 1 : 0);
    }
    while (p < end && *p == ' ') ++p;
    // Leftover text rejects the entry, so "4:0:5x" is skipped and parsing goes on after the next
    // comma.
    if (!ok || p != end) continue;
    // "4:128:0" becomes channel 3, bank 128, program 0; a channel written as 0 becomes -1 and
    // fails the range check.
    const ChannelLockEntry e{v[0] - 1, v[1], v[2]};
    if (e.channel < 0 || e.channel > 31 || e.bank < 0 || e.bank > 128 || e.program < 0 ||
        e.program > 127)
      continue;
    if (std::none_of(out.begin(), out.end(),
                     [&](const ChannelLockEntry& o) { return o.channel == e.channel; }))
      out.push_back(e);
  }
  std::sort(out.begin(), out.end(), [](const ChannelLockEntry& a, const ChannelLockEntry& b) {
    return a.channel < b.channel;
  });
  return out;
}

// Adds back the 1 that ParseChannelLocks subtracts. Ranges are not checked here, and an empty list
// gives an empty string.
std::string FormatChannelLocks(const std::vector<ChannelLockEntry>& locks) {
  std::string out;
  for (const ChannelLockEntry& e : locks) {
    if (!out.empty()) out += ',';
    out += std::to_string(e.channel + 1) + ":" + std::to_string(e.bank) + ":" +
           std::to_string(e.program);
  }
  return out;
}

void TKVS::SetStartupDefaults() {
  Sections([](const char*, auto& s) { s.SetStartupDefaults(); });
}

bool TKVS::Load() {
  IniFile ini;
  bool read = ini.LoadFile(IniPath) == IniFile::LoadResult::Read;
  Sections([&](const char* name, auto& s) { s.Fields(FieldReader{ini, name}); });
  return read;
}

TKVS::SaveResult TKVS::Save() {
  // The user made the file read-only: the rename would replace it all the same.
  if (IsReadOnlyByMode(IniPath)) return SaveResult::ReadOnly;
  // Start from the file as it is now, so that every line this program does not own survives.
  IniFile ini;
  if (ini.LoadFile(IniPath) == IniFile::LoadResult::Unreadable) {
    // Replacing a file we cannot read would lose whatever else it holds.
    throw SettingsWriteError(IniPath);
  }
  // On a missing file ini is empty, so this writes every section and key from scratch.
  Sections([&](const char* name, auto& s) { s.Fields(FieldWriter{ini, name}); });
  WriteFileReplacing(IniPath, ini.ToBytes(), CreateFolder);
  return SaveResult::Saved;
}

void TKVS::ApplyLimits() {
  Limit(KVS.Voices, 32, 1000);
  Limit(KVS.Interval, 5, 100);
  Limit(KVS.Latency, 10, 2000);
  Limit(KVS.AutoResetDelay, 5, 600);
  // Latency must be at least twice Interval. Both are clamped first, so Interval 100 with Latency
  // 50 gives 200, still within the limit of 2000.
  if (2 * KVS.Interval >= KVS.Latency) KVS.Latency = 2 * KVS.Interval;
  Limit(KVS.GlobalReverb, 0, 32);
  Limit(KVS.GlobalChorus, 0, 32);
  Limit(KVS.DefReverb, 0, 127);
  // Whatever the file holds, ReleaseTime is always 64 after this.
  KVS.ReleaseTime = 64;
  switch (KVS.SampleRate) {
    case 11025:
    case 22050:
    case 44100:
    case 48000:
    case 96000:
      break;
    default:
      KVS.SampleRate = 44100;
  }
  Limit(Reverb.Preset, 0, 18);
  Limit(Chorus.Preset, 0, 20);
  Limit(Drum.Level, 0, 200);
  Drum.DrumNoteFallback = Drum.DrumNoteFallback != 0 ? 1 : 0;  // only 0 turns it off
  if (Drum.Channels.size() < 32) Drum.Channels = kDefaultDrumChannels;
  Limit(Delay.DelayType, 0, 3);
  Limit(Delay.Time, 10, 1000);
  Limit(Delay.Level, 0, 200);
  Limit(Delay.FeedBack, 0, 100);
  if (Delay.Preset < 0) Delay.Preset = 0;
  Limit(KVS.LoadingType, 0, 2);
  Limit(KVS.JackAutoConnect, 0, 1);
  Limit(KVS.JackChannelOutputs, 0, 1);
}

// Only exact old values change: Voices 256 becomes 500, but 300 stays. An empty Version sorts
// below every other text, so first-run values migrate too and LoadingType 0 becomes 2.
void TKVS::Migrate() {
  // Byte-wise text comparison on purpose: it is how older files were told apart.
  if (!(KVS.Version < std::string(kMigrateBelowVersion))) return;
  Replace(KVS.DefReverb, 40, 20);
  Replace(KVS.Voices, 256, 500);
  Replace(DXReverb.Level, 10, 7);
  Replace(Reverb.LowCutoff, 5600, 2000);
  Replace(KVS.Priority, 2, 1);
  Replace(KVS.LoadingType, 0, 2);
}

// The order matters. Limits come first, so a LoadingType of -3 is clamped to 0 and then migrated
// to 2. The version is stamped last, because Migrate compares the old one and would otherwise do
// nothing.
void TKVS::LimitAndMigrate() {
  ApplyLimits();
  Migrate();
  KVS.Version = kSettingsVersion;
}

}  // namespace tavik
