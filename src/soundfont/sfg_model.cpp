/*
 * Makes the group editor's decisions and supplies the texts, colours and widths of its grids. A
 * font list edit copies the list, changes the copy and hands it back to SoundFonts;
 * ApplyGroupChange then rebuilds the preset index and rows before the synthesizer and the channels
 * follow. Preset settings live in the engine's ModBanks and are edited for the selected preset,
 * while channel and single play state is reached through OnEngine. Presets travel between the
 * methods as one key, bank * 256 + program, with -1 for none. Edits set GroupModified, which
 * LeaveGroup looks at before it asks about saving.
 */
#include "soundfont/sfg_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "engine/engine.h"
#include "engine/owner.h"
#include "settings/text_file.h"
#include "soundfont/export.h"
#include "soundfont/fonts.h"

namespace tavik {

namespace fs = std::filesystem;

std::string BankText(int bank) {
  if (bank == 128) return "drum";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.3d", bank);
  return buf;
}

std::string ProgramText(int program) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.3d", program);
  return buf;
}

// The volume is padded to three digits so that the paths line up: 80 gives "080%" and three spaces
// before the path.
std::string FontListLine(int volume, const std::string& path) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.3d%%", volume);
  return std::string(buf) + "   " + path;
}

// The two upper colour bytes rise with the level and the lowest stays at 0x37. Level 0 gives
// 0x373737, level 64 gives 0xB7B737 (0x37 | 0x80), and level 127 gives 0xFFFF37.
std::uint32_t LightColour(int level) {
  level = std::clamp(level, 0, 127);
  const std::uint32_t rg = (0x37u | static_cast<std::uint32_t>(2 * level)) & 0xFFu;
  return (rg << 16) | (rg << 8) | 0x37u;
}

// Volume is a percentage and shown as stored. The other settings are stored around 64 and shown
// around 0: 80 reads "16", 40 reads "-24".
std::string SettingText(PresetSetting s, int value) {
  return std::to_string(s == PresetSetting::Volume ? value : value - 64);
}

// Limits are in stored units. Cut-off can go down from its neutral 64 but not up, and resonance up
// but not down, so they are shown as -64 to 0 and 0 to 63.
std::pair<int, int> SettingRange(PresetSetting s) {
  switch (s) {
    case PresetSetting::Volume:
      return {0, 200};
    case PresetSetting::CutOff:
      return {0, 64};
    case PresetSetting::Resonance:
      return {64, 127};
    default:
      return {0, 127};
  }
}

int NeutralSetting(PresetSetting s) { return s == PresetSetting::Volume ? 100 : 64; }

namespace {

// Key 2053 is bank 8, program 5. A key of -1 would split into bank -1 and program 255, so callers
// test for a negative key first.
int KeyBank(int key) { return key >> 8; }
int KeyProgram(int key) { return key & 255; }

}  // namespace

SfgModel::SfgModel(SoundFonts& fonts) : fonts_(fonts) {}

Engine& SfgModel::engine() { return fonts_.engine(); }
bool SfgModel::IsGroup() const { return fonts_.IsGroup; }
void SfgModel::Modified() { fonts_.GroupModified = true; }

// --- Font list ---

SfgModel::AddResult SfgModel::AddFont(const std::string& path, int* position) {
  // Opens and appends the font but leaves the rebuild and the modified mark to the caller, so
  // DropFiles can add several fonts and rebuild once.
  if (!IsGroup()) return AddResult::NotAGroup;
  const TFontList& list = fonts_.FontList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Paths are compared without regard to case. The position of the existing entry is handed back
    // so that the caller can select it.
    if (EqualsNoCase(list[i].FontPath, path)) {
      if (position) *position = static_cast<int>(i);
      return AddResult::AlreadyThere;
    }
  }
  TFontRec rec;
  rec.FontPath = path;
  // A new entry is at 100 %: the font keeps the volume it was opened with.
  if (!fonts_.OpenFont(rec, false)) return AddResult::Failed;
  TFontList next = list;
  next.push_back(std::move(rec));
  // The size is read before next is moved into the soundfont list.
  if (position) *position = static_cast<int>(next.size()) - 1;
  fonts_.SetFontList(std::move(next));
  return AddResult::Added;
}

