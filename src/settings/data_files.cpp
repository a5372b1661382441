/*
 * Builds the ordered folder list and searches it for a file, always answering with a path, even
 * for a file that is absent.
 */
#include "settings/data_files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tavik {

namespace fs = std::filesystem;

std::vector<std::string> DataFolders(const std::string& exeDir, const EnvLookup& env) {
  std::vector<std::string> folders;
  if (!exeDir.empty()) {
    // parent_path only drops a trailing slash if there is one, so exeDir must come without it:
    // /opt/x/bin gives /opt/x/share/tavik.
    folders.push_back((fs::path(exeDir).parent_path() / "share" / "tavik").string());
    folders.push_back(exeDir);
  }
  folders.push_back((fs::path(UserConfigDirectory(env)) / "Tavik").string());
  return folders;
}

std::string FindDataFile(const std::string& name, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const fs::path p = fs::path(folder) / name;
    // The error_code overload makes an unreadable folder count as a miss instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return (fs::path(folder) / name).string();
  }
  // Reached when no listed folder exists.
  return folders.empty() ? name : (fs::path(folders.front()) / name).string();
}

std::string FindDataFile(const std::string& name) {
  return FindDataFile(name, DataFolders(ExecutableDirectory(), EnvLookup(&std::getenv)));
}

}  // namespace tavik
