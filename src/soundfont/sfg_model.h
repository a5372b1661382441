// What the soundfont group editor decides, without any toolkit: the font list operations, the
// instrument list and its cell texts and colours, the font choice of a preset, single play, the
// activity lights, the per-preset settings and the played-presets list. The window only shows
// what this says and forwards the user's actions.
//
// Threads: window thread only. The played list is shared with the MIDI input threads, which
// append to it while ReResolvePlayedPresets rewrites it (see there).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavik {

class SoundFonts;
struct Engine;

inline constexpr const char* kNotUsedText = "(사용안함)";
inline constexpr const char* kAskDeleteFont = "삭제 하시겠습니까?";
inline constexpr const char* kNeedGroupHint =
    "사운드폰트 그룹을 만들면 악기설정을 이용하실 수 있습니다.";

// Columns shared by the three grids; font grid columns 4 + i are the fonts, instrument grid
// columns 4 to 13 follow.
enum SfgColumn : int {
  kColLight = 0,
  kColSingle = 1,
  kColBank = 2,
  kColProg = 3,
  kColFirstFont = 4,
  kColPresetName = 4,
  kColFontName = 5,
  kColFontCount = 6,
  kColVolume = 7,
  kColAttack = 8,
  kColDecay = 9,
  kColRelease = 10,
  kColCutOff = 11,
  kColResonance = 12,
  kColMemo = 13,
  kInstrumentColumns = 14,
};

enum class PresetSetting { Volume, Attack, Decay, Release, CutOff, Resonance };

// Colours as 0xRRGGBB.
namespace sfg_colour {
inline constexpr std::uint32_t kFixed = 0xF0F0F0;
inline constexpr std::uint32_t kDisabledFixed = 0xFFA0A0;
inline constexpr std::uint32_t kSelected = 0xE0E0FF;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kExplicitFont = 0xFFD0C0;
inline constexpr std::uint32_t kAutomaticFont = 0xC0D0FF;
inline constexpr std::uint32_t kLightColumn = 0x373737;
inline constexpr std::uint32_t kFixedEdge = 0xC0C0C0;
inline constexpr std::uint32_t kCellEdge = 0xE0E0E0;
inline constexpr std::uint32_t kDotFill = 0x80FF80;
inline constexpr std::uint32_t kDotOutline = 0x808080;
inline constexpr std::uint32_t kLightOutline = 0x606060;
}  // namespace sfg_colour

// "%.3d", or "drum" for bank 128.
std::string BankText(int bank);
std::string ProgramText(int program);
// lbFont's line: "080%   /path/font.sf2".
std::string FontListLine(int volume, const std::string& path);
// The activity light's fill: red = green = 0x37 | (2 * level), blue 0x37.
std::uint32_t LightColour(int level);
// The value a setting's label and cell show: the volume as is, the others as offsets from 64.
std::string SettingText(PresetSetting s, int value);
// The editor's range of a setting.
std::pair<int, int> SettingRange(PresetSetting s);
// A setting's neutral value: what a preset without its own setting has, what a double click on
// its label goes back to, and what the panel shows with no preset selected.
int NeutralSetting(PresetSetting s);

class SfgModel {
 public:
  explicit SfgModel(SoundFonts& fonts);

  SoundFonts& fonts() { return fonts_; }
  Engine& engine();
  bool IsGroup() const;

  // --- Font list (each changes the group only when a group is loaded) ---
  enum class AddResult { Added, AlreadyThere, Failed, NotAGroup };
  // Opens and scans the font and appends it; *position = its place (also when already there).
  // A failure warns "사운드폰트를 로딩할 수 없습니다.\n" + path and leaves the group unchanged.
  // The caller runs ApplyGroupChange once after one or more additions.
  AddResult AddFont(const std::string& path, int* position);
  // btAddClick: AddFont, then on success ApplyGroupChange and the modified mark.
  AddResult AddFontAndApply(const std::string& path, int* position);
  // Dropped files: the ".sf2" ones are added; returns the font to select (-1: none).
  // *changed: the list changed (else the fonts were all there already: only select).
  int DropFiles(const std::vector<std::string>& paths, bool* changed = nullptr);
  bool DeleteFont(int position);
  // Exchanges the font with its neighbour (delta -1 up, +1 down), the choices following it.
  bool MoveFont(int position, int delta);
  // The volume of one font (0-200): a changed copy of the list is published.
  bool SetFontVolume(int position, int volume);
  // Volume controls are usable for a font of a loaded ".sfg" file.
  bool VolumeEditable(int position) const;
  // Rebuild, hand the fonts to the synthesizer, apply every channel anew.
  void ApplyGroupChange();
  // btNewClick after the dialog (and after the save question): makes the file if missing, without
  // changing an existing one, and loads it. false with *error naming the file when it cannot be
  // made (the load reports its own failures). load: the main window's LoadSoundFont; by default
  // the soundfont list's.
  bool NewGroup(const std::string& path, std::string* error,
                const std::function<bool(const std::string&)>& load = {});
  // "No" to the save question: forget the changes by loading the group's file again.
  void DiscardChanges();
  // Saves the group file. false when it failed; *warning is then what the window must say
  // (empty when the program's FontUi has said it already).
  bool SaveGroup(std::string* warning);
  // The one "unsaved group: save or discard?" flow, before the group is left for another one
  // (btNew) or the editor closes: a changed group is saved or its changes forgotten as askSave
  // answers (asked only for a changed group). Forgetting reloads the file when the editor
  // closes; before another group nothing is reloaded, as that group replaces this one.
  enum class Leaving { ForOtherGroup, Closing };
  struct LeaveResult {
    bool proceed = true;    // false: the save failed, the group stays as it is, changes and all
    bool reloaded = false;  // the changes were forgotten by loading the file again
    std::string warning;    // for the window to show (see SaveGroup)
    bool operator==(const LeaveResult&) const = default;
  };
  LeaveResult LeaveGroup(Leaving why, const std::function<bool()>& askSave);

