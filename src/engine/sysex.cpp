#include "engine/sysex.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/engine.h"

namespace tavik {

namespace {

// Reads the message body from left to right; a failed step leaves the cursor where it was.
class BodyCursor {
 public:
  BodyCursor(const std::uint8_t* body, int n) : body_(body), n_(n) {}

  bool Match(std::initializer_list<std::uint8_t> bytes) {
    const int count = static_cast<int>(bytes.size());
    if (n_ - pos_ < count) return false;
    if (!std::equal(bytes.begin(), bytes.end(), body_ + pos_)) return false;
    pos_ += count;
    return true;
  }

  bool MatchWhole(std::initializer_list<std::uint8_t> bytes) {
    if (n_ - pos_ != static_cast<int>(bytes.size())) return false;
    return Match(bytes);
  }

  // The byte at the cursor when it lies in low..high.
  bool Value(int low, int high, int& value) {
    if (pos_ >= n_) return false;
    const int b = body_[pos_];
    if (b < low || b > high) return false;
    value = b;
    ++pos_;
    return true;
  }

  bool Byte(int& value) const {
    if (pos_ >= n_) return false;
    value = body_[pos_];
    return true;
  }
  void Skip(int count) { pos_ = std::min(n_, pos_ + count); }

 private:
  const std::uint8_t* body_;
  int n_;
  int pos_ = 0;
};

// The part a GS part block address byte (0x10-0x1F) names: 0x10 is part 9 (the rhythm part's
// block comes first), then 0x11-0x19 are parts 0-8 and 0x1A-0x1F parts 10-15.
int GsPartOfBlock(int block) {
  if (block == 0x10) return 9;
  if (block <= 0x19) return block - 0x11;
  return block - 0x10;
}

bool RecogniseGsDataSet(BodyCursor& c, const std::uint8_t* body, int n, SysExRecognition& r) {
  if (c.Match({0x40})) {
    if (c.Match({0x01})) {
      int v = 0;
      if (c.Match({0x50})) {
        v = 0;
        c.Value(0, 7, v);
        if (!RolandChecksumValid(body, n)) return false;
        r.SysExResult = kSysExDelayMacro;
        r.SysExValue = v;
        return true;
      }
      if (c.Match({0x52})) {
        v = 97;
        c.Value(0, 115, v);
        if (!RolandChecksumValid(body, n)) return false;
        r.SysExResult = kSysExDelayTime;
        r.SysExValue = GsDelayTimeMs(v);
        return true;
      }
      if (c.Match({0x58})) {
        v = 64;
        c.Value(0, 127, v);
        if (!RolandChecksumValid(body, n)) return false;
        r.SysExResult = kSysExDelayLevel;
        r.SysExValue = (v - 64) * 100 / 64 + 100;
        return true;
      }
      return false;
    }
    if (c.Match({0x00, 0x04})) {  // master volume
      int v = 127;
      c.Value(0, 127, v);
      r.SysExResult = kSysExMasterVolume;
      r.SysExValue = v;
      return true;
    }
    if (c.Match({0x00, 0x05})) {  // master key shift
      int v = 64;
      c.Value(40, 88, v);
      r.SysExResult = kSysExKeyShift;
      r.SysExValue = v - 64;
      return true;
    }
    int block = 0;
    if (c.Byte(block) && block >= 0x10 && block <= 0x1F) {  // use for rhythm part
      c.Skip(1);
      r.SysExPart = GsPartOfBlock(block);
      int v = 0;
      if (!c.Match({0x15}) || !c.Value(0, 127, v) || !RolandChecksumValid(body, n)) return false;
      r.SysExResult = kSysExDrumPart;
      r.SysExValue = v;
      return true;
    }
    if (c.MatchWhole({0x00, 0x7F, 0x00, 0x41})) {  // GS reset
      r.SysExResult = kSysExReset;
      r.SysExValue = 1;
      return true;
    }
    return false;
  }
  if (c.MatchWhole({0x00, 0x00, 0x7F, 0x00, 0x01})) {  // system mode set, mode 1
    r.SysExResult = kSysExReset;
    r.SysExValue = 2;
    return true;
  }
  if (c.MatchWhole({0x00, 0x00, 0x7F, 0x01, 0x00})) {  // system mode set, mode 2
    r.SysExResult = kSysExReset;
    r.SysExValue = 3;
    return true;
  }
  return false;
}

}  // namespace

bool RolandChecksumValid(const std::uint8_t* body, int n) {
  if (n <= 4) return false;
  int s = 0;
  for (int i = 4; i <= n - 2; ++i) s += body[i];
  return body[n - 1] == (128 - s % 128) % 128;
}

int GsDelayTimeMs(int v) {
  if (v <= 0 || v > 115) return 300;
  if (v <= 44) return 9;
  if (v <= 54) return v - 35;
  if (v <= 69) return 2 * v - 90;
  if (v <= 79) return 5 * v - 300;
  if (v <= 89) return 10 * v - 700;
  if (v <= 104) return 20 * v - 1600;
  return 50 * v - 4750;
}

bool RecogniseSysEx(const std::uint8_t* message, std::size_t recorded, SysExRecognition& r) {
  // The body leaves out the F0 status and the closing byte.
  if (message == nullptr || recorded < 3) return false;
  const std::uint8_t* body = message + 1;
  const int n = static_cast<int>(std::min<std::size_t>(recorded, kSysExBlockSize) - 2);
  BodyCursor c(body, n);

  if (c.MatchWhole({0x7E, 0x7F, 0x09, 0x01})) {  // GM system on
    r.SysExResult = kSysExReset;
    r.SysExValue = 0;
    return true;
  }
  if (c.Match({0x7F, 0x7F, 0x04, 0x01})) {  // universal master volume: LSB, then MSB
    int v = 127;
    c.Skip(1);
    c.Value(0, 127, v);
    r.SysExResult = kSysExMasterVolume;
    r.SysExValue = v;
    return true;
  }
  // GS data set to device 0x10, or to every device (0x7F), which GS modules answer as well.
  if (c.Match({0x41, 0x10, 0x42, 0x12}) || c.Match({0x41, 0x7F, 0x42, 0x12}))
    return RecogniseGsDataSet(c, body, n, r);
  if (c.Match({0x43, 0x10, 0x4C})) {
    if (c.MatchWhole({0x00, 0x00, 0x7E, 0x00})) {  // XG system on
      r.SysExResult = kSysExXgSystemOn;
      r.SysExValue = 0;
      return true;
    }
    // XG multi part: part mode
    int part = 0, mode = 0;
    if (!c.Match({0x08}) || !c.Value(0, 15, part) || !c.Match({0x07}) || !c.Value(0, 127, mode))
      return false;
    r.SysExResult = kSysExDrumPart;
    r.SysExPart = part;
    r.SysExValue = mode == 0 ? 0 : (mode == 1 ? -1 : mode - 1);
    return true;
  }
  return false;
}

bool RecogniseSysEx(const SysExBuffer& buffer, SysExRecognition& r) {
  if (buffer.data == nullptr) return false;
  const std::size_t recorded = std::min<std::size_t>(buffer.bytesRecorded, kSysExBlockSize);
  return RecogniseSysEx(buffer.data, recorded, r);
}

namespace {
void SetPortMode(Engine& e, int port, StreamMode mode) {
  for (int c = 0; c < 16; ++c) e.ChannelMode[port * 16 + c] = mode;
}
}  // namespace

void ApplySysEx(Engine& e, int port, const SysExRecognition& r) {
  if (port != 0 && port != 1) return;
  const int last = std::clamp<int>(e.LastChannel, 0, kMaxChannels - 1);
  switch (r.SysExResult) {
    case kSysExReset:
      if (r.SysExValue == 0) {  // GM system on: drum flags from the map, volumes re-sent
        ResetChannels(e, port, true);
        ResetChannelVolumes(e);
        SetPortMode(e, port, kModeGm);
      } else if (e.GSResetEnabled) {  // GS reset and system mode set keep the drum flags
        ResetChannels(e, port, false);
        SetPortMode(e, port, kModeGs);
      }
      break;
    case kSysExDrumPart: {
      if (r.SysExPart < 0 || r.SysExPart > 15) break;
      const int ch = port * 16 + r.SysExPart;
      if (ch > last || e.Locked[ch]) break;  // a locked channel keeps its kind
      const bool drum = r.SysExValue != 0;
      e.DrumChannel[ch] = drum;
      e.XgDrumChannel[ch] = false;  // the message decides the kind from now on
      e.SysExDrumChannel[ch] = drum;
      Send(e, ch, kEventDrums, drum ? 1 : 0);
      if (drum && r.SysExValue > 0) e.DrumMapNumber[ch] = r.SysExValue;
      e.PresetChanged[ch] = true;
      ApplyChannelPreset(e, ch);
      break;
    }
    case kSysExDelayMacro:
    case kSysExDelayTime:
    case kSysExDelayLevel:
      PostNotify(e, r.SysExResult, r.SysExValue);
      break;
    case kSysExMasterVolume:
      e.SysExMasterVolume = std::clamp(r.SysExValue, 0, 127);
      ApplyMasterVolume(e);
      break;
    case kSysExKeyShift:
      for (int ch = 0; ch <= last; ++ch)
        Send(e, ch, kEventTranspose, static_cast<std::uint32_t>(r.SysExValue + 100));
      break;
    case kSysExXgSystemOn:  // bank selects choose drum kits from now on (engine_input.cpp)
      e.XgMode[port] = true;
      SetPortMode(e, port, kModeXg);
      break;
    default:
      break;
  }
}

std::unique_ptr<std::uint8_t[]> MakeSysExBlock() {
  return std::make_unique<std::uint8_t[]>(kSysExBlockSize);  // value-initialised: zeroed
}

void InitSysExBuffer(SysExBuffer& buffer, std::uint8_t* block) {
  buffer = SysExBuffer{};
  buffer.data = block;
  buffer.bufferLength = block != nullptr ? kSysExBufferLength : 0;
}

std::size_t FillSysExBuffer(SysExBuffer& buffer, const std::uint8_t* bytes, std::size_t n) {
  std::size_t room = std::min<std::size_t>(buffer.bufferLength, kSysExBlockSize);
  if (buffer.data == nullptr) room = 0;
  const std::size_t count = std::min(n, room);
  if (count > 0) std::memcpy(buffer.data, bytes, count);
  buffer.bytesRecorded = static_cast<std::uint32_t>(count);
  return count;
}

SysExPortBuffers::SysExPortBuffers() {
  for (int p = 0; p < 2; ++p) {
    blocks_[p] = MakeSysExBlock();
    InitSysExBuffer(buffers_[p], blocks_[p].get());
  }
}

}  // namespace tavik
