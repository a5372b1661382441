// Instrument list exports: the NoteWorthy Composer instrument tree (.nwcitree) and the Cakewalk
// instrument definition file (.ins), built from the instrument list in its current order. The
// Build functions make the text; the Export functions read the template beside the program,
// write the file whole (or not at all) and report what went wrong.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tavik {

class SoundFonts;

inline constexpr const char* kNameTemplateFile = "Instruments.template";
inline constexpr const char* kInsTemplateFile = "Tavik.ins.template";

// "bank:program" ("%.3d:%.3d") -> name shown for it; the first line of a name wins.
using NameTemplate = std::map<std::string, std::string>;
NameTemplate ParseNameTemplate(const std::vector<std::string>& lines);

// The folder of the running program.
std::string ProgramFolder();
// Where the shipped template `file` is found (settings/data_files.h).
std::string TemplatePath(const std::string& file);

// The preset keys of the instrument list in its order (the preset index's row numbers).
std::vector<int> InstrumentRowKeys(const SoundFonts& fonts);

// The default export name: the loaded file's bare name with its extension changed.
std::string ExportFileName(const std::string& currentFontFile, const std::string& extension);
// A file name typed in a save dialog without an extension gets the format's own (".ins"); one
// with an extension is kept as typed.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// Lines of the instrument tree; gmNames null = the fonts' names only.
std::vector<std::string> BuildNwcItree(const SoundFonts& fonts, const std::vector<int>& rowKeys,
                                       const NameTemplate* gmNames);
// Lines of the instrument definition file; templateLines: "Tavik.ins.template".
std::vector<std::string> BuildInsFile(const SoundFonts& fonts, const std::vector<int>& rowKeys,
                                      const std::vector<std::string>& templateLines);

// Read the template from templateFolder (TemplatePath when empty), build, and write target
// with CR LF line ends. false with *error naming the file when the template is missing or the
// target cannot be written; no file is written then.
bool ReadNameTemplateFile(const std::string& templateFolder, NameTemplate* names,
                          std::string* error);
bool ExportNwcItree(const SoundFonts& fonts, const std::vector<int>& rowKeys,
                    const NameTemplate* gmNames, const std::string& target, std::string* error);
bool ExportInsFile(const SoundFonts& fonts, const std::vector<int>& rowKeys,
                   const std::string& templateFolder, const std::string& target,
                   std::string* error);

}  // namespace tavik
