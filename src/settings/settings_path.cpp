/*
 * Builds settings paths without creating anything on disk. Two functions ask the system for the
 * program's folder and the current directory and answer a failure with empty text; the path
 * builders take such texts as arguments and accept them empty.
 */
#include "settings/settings_path.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tavik {

namespace fs = std::filesystem;

std::string ExecutableDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

std::string CurrentDirectory() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

std::string UserConfigDirectory(const EnvLookup& env) {
  const char* xdg = env("XDG_CONFIG_HOME");
  // A relative value is ignored, as if the variable were unset.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = env("HOME");
  std::string h = home && home[0] ? home : "";
  if (h.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) h = "/tmp";
  return (fs::path(h) / ".config").string();
}

SettingsLocation DefaultSettingsLocation(const std::string& exeDir, const EnvLookup& env) {
  if (!exeDir.empty()) {
    fs::path portable = fs::path(exeDir) / kSettingsFileName;
    std::error_code ec;
    // With an error_code, a folder that cannot be examined counts as having no portable copy.
    if (fs::is_regular_file(portable, ec)) return {portable.string(), false};
  }
  return {(fs::path(UserConfigDirectory(env)) / "Tavik" / kSettingsFileName).string(), true};
}

std::string CompleteSettingsPath(const std::string& path, const std::string& cwd) {
  fs::path p(path);
  // "studio" becomes "studio.ini", while "studio.cfg" stays as typed.
  if (p.filename().string().find('.') == std::string::npos) p += ".ini";
  if (p.is_relative()) p = fs::path(cwd.empty() ? "/" : cwd) / p;
  return p.lexically_normal().string();
}

}  // namespace tavik