SfgModel::AddResult SfgModel::AddFontAndApply(const std::string& path, int* position) {
  AddResult r = AddFont(path, position);
  if (r == AddResult::Added) {
    ApplyGroupChange();
    Modified();
  }
  return r;
}

// Returns the position to select: that of the last file that was added or already listed, or -1
// when there is none. Files with another extension and fonts that fail to open are passed over
// without ending the walk. changed tells whether the list grew, which a returned position alone
// does not.
int SfgModel::DropFiles(const std::vector<std::string>& paths, bool* changed) {
  if (changed) *changed = false;
  if (!IsGroup()) return -1;
  int select = -1;
  bool added = false;
  for (const std::string& p : paths) {
    if (LowerAscii(fs::path(p).extension().string()) != ".sf2") continue;
    int pos = -1;
    AddResult r = AddFont(p, &pos);
    if (r == AddResult::Added) added = true;
    if (r == AddResult::Added || r == AddResult::AlreadyThere) select = pos;
  }
  if (added) {
    ApplyGroupChange();
    Modified();
  }
  if (changed) *changed = added;
  return select;
}

bool SfgModel::DeleteFont(int position) {
  if (!IsGroup()) return false;
  TFontList next = fonts_.FontList();
  if (position < 0 || position >= static_cast<int>(next.size())) return false;
  next.erase(next.begin() + position);
  // The removed font is freed once the stream has the new list (ApplyGroupChange).
  fonts_.SetFontList(std::move(next));
  // ModBanks numbers fonts from 1, so position 2 is font 3. The stored choices have to be adjusted
  // before ApplyGroupChange resolves presets against the shorter list.
  engine().Mods.RemoveModFont(position + 1);
  ApplyGroupChange();
  Modified();
  return true;
}

bool SfgModel::MoveFont(int position, int delta) {
  if (!IsGroup() || (delta != -1 && delta != 1)) return false;
  TFontList next = fonts_.FontList();
  // delta is -1 or 1 here, so both places need a bounds test: moving the first font up gives -1,
  // and moving the last one down gives the list size.
  const int other = position + delta;
  if (position < 0 || other < 0 || position >= static_cast<int>(next.size()) ||
      other >= static_cast<int>(next.size()))
    return false;
  std::swap(next[position], next[other]);
  fonts_.SetFontList(std::move(next));
  // A preset's choice is stored as a font number, not as a handle, so the numbers must be
  // exchanged along with the two list entries, or the choices would point at the wrong font.
  engine().Mods.SwapModFonts(position + 1, other + 1);
  ApplyGroupChange();
  Modified();
  return true;
}

// Goes by the extension of the current file, in upper or lower case. The position test is also
// what allows SetFontVolume to index the list without checking again.
bool SfgModel::VolumeEditable(int position) const {
  return position >= 0 && position < FontCount() &&
         LowerAscii(fs::path(fonts_.CurrentFontFile).extension().string()) == ".sfg";
}

bool SfgModel::SetFontVolume(int position, int volume) {
  if (!VolumeEditable(position)) return false;
  volume = std::clamp(volume, 0, 200);
  const TFontList& list = fonts_.FontList();
  // An unchanged volume returns early, so the group is not marked modified by a slider set to the
  // value it already has.
  if (list[position].FontVolume == volume) return false;
  TFontList next = list;
  next[position].FontVolume = volume;
  // Copied out before next is moved away, because the synthesizer call below still needs the
  // handle. A volume of 150 reaches the synthesizer as 1.5.
  const SynthHandle handle = next[position].FontHandle;
  fonts_.SetFontList(std::move(next));
  Engine& e = engine();
  OnEngine(e, [&] { e.synth->FontSetVolume(handle, static_cast<float>(volume) / 100.0f); });
  Modified();
  return true;
}

// The channels are given their presets last, when both the preset index and the synthesizer have
// the new font list. The rebuild also clears the selection, so callers lose the selected preset.
void SfgModel::ApplyGroupChange() {
  RebuildInstrumentList();
  fonts_.ApplyFontsToSynth();
  Engine& e = engine();
  OnEngine(e, [&] { ApplyAllChannelPresets(e); });
}

