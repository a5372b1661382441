// Where the settings file lives on Linux.
//
// Default: "Tavik.Ini" beside the executable when that file exists (a portable copy that travels
// with the program); otherwise the per-user configuration folder, $XDG_CONFIG_HOME/Tavik/Tavik.Ini
// or ~/.config/Tavik/Tavik.Ini, whose folder is created on the first save.
// A path given on the command line replaces it: ".ini" is appended when its last component has no
// extension, and a relative path is taken against the current directory.
#pragma once

#include <functional>
#include <string>

namespace tavik {

constexpr const char* kSettingsFileName = "Tavik.Ini";

// Reads an environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

struct SettingsLocation {
  std::string path;
  bool createFolder = false;  // the folder may be missing and is made on saving
};

// The folder of the running executable, or an empty text when it cannot be found.
std::string ExecutableDirectory();

// The process's current directory, or an empty text when it cannot be found.
std::string CurrentDirectory();

// The user's configuration folder: $XDG_CONFIG_HOME when set to an absolute path, else
// $HOME/.config (the password database's home when HOME is unset).
std::string UserConfigDirectory(const EnvLookup& env);

// The settings location used without /I.
SettingsLocation DefaultSettingsLocation(const std::string& exeDir, const EnvLookup& env);

// ".ini" appended when the last component has no dot, then made absolute against cwd and
// cleaned of "." and ".." components.
std::string CompleteSettingsPath(const std::string& path, const std::string& cwd);

}  // namespace tavik
