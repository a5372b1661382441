/*
 * Streams samples to disk behind a placeholder header and fills that header in at the end, once
 * the length is known. Open must come first, then writes in the one sample format it was given,
 * then Finish. The running frame count links them: writes advance it and Finish turns it into the
 * size fields. Errors from an open file go through Fail, which also drops the file, so later
 * writes return false and the first message stays.
 */
#include "audio/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace tavik {

namespace {

// Low byte first whatever the host's order: 0x1234 is stored as 34 12.
void Put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr std::size_t kHeaderBytes = 44;
// A RIFF file holds at most 4 GiB; stop well before the size fields would wrap.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes - 8;

}  // namespace

WavWriter::~WavWriter() { Abandon(); }

// The message, with its errno text, is built by the caller before Abandon runs, so closing the
// file cannot change the reported cause.
bool WavWriter::Fail(const std::string& what) {
  error_ = what;
  Abandon();
  return false;
}

bool WavWriter::Open(const std::string& path, int rate, int channels, bool floatSamples) {
  Abandon();
  error_.clear();
  if (rate <= 0 || channels <= 0 || channels > 8) {
    error_ = "Invalid WAV format for " + path;
    return false;
  }
  path_ = path;
  temp_ = path + ".part" + std::to_string(std::random_device{}() % 1000000u);
  rate_ = rate;
  channels_ = channels;
  float_ = floatSamples;
  frames_ = 0;
  file_ = std::fopen(temp_.c_str(), "wb");
  if (file_ == nullptr) {
    error_ = "Cannot create " + path + ": " + std::strerror(errno);
    temp_.clear();
    return false;
  }
  // Reserves the header's 44 bytes so that samples start right after it; Finish seeks back and
  // overwrites them.
  unsigned char zero[kHeaderBytes] = {};
  if (std::fwrite(zero, 1, sizeof zero, file_) != sizeof zero)
    return Fail("Cannot write " + path + ": " + std::strerror(errno));
  return true;
}

bool WavWriter::WriteBytes(const void* data, std::size_t bytes) {
  if (file_ == nullptr) return false;
  const std::uint64_t frameBytes = static_cast<std::uint64_t>(channels_) * (float_ ? 4 : 2);
  if ((frames_ * frameBytes) + bytes > kMaxDataBytes)
    return Fail("Cannot write " + path_ + ": the file would exceed the WAV size limit");
  if (bytes != 0 && std::fwrite(data, 1, bytes, file_) != bytes)
    return Fail("Cannot write " + path_ + ": " + std::strerror(errno));
  // Both callers pass whole frames, so the division is exact: 4096 bytes of 16-bit stereo, at 4
  // bytes a frame, add 1024.
  frames_ += bytes / frameBytes;
  return true;
}

bool WavWriter::Write16(const std::int16_t* samples, std::size_t frames) {
  if (float_) return Fail("Internal error: 16-bit samples written to a float WAV file");
  // WAV is little-endian, as is every machine this runs on.
  return WriteBytes(samples, frames * channels_ * sizeof(std::int16_t));
}

bool WavWriter::WriteFloat(const float* samples, std::size_t frames) {
  if (!float_) return Fail("Internal error: float samples written to a 16-bit WAV file");
  return WriteBytes(samples, frames * channels_ * sizeof(float));
}

bool WavWriter::Finish() {
  if (file_ == nullptr) {
    if (error_.empty()) error_ = "No WAV file is open";
    return false;
  }
  const std::uint32_t bytesPerSample = float_ ? 4 : 2;
  const std::uint32_t blockAlign = bytesPerSample * channels_;
  // Fits in 32 bits because WriteBytes keeps the total within kMaxDataBytes.
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames_ * blockAlign);
  unsigned char h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36: 4096 data bytes give 4132.
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, float_ ? 3 : 1);  // IEEE float or PCM
  Put16(h + 22, channels_);
  Put32(h + 24, rate_);
  Put32(h + 28, rate_ * blockAlign);
  Put16(h + 32, blockAlign);
  Put16(h + 34, bytesPerSample * 8);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
      std::fflush(file_) != 0)
    return Fail("Cannot write " + path_ + ": " + std::strerror(errno));
  const int closed = std::fclose(file_);
  // Cleared before the result is checked, since fclose ends the stream even when it fails and
  // Abandon must not close it again.
  file_ = nullptr;
  if (closed != 0) return Fail("Cannot write " + path_ + ": " + std::strerror(errno));
  std::error_code ec;
  std::filesystem::rename(temp_, path_, ec);
  if (ec) return Fail("Cannot write " + path_ + ": " + ec.message());
  temp_.clear();
  return true;
}

void WavWriter::Abandon() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Tested apart from file_, because after a failed close or rename the stream is gone but the
  // temporary file remains.
  if (!temp_.empty()) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    temp_.clear();
  }
}

}  // namespace tavik