bool SfgModel::NewGroup(const std::string& path, std::string* error,
                        const std::function<bool(const std::string&)>& load) {
  // Opened for appending: an existing group is left as it is, a new name gets an empty file.
  if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fclose(f);
  } else {
    if (error) *error = "사운드폰트그룹 파일을 만들 수 없습니다.\n" + path;
    return false;
  }
  // A load function given by the caller takes the place of the soundfont list's own LoadSoundFont.
  const bool ok = load ? load(path) : fonts_.LoadSoundFont(path);
  fonts_.GroupModified = false;
  return ok;
}

void SfgModel::DiscardChanges() {
  fonts_.GroupModified = false;
  // A copy, so that the path handed to the loader does not change if the load rewrites
  // CurrentFontFile.
  const std::string file = fonts_.CurrentFontFile;
  if (fonts_.LoadFontOrGroup(file, true)) fonts_.ApplyFontsToSynth();
}

bool SfgModel::SaveGroup(std::string* warning) {
  std::string error;
  if (fonts_.SaveGroup(&error)) return true;
  // The soundfont list reports through the program's FontUi when it has one.
  if (warning) *warning = fonts_.ui() ? std::string() : error;
  return false;
}

// An unmodified group, or a single font, passes without a question. A missing askSave counts as
// "No". After "Yes", proceed is whatever the save returned. After "No", closing reloads the group
// from its file, while the other ways of leaving just drop the modified mark.
SfgModel::LeaveResult SfgModel::LeaveGroup(Leaving why, const std::function<bool()>& askSave) {
  LeaveResult r;
  if (!IsGroup() || !fonts_.GroupModified) return r;
  if (askSave && askSave()) {
    r.proceed = SaveGroup(&r.warning);
  } else if (why == Leaving::Closing) {
    DiscardChanges();
    r.reloaded = true;
  } else {
    fonts_.GroupModified = false;
  }
  return r;
}

// --- Instrument list ---

void SfgModel::RebuildInstrumentList() {
  ++rebuilds_;
  // The order matters. The selected preset may have no row in the new list, so it is dropped
  // first; the rows are read after the index is rebuilt, the widths are measured from the rows,
  // and the played presets are resolved against the new index.
  SelectPreset(-1);
  fonts_.RebuildPresetIndex();
  rows_ = InstrumentRowKeys(fonts_);
  ComputeWidths();
  ReResolvePlayedPresets();
}

// Sorting changes the row numbers, so the index and the rows are rebuilt together, which also
// clears the selection.
void SfgModel::SetSortByProgram(bool byProgram) {
  fonts_.SortByProgram = byProgram;
  RebuildInstrumentList();
}

bool SfgModel::SortByProgram() const { return fonts_.SortByProgram; }

int SfgModel::RowKey(int row) const {
  return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)] : -1;
}

// The inverse of RowKey, taken from the preset index instead of a search. Row numbers there start
// at 1 with 0 for absent, so number 1 is row 0. This holds as long as rows_ and the index come
// from the same rebuild.
int SfgModel::RowOfKey(int key) const {
  if (key < 0) return -1;
  const int bank = KeyBank(key), program = KeyProgram(key);
  if (bank > 128 || program > 127) return -1;
  const int r = fonts_.engine().Mods.PresetRow(bank, program);
  return r > 0 && r <= RowCount() ? r - 1 : -1;
}

int SfgModel::FontCount() const { return static_cast<int>(fonts_.FontList().size()); }

std::string SfgModel::FontColumnTitle(int font) const {
  const TFontList& list = fonts_.FontList();
  return font >= 0 && font < static_cast<int>(list.size()) ? list[font].FontName : "";
}

std::string SfgModel::FontGridHeader(int column) const {
  switch (column) {
    case kColSingle:
      return "S";
    case kColBank:
      return "bank";
    case kColProg:
      return "prog";
    case kColLight:
      return "";
    default:
      return FontColumnTitle(column - kColFirstFont);
  }
}

