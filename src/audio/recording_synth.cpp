/*
 * A synth that makes no sound: it logs calls as text lines, keeps stream events as records and
 * answers queries from what it was given earlier. Fonts must be declared with AddFont before
 * FontInit can open them. Streams, fonts, processors and effects draw their handles from the one
 * counter next_, so no two of them share a number. The methods that touch shared state hold mu_
 * throughout, which keeps the logs in the order the calls got the lock.
 */
#include "audio/recording_synth.h"

#include <cstring>
#include <sstream>
#include <utility>

namespace tavik {

// An open font points at this entry, so declaring the same path again also changes fonts already
// open on it.
void RecordingSynth::AddFont(const std::string& path, FakeFont font) {
  std::lock_guard lock(mu_);
  known_[path] = std::move(font);
}

std::vector<RecordedEvent> RecordingSynth::TakeEvents() {
  std::lock_guard lock(mu_);
  // Reading and emptying under one lock means that an event from another thread lands in this
  // batch or the next, and is not lost between them.
  return std::exchange(events_, {});
}
std::vector<std::string> RecordingSynth::TakeCalls() {
  std::lock_guard lock(mu_);
  return std::exchange(calls_, {});
}
std::vector<RecordedEvent> RecordingSynth::Events() const {
  std::lock_guard lock(mu_);
  return events_;
}
std::vector<std::string> RecordingSynth::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}
// Only the two logs are emptied; event values, open fonts, effect parameters and the last error
// stay.
void RecordingSynth::Clear() {
  std::lock_guard lock(mu_);
  events_.clear();
  calls_.clear();
}
// The sink runs inside StreamEvent with mu_ held, so a slow one holds up other threads. A null
// sink turns the reports off.
void RecordingSynth::SetEventSink(void (*sink)(const RecordedEvent&, void*), void* user) {
  std::lock_guard lock(mu_);
  sink_ = sink;
  sinkUser_ = user;
}

void RecordingSynth::Call(std::string line) {
  // mu_ held by the caller
  calls_.push_back(std::move(line));
}

void RecordingSynth::SetConfig(std::uint32_t option, std::uint32_t value) {
  std::lock_guard lock(mu_);
  Call("SetConfig " + std::to_string(option) + " " + std::to_string(value));
}

SynthHandle RecordingSynth::StreamCreate(int channels, std::uint32_t flags, std::uint32_t rate) {
  std::lock_guard lock(mu_);
  // One pair of fields serves all streams, so the latest StreamCreate wins.
  channels_ = channels;
  flags_ = flags;
  SynthHandle h = next_++;
  Call("StreamCreate " + std::to_string(channels) + " " + std::to_string(flags) + " " +
       std::to_string(rate) + " -> " + std::to_string(h));
  return h;
}

void RecordingSynth::StreamFree(SynthHandle stream) {
  std::lock_guard lock(mu_);
  Call("StreamFree " + std::to_string(stream));
}

bool RecordingSynth::StreamSetRate(SynthHandle stream, std::uint32_t rate) {
  std::lock_guard lock(mu_);
  Call("StreamSetRate " + std::to_string(stream) + " " + std::to_string(rate));
  return rate >= 8000 && rate <= 192000;  // the range the real layer takes
}

// The stream handle is ignored: values are kept by channel and event alone, so two streams would
// overwrite each other's. Events go to their own list and do not appear among the calls.
void RecordingSynth::StreamEvent(SynthHandle, int channel, std::uint32_t event,
                                 std::uint32_t param) {
  std::lock_guard lock(mu_);
  RecordedEvent e{channel, event, param};
  events_.push_back(e);
  values_[{channel, event}] = param;
  if (sink_) sink_(e, sinkUser_);
}

std::uint32_t RecordingSynth::StreamGetEvent(SynthHandle, int channel, std::uint32_t event) {
  std::lock_guard lock(mu_);
  auto it = values_.find({channel, event});
  // An event that was not set reads as 0, the same as one set to 0.
  return it == values_.end() ? 0 : it->second;
}

