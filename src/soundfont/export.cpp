/*
 * Turns the instrument list into two text formats for other music programs. InstrumentRowKeys
 * gives the preset keys (bank * 256 + program) in list order; the Build functions look up each
 * key's name in the font that supplies it, leave out disabled and nameless presets, and collect
 * the lines by group or bank, keeping the list order inside each. The Export functions join the
 * result with CR LF and pass it to WriteFileReplacing. The fonts are only read.
 */
#include "soundfont/export.h"

#include <unistd.h>

#include <array>
#include <cstdio>

#include "engine/engine.h"
#include "settings/data_files.h"
#include "settings/text_file.h"
#include "soundfont/fonts.h"

namespace tavik {

namespace {

std::string Key3(int bank, int program) {
  char buf[16];
  // The numbers are padded with zeros: bank 8, program 5 gives "008:005", the form in which
  // BuildNwcItree looks up template names.
  std::snprintf(buf, sizeof buf, "%.3d:%.3d", bank, program);
  return buf;
}

std::string Bank3(int bank) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%.3d", bank);
  return buf;
}

std::string BareOf(const std::string& path) {
  std::size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

// The preset's name in the font that supplies it; empty when disabled (*disabled set) or none.
std::string SuppliedName(const SoundFonts& fonts, int key, bool* disabled) {
  *disabled = false;
  // The answer may be an explicit choice of a font that lacks the preset or lies past the end of
  // the list, hence the checks before PresetNames is indexed.
  int f = fonts.FontForPresetKey(key);
  if (f == kFontDisabled) {
    *disabled = true;
    return "";
  }
  const TFontList& list = fonts.FontList();
  int bank = key >> 8, program = key & 255;
  if (f < 0 || f >= static_cast<int>(list.size()) || !list[f].HasPreset(bank, program)) return "";
  return list[f].PresetNames[bank][program];
}

bool IsAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Indexed by program / 8: program 40 is family 5, Strings.
const char* const kFamilies[16] = {"\\Piano",         "\\Chromatic Percussion",
                                   "\\Organ",         "\\Guitar",
                                   "\\Bass",          "\\Strings",
                                   "\\Ensemble",      "\\Brass",
                                   "\\Reed",          "\\Pipe",
                                   "\\Synth Lead",    "\\Synth Pad",
                                   "\\Synth Effects", "\\Ethnic",
                                   "\\Percussive",    "\\Sound Effects"};

// Each test relies on the ones before it: program 24 is caught alone, so the next line covers 25
// to 31.
const char* DrumSetName(int program) {
  if (program <= 7) return "Roland GS Standard Set";
  if (program <= 15) return "Roland GS Room Set";
  if (program <= 23) return "Roland GS Power Set";
  if (program == 24) return "Roland GS Electronic Set";
  if (program <= 31) return "Roland GS TR-808 Set";
  if (program <= 39) return "Roland GS Jazz Set";
  if (program <= 47) return "Roland GS Brush Set";
  if (program <= 55) return "Roland GS Orchestra Set";
  if (program <= 63) return "Roland GS SFX Set";
  return "General MIDI Drums";
}

}  // namespace

NameTemplate ParseNameTemplate(const std::vector<std::string>& lines) {
  NameTemplate names;
  for (const std::string& line : lines) {
    // Split at the first "=", so a name may contain one; a line without it is skipped.
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    names.emplace(line.substr(0, eq), line.substr(eq + 1));  // first one wins
  }
  return names;
}

std::string ProgramFolder() {
  std::array<char, 4096> buf{};
  // readlink does not end the text with a zero, so n gives the length.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string exe(buf.data(), static_cast<std::size_t>(n));
  std::size_t p = exe.find_last_of('/');
  return p == std::string::npos ? "." : (p == 0 ? "/" : exe.substr(0, p));
}

std::string TemplatePath(const std::string& file) { return FindDataFile(file); }

// Turns the preset index round: it maps bank and program to a row counted from 1, and each key
// goes to slot row - 1. Rows that no preset claims stay -1 and are erased.
std::vector<int> InstrumentRowKeys(const SoundFonts& fonts) {
  const ModBanks& mods = fonts.engine().Mods;
  std::vector<int> keys(static_cast<std::size_t>(std::max(0, mods.PresetCount())), -1);
  for (int bank = 0; bank < kPresetBanks; ++bank)
    for (int program = 0; program < 128; ++program) {
      int row = mods.PresetRow(bank, program);
      if (row > 0 && row <= static_cast<int>(keys.size())) keys[row - 1] = bank * 256 + program;
    }
  std::erase(keys, -1);
  return keys;
}

std::string ExportFileName(const std::string& currentFontFile, const std::string& extension) {
  std::string bare = BareOf(currentFontFile);
  std::size_t dot = bare.find_last_of('.');
  // A leading dot starts no extension: "Piano.sfg" loses ".sfg", while ".sfg" is kept whole.
  if (dot != std::string::npos && dot > 0) bare.resize(dot);
  return bare + extension;
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  const std::string bare = BareOf(path);
  const std::size_t dot = bare.find_last_of('.');
  // Only the last component counts, so "my.fonts/list" gets the extension. A path ending in "/"
  // has no file name and is returned unchanged.
  if (bare.empty() || (dot != std::string::npos && dot > 0 && dot + 1 < bare.size())) return path;
  return path + extension;
}

// A template name is taken first, then the font's own. Keys outside banks 0 to 128 or programs 0
// to 127 are skipped.
std::vector<std::string> BuildNwcItree(const SoundFonts& fonts, const std::vector<int>& rowKeys,
                                       const NameTemplate* gmNames) {
  // 16 families, banks 120-127, drums.
  std::array<std::vector<std::string>, 25> groups;
  for (int key : rowKeys) {
    if (key < 0) continue;
    int bank = key >> 8, program = key & 255;
    if (bank > 128 || program > 127) continue;
    bool disabled;
    std::string fontName = SuppliedName(fonts, key, &disabled);
    if (disabled) continue;
    std::string name;
    if (gmNames) {
      auto it = gmNames->find(Key3(bank, program));
      if (it != gmNames->end()) name = it->second;
    }
    if (name.empty()) {
      name = Trim(fontName);
      // A preset without a name is left out (a bank prefix alone is no name).
      if (name.empty()) continue;
      // The prefix tells variations from bank 0 in the same family: bank 8 gives "8-Strings".
      // Banks from 120 on have groups of their own.
      if (bank >= 1 && bank <= 119) name = std::to_string(bank) + "-" + name;
    }
    if (TrimView(name).empty()) continue;
    // A name must start with an ASCII letter or digit, so "(Pad)" at program 88 becomes
    // "88-(Pad)"; a name starting with a non-ASCII character gets the prefix too. The check above
    // makes sure name[0] exists.
    if (!IsAsciiAlnum(name[0])) name = std::to_string(program) + "-" + name;
    std::size_t g;
    std::string line = name + "=" + std::to_string(program);
    if (bank == 128) {
      g = 24;
    } else {
      // Bank 122 goes to group 18; bank 8, program 40 goes to family 5.
      line += ",Bank(" + std::to_string(bank) + ",0)";
      g = bank >= 120 ? static_cast<std::size_t>(16 + bank - 120)
                      : static_cast<std::size_t>(program / 8);
    }
    groups[g].push_back(std::move(line));
  }
  std::vector<std::string> out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    if (g < 16)
      out.push_back(kFamilies[g]);
    else if (g < 24)
      out.push_back("\\Bank #" + std::to_string(120 + g - 16));
    else
      out.push_back("\\Drum");
    out.insert(out.end(), groups[g].begin(), groups[g].end());
    out.push_back("");
  }
  return out;
}

