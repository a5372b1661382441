// Arbitrary bytes as a MIDI file: the reader either refuses them with an SmfError or gives events
// that are well formed and in time order; it never reads outside the bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "midi/smf.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavik;
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size > 0 ? size : 1]);
  for (std::size_t i = 0; i < size; ++i) copy[i] = data[i];
  SmfFile f;
  try {
    f = ParseSmf(std::span<const std::uint8_t>(copy.get(), size), "fuzz.mid");
  } catch (const SmfError&) {
    return 0;
  }
  Check(f.format == 0 || f.format == 1);
  Check(f.trackCount >= 1);
  std::uint64_t lastTick = 0;
  double lastSeconds = 0.0;
  for (const SmfEvent& e : f.events) {
    Check(e.tick >= lastTick);
    Check(std::isfinite(e.seconds) && e.seconds >= lastSeconds - 1e-9);
    Check(static_cast<int>(e.track) < f.trackCount);
    lastTick = e.tick;
    lastSeconds = e.seconds;
    switch (e.kind) {
      case SmfEventKind::kChannel:
        Check(e.bytes.size() == 2 || e.bytes.size() == 3);
        Check(e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0);
        for (std::size_t i = 1; i < e.bytes.size(); ++i) Check(e.bytes[i] < 0x80);
        break;
      case SmfEventKind::kSystem:
        Check(!e.bytes.empty() && e.bytes[0] > 0xF0 && e.bytes[0] != 0xF7);
        break;
      case SmfEventKind::kSysEx:
        Check(!e.bytes.empty() && e.bytes[0] == 0xF0);
        break;
      case SmfEventKind::kEscape:
        Check(!e.bytes.empty());
        break;
      case SmfEventKind::kMeta:
        break;
    }
  }
  return 0;
}
