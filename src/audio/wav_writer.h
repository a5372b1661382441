// A WAV file writer for offline rendering: interleaved 16-bit integer or 32-bit float samples.
// The data goes to a temporary file beside the target, which takes the target's name only when
// Finish succeeds; a writer destroyed or failing before that removes the temporary file, so no
// partial output is ever left under the target's name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavik {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();  // abandons an unfinished file

  // false (Error() names the file) when the temporary file cannot be created.
  bool Open(const std::string& path, int rate, int channels, bool floatSamples);
  // Frames of interleaved samples in the format given to Open.
  bool Write16(const std::int16_t* samples, std::size_t frames);
  bool WriteFloat(const float* samples, std::size_t frames);
  // Completes the header and renames the file into place.
  bool Finish();
  // Removes the temporary file; the target is left as it was.
  void Abandon();

  const std::string& Error() const { return error_; }
  std::uint64_t FramesWritten() const { return frames_; }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  bool WriteBytes(const void* data, std::size_t bytes);
  bool Fail(const std::string& what);

  std::FILE* file_ = nullptr;
  std::string path_, temp_, error_;
  int rate_ = 0, channels_ = 0;
  bool float_ = false;
  std::uint64_t frames_ = 0;
};

}  // namespace tavik
