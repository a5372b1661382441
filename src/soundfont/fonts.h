// The active soundfonts: the font list, the soundfont group file (.sfg), the preset index, the
// lookup of the font that supplies a preset, and the hand-over of the fonts to the synthesizer
// stream.
//
// Threads: loading, saving and the hand-over run on the window thread (or a tool's main thread).
// The MIDI input threads call FirstFontWithPreset, FontForPresetKey and LoadPresetSamples at any
// time: the font list is published as a whole and a replaced list (and the fonts it held) is
// released only when no such lookup can still be reading it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/published.h"
#include "core/relaxed.h"
#include "core/synth.h"
#include "soundfont/loading.h"

namespace tavik {

struct Engine;
class FontCache;

constexpr int kPresetBanks = 129;     // banks 0-127 melodic, 128 drum kits
constexpr int kFontDisabled = 32000;  // FontForPresetKey: the preset is switched off

// Texts the loading shows (caption "Tavik" for the warnings, "확인" for the question).
inline constexpr const char* kAskSaveGroup = "변경된 내용을 저장 하시겠습니까?";
inline constexpr const char* kWarnGroupNotFound = "사운드폰트그룹 파일을 찾을 수 없습니다.\n";
inline constexpr const char* kWarnFontNotFound = "사운드폰트 파일을 찾을 수 없습니다.\n";
inline constexpr const char* kWarnFontNotLoaded = "사운드폰트를 로딩할 수 없습니다.\n";
inline constexpr const char* kWarnFontNoMemory =
    "메모리가 부족하여 사운드폰트를 로딩할 수 없습니다.\n";

using TPresetNames = std::vector<std::string>;  // empty, or 128 names indexed by program

struct TFontRec {
  std::string FontName;  // bare file name
  std::string FontPath;  // path as found; empty when not found
  std::int32_t FontVolume = 100;
  SynthHandle FontHandle = 0;
  // Handed to a pre-read thread since the last scan; the window thread's own mark, changed in
  // place on the published list (no lookup reads it).
  mutable Relaxed<bool> CacheQueued{false};
  std::array<TPresetNames, kPresetBanks> PresetNames;

  bool HasPreset(int bank, int program) const {
    if (bank < 0 || bank >= kPresetBanks || program < 0 || program > 127) return false;
    const TPresetNames& b = PresetNames[bank];
    return !b.empty() && !b[program].empty();
  }
};
using TFontList = std::vector<TFontRec>;

// What the windows (and the tools) do for the loading: answer its question, show its warnings and
// errors, follow its changes, and show the load-all progress.
class FontUi {
 public:
  virtual ~FontUi() = default;
  // "변경된 내용을 저장 하시겠습니까?" with Yes/No; true = Yes.
  virtual bool AskSaveChanges() = 0;
  // Warning box captioned "Tavik"; text is one of the kWarn texts followed by a file name.
  virtual void Warning(const std::string& text) = 0;
  // The standard error report (a failed save); text names the file and the reason.
  virtual void Error(const std::string& text) = 0;
  // A font or group was loaded (the editor refreshes its caption, lists and buttons).
  virtual void FontsLoaded() {}
  // Single-play mode was switched on (muting every channel) or off by the loading.
  virtual void SinglePlayChanged(bool /*on*/) {}
  // Strategy 2, as a load opens its fonts: the loading window shows progress and runs
  // LoadAllPresets (count: LoadAllCount). The default runs it without a window (as when the main
  // window is hidden in the tray).
  virtual LoadAllResult RunLoading(class SoundFonts& fonts, int count);
  // Called every few hundredths of a second while a load shows no window (strategies 0 and 1:
  // the synthesizer reading the new fonts' tables): lets other events run, and says whether the
  // load may go on (false: a stop signal came).
  virtual bool KeepLoading() { return true; }
};

// One font entry of a group file as read.
struct GroupFontEntry {
  std::string name;  // as written
  int volume = 100;
};
struct ParsedGroup {
  bool sectionForm = false;
  std::vector<GroupFontEntry> fonts;
  // Section form: the first line of the preset sections; lines.size() when there are none.
  std::size_t presetStart = 0;
};
// Parses the font part of a group file (both forms); the preset sections are left to ModBanks.
ParsedGroup ParseGroupLines(const std::vector<std::string>& lines);

// The name as written if that file exists and is a plain local path; else the group's folder plus
// the bare name; else empty. Windows names (backslashes, drive letters) only ever contribute
// their bare name.
std::string ResolveFontFile(const std::string& nameAsWritten, const std::string& groupFolder);

class SoundFonts {
 public:
  // engine.synth must be set; ui may be null (questions answered No, messages dropped).
  explicit SoundFonts(Engine& engine, FontUi* ui = nullptr);
  ~SoundFonts();  // stops the pre-read thread and frees every font
  SoundFonts(const SoundFonts&) = delete;
  SoundFonts& operator=(const SoundFonts&) = delete;