std::string SfgModel::InstrumentHeader(int column) {
  // The entries must stay in the order of the column constants, as they are looked up by column
  // number.
  static const char* const kHeaders[kInstrumentColumns] = {
      "",     "S",    "bank", "prog", "Preset name", "Soundfont name", "Fn.",
      "Vol.", "Att.", "Dec.", "Rel.", "Cut.",        "Res.",           "Memo"};
  return column >= 0 && column < kInstrumentColumns ? kHeaders[column] : "";
}

std::string SfgModel::FontGridText(int row, int column) const {
  const int key = RowKey(row);
  if (key < 0) return "";
  const int bank = KeyBank(key), program = KeyProgram(key);
  if (column == kColBank) return BankText(bank);
  if (column == kColProg) return ProgramText(program);
  if (column < kColFirstFont) return "";
  const TFontList& list = fonts_.FontList();
  const int f = column - kColFirstFont;
  // An empty text means that this font lacks the preset; FontCellDoubleClicked relies on that to
  // ignore such cells.
  if (f >= static_cast<int>(list.size()) || !list[f].HasPreset(bank, program)) return "";
  return list[f].PresetNames[bank][program];
}

std::string SfgModel::InstrumentGridText(int row, int column) const {
  const int key = RowKey(row);
  if (key < 0) return "";
  const int bank = KeyBank(key), program = KeyProgram(key);
  const ModBanks& mods = fonts_.engine().Mods;
  const TFontList& list = fonts_.FontList();
  switch (column) {
    case kColBank:
      return BankText(bank);
    case kColProg:
      return ProgramText(program);
    case kColPresetName:
    case kColFontName: {
      const int f = fonts_.FontForPresetKey(key);
      // Tested before the range check, since a preset that is switched off has no font position;
      // both name columns then show the same text.
      if (f == kFontDisabled) return kNotUsedText;
      if (f < 0 || f >= static_cast<int>(list.size())) return "";
      if (column == kColFontName) return list[f].FontName;
      return list[f].HasPreset(bank, program) ? list[f].PresetNames[bank][program] : "";
    }
    case kColFontCount: {
      // Counts the fonts that have the preset, whichever of them supplies it, so a number above 1
      // means there is a choice.
      int n = 0;
      for (const TFontRec& rec : list) n += rec.HasPreset(bank, program) ? 1 : 0;
      return std::to_string(n);
    }
    case kColVolume:
      return std::to_string(mods.GetModVolume(bank, program));
    case kColAttack:
      return std::to_string(mods.GetModAttack(bank, program) - 64);
    case kColDecay:
      return std::to_string(mods.GetModDecay(bank, program) - 64);
    case kColRelease:
      return std::to_string(mods.GetModRelease(bank, program) - 64);
    case kColCutOff:
      return std::to_string(mods.GetModCutOff(bank, program) - 64);
    case kColResonance:
      return std::to_string(mods.GetModResonance(bank, program) - 64);
    case kColMemo:
      return mods.GetModMemo(bank, program);
    default:
      return "";
  }
}

std::uint32_t SfgModel::FontGridColour(int row, int column) const {
  using namespace sfg_colour;
  // Decided before the key is looked at, so the light column keeps its colour where there is no
  // preset, as in the header row.
  if (column == kColLight) return kLightColumn;
  const int key = RowKey(row);
  if (row < 0 || key < 0) return kFixed;
  const int bank = KeyBank(key), program = KeyProgram(key);
  if (column < kColFirstFont) {
    if ((column == kColBank || column == kColProg) &&
        fonts_.engine().Mods.IsPresetDisabled(bank, program))
      return kDisabledFixed;
    return kFixed;
  }
  bool chosen = false;
  // Just the cell of the supplying font is coloured. chosen separates a font picked by the user
  // from one found automatically.
  const int f = fonts_.FontForPresetKey(key, &chosen);
  if (column - kColFirstFont == f) return chosen ? kExplicitFont : kAutomaticFont;
  return kWhite;
}

// Takes a key instead of a row, so a list with its own row order, such as the played presets, can
// use it too.
std::uint32_t SfgModel::InstrumentGridColour(int key, int column) const {
  using namespace sfg_colour;
  if (column == kColLight) return kLightColumn;
  if (key < 0) return kFixed;
  if (column < kColFirstFont) {
    if ((column == kColBank || column == kColProg) &&
        fonts_.engine().Mods.IsPresetDisabled(KeyBank(key), KeyProgram(key)))
      return kDisabledFixed;
    return kFixed;
  }
  return key == selected_ ? kSelected : kWhite;
}

