/*
 * Builds the drum NRPN name list, writes it to a file, and finds the command line option that asks
 * for it.
 */
#include "drum/nrpn_export.h"

#include "settings/text_file.h"

namespace tavik {

std::vector<std::string> BuildNrpnList() {
  struct Block {
    int msb;
    const char* name;
  };
  static constexpr Block kBlocks[] = {
      {20, "Drum Cutoff #"},    {21, "Drum Resonance #"}, {24, "Drum Coarse Tune #"},
      {25, "Drum Fine Tune #"}, {26, "Drum Level #"},     {29, "Drum Reverb #"},
      {30, "Drum Chorus #"},
  };
  std::vector<std::string> lines;
  lines.reserve(7 * 128);
  // The number is msb * 128 + note: for cutoff on note 36, 20 * 128 + 36 gives "2596=Drum Cutoff
  // #36".
  for (const Block& b : kBlocks)
    for (int n = 0; n < 128; ++n)
      lines.push_back(std::to_string(b.msb * 128 + n) + "=" + b.name + std::to_string(n));
  return lines;
}

bool ExportNrpnList(const std::string& path, std::string* error) {
  return WriteFileReplacing(path.empty() ? kNrpnListFile : path, JoinLinesCrLf(BuildNrpnList()),
                            error);
}

std::optional<std::string> FindExportNrpnOption(const std::vector<std::string>& args) {
  static constexpr std::string_view kOption = "--export-nrpn";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A bare "--" ends the options, so anything after it is not searched.
    if (a == "--") break;
    // As the last argument the option yields an empty string, which ExportNrpnList turns into the
    // default file name.
    if (a == kOption) return i + 1 < args.size() ? args[i + 1] : std::string();
    if (a.size() > kOption.size() && a.compare(0, kOption.size(), kOption) == 0 &&
        a[kOption.size()] == '=')
      return a.substr(kOption.size() + 1);
  }
  return std::nullopt;
}

}  // namespace tavik
