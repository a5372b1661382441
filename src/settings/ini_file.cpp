/*
 * Keeps a settings file as a list of text lines and looks sections and keys up by scanning it, so
 * comments, blank lines and unknown entries survive a load, edit and save. Input bytes are decoded
 * to UTF-8 once on loading; reads then parse the matching line on demand, and writes replace or
 * insert a single line. ToBytes joins the lines again, and WriteFileReplacing puts bytes on disk
 * through a temporary file and a rename, so a failed write leaves the old file in place. The last
 * functions judge from permission bits whether a file counts as read-only.
 */
#include "settings/ini_file.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tavik {

SettingsWriteError::SettingsWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path), path_(path) {}

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A carriage return is dropped at the end only, where a CRLF line ending leaves one.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case is ignored for ASCII letters alone; the bytes of other characters, Hangul for example, must
// match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// A header line "[name]" (blanks allowed around it): its name, trimmed.
std::optional<std::string_view> HeaderName(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  t.remove_prefix(1);
  std::size_t close = t.find(']');
  // Text after the bracket is ignored, and without a closing bracket the rest of the line is the
  // name: "[ A ] x" and "[A" both give "A".
  if (close != std::string_view::npos) t = t.substr(0, close);
  return Trim(t);
}

// Both views point into the line that was parsed and become invalid once that line changes.
struct KeyLine {
  std::string_view key, value;
};

// A key line "key=value": both parts trimmed. Comment lines (";" or "#") and lines without "="
// or without a key name are not key lines.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return std::nullopt;
  // The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c".
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = Trim(t.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return KeyLine{key, Trim(t.substr(eq + 1))};
}

// The first n characters (code points) of UTF-8 text.
std::string_view FirstChars(std::string_view s, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only other bytes are counted. The cut
    // falls just before the lead byte of character n + 1: with n = 2 and three Hangul syllables of
    // 3 bytes each, it is at byte 6, never inside a character.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

// A line break inside a value would split it into two lines of the file, and the second could be
// read as another key or a header.
std::string OneLine(std::string_view value) {
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  return v;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // These bounds apply to the second byte and are narrowed for four lead bytes: E0 and F0 to
    // refuse overlong forms, ED to refuse surrogates, F4 to stay within U+10FFFF. C0 and C1 are
    // refused as lead bytes because they could only start overlong forms.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input is invalid, and this test also keeps the reads
    // below inside the buffer.
    if (i + len > n) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string Cp949ToUtf8(std::string_view bytes) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep ASCII and mark every other byte as unreadable.
    for (char c : bytes) {
      if (static_cast<unsigned char>(c) < 0x80)
        out += c;
      else
        out += "\xEF\xBF\xBD";
    }
    return out;
  }
  // A two-byte CP949 character commonly becomes three bytes in UTF-8, hence the factor 3/2.
  out.reserve(bytes.size() * 3 / 2 + 16);
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    if (r == static_cast<std::size_t>(-1)) {
      // E2BIG only means the output buffer is full. What was converted is already appended and
      // iconv has advanced the input, so the loop carries on from there.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (cut off at the end): replace one byte and go on.
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
      // Returns the converter to its initial state after the skipped byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

// UTF-8 is tried first because its strict byte patterns make it recognisable; plain ASCII passes
// that test and needs no conversion.
std::string DecodeSettingsText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp949ToUtf8(bytes);
}

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t.remove_prefix(2);
    // Eight hexadecimal digits fill 32 bits exactly. The pattern is then taken as signed, so
    // 0xFFFFFFFF gives -1.
    if (t.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : t) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return std::nullopt;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(v);
  }
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // One more than INT32_MAX is let through here because -2147483648 needs it; the check after
    // the sign is applied refuses the positive 2147483648. Stopping this early also keeps v from
    // overflowing on long digit strings.
    if (v > static_cast<std::int64_t>(INT32_MAX) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

IniFile IniFile::FromBytes(std::string_view bytes) {
  IniFile f;
  std::string_view raw = bytes;
  if (raw.substr(0, kBom.size()) == kBom) {
    f.bom_ = true;
    raw.remove_prefix(kBom.size());
  }
  // The whole text is decoded in one go, so a single byte sequence that is not UTF-8 makes all of
  // it be read as CP949.
  std::string text = DecodeSettingsText(raw);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    f.lines_.emplace_back(text, start, stop - start);
    // A last line without a newline is kept, while a final newline adds no empty line because
    // start then equals the text size.
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return f;
}

// The object is emptied first, so any result but Read leaves no lines and no byte order mark from
// an earlier load.
IniFile::LoadResult IniFile::LoadFile(const std::string& path) {
  *this = IniFile();
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return LoadResult::Missing;
  if (!std::filesystem::is_regular_file(status)) return LoadResult::Unreadable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return LoadResult::Unreadable;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return LoadResult::Unreadable;
  *this = FromBytes(bytes);
  return LoadResult::Read;
}

// The first matching header wins; a later section with the same name is reached by neither reads
// nor writes.
long IniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto name = HeaderName(lines_[i]);
    if (name && SameName(*name, section)) return static_cast<long>(i);
  }
  return -1;
}

// Gives the index just past the section: the next header, or the number of lines. The header must
// be a valid index, so callers test FindSection's -1 first.
long IniFile::SectionEnd(long header) const {
  std::size_t i = static_cast<std::size_t>(header) + 1;
  while (i < lines_.size() && !HeaderName(lines_[i])) ++i;
  return static_cast<long>(i);
}

long IniFile::FindKey(long header, std::string_view key) const {
  long end = SectionEnd(header);
  for (long i = header + 1; i < end; ++i) {
    auto kl = ParseKeyLine(lines_[static_cast<std::size_t>(i)]);
    if (kl && SameName(kl->key, key)) return i;
  }
  return -1;
}