void SfgModel::ComputeWidths() {
  const int fonts = FontCount();
  // bank and prog: 34 rather than 30, as "drum" needs it in the Korean-capable font.
  fontWidths_.assign(static_cast<std::size_t>(kColFirstFont + fonts), 34);
  fontWidths_[kColLight] = 15;
  fontWidths_[kColSingle] = 15;
  const TFontList& list = fonts_.FontList();
  for (int f = 0; f < fonts; ++f) {
    std::size_t longest = 0;
    // size() counts bytes, so names with multi-byte characters get wider columns than their
    // letters need.
    for (const TPresetNames& bank : list[f].PresetNames)
      for (const std::string& name : bank) longest = std::max(longest, name.size());
    // A font without names would get no width at all; keep it visible.
    fontWidths_[kColFirstFont + f] = std::max(30, static_cast<int>(longest) * 650 / 100);
  }
  // The two zeros belong to the preset name and soundfont name columns, which are measured from
  // the header and the rows below.
  insWidths_ = {15, 15, 34, 34, 0, 0, 23, 30, 30, 30, 30, 30, 30, 250};
  std::size_t preset = InstrumentHeader(kColPresetName).size();
  std::size_t font = InstrumentHeader(kColFontName).size();
  for (int r = 0; r < RowCount(); ++r) {
    preset = std::max(preset, InstrumentGridText(r, kColPresetName).size());
    font = std::max(font, InstrumentGridText(r, kColFontName).size());
  }
  // With no text longer than the 11-byte header the column is 11 * 6 + 10 = 76 pixels wide.
  insWidths_[kColPresetName] = static_cast<int>(preset) * 600 / 100 + 10;
  insWidths_[kColFontName] = static_cast<int>(font) * 600 / 100 + 10;
}

int SfgModel::FontGridWidth(int column) const {
  return column >= 0 && column < static_cast<int>(fontWidths_.size()) ? fontWidths_[column] : 30;
}

int SfgModel::InstrumentGridWidth(int column) const {
  return column >= 0 && column < static_cast<int>(insWidths_.size()) ? insWidths_[column] : 30;
}

// --- Choosing a preset's font ---

bool SfgModel::ChooseFontFromList(int key, int position) {
  // Picking the font already in force must end here: passed on, it could match the stored choice,
  // and ChooseFontForPreset would undo that choice.
  if (key < 0 || position == fonts_.FontForPresetKey(key)) return false;
  ChooseFontForPreset(key, position);
  return true;
}

void SfgModel::ChooseFontForPreset(int key, int position) {
  if (!IsGroup() || key < 0) return;
  ModBanks& mods = engine().Mods;
  // The change goes to the preset that the key resolves to, which may be another one than the key
  // given.
  key = mods.ResolvePreset(KeyBank(key), KeyProgram(key));
  if (key < 0) return;
  const int bank = KeyBank(key), program = KeyProgram(key);
  const TFontList& list = fonts_.FontList();
  if (position == kFontDisabled) {
    if (bank < 1 || bank > 127) return;  // bank 0 and the drum kits cannot be switched off
  } else if (position < 0 || position >= static_cast<int>(list.size()) ||
             !list[position].HasPreset(bank, program)) {
    return;  // only a font that has the preset can supply it
  }
  // Read before the index is written, to tell below whether the supplying font really changes.
  const int before = fonts_.FontForPresetKey(key);
  int now = position;
  // Choosing the stored font a second time withdraws the choice. With position 2 and a stored
  // index of 3 the index becomes 0, the automatic choice, and the font it now finds is looked up
  // again.
  if (mods.GetModIndex(bank, program) ==
      (position == kFontDisabled ? kModDisabled : position + 1)) {
    mods.SetModIndex(bank, program, 0);
    now = fonts_.FontForPresetKey(key);
  } else {
    mods.SetModIndex(bank, program, position == kFontDisabled ? kModDisabled : position + 1);
  }
  if (RowOfKey(key) < 0) return;
  SelectPreset(key);
  // Making the automatic font an explicit choice leaves the supplying font as it was, so the
  // synthesizer is not touched, but the group still counts as modified.
  if (now != before) fonts_.ApplyFontsToSynth();
  Modified();
}

