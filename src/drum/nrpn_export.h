// The list of the drum-instrument NRPNs the engine understands, one line per drum note, in the
// "number=name" form of instrument definition name lists: written as "NRPN.txt".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavik {

inline constexpr const char* kNrpnListFile = "NRPN.txt";

// 7 blocks of 128 lines: cutoff, resonance, coarse tune, fine tune, level, reverb, chorus.
std::vector<std::string> BuildNrpnList();
// Writes the list with CR LF line ends to path (default "NRPN.txt" in the current folder),
// replacing the file whole; false with *error naming the file when it cannot be written.
bool ExportNrpnList(const std::string& path, std::string* error);

// The file of a "--export-nrpn FILE" (or "--export-nrpn=FILE") option among the program's
// arguments; an empty string when the option has no file; nullopt without the option.
std::optional<std::string> FindExportNrpnOption(const std::vector<std::string>& args);

}  // namespace tavik
