// The settings file format: an INI file of the profile kind, read and written by our own code so
// that it behaves the same everywhere.
//
// - "[Section]" opens a section, "Key=Value" sets a key; section and key names match without
//   regard to ASCII case; the first occurrence of a section or key wins.
// - Integers: decimal, or hexadecimal after "0x"/"0X"; anything else is "not a number" and the
//   caller's default is kept. Booleans are integers, non-zero meaning true, written as 1/0.
// - A text value is cut to its first 2047 characters on reading.
// - Writing replaces a key's value where it stands, appends a missing key at the end of its
//   section and a missing section at the end of the file; every other line (unknown keys and
//   sections, comments, blank lines, their order) stays exactly as it was.
// - Text is UTF-8 in memory and on writing; a file that is not valid UTF-8 is read as CP949, the
//   code page of settings files brought from Korean Windows. Lines end in CR LF on writing; files
//   with LF-only lines read the same.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavik {

constexpr std::size_t kIniMaxValueChars = 2047;

// A settings file that cannot be written; what() is "Unable to write to <path>".
class SettingsWriteError : public std::runtime_error {
 public:
  explicit SettingsWriteError(const std::string& path);
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Converts CP949 (Korean Windows) bytes to UTF-8; a byte sequence that is not CP949 becomes
// U+FFFD so that nothing else on the line is lost.
std::string Cp949ToUtf8(std::string_view bytes);

// The text of a settings file as UTF-8: UTF-8 as it is, anything else read as CP949.
std::string DecodeSettingsText(std::string_view bytes);

// An INI integer: optional blanks, optional sign, decimal digits that fit 32 bits; or "0x"/"0X"
// followed by one to eight hexadecimal digits (taken as the 32-bit pattern, so 0xFFFFFFFF is -1).
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

class IniFile {
 public:
  enum class LoadResult { Read, Missing, Unreadable };

  IniFile() = default;

  // Parses file contents (any bytes; decoded as described above).
  static IniFile FromBytes(std::string_view bytes);
  // Reads the file at path; a missing or unreadable file leaves this empty.
  LoadResult LoadFile(const std::string& path);

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // A value with line breaks cannot be stored in one line: CR and LF are written as blanks.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section) const;
  bool KeyExists(std::string_view section, std::string_view key) const;

  // The file's bytes: UTF-8 (with the byte order mark when the file had one), CR LF line ends.
  std::string ToBytes() const;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // Index of the section's header line, or -1.
  long FindSection(std::string_view section) const;
  // Index of the key's line inside the section starting at header, or -1.
  long FindKey(long header, std::string_view key) const;
  // Index one past the section's last line (the next header or the end of the file).
  long SectionEnd(long header) const;
  const std::string* FindValueLine(std::string_view section, std::string_view key) const;

  std::vector<std::string> lines_;
  bool bom_ = false;
};

// Writes bytes to path so that the file is either the old one or the complete new one: the data
// goes to a new file beside it, which is flushed to disk and renamed over the old one, keeping the
// old file's permissions (and, where allowed, its owner). A symbolic link is followed, so the file
// it points to is replaced and the link stays. With createFolder, a missing parent folder is
// created first. Throws SettingsWriteError naming path when any step fails; the old file is then
// untouched and no temporary file is left behind.
void WriteFileReplacing(const std::string& path, std::string_view bytes, bool createFolder);

// Whether a file's mode forbids the user to write it: the owner's write bit for its owner, the
// group's for a member of its group, the others' for everybody else. Root may write anything,
// but a file its owner made read-only is meant to stay as it is, so root goes by the owner's bit.
bool ModeForbidsWriting(mode_t mode, uid_t owner, gid_t group, uid_t user,
                        const std::vector<gid_t>& userGroups);

// The file at path (a link followed) exists and its mode forbids this process to write it
// (ModeForbidsWriting with the effective user and groups). Replacing a file by renaming a new one
// over it goes around its mode, so a writer asks this first.
bool IsReadOnlyByMode(const std::string& path);

}  // namespace tavik
