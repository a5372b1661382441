/*
 * Reads and writes whole text files and holds small text helpers. Reading goes from bytes through
 * decoding to lines without their line ends; writing goes from joined lines to a temporary file
 * that is renamed over the target. Failures come back as false, with a message unless the caller
 * passed null for it. Case is compared and changed for ASCII letters only, so other UTF-8 bytes
 * pass through as they are.
 */
#include "settings/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "settings/ini_file.h"  // the UTF-8 / CP949 decoding shared with the settings file

namespace tavik {

std::string DecodeText(std::string_view bytes) { return DecodeSettingsText(bytes); }

std::vector<std::string> SplitLines(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> lines;
  std::size_t start = 0, i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF is one line end, so "a\r\n\r\nb" gives "a", an empty line and "b".
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Only text after the last line end is added: "a\n" gives one line, not two.
  if (start < n) lines.emplace_back(text.substr(start));
  return lines;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) {
    if (error) *error = path + ": read error";
    return false;
  }
  return true;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  // A folder can be opened as a stream on Linux and fails only when read, so it is caught here for
  // a clear message.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (error) *error = path + ": " + std::strerror(EISDIR);
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  *lines = SplitLines(DecodeText(bytes));
  return true;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
  std::string out;
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  out.reserve(total);
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

bool WriteFileReplacing(const std::string& path, std::string_view content, std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = path + ": " + what + (err ? std::string(": ") + std::strerror(err) : "");
    return false;
  };
  struct stat old;
  bool hadOld = ::stat(path.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) return fail("is a folder", 0);
  // The same folder means the same file system, which rename needs.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail("cannot be written", errno);
  mode_t mode;
  // mkstemp creates the file for its owner only, so the old file's permissions are carried over,
  // or a new file's worked out.
  if (hadOld) {
    mode = old.st_mode & 07777;
  } else {
    // umask can only be read by setting it, hence the second call to put it back. With a mask of
    // 022 the mode becomes 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close and unlink may change it.
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail("cannot be written", e);
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail("cannot be written", e);
  }
  // Some file systems report a failed write only at close, so the rename waits for it.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail("cannot be written", e);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail("cannot be replaced", e);
  }
  return true;
}

std::string_view TrimView(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

int ParseIntDef(std::string_view s, int def) {
  if (s.empty()) return def;
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return def;
  long long v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return def;
    v = v * 10 + (c - '0');
    // Tested at each digit so that v cannot overflow. One above INT_MAX passes here because
    // "-2147483648" needs it; without the minus it is turned down below.
    if (v > static_cast<long long>(INT_MAX) + 1) return def;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return def;
  return static_cast<int>(v);
}

static char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (LowerChar(s[i]) != LowerChar(prefix[i])) return false;
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerChar(c);
  return out;
}

std::string BareFileName(std::string_view path) {
  std::size_t p = path.find_last_of("/\\");
  std::string_view bare = p == std::string_view::npos ? path : path.substr(p + 1);
  // "C:piano.sf2": a drive-relative Windows name.
  if (p == std::string_view::npos && bare.size() >= 2 && bare[1] == ':' &&
      ((bare[0] >= 'A' && bare[0] <= 'Z') || (bare[0] >= 'a' && bare[0] <= 'z')))
    bare.remove_prefix(2);
  return std::string(bare);
}

}  // namespace tavik
