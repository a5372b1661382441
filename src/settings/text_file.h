// Text files of the soundfont group, the exports and their templates: lines ending in CR LF.
// Files are written as UTF-8; a file that is not valid UTF-8 is one written on Korean Windows
// and is read as CP949. Writes go to a new file that replaces the old one only when complete.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavik {

// UTF-8 as it is; anything else converted from CP949 (bytes that are not CP949 either become
// U+FFFD, so a damaged file still loads).
std::string DecodeText(std::string_view bytes);
// Splits at CR LF, LF or a lone CR; text after the last line end is a line of its own. A UTF-8
// byte order mark is dropped.
std::vector<std::string> SplitLines(std::string_view text);

// false (with *error naming the file) when the file cannot be read.
bool ReadTextLines(const std::string& path, std::vector<std::string>* lines,
                   std::string* error = nullptr);
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error = nullptr);

// Each line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);
// Writes to a temporary file in the same folder and renames it over path, so a failed write
// leaves the old file as it was and no partial file behind.
bool WriteFileReplacing(const std::string& path, std::string_view content, std::string* error);

// "Trimmed": blanks and control characters removed at both ends.
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
// Decimal integer with an optional sign, nothing else; def when not a number or out of range.
int ParseIntDef(std::string_view s, int def);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view s);
// File name without its folder, for names as written in group files: both "/" and "\" separate
// folders and a drive prefix ("C:") is dropped, so nothing of a Windows path remains.
std::string BareFileName(std::string_view path);

}  // namespace tavik
