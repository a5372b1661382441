// Where the files Tavik ships are found: the export templates, the delay presets and the
// translations.
//
// Installed, the programs live in PREFIX/bin and the files in PREFIX/share/tavik; in a build
// tree the files sit beside the executables. A file found in neither is looked up in the user's
// configuration folder ($XDG_CONFIG_HOME/Tavik or ~/.config/Tavik), so a copy placed there by
// hand also serves a program that runs without its shipped files.
#pragma once

#include <string>
#include <vector>

#include "settings/settings_path.h"

namespace tavik {

// The folders searched, in order, for a program whose executable is in exeDir: exeDir's
// ../share/tavik, exeDir itself, then the user's configuration folder.
std::vector<std::string> DataFolders(const std::string& exeDir, const EnvLookup& env);

// The first folder of `folders` that holds a regular file `name`, joined with it; when none
// does, the path it would have in the first folder that exists (so a message about the missing
// file names where it belongs).
std::string FindDataFile(const std::string& name, const std::vector<std::string>& folders);

// The same for the running program and the process's environment.
std::string FindDataFile(const std::string& name);

}  // namespace tavik