  // --- Window thread ---
  const TFontList& FontList() const { return list_.Current(); }
  // The editor's changes to the list (order, fonts added or removed, volumes): publishes the new
  // list; fonts no longer in it are freed after the next hand-over to the stream.
  void SetFontList(TFontList list);

  std::string CurrentFontFile;
  bool IsGroup = false;
  bool GroupModified = false;
  bool SortByProgram = false;  // the editor's instrument list order, used by RebuildPresetIndex

  // Opens the font or group and puts it in force (the question, warnings and the old fonts'
  // hand-over as LoadSoundFont, without loading samples ahead or muting).
  bool LoadFontOrGroup(const std::string& fileName, bool singlePlayOff);
  // Writes the group to CurrentFontFile (only a ".sfg" loaded as a group). false with the error
  // reported through FontUi::Error (and *error) when the file cannot be written; the old file is
  // then untouched and GroupModified stays set.
  bool SaveGroup(std::string* error = nullptr);
  // The group file's text as SaveGroup writes it.
  std::vector<std::string> GroupLines() const;
  void ApplyFontsToSynth();
  void FreeFonts();
  std::uint64_t LoadedSampleBytes() const;
  void ScanFontPresets(TFontRec& rec) const;
  // Opens the font at rec.FontPath for the font list: the record is named after the file and gets
  // the font's handle and preset names; a group's font is set to the record's volume, a single
  // font keeps its own. false, with the warning kWarnFontNotLoaded, when it cannot be loaded.
  bool OpenFont(TFontRec& rec, bool groupVolume) const;
  void RebuildPresetIndex();
  // The main window's load: mute through single play, open, load ahead (strategy 2: every
  // sample; 0 and 1: what the synthesizer reads before it can play) before the new fonts replace
  // the old ones (a stop, or a lack of memory, keeps the old ones), put in force, hand over,
  // unmute. false when the old fonts stay.
  bool LoadSoundFont(const std::string& fileName);
  // Stops and joins the pre-read thread (shut-down).
  void StopPreRead();
  // The fonts a whole load works on: those LoadSoundFont is opening, else the ones in force.
  struct FontToLoad {
    SynthHandle handle;
    std::string path;
  };
  std::vector<FontToLoad> FontsToLoad() const;
  // The program is ending: a load under way stops, and so does every later one (true), until
  // the end is called off (false). Any thread.
  void StopLoading(bool stop = true) { stopLoading_.store(stop); }
  bool LoadingStopped() const { return stopLoading_.load(); }

  // --- Any thread ---
  int FirstFontWithPreset(int bank, int program) const;
  // Position of the font supplying the preset, kFontDisabled, or -1. *explicitChoice: the group
  // names the font (or disables the preset) rather than taking the first font that has it.
  int FontForPresetKey(int key, bool* explicitChoice = nullptr) const;
  // Loads the samples of the preset (bank, program) resolves to; 0 or the synthesizer's error.
  // The font list stays pinned from the lookup to the end of the load, so the font cannot be
  // freed in between.
  // `wait` false: asked for, loaded by the synthesizer's own thread (a program change on the
  // engine's owner must not wait for the disk).
  int LoadPresetSamples(int bank, int program, bool wait = true) const;
  // The font handle at a position of the list in force; 0 when there is none.
  SynthHandle FontHandleAt(int position) const;
  int FontCount() const;

  Engine& engine() { return engine_; }
  const Engine& engine() const { return engine_; }
  FontUi* ui() const { return ui_; }
  FontCache& Cache() { return *cache_; }
  void set_ui(FontUi* ui) { ui_ = ui; }
  // Pause between the hand-over and unmuting in LoadSoundFont (100 ms; tests shorten it).
  int unmuteDelayMs = 100;

 private:
  using Reader = Published<TFontList>::Reader;
  // A font or group read and its fonts opened, not yet in force.
  struct OpenedFonts {
    std::string fileName;
    bool group = false;
    std::vector<std::string> lines;  // a group's text
    ParsedGroup parsed;
    TFontList fonts;  // as the group lists them; the ones not found have no handle
  };
  // The question about a changed group, the file, the fonts' headers; warnings. Nothing in force
  // changes; false when there is nothing to load.
  bool OpenFontOrGroup(const std::string& fileName, OpenedFonts* out);
  // The opened fonts and the group's settings in force.
  void CommitFonts(OpenedFonts& opened, bool singlePlayOff);
  int FontForPresetKeyIn(const TFontList& list, int key, bool* explicitChoice) const;
  void SetSinglePlay(bool on);
  void FreeHandles(const std::vector<SynthHandle>& handles);

  Engine& engine_;
  FontUi* ui_;
  Published<TFontList> list_;
  std::vector<SynthHandle> pendingFree_;  // fonts the stream may still use until the hand-over
  std::unique_ptr<FontCache> cache_;
  OpenedFonts* opening_ = nullptr;  // during LoadSoundFont's whole load
  std::atomic<bool> stopLoading_{false};
};

}  // namespace tavik