// Plants a value for StreamGetEvent to return, without recording an event or calling the sink.
void RecordingSynth::SetEventValue(int channel, std::uint32_t event, std::uint32_t value) {
  std::lock_guard lock(mu_);
  values_[{channel, event}] = value;
}

// The result is computed and not logged, so asking again gives the same handle: stream 3, channel
// 9 gives 0x30109.
SynthHandle RecordingSynth::StreamGetChannel(SynthHandle stream, int channel) {
  std::lock_guard lock(mu_);
  // Channel outputs: a handle derived from the stream, never 0.
  return 0x10000u * stream + 0x100u + static_cast<SynthHandle>(channel);
}

bool RecordingSynth::StreamSetFonts(SynthHandle, const FontEntry* entries, int count) {
  std::lock_guard lock(mu_);
  std::ostringstream s;
  s << "StreamSetFonts " << count << ":";
  for (int i = 0; i < count; ++i)
    s << " " << entries[i].font << "/" << entries[i].preset << "/" << entries[i].bank;
  Call(s.str());
  return true;
}

float RecordingSynth::ChannelGetAttribute(SynthHandle, std::uint32_t) { return 0.0f; }

SynthHandle RecordingSynth::FontInit(const std::string& path, std::uint32_t) {
  std::lock_guard lock(mu_);
  auto it = known_.find(path);
  if (it == known_.end()) {
    error_ = 2;  // file not found
    Call("FontInit " + path + " -> 0");
    return 0;
  }
  SynthHandle h = next_++;
  // Each opening gets its own loaded set and volume, even for the same path, while the declared
  // presets are shared.
  open_[h] = OpenFont{path, &it->second, {}, 1.0f};
  Call("FontInit " + path + " -> " + std::to_string(h));
  return h;
}

bool RecordingSynth::FontFree(SynthHandle font) {
  std::lock_guard lock(mu_);
  Call("FontFree " + std::to_string(font));
  return open_.erase(font) > 0;
}

// Font 0 means every open font. An unknown handle clears nothing, yet the call still returns true.
bool RecordingSynth::FontCompact(SynthHandle font) {
  std::lock_guard lock(mu_);
  Call("FontCompact " + std::to_string(font));
  // Nothing plays here, so no preset is in use: compacting drops every loaded sample.
  for (auto& [h, f] : open_)
    if (font == 0 || h == font) f.loaded.clear();
  return true;
}

bool RecordingSynth::FontSetVolume(SynthHandle font, float volume) {
  std::lock_guard lock(mu_);
  // A stream writes 0.5 as "0.5", where std::to_string would log "0.500000".
  std::ostringstream s;
  s << "FontSetVolume " << font << " " << volume;
  Call(s.str());
  auto it = open_.find(font);
  if (it == open_.end()) return false;
  it->second.volume = volume;
  return true;
}

bool RecordingSynth::FontLoad(SynthHandle font, int preset, int bank) {
  std::lock_guard lock(mu_);
  Call("FontLoad " + std::to_string(font) + " " + std::to_string(preset) + " " +
       std::to_string(bank));
  auto it = open_.find(font);
  if (it == open_.end()) {
    error_ = 5;  // invalid handle
    return false;
  }
  // Bank and preset share one key, so bank 1, preset 5 is 261. Fonts given to AddFont must number
  // their presets the same way.
  int key = bank * 256 + preset;
  if (!it->second.def->presets.count(key)) {
    error_ = 41;  // no such preset
    return false;
  }
  // Loading a preset twice leaves one key, so LoadedBytes counts it once.
  it->second.loaded[key] = true;
  return true;
}

// The code stays until the next failure in FontInit or FontLoad replaces it; a success does not
// reset it.
int RecordingSynth::ErrorGetCode() {
  std::lock_guard lock(mu_);
  return error_;
}

std::uint64_t RecordingSynth::LoadedBytes(SynthHandle font) const {
  std::lock_guard lock(mu_);
  auto it = open_.find(font);
  if (it == open_.end()) return 0;
  return it->second.loaded.size() * it->second.def->bytesPerPreset;
}

