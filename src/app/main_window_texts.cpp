/*
 * Stateless helpers that turn byte counts, volumes and paths into the texts the main window shows.
 */
#include "app/main_window_texts.h"

#include <charconv>
#include <string_view>

namespace tavik {

std::string FormatLoadedBytes(std::uint64_t bytes, const std::string& separator) {
  std::string digits = std::to_string(bytes);
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A separator precedes a digit when the digits left, this one included, are a multiple of
    // three: for 1234567 at i = 1 and i = 4.
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out + " Bytes";
}

std::string FormatVoiceCount(float voices) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, voices);  // shortest round-trip form
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

std::string MasterVolumeHint(std::int32_t masterScale, std::int32_t sysExMasterVolume) {
  // Integer division truncates: a scale of 112 gives 11200 / 128 = 87.
  return "Master:(" + std::to_string(masterScale * 100 / 128) + "%) SysEx:(" +
         std::to_string(sysExMasterVolume * 100 / 127) + "%)";
}

std::string BareFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsSoundFontFileName(const std::string& path) {
  const std::string name = BareFileName(path);
  // Looking only in the bare name keeps a folder's dot out: "a.sf2/readme" has no extension.
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".sf2" || ext == ".sfg";
}

}  // namespace tavik
