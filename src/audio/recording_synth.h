// A synthesizer that plays nothing and records every call: the engine tests compare its event log
// with the exact sequences the engine must send, and tavik-trace prints it. Soundfonts are
// described in memory (AddFont) so preset lookups, fallbacks and loading can be traced without
// real files. Calls may come from several threads; the log is guarded by its own mutex.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/synth.h"

namespace tavik {

struct RecordedEvent {
  int channel;
  std::uint32_t event;
  std::uint32_t param;
  bool operator==(const RecordedEvent&) const = default;
};

class RecordingSynth : public Synth {
 public:
  // A soundfont known by path: preset key (bank * 256 + program) -> name, and bytes of samples
  // each preset loads.
  struct FakeFont {
    std::map<int, std::string> presets;
    std::uint64_t bytesPerPreset = 1000;
  };
  void AddFont(const std::string& path, FakeFont font);

  // Taken and cleared. Events are every StreamEvent; Calls are every other call, one line each,
  // e.g. "FontInit path -> 1", "StreamSetFonts 2: 1/-1/0 2/-1/0", "FontLoad 1 0 0".
  std::vector<RecordedEvent> TakeEvents();
  std::vector<std::string> TakeCalls();
  std::vector<RecordedEvent> Events() const;
  std::vector<std::string> Calls() const;
  void Clear();
  // When set, each event is also passed to this function as it happens (tavik-trace prints).
  void SetEventSink(void (*sink)(const RecordedEvent&, void*), void* user);

  // Synth
  void SetConfig(std::uint32_t option, std::uint32_t value) override;
  SynthHandle StreamCreate(int channels, std::uint32_t flags, std::uint32_t rate) override;
  void StreamFree(SynthHandle stream) override;
  void StreamEvent(SynthHandle stream, int channel, std::uint32_t event,
                   std::uint32_t param) override;
  std::uint32_t StreamGetEvent(SynthHandle stream, int channel, std::uint32_t event) override;
  SynthHandle StreamGetChannel(SynthHandle stream, int channel) override;
  bool StreamSetFonts(SynthHandle stream, const FontEntry* entries, int count) override;
  bool StreamSetRate(SynthHandle stream, std::uint32_t rate) override;
  float ChannelGetAttribute(SynthHandle handle, std::uint32_t attrib) override;
  SynthHandle FontInit(const std::string& path, std::uint32_t flags) override;
  bool FontFree(SynthHandle font) override;
  bool FontCompact(SynthHandle font) override;
  bool FontSetVolume(SynthHandle font, float volume) override;
  bool FontLoad(SynthHandle font, int preset, int bank) override;
  int ErrorGetCode() override;
  bool FontGetInfo(SynthHandle font, FontInfo* info) override;
  bool FontGetPreset(SynthHandle font, int preset, int bank, std::string* name) override;
  SynthHandle ChannelSetDSP(SynthHandle handle, DspProc proc, void* user, int priority) override;
  bool ChannelRemoveDSP(SynthHandle handle, SynthHandle dsp) override;
  SynthHandle ChannelSetFX(SynthHandle handle, int type, int priority) override;
  bool FXSetParameters(SynthHandle fx, const float* params, int count) override;
  bool FXGetParameters(SynthHandle fx, float* params, int count) override;
  bool ChannelRemoveFX(SynthHandle handle, SynthHandle fx) override;
  int ChannelGetData(SynthHandle stream, void* buffer, std::uint32_t bytes) override;

  // The current value StreamGetEvent reports; tests may set it.
  void SetEventValue(int channel, std::uint32_t event, std::uint32_t value);
  // Loaded bytes of an open font (what FontGetInfo reports).
  std::uint64_t LoadedBytes(SynthHandle font) const;

 private:
  struct OpenFont {
    std::string path;
    const FakeFont* def;
    std::map<int, bool> loaded;  // preset key -> loaded
    float volume = 1.0f;
  };
  void Call(std::string line);

  mutable std::mutex mu_;
  std::map<std::string, FakeFont> known_;
  std::map<SynthHandle, OpenFont> open_;
  std::map<std::pair<int, std::uint32_t>, std::uint32_t> values_;
  std::map<SynthHandle, std::vector<float>> fxParams_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> calls_;
  void (*sink_)(const RecordedEvent&, void*) = nullptr;
  void* sinkUser_ = nullptr;
  SynthHandle next_ = 1;
  int error_ = 0;
  int channels_ = 0;
  std::uint32_t flags_ = 0;
};

// Discards everything; for benchmarks of the engine alone.
class NullSynth : public RecordingSynth {
 public:
  void StreamEvent(SynthHandle, int, std::uint32_t, std::uint32_t) override {}
};

}  // namespace tavik
