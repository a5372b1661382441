// Arbitrary bytes as a completed SysEx buffer: recognition must stay inside the recorded bytes,
// give values within their ranges, and applying the result must keep every table index valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "audio/recording_synth.h"
#include "engine/engine.h"
#include "engine/sysex.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavik;
  static NullSynth synth;
  static Engine* engine = [] {
    auto* e = new Engine();
    e->synth = &synth;
    e->LastChannel = 31;
    SetDrumMapString(*e, kDefaultDrumMap);
    return e;
  }();
  static SysExPortBuffers buffers;

  // The raw message, copied so that reading one byte too far is caught.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size > 0 ? size : 1]);
  for (std::size_t i = 0; i < size; ++i) copy[i] = data[i];
  SysExRecognition direct;
  const bool recognised = RecogniseSysEx(size > 0 ? copy.get() : nullptr, size, direct);

  // The same through a port's buffer (cut to its length, as a port records it).
  const int port = size > 0 ? (data[size - 1] & 1) : 0;
  FillSysExBuffer(buffers[port], data, size);
  SysExRecognition r;
  const bool viaBuffer = RecogniseSysEx(buffers[port], r);
  if (size <= kSysExBufferLength) Check(viaBuffer == recognised);

  if (viaBuffer) {
    switch (r.SysExResult) {
      case kSysExReset:
        Check(r.SysExValue >= 0 && r.SysExValue <= 3);
        break;
      case kSysExDrumPart:
        Check(r.SysExPart >= 0 && r.SysExPart <= 15 && r.SysExValue >= -1 && r.SysExValue <= 127);
        break;
      case kSysExDelayMacro:
        Check(r.SysExValue >= 0 && r.SysExValue <= 7);
        break;
      case kSysExDelayTime:
        Check(r.SysExValue >= 9 && r.SysExValue <= 1000);
        break;
      case kSysExDelayLevel:
        Check(r.SysExValue >= 0 && r.SysExValue <= 198);
        break;
      case kSysExMasterVolume:
        Check(r.SysExValue >= 0 && r.SysExValue <= 127);
        break;
      case kSysExKeyShift:
        Check(r.SysExValue >= -24 && r.SysExValue <= 24);
        break;
      case kSysExXgSystemOn:
        Check(r.SysExValue == 0);
        break;
      default:
        Check(false);
    }
    engine->LastChannel = (size & 2) ? 31 : 15;
    ApplySysEx(*engine, port, r);
    int code = 0, value = 0;
    while (PollNotify(*engine, code, value)) {
    }
    Check(engine->SysExMasterVolume >= 0 && engine->SysExMasterVolume <= 127);
  }
  return 0;
}
