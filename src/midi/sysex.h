// The system-exclusive buffers of the input ports and the recogniser of the GM, GS and XG
// messages the engine acts on.
//
// Threads: RecogniseSysEx and ApplySysEx run on the MIDI input thread of the port whose buffer
// completed. The recognition result is per call, so two ports never share it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavik {

struct Engine;

constexpr std::uint32_t kSysExBufferLength = 2048;  // announced to the port
constexpr std::size_t kSysExBlockSize = 2058;       // allocated

// One port's buffer: the header fields the input port fills and the data block.
struct SysExBuffer {
  std::uint8_t* data = nullptr;  // kSysExBlockSize bytes
  std::uint32_t bufferLength = 0;
  std::uint32_t bytesRecorded = 0;
  std::uintptr_t user = 0;
  std::uint32_t flags = 0;
};

struct SysExRecognition {
  int SysExResult = -1;
  int SysExPart = 0;
  int SysExValue = 0;
};

// True when the buffer holds one of the known messages; fills r.
bool RecogniseSysEx(const SysExBuffer& buffer, SysExRecognition& r);
// Carries out a recognised message on the port's channels.
void ApplySysEx(Engine& e, int port, const SysExRecognition& r);

}  // namespace tavik