  // --- Instrument list ---
  // Rebuilds the preset index and the rows, deselects, re-resolves the played list.
  void RebuildInstrumentList();
  // How many rebuilds ran (a list of thousands of presets is rebuilt once per change).
  int RebuildCount() const { return rebuilds_; }
  void SetSortByProgram(bool byProgram);  // rebuilds
  bool SortByProgram() const;
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int RowKey(int row) const;    // row 0-based; -1 outside
  int RowOfKey(int key) const;  // 0-based row, -1 none
  int FontCount() const;
  std::string FontColumnTitle(int font) const;
  // Texts of the font grid and of the instrument grid (data rows, 0-based).
  std::string FontGridText(int row, int column) const;
  std::string InstrumentGridText(int row, int column) const;
  static std::string InstrumentHeader(int column);
  std::string FontGridHeader(int column) const;
  // Cell colour rule; row -1 is the header row.
  std::uint32_t FontGridColour(int row, int column) const;
  std::uint32_t InstrumentGridColour(int key, int column) const;
  // Column widths in pixels, computed at the rebuild.
  int FontGridWidth(int column) const;
  int InstrumentGridWidth(int column) const;

  // --- Choosing a preset's font ---
  // position: a font of the list, or 32000 for "(사용안함)" (banks 1-127 only). Choosing the
  // explicit choice again makes the preset automatic again.
  void ChooseFontForPreset(int key, int position);
  // cbModFont's choice: the font that supplies the preset now changes nothing (false), any
  // other is chosen (true).
  bool ChooseFontFromList(int key, int position);
  // Double click on a font cell: true when it chose.
  bool FontCellDoubleClicked(int row, int column);
  struct FontChoice {
    std::string text;
    int position;
  };
  // cbModFont's items for the preset, and the index of the one supplying it now (-1 none).
  std::vector<FontChoice> FontChoices(int key, int* current) const;

  // --- Selection and the per-preset panel ---
  int SelectedPreset() const { return selected_; }
  void SelectPreset(int key);
  bool PanelEnabled(bool playedView) const;
  int Setting(PresetSetting s, int key) const;
  // Stores the value for the selected preset when it differs (marks the group modified) and
  // re-sends that setting to the channels that play the preset. true when it changed.
  bool SetPresetSetting(PresetSetting s, int value);
  std::string Memo(int key) const;
  bool SetPresetMemo(const std::string& text);  // trimmed; true when it changed

  // --- Single play ---
  void SetSinglePlay(bool on);  // cbSinglePlayClick: no preset chosen
  // The "S" cell of a row: lets only that preset sound, or switches single play off when it
  // already was the one.
  void ToggleSinglePlay(int key);
  bool SinglePlay() const;
  int SinglePlayPreset() const;

  // --- Activity lights ---
  // One timer tick: the level of each sounding preset, the keys whose level changed since the
  // last tick, then the channels' levels decay.
  std::vector<int> TickActivity();
  int LightLevel(int key) const;

  // --- Played presets ---
  // Re-resolves the engine's played list against the current index (drops none, keeps the first
  // of duplicates) while the MIDI threads may append; every channel records again at its next
  // note.
  void ReResolvePlayedPresets();
  void ClearPlayedPresets();
  // The played keys now (in the order first played).
  std::vector<int> PlayedPresets() const;

  // --- Exports ---
  std::vector<int> InstrumentKeys() const { return rows_; }

 private:
  void ComputeWidths();
  void Modified();

  SoundFonts& fonts_;
  std::vector<int> rows_;  // keys in list order
  std::vector<int> fontWidths_;
  std::vector<int> insWidths_;
  int selected_ = -1;
  int rebuilds_ = 0;
  std::vector<std::pair<int, int>> levels_;  // key -> level of this tick
};

}  // namespace tavik
