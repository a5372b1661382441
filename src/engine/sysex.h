// The system-exclusive buffers of the input ports and the recogniser of the GM, GS and XG
// messages the engine acts on.
//
// Threads: RecogniseSysEx and ApplySysEx run on the MIDI input thread of the port whose buffer
// completed. The recognition result is per call, so two ports never share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

// Result codes of a recognition (SysExResult).
enum SysExCode : int {
  kSysExReset = 0,         // value: 0 GM system on, 1 GS reset, 2/3 GS system mode 1/2
  kSysExDrumPart = 1,      // part: channel within the port; value: drum map (GS 0-127, XG -1..)
  kSysExDelayMacro = 2,    // value: 0-7
  kSysExDelayTime = 3,     // value: milliseconds
  kSysExDelayLevel = 4,    // value: 0-198, 100 neutral
  kSysExMasterVolume = 5,  // value: 0-127
  kSysExKeyShift = 6,      // value: -24..24 semitones
  kSysExXgSystemOn = 7,    // value: 0
};

struct SysExRecognition {
  int SysExResult = -1;
  int SysExPart = 0;
  int SysExValue = 0;
};

// True when the buffer holds one of the known messages; fills r. Only the recorded bytes are
// read, and never more than the block holds, whatever the header claims.
bool RecogniseSysEx(const SysExBuffer& buffer, SysExRecognition& r);
// The same on a complete message (F0 ... F7) of `recorded` bytes.
bool RecogniseSysEx(const std::uint8_t* message, std::size_t recorded, SysExRecognition& r);
// Carries out a recognised message on the port's channels (port 0 or 1; others are ignored).
void ApplySysEx(Engine& e, int port, const SysExRecognition& r);

// Roland data-set checksum of a body (the message without F0 and the last byte) of n bytes:
// the bytes from the address (position 4) to n - 2 plus the byte at n - 1 are 0 modulo 128.
bool RolandChecksumValid(const std::uint8_t* body, int n);
// GS delay time parameter (0-127) in milliseconds.
int GsDelayTimeMs(int value);

// A zeroed block for one port's buffer.
std::unique_ptr<std::uint8_t[]> MakeSysExBlock();
// Zeroes the header and gives it the block, announcing kSysExBufferLength bytes.
void InitSysExBuffer(SysExBuffer& buffer, std::uint8_t* block);
// Records a message into the buffer as a port does: at most bufferLength bytes (never more than
// the block) are copied, the rest is cut off. Returns the bytes recorded.
std::size_t FillSysExBuffer(SysExBuffer& buffer, const std::uint8_t* bytes, std::size_t n);

// The two ports' buffers with their blocks, allocated together and released together.
class SysExPortBuffers {
 public:
  SysExPortBuffers();
  SysExPortBuffers(const SysExPortBuffers&) = delete;
  SysExPortBuffers& operator=(const SysExPortBuffers&) = delete;
  SysExBuffer& operator[](int port) { return buffers_[port & 1]; }

 private:
  std::unique_ptr<std::uint8_t[]> blocks_[2];
  SysExBuffer buffers_[2];
};

}  // namespace tavik