// The pointer refers to an element of lines_ and holds only until the lines are changed.
const std::string* IniFile::FindValueLine(std::string_view section, std::string_view key) const {
  long h = FindSection(section);
  if (h < 0) return nullptr;
  long k = FindKey(h, key);
  return k < 0 ? nullptr : &lines_[static_cast<std::size_t>(k)];
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  const std::string* line = FindValueLine(section, key);
  if (!line) return std::string(defaultValue);
  // ParseKeyLine can be dereferenced because FindKey accepts only lines it parsed. A key present
  // with an empty value gives an empty string, not the default.
  return std::string(FirstChars(ParseKeyLine(*line)->value, kIniMaxValueChars));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
  const std::string* line = FindValueLine(section, key);
  if (!line) return defaultValue;
  auto v = ParseIniInteger(FirstChars(ParseKeyLine(*line)->value, kIniMaxValueChars));
  // An empty or non-numeric value gives the default, just as a missing key does. ReadBool inherits
  // this, so the text "true" yields its default.
  return v ? *v : defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) >= 0; }

bool IniFile::KeyExists(std::string_view section, std::string_view key) const {
  return FindValueLine(section, key) != nullptr;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string v = OneLine(value);
  long h = FindSection(section);
  if (h < 0) {
    // A blank line is put before the new section unless the file is empty or already ends with
    // one.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::string(key) + "=" + v);
    return;
  }
  long k = FindKey(h, key);
  if (k >= 0) {
    std::string& line = lines_[static_cast<std::size_t>(k)];
    // Keep the key as it is spelt in the file; only the value changes.
    std::string existingKey(ParseKeyLine(line)->key);
    // The key was copied to its own string because the parsed view points into the line
    // overwritten here. Blanks around "=" are lost: "Voices = 64" becomes "Voices=128".
    line = existingKey + "=" + v;
    return;
  }
  // After the section's last non-blank line, so blank lines that separate sections stay between
  // them.
  long pos = SectionEnd(h);
  while (pos - 1 > h && Trim(lines_[static_cast<std::size_t>(pos - 1)]).empty()) --pos;
  // With the header at 0, keys at 1 and 2, a blank at 3 and the next header at 4, pos moves from 4
  // back to 3. In a section without lines it stays right after the header.
  lines_.insert(lines_.begin() + pos, std::string(key) + "=" + v);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

// Every line ends in CRLF, the last included, whatever endings were loaded. The text goes out as
// UTF-8 even if it came in as CP949.
std::string IniFile::ToBytes() const {
  std::string out;
  if (bom_) out += kBom;
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

namespace {

// Atomic, so threads of this process that write at once get different temporary names.
std::atomic<unsigned> tempCounter{0};

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // write may accept fewer bytes than asked, so the loop advances by what it took; an
    // interrupted call is simply repeated.
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

void WriteFileReplacing(const std::string& path, std::string_view bytes, bool createFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(path);
  // Replace what a symbolic link points to rather than the link itself.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    // The weak form also resolves a link whose target does not exist yet.
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) throw SettingsWriteError(path);
    target = resolved;
  }
  fs::path folder = target.parent_path();
  // A bare file name has an empty parent, which means the current directory.
  if (folder.empty()) folder = ".";
  // A failure here is not tested, as opening the temporary file then fails and throws.
  if (createFolder) fs::create_directories(folder, ec);

  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) throw SettingsWriteError(path);

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    temp = (folder / ("." + target.filename().string() + ".new-" + std::to_string(::getpid()) +
                      "-" + std::to_string(tempCounter++)))
               .string();
    // O_EXCL refuses a name that exists, so no other file is overwritten; that case tries the next
    // number, while other errors end the loop at once.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw SettingsWriteError(path);

  bool ok = WriteAll(fd, bytes);
  if (ok && existed) {
    // The new file would otherwise have the default permissions, so the old ones are copied before
    // it takes the old name.
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (ok && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only a privileged process may give a file away; the permissions above still hold.
    }
  }
  // The data is flushed before the rename, or a crash could leave the final name on incomplete
  // contents.
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  // The target has not been replaced at this point, so only the temporary file needs removing.
  if (!ok) {
    ::unlink(temp.c_str());
    throw SettingsWriteError(path);
  }
  // Make the rename itself durable; the new file is complete either way.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

bool ModeForbidsWriting(mode_t mode, uid_t owner, gid_t group, uid_t user,
                        const std::vector<gid_t>& userGroups) {
  // The first class that fits decides alone, as in the POSIX check. With mode 0464 the owner is
  // refused although the group may write. User 0 is judged by the owner's bit, so a file marked
  // read-only counts as such for root too.
  if (user == owner || user == 0) return (mode & S_IWUSR) == 0;
  if (std::find(userGroups.begin(), userGroups.end(), group) != userGroups.end())
    return (mode & S_IWGRP) == 0;
  return (mode & S_IWOTH) == 0;
}

// A missing file, or anything but a regular file, is reported as not read-only.
bool IsReadOnlyByMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The effective group is added by hand because getgroups need not include it.
  std::vector<gid_t> groups(1, ::getegid());
  const int n = ::getgroups(0, nullptr);
  if (n > 0) {
    groups.resize(1 + static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data() + 1);
    // A failed second call returns -1, which leaves just the effective group.
    groups.resize(1 + static_cast<std::size_t>(std::max(got, 0)));
  }
  return ModeForbidsWriting(st.st_mode, st.st_uid, st.st_gid, ::geteuid(), groups);
}

}  // namespace tavik