bool SfgModel::FontCellDoubleClicked(int row, int column) {
  if (!IsGroup() || column < kColFirstFont) return false;
  if (FontGridText(row, column).empty()) return false;
  ChooseFontForPreset(RowKey(row), column - kColFirstFont);
  return true;
}

// current receives an index into the returned list, not a font position. If fonts 0 and 2 have the
// preset and font 2 supplies it, current is 1. It stays -1 when no entry matches.
std::vector<SfgModel::FontChoice> SfgModel::FontChoices(int key, int* current) const {
  std::vector<FontChoice> out;
  if (current) *current = -1;
  if (key < 0) return out;
  const int bank = KeyBank(key), program = KeyProgram(key);
  const TFontList& list = fonts_.FontList();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].HasPreset(bank, program)) out.push_back({list[i].FontName, static_cast<int>(i)});
  // The same bank limits as in ChooseFontForPreset, so the list does not offer an entry that would
  // be refused there.
  if (bank >= 1 && bank <= 127) out.push_back({kNotUsedText, kFontDisabled});
  const int f = fonts_.FontForPresetKey(key);
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i].position == f && current) *current = static_cast<int>(i);
  return out;
}

// --- Selection and settings ---

void SfgModel::SelectPreset(int key) { selected_ = key; }

// In the played view the selected preset must also be in the played list, because a preset chosen
// in another grid may have no row there.
bool SfgModel::PanelEnabled(bool playedView) const {
  if (!IsGroup() || RowOfKey(selected_) < 0) return false;
  if (!playedView) return true;
  const std::vector<int> played = PlayedPresets();
  return std::find(played.begin(), played.end(), selected_) != played.end();
}

int SfgModel::Setting(PresetSetting s, int key) const {
  const ModBanks& mods = fonts_.engine().Mods;
  // Splitting -1 would give program 255, so a missing key is passed on as bank -1, program 0.
  const int bank = key < 0 ? -1 : KeyBank(key), program = key < 0 ? 0 : KeyProgram(key);
  switch (s) {
    case PresetSetting::Volume:
      return mods.GetModVolume(bank, program);
    case PresetSetting::Attack:
      return mods.GetModAttack(bank, program);
    case PresetSetting::Decay:
      return mods.GetModDecay(bank, program);
    case PresetSetting::Release:
      return mods.GetModRelease(bank, program);
    case PresetSetting::CutOff:
      return mods.GetModCutOff(bank, program);
    case PresetSetting::Resonance:
      return mods.GetModResonance(bank, program);
  }
  return 64;
}

bool SfgModel::SetPresetSetting(PresetSetting s, int value) {
  if (!IsGroup() || RowOfKey(selected_) < 0) return false;
  const auto [lo, hi] = SettingRange(s);
  value = std::clamp(value, lo, hi);
  // Compared after clamping, so a slider set to the stored value neither refreshes the engine nor
  // marks the group modified. A cut-off of 90 becomes 64 and is dropped if 64 is already stored.
  if (value == Setting(s, selected_)) return false;
  // The settings have one writer, this thread; the refresh that sends them is the owner's.
  ModBanks& mods = engine().Mods;
  Engine& e = engine();
  const int key = selected_, bank = KeyBank(key), program = KeyProgram(key);
  // The refresh receives the key but not the value, so each case stores the setting before it asks
  // for the refresh.
  switch (s) {
    case PresetSetting::Volume:
      mods.SetModVolume(bank, program, value);
      OnEngine(e, [&] { RefreshPresetMixLevel(e, key); });
      break;
    case PresetSetting::Attack:
      mods.SetModAttack(bank, program, value);
      OnEngine(e, [&] { RefreshPresetAttack(e, key); });
      break;
    case PresetSetting::Decay:
      mods.SetModDecay(bank, program, value);
      OnEngine(e, [&] { RefreshPresetDecay(e, key); });
      break;
    case PresetSetting::Release:
      mods.SetModRelease(bank, program, value);
      OnEngine(e, [&] { RefreshPresetRelease(e, key); });
      break;
    case PresetSetting::CutOff:
      mods.SetModCutOff(bank, program, value);
      OnEngine(e, [&] { RefreshPresetCutoff(e, key); });
      break;
    case PresetSetting::Resonance:
      mods.SetModResonance(bank, program, value);
      OnEngine(e, [&] { RefreshPresetResonance(e, key); });
      break;
  }
  Modified();
  return true;
}