// The order is patch name lists, the template's lines, then the instrument sections that refer to
// the lists by heading. Bank 128 is kept apart as drums with a section of its own.
std::vector<std::string> BuildInsFile(const SoundFonts& fonts, const std::vector<int>& rowKeys,
                                      const std::vector<std::string>& templateLines) {
  const std::string n = BareOf(fonts.CurrentFontFile);
  std::array<std::vector<std::string>, kPresetBanks> banks;
  std::vector<std::string> drumKeys;
  for (int key : rowKeys) {
    if (key < 0) continue;
    int bank = key >> 8, program = key & 255;
    if (bank > 128 || program > 127) continue;
    bool disabled;
    std::string name = SuppliedName(fonts, key, &disabled);
    // Unlike in the tree, the name is written as the font has it, blanks included; trimming only
    // decides whether there is one.
    if (disabled || TrimView(name).empty()) continue;
    banks[bank].push_back(std::to_string(program) + "=" + name);
    if (bank == 128)
      drumKeys.push_back("Key[0," + std::to_string(program) + "]=" + DrumSetName(program));
  }
  std::vector<std::string> out = {"; " + n, "", ".Patch Names"};
  for (int bank = 0; bank < 128; ++bank) {
    if (banks[bank].empty()) continue;
    out.push_back("");
    // The heading must match the right side of the Patch lines below, letter for letter.
    out.push_back("[" + Bank3(bank) + "-" + n + "]");
    out.insert(out.end(), banks[bank].begin(), banks[bank].end());
  }
  const bool drums = !banks[128].empty();
  if (drums) {
    out.push_back("");
    out.push_back("[Drums-" + n + "]");
    out.insert(out.end(), banks[128].begin(), banks[128].end());
  }
  out.push_back("");
  out.insert(out.end(), templateLines.begin(), templateLines.end());
  out.push_back("[" + n + "]");
  out.push_back("Control=Tavik Controllers");
  out.push_back("RPN=Tavik RPN");
  out.push_back("NRPN=Tavik NRPN");
  // Patch numbers count banks in steps of 128: bank 8 is written as Patch[1024].
  for (int bank = 0; bank < 128; ++bank)
    if (!banks[bank].empty())
      out.push_back("Patch[" + std::to_string(bank * 128) + "]=" + Bank3(bank) + "-" + n);
  if (drums) {
    out.push_back("");
    out.push_back("[" + n + " Drums]");
    out.push_back("Control=Tavik Controllers");
    out.push_back("RPN=Tavik RPN");
    out.push_back("NRPN=Tavik NRPN");
    out.push_back("Patch[0]=Drums-" + n);
    // The wildcard is the general entry; the drumKeys lines after it name the set for each drum
    // program in the list.
    out.push_back("Key[0,*]=General MIDI Drums");
    out.insert(out.end(), drumKeys.begin(), drumKeys.end());
    out.push_back("Drum[*,*]=1");
  }
  return out;
}