bool RecordingSynth::FontGetInfo(SynthHandle font, FontInfo* info) {
  std::lock_guard lock(mu_);
  auto it = open_.find(font);
  if (it == open_.end()) return false;
  const OpenFont& f = it->second;
  info->name = f.path;
  info->presets = static_cast<std::uint32_t>(f.def->presets.size());
  // This counts all declared presets, whereas loadedBytes counts those FontLoad has brought in
  // since the last compacting.
  info->sampleBytes = f.def->presets.size() * f.def->bytesPerPreset;
  info->loadedBytes = f.loaded.size() * f.def->bytesPerPreset;
  return true;
}

bool RecordingSynth::FontGetPreset(SynthHandle font, int preset, int bank, std::string* name) {
  std::lock_guard lock(mu_);
  auto it = open_.find(font);
  if (it == open_.end()) return false;
  const auto& presets = it->second.def->presets;
  if (preset < 0) {
    // A negative preset asks whether the bank has any preset at all and names the lowest one. For
    // bank 1 the keys run from 256 to 511, so a first hit at 512 belongs to bank 2 and counts as
    // none.
    auto lo = presets.lower_bound(bank * 256);
    bool any = lo != presets.end() && lo->first < (bank + 1) * 256;
    if (any && name) *name = lo->second;
    return any;
  }
  auto p = presets.find(bank * 256 + preset);
  if (p == presets.end()) return false;
  if (name) *name = p->second;
  return true;
}

// The processor and its user pointer are dropped, so it is not called; only the target and the
// priority reach the log.
SynthHandle RecordingSynth::ChannelSetDSP(SynthHandle handle, DspProc, void*, int priority) {
  std::lock_guard lock(mu_);
  SynthHandle h = next_++;
  Call("ChannelSetDSP " + std::to_string(handle) + " " + std::to_string(priority) + " -> " +
       std::to_string(h));
  return h;
}

bool RecordingSynth::ChannelRemoveDSP(SynthHandle handle, SynthHandle dsp) {
  std::lock_guard lock(mu_);
  Call("ChannelRemoveDSP " + std::to_string(handle) + " " + std::to_string(dsp));
  return true;
}

SynthHandle RecordingSynth::ChannelSetFX(SynthHandle handle, int type, int priority) {
  std::lock_guard lock(mu_);
  SynthHandle h = next_++;
  Call("ChannelSetFX " + std::to_string(handle) + " " + std::to_string(type) + " " +
       std::to_string(priority) + " -> " + std::to_string(h));
  // The entry marks the effect as existing. It starts empty, so FXGetParameters fails for a
  // positive count until parameters have been set.
  fxParams_[h] = {};
  return h;
}

bool RecordingSynth::FXSetParameters(SynthHandle fx, const float* params, int count) {
  std::lock_guard lock(mu_);
  std::ostringstream s;
  s << "FXSetParameters " << fx;
  for (int i = 0; i < count; ++i) s << " " << params[i];
  // Logged before the lookup, so a call on an unknown effect shows up as well.
  Call(s.str());
  auto it = fxParams_.find(fx);
  if (it == fxParams_.end()) return false;
  it->second.assign(params, params + count);
  return true;
}

bool RecordingSynth::FXGetParameters(SynthHandle fx, float* params, int count) {
  std::lock_guard lock(mu_);
  auto it = fxParams_.find(fx);
  // Asking for fewer values than were stored is fine: after setting four, a count of 3 gets the
  // first three and a count of 5 fails.
  if (it == fxParams_.end() || static_cast<int>(it->second.size()) < count) return false;
  std::memcpy(params, it->second.data(), sizeof(float) * count);
  return true;
}

bool RecordingSynth::ChannelRemoveFX(SynthHandle handle, SynthHandle fx) {
  std::lock_guard lock(mu_);
  Call("ChannelRemoveFX " + std::to_string(handle) + " " + std::to_string(fx));
  return fxParams_.erase(fx) > 0;
}

// Reports the full length as delivered. It takes no lock because it uses no member.
int RecordingSynth::ChannelGetData(SynthHandle, void* buffer, std::uint32_t bytes) {
  std::memset(buffer, 0, bytes);  // silence
  return static_cast<int>(bytes);
}

}  // namespace tavik