std::string SfgModel::Memo(int key) const {
  if (key < 0) return "";
  return fonts_.engine().Mods.GetModMemo(KeyBank(key), KeyProgram(key));
}

bool SfgModel::SetPresetMemo(const std::string& text) {
  if (!IsGroup() || RowOfKey(selected_) < 0) return false;
  // Trimmed before the comparison, so spaces typed at either end do not count as a change.
  const std::string memo = Trim(text);
  if (memo == Memo(selected_)) return false;
  engine().Mods.SetModMemo(KeyBank(selected_), KeyProgram(selected_), memo);
  Modified();
  return true;
}

// --- Single play ---

void SfgModel::SetSinglePlay(bool on) {
  Engine& e = engine();
  // The flag and the preset change in one command. Switching either way forgets the preset that
  // was playing alone.
  OnEngine(e, [&] {
    e.SinglePlay = on;
    e.SinglePlayPreset = -1;
    ApplyAllChannelPresets(e);
  });
}

// Three cases: the preset already playing alone switches single play off, the first one switches
// it on for the channels, and a different one takes over from the previous. In each case the
// preset ends up selected.
void SfgModel::ToggleSinglePlay(int key) {
  Engine& e = engine();
  if (key < 0) return;
  OnEngine(e, [&] {
    if (e.SinglePlay && e.SinglePlayPreset == key) {
      e.SinglePlay = false;
      e.SinglePlayPreset = -1;
      ApplyAllChannelPresets(e);
      // Leaves the lambda only; the preset is still selected after it.
      return;
    }
    const bool wasOn = e.SinglePlay;
    const int previous = e.SinglePlayPreset;
    e.SinglePlayPreset = key;
    e.SinglePlay = true;
    if (!wasOn) {
      ApplyAllChannelPresets(e);  // every other channel falls silent now
    } else {
      // Other presets were silent before and remain so, which leaves two levels to renew: the one
      // that stops and the one that starts. previous was saved above because SinglePlayPreset is
      // already overwritten.
      RefreshPresetMixLevel(e, previous);
      RefreshPresetMixLevel(e, key);
    }
  });
  SelectPreset(key);
}

bool SfgModel::SinglePlay() const {
  Engine& e = fonts_.engine();
  bool on = false;
  // The lambda writes to a local variable, so this depends on OnEngine not returning before the
  // lambda has run.
  OnEngine(e, [&] { on = e.SinglePlay; });
  return on;
}

int SfgModel::SinglePlayPreset() const {
  Engine& e = fonts_.engine();
  int key = -1;
  OnEngine(e, [&] { key = e.SinglePlayPreset; });
  return key;
}

// --- Activity lights ---