static bool ReadTemplate(const std::string& folder, const char* file,
                         std::vector<std::string>* lines, std::string* error) {
  std::string path = folder.empty() ? TemplatePath(file) : folder + "/" + file;
  std::string err;
  if (!ReadTextLines(path, lines, &err)) {
    if (error) *error = "Template file missing or unreadable: " + err;
    return false;
  }
  return true;
}

bool ReadNameTemplateFile(const std::string& templateFolder, NameTemplate* names,
                          std::string* error) {
  std::vector<std::string> lines;
  if (!ReadTemplate(templateFolder, kNameTemplateFile, &lines, error)) return false;
  *names = ParseNameTemplate(lines);
  return true;
}

bool ExportNwcItree(const SoundFonts& fonts, const std::vector<int>& rowKeys,
                    const NameTemplate* gmNames, const std::string& target, std::string* error) {
  return WriteFileReplacing(target, JoinLinesCrLf(BuildNwcItree(fonts, rowKeys, gmNames)), error);
}

bool ExportInsFile(const SoundFonts& fonts, const std::vector<int>& rowKeys,
                   const std::string& templateFolder, const std::string& target,
                   std::string* error) {
  std::vector<std::string> tmpl;
  // Read before anything is written, so a missing template leaves an old target as it was.
  if (!ReadTemplate(templateFolder, kInsTemplateFile, &tmpl, error)) return false;
  return WriteFileReplacing(target, JoinLinesCrLf(BuildInsFile(fonts, rowKeys, tmpl)), error);
}

}  // namespace tavik