std::vector<int> SfgModel::TickActivity() {
  // Returns the keys whose light level differs from the last tick, so that the caller can repaint
  // those rows alone. The engine state is copied in one command, and the merging and comparing
  // happen outside it.
  Engine& e = engine();
  const ModBanks& mods = e.Mods;
  std::vector<std::pair<int, int>> now;
  const int last = std::clamp<int>(e.LastChannel, 0, kMaxChannels - 1);
  // The channels' presets as the owner has them now, and their meters.
  std::array<int, kMaxChannels> keys{};
  std::array<int, kMaxChannels> levels{};
  OnEngine(e, [&] {
    for (int ch = 0; ch <= last; ++ch) {
      const int program = e.ProgramNumber[ch];
      keys[ch] = e.DrumChannel[ch] ? mods.ResolvePreset(128, program)
                                   : mods.ResolvePreset(e.EffectiveBank[ch], program);
      // Copied before the decay below, so this tick shows the level as it stood and the next one
      // shows the lowered level.
      levels[ch] = e.ChannelActivity[ch].load(std::memory_order_relaxed);
    }
    // Fades within about 200 ms once the keys are up; held notes stay lit at 60.
    DecayChannelActivity(e);
  });
  for (int ch = 0; ch <= last; ++ch) {
    const int key = keys[ch];
    if (key < 0) continue;
    const int level = std::max<int>(0, levels[ch]);
    // Channels that share a preset are merged into one entry with the highest level: 40 and 90
    // give 90.
    auto it = std::find_if(now.begin(), now.end(), [&](auto& p) { return p.first == key; });
    if (it == now.end())
      now.emplace_back(key, level);
    else
      it->second = std::max(it->second, level);
  }
  std::vector<int> changed;
  auto levelIn = [](const std::vector<std::pair<int, int>>& v, int key) {
    for (const auto& p : v)
      if (p.first == key) return p.second;
    return 0;
  };
  // Finds presets that are new or have another level. A missing key counts as level 0, so a preset
  // that appears at level 0 is not reported.
  for (const auto& p : now)
    if (levelIn(levels_, p.first) != p.second) changed.push_back(p.first);
  // Finds presets that have gone: one that stood at 30 and is no longer on a channel compares 0
  // with 30 and is reported, so its light goes out. The search in changed prevents a key from
  // being listed twice.
  for (const auto& p : levels_)
    if (levelIn(now, p.first) != p.second &&
        std::find(changed.begin(), changed.end(), p.first) == changed.end())
      changed.push_back(p.first);
  levels_ = std::move(now);
  return changed;
}

int SfgModel::LightLevel(int key) const {
  for (const auto& p : levels_)
    if (p.first == key) return p.second;
  return 0;
}

// --- Played presets ---

void SfgModel::ReResolvePlayedPresets() {
  Engine& e = engine();
  // Made here so that the owner does not allocate; the list is rewritten in one command, so no
  // note of the MIDI stream falls between its reading and its writing.
  std::vector<std::int32_t> next;
  next.reserve(kPlayedPresetCapacity);
  OnEngine(e, [&] {
    const std::int32_t n = std::clamp<std::int32_t>(
        e.PlayedPresetCount.load(std::memory_order_relaxed), 0, kPlayedPresetCapacity);
    for (std::int32_t i = 0; i < n; ++i) {
      const int key = e.PlayedPresets[i].load(std::memory_order_relaxed);
      if (key < 0) continue;
      const int r = e.Mods.ResolvePreset(key >> 8, key & 255);
      // Two entries may resolve to the same preset after a rebuild; the first keeps its place and
      // the later one is dropped, as are entries that no longer resolve. The list can therefore
      // shrink but not grow.
      if (r < 0 || std::find(next.begin(), next.end(), r) != next.end()) continue;
      next.push_back(r);
    }
    // Shrunk first, so a reader never takes a half-written entry for a valid one.
    e.PlayedPresetCount.store(0, std::memory_order_release);
    for (std::size_t i = 0; i < next.size(); ++i)
      e.PlayedPresets[i].store(next[i], std::memory_order_relaxed);
    for (int ch = 0; ch < kMaxChannels; ++ch) e.PresetChanged[ch] = true;
    // Stored with release after the entries, so a reader that loads this count with acquire also
    // sees the entries it covers.
    e.PlayedPresetCount.store(static_cast<std::int32_t>(next.size()), std::memory_order_release);
    e.PlayedPresetsChanged.store(true, std::memory_order_release);
  });
}

void SfgModel::ClearPlayedPresets() {
  Engine& e = engine();
  // The qualifier is needed: the bare name would find this member function instead of the
  // engine's.
  OnEngine(e, [&] { tavik::ClearPlayedPresets(e); });
}

std::vector<int> SfgModel::PlayedPresets() const {
  // A rewrite by the owner while this reads may mix old and new entries; it marks the list
  // changed, and the next look reads it whole.
  const std::vector<std::int32_t> list = PlayedPresetList(fonts_.engine());
  return std::vector<int>(list.begin(), list.end());
}

}  // namespace tavik
