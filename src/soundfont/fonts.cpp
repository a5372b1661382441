/*
 * Owns the loaded soundfonts and takes them from a file name to sounding presets. A load opens the
 * new fonts beside the old ones (OpenFontOrGroup), makes them the current list with their preset
 * choices (CommitFonts) and hands them to the synthesizer stream (ApplyFontsToSynth). While a
 * stream exists, handles dropped from the list wait in pendingFree_ until that hand-over, because
 * it still plays from them. Lookups by key or position hold a Reader on the list for their whole
 * length. Font choices count from 1, with 0 for automatic, while list positions start at 0.
 */
#include "soundfont/fonts.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/engine.h"
#include "engine/owner.h"
#include "settings/text_file.h"
#include "soundfont/loading.h"

namespace tavik {

namespace fs = std::filesystem;

LoadAllResult FontUi::RunLoading(SoundFonts& fonts, int) { return LoadAllPresets(fonts, nullptr); }

// The first line decides the form: one starting with "[" means sections, otherwise each line is a
// font. presetStart is the line where the preset sections begin and stays at lines.size() when
// there are none.
ParsedGroup ParseGroupLines(const std::vector<std::string>& lines) {
  ParsedGroup g;
  g.presetStart = lines.size();
  if (lines.empty()) return g;
  if (!TrimView(lines[0]).starts_with('[')) {
    // Line form: "volume=file name" or just the file name.
    for (const std::string& raw : lines) {
      std::string_view line = TrimView(raw);
      if (line.empty()) continue;
      GroupFontEntry e;
      std::size_t eq = line.find('=');
      if (eq == std::string_view::npos) {
        e.name = std::string(line);
      } else {
        e.name = Trim(line.substr(eq + 1));
        // "80=piano.sf2" is volume 80; a volume that is no number becomes 100.
        e.volume = ParseIntDef(TrimView(line.substr(0, eq)), 100);
      }
      g.fonts.push_back(std::move(e));
    }
    return g;
  }
  g.sectionForm = true;
  bool inFont = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = TrimView(lines[i]);
    if (line == "[SFG]") {
      inFont = false;
      continue;
    }
    if (StartsWithNoCase(line, "[SoundFont]")) {
      g.fonts.emplace_back();
      inFont = true;
      continue;
    }
    if (line.starts_with('[')) {
      // The first other section ends the fonts; CommitFonts passes the lines from here on to
      // ReadPresetSections.
      g.presetStart = i;
      break;
    }
    if (!inFont) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (EqualsNoCase(key, "filename"))
      g.fonts.back().name = std::string(value);
    else if (EqualsNoCase(key, "volume"))
      g.fonts.back().volume = ParseIntDef(TrimView(value), 100);
  }
  return g;
}

namespace {

bool IsFile(const std::string& path) {
  // With an error_code, a path that cannot be examined counts as no file instead of throwing.
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool LooksLikeWindowsPath(const std::string& name) {
  if (name.find('\\') != std::string::npos) return true;
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

std::string FileNameOf(const std::string& path) {
  std::size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string FolderOf(const std::string& path) {
  std::size_t p = path.find_last_of('/');
  if (p == std::string::npos) return "";
  return p == 0 ? "/" : path.substr(0, p);
}

}  // namespace

// Tries the name as written, then its bare name in the group's folder, so a group moved together
// with its fonts still finds them: "/old/piano.sf2" is looked for as "/new/piano.sf2" when the
// group is now in "/new".
std::string ResolveFontFile(const std::string& nameAsWritten, const std::string& groupFolder) {
  if (nameAsWritten.empty()) return "";
  // A Windows path names nothing here; only its bare name is looked for beside the group.
  if (!LooksLikeWindowsPath(nameAsWritten) && IsFile(nameAsWritten)) return nameAsWritten;
  std::string bare = BareFileName(nameAsWritten);
  // These would name a folder, never a font.
  if (bare.empty() || bare == "." || bare == "..") return "";
  std::string candidate;
  if (groupFolder.empty())
    candidate = bare;
  else if (groupFolder.back() == '/')
    candidate = groupFolder + bare;
  else
    candidate = groupFolder + "/" + bare;
  return IsFile(candidate) ? candidate : "";
}

SoundFonts::SoundFonts(Engine& engine, FontUi* ui)
    : engine_(engine),
      ui_(ui),
      list_(std::make_unique<TFontList>()),
      cache_(std::make_unique<FontCache>()) {
  engine_.LoadPresetSamplesUser = this;
  engine_.LoadPresetSamples = [](void* user, int bank, int program) {
    return static_cast<const SoundFonts*>(user)->LoadPresetSamples(bank, program, false);
  };
  engine_.ReloadSoundFontUser = this;
  engine_.ReloadSoundFont = [](void* user) {
    auto* self = static_cast<SoundFonts*>(user);
    // Copied because CommitFonts assigns CurrentFontFile during the load, while fileName is a
    // reference.
    std::string file = self->CurrentFontFile;
    self->LoadSoundFont(file);
  };
}

SoundFonts::~SoundFonts() {
  // The hooks are cleared only while they still point to this object.
  if (engine_.LoadPresetSamplesUser == this) {
    engine_.LoadPresetSamples = nullptr;
    engine_.LoadPresetSamplesUser = nullptr;
  }
  if (engine_.ReloadSoundFontUser == this) {
    engine_.ReloadSoundFont = nullptr;
    engine_.ReloadSoundFontUser = nullptr;
  }
  // Reading ahead must end before the fonts it reads are freed.
  cache_->Stop();
  FreeFonts();
}

void SoundFonts::StopPreRead() { cache_->Stop(); }

void SoundFonts::FreeHandles(const std::vector<SynthHandle>& handles) {
  if (handles.empty()) return;
  OnEngine(engine_, [&] {
    for (SynthHandle h : handles)
      if (h) engine_.synth->FontFree(h);
  });
}

// Works out which handles only the old list held: with 11 and 12 before and 12 and 13 after, 11
// goes and 12 stays open. The comparison needs the old records, so it comes before the
// replacement.
void SoundFonts::SetFontList(TFontList list) {
  std::vector<SynthHandle> gone;
  for (const TFontRec& old : list_.Current()) {
    bool kept = false;
    for (const TFontRec& rec : list)
      if (rec.FontHandle == old.FontHandle) kept = true;
    if (!kept && old.FontHandle) gone.push_back(old.FontHandle);
  }
  // After this no lookup can reach the old list (or its handles) any more.
  list_.Replace(std::make_unique<TFontList>(std::move(list)));
  if (engine_.SynthStream == 0) {
    FreeHandles(gone);  // no stream plays from them
  } else {
    // The stream keeps playing from them until ApplyFontsToSynth hands over the new list.
    pendingFree_.insert(pendingFree_.end(), gone.begin(), gone.end());
  }
}

// The stream lets go first, then the list is emptied, and only then are the handles freed, so
// neither the stream nor a new lookup can reach a freed font.
void SoundFonts::FreeFonts() {
  if (engine_.SynthStream != 0)
    OnEngine(engine_, [&] { engine_.synth->StreamSetFonts(engine_.SynthStream, nullptr, 0); });
  std::vector<SynthHandle> all = std::move(pendingFree_);
  pendingFree_.clear();
  for (const TFontRec& rec : list_.Current())
    if (rec.FontHandle) all.push_back(rec.FontHandle);
  list_.Replace(std::make_unique<TFontList>());
  FreeHandles(all);
}

// Fills PresetNames by asking for each bank and program. Only banks the font has get 128 entries;
// the others stay empty, so they must be checked before indexing.
void SoundFonts::ScanFontPresets(TFontRec& rec) const {
  Synth& synth = *engine_.synth;
  rec.CacheQueued = false;
  for (TPresetNames& b : rec.PresetNames) b.clear();
  FontInfo info;
  synth.FontGetInfo(rec.FontHandle, &info);
  // Banks above 128 have no place in the tables: they are not asked for.
  for (int bank = 0; bank < kPresetBanks; ++bank) {
    std::string name;
    if (!synth.FontGetPreset(rec.FontHandle, -1, bank, &name)) continue;
    TPresetNames& names = rec.PresetNames[bank];
    names.assign(128, std::string());
    for (int program = 0; program < 128; ++program) {
      std::string n;
      if (synth.FontGetPreset(rec.FontHandle, program, bank, &n)) names[program] = std::move(n);
    }
  }
}

// groupVolume is false for a font opened by itself, whose volume is then not set here. On failure
// FontHandle is 0, and CommitFonts uses that to drop the record.
bool SoundFonts::OpenFont(TFontRec& rec, bool groupVolume) const {
  Synth& synth = *engine_.synth;
  rec.FontName = FileNameOf(rec.FontPath);
  rec.FontHandle = synth.FontInit(rec.FontPath, 0);
  if (rec.FontHandle == 0) {
    if (ui_) ui_->Warning(std::string(kWarnFontNotLoaded) + rec.FontPath);
    return false;
  }
  // A volume of 80 becomes a factor of 0.8.
  if (groupVolume) synth.FontSetVolume(rec.FontHandle, static_cast<float>(rec.FontVolume) / 100.0f);
  ScanFontPresets(rec);
  return true;
}

// Opens fonts into out without touching the current list, so a failure leaves the playing fonts
// alone. A group succeeds even when some or all of its fonts are missing; a single .sf2 must open.
bool SoundFonts::OpenFontOrGroup(const std::string& fileName, OpenedFonts* out) {
  if (IsGroup && GroupModified) {
    if (ui_ && ui_->AskSaveChanges()) {
      // A failed save has been reported; nothing is replaced so the changes are not lost.
      if (!SaveGroup()) return false;
    } else {
      // Declining, or having no ui to ask, gives up the claim to be saved even if the open below
      // fails.
      GroupModified = false;
    }
  }
  if (fileName.empty()) return false;
  auto warn = [&](const char* text, const std::string& name) {
    if (ui_) ui_->Warning(std::string(text) + name);
  };

  OpenedFonts& o = *out;
  o.fileName = fileName;
  if (LowerAscii(fs::path(fileName).extension().string()) == ".sf2") {
    TFontRec rec;
    rec.FontPath = fileName;
    if (!OpenFont(rec, false)) return false;
    o.fonts.push_back(std::move(rec));
    o.group = false;
    return true;
  }
  if (!ReadTextLines(fileName, &o.lines)) {
    warn(kWarnGroupNotFound, fileName);
    return false;
  }
  o.parsed = ParseGroupLines(o.lines);
  const std::string folder = FolderOf(fileName);
  for (GroupFontEntry& e : o.parsed.fonts) {
    TFontRec rec;
    rec.FontVolume = e.volume;
    rec.FontPath = ResolveFontFile(e.name, folder);
    if (rec.FontPath.empty()) {
      warn(kWarnFontNotFound, e.name);
      // Section form keeps the entry until the list is built, so that the font choices
      // behind it are renumbered; line form has no choices.
      if (!o.parsed.sectionForm) continue;
      rec.FontName = BareFileName(e.name);
    }
    o.fonts.push_back(std::move(rec));
  }
  for (TFontRec& rec : o.fonts)
    if (!rec.FontPath.empty()) OpenFont(rec, true);
  o.group = true;
  return true;
}

// The order matters: choices are read with the file's font numbers, then renumbered as unopened
// fonts drop out, then the list is replaced, and the preset index is rebuilt from the new list
// before the channels are set.
void SoundFonts::CommitFonts(OpenedFonts& o, bool singlePlayOff) {
  engine_.Mods.ClearMods();
  if (o.group && o.parsed.sectionForm && o.parsed.presetStart < o.lines.size())
    engine_.Mods.ReadPresetSections(o.lines, o.parsed.presetStart);
  CurrentFontFile = o.fileName;
  TFontList kept;
  // For fonts A, B, C with B missing, B is met when one font is kept, so number 2 is removed and
  // choices of C move from 3 to 2. Counting the kept fonts, not the entries, stays right after
  // earlier removals.
  for (TFontRec& rec : o.fonts) {
    if (!rec.FontPath.empty() && rec.FontHandle != 0)
      kept.push_back(std::move(rec));
    else
      engine_.Mods.RemoveModFont(static_cast<int>(kept.size()) + 1);
  }
  o.fonts.clear();
  // A choice of a font the group does not have (a hand-edited file) becomes automatic.
  engine_.Mods.DropUnknownFontIndexes(static_cast<int>(kept.size()));
  IsGroup = o.group;
  // The old fonts stay open until the stream has the new list (ApplyFontsToSynth).
  SetFontList(std::move(kept));
  RebuildPresetIndex();
  OnEngine(engine_, [&] { ApplyAllChannelPresets(engine_); });
  GroupModified = false;
  if (singlePlayOff) SetSinglePlay(false);
  if (ui_) ui_->FontsLoaded();
}

// With a stream open it stays on the old fonts; ApplyFontsToSynth has to follow for the new ones
// to sound.
bool SoundFonts::LoadFontOrGroup(const std::string& fileName, bool singlePlayOff) {
  OpenedFonts opened;
  if (!OpenFontOrGroup(fileName, &opened)) return false;
  CommitFonts(opened, singlePlayOff);
  return true;
}

std::vector<SoundFonts::FontToLoad> SoundFonts::FontsToLoad() const {
  std::vector<FontToLoad> out;
  // While opening_ is set, the fonts being opened are the ones to load; FontList still holds those
  // in force.
  if (opening_ != nullptr) {
    for (const TFontRec& rec : opening_->fonts)
      if (rec.FontHandle) out.push_back({rec.FontHandle, rec.FontPath});
  } else {
    for (const TFontRec& rec : FontList())
      if (rec.FontHandle) out.push_back({rec.FontHandle, rec.FontPath});
  }
  return out;
}

// Font sections come in list order because choices refer to fonts by position, and before the
// preset sections because ParseGroupLines looks for no fonts after those begin.
std::vector<std::string> SoundFonts::GroupLines() const {
  std::vector<std::string> lines = {"[SFG]", "version=1.6.8", ""};
  for (const TFontRec& rec : FontList()) {
    lines.push_back("[SoundFont]");
    lines.push_back("filename=" + rec.FontPath);
    lines.push_back("volume=" + std::to_string(rec.FontVolume));
    lines.push_back("");
  }
  engine_.Mods.WritePresetSections(lines);
  return lines;
}

bool SoundFonts::SaveGroup(std::string* error) {
  if (!IsGroup || LowerAscii(fs::path(CurrentFontFile).extension().string()) != ".sfg")
    return true;  // nothing to save
  std::string err;
  if (!WriteFileReplacing(CurrentFontFile, JoinLinesCrLf(GroupLines()), &err)) {
    if (ui_) ui_->Error(err);
    if (error) *error = err;
    return false;
  }
  // Cleared only after a complete write, so a failed save still counts as unsaved.
  GroupModified = false;
  return true;
}

// Gives each preset that some font supplies one row number from 1 up; 0 means no font has it. With
// banks 0 to 128 there are at most 129 * 128 = 16512 rows, which fits in std::int16_t.
void SoundFonts::RebuildPresetIndex() {
  const TFontList& list = FontList();
  std::vector<std::vector<std::int16_t>> rows(kPresetBanks);
  int count = 0;
  auto number = [&](int bank, int program) {
    for (const TFontRec& rec : list) {
      if (rec.HasPreset(bank, program)) {
        if (rows[bank].empty()) rows[bank].assign(128, 0);
        rows[bank][program] = static_cast<std::int16_t>(++count);
        return;
      }
    }
  };
  // By program, all banks of program 0 come first, then those of program 1; otherwise all programs
  // of bank 0 come first.
  if (SortByProgram) {
    for (int program = 0; program < 128; ++program)
      for (int bank = 0; bank < kPresetBanks; ++bank) number(bank, program);
  } else {
    for (int bank = 0; bank < kPresetBanks; ++bank)
      for (int program = 0; program < 128; ++program) number(bank, program);
  }
  engine_.Mods.SetPresetRows(rows, count);
}

// The earliest font in the list wins; this is the automatic choice.
static int FirstIn(const TFontList& list, int bank, int program) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].HasPreset(bank, program)) return static_cast<int>(i);
  return -1;
}

int SoundFonts::FirstFontWithPreset(int bank, int program) const {
  Reader r(list_);
  return FirstIn(*r, bank, program);
}

int SoundFonts::FontForPresetKeyIn(const TFontList& list, int key, bool* explicitChoice) const {
  if (explicitChoice) *explicitChoice = false;
  // Unsigned, a negative key turns into a huge bank and fails the range test: -1 gives bank
  // 16777215.
  std::uint32_t u = static_cast<std::uint32_t>(key);
  std::uint32_t bank = u >> 8, program = u & 255;
  if (bank > 255 || program > 127) return -1;
  int b = static_cast<int>(bank), p = static_cast<int>(program);
  int index = b < kPresetBanks ? engine_.Mods.GetModIndex(b, p) : -1;
  // Choice 3 is list position 2. A disabled preset leaves here as kFontDisabled, so callers test
  // for that value, and for the list's size, before indexing.
  if (index > 0) {
    if (explicitChoice) *explicitChoice = true;
    return index - 1;
  }
  return FirstIn(list, b, p);
}

int SoundFonts::FontForPresetKey(int key, bool* explicitChoice) const {
  Reader r(list_);
  return FontForPresetKeyIn(*r, key, explicitChoice);
}

// One Reader covers both the lookup and the load, so the position and the handle come from the
// same list. Returns 0 when the load is accepted or there is nothing to load, otherwise the
// synthesizer's error code.
int SoundFonts::LoadPresetSamples(int bank, int program, bool wait) const {
  Reader r(list_);
  const int key = engine_.Mods.ResolvePreset(bank, program);
  const int p = FontForPresetKeyIn(*r, key, nullptr);
  // A choice naming no font of the list (while the editor renumbers) loads nothing.
  if (p < 0 || p == kFontDisabled || p >= static_cast<int>(r->size())) return 0;
  Synth& synth = *engine_.synth;
  const SynthHandle font = (*r)[p].FontHandle;
  if (!(wait ? synth.FontLoad(font, key & 255, key >> 8)
             : synth.FontLoadLater(font, key & 255, key >> 8)))
    return synth.ErrorGetCode();
  return 0;
}

SynthHandle SoundFonts::FontHandleAt(int position) const {
  Reader r(list_);
  if (position < 0 || position >= static_cast<int>(r->size())) return 0;
  return (*r)[position].FontHandle;
}

int SoundFonts::FontCount() const {
  Reader r(list_);
  return static_cast<int>(r->size());
}

std::uint64_t SoundFonts::LoadedSampleBytes() const {
  std::uint64_t total = 0;
  const TFontList& list = FontList();
  OnEngine(engine_, [&] {
    for (const TFontRec& rec : list) {
      FontInfo info;
      if (rec.FontHandle && engine_.synth->FontGetInfo(rec.FontHandle, &info))
        total += info.loadedBytes;
    }
  });
  return total;
}

// Builds the stream's font table, swaps it in and only then frees the handles SetFontList set
// aside. Without a stream there is nothing to hand over, and SetFontList frees at once.
void SoundFonts::ApplyFontsToSynth() {
  const SynthHandle stream = engine_.SynthStream;
  if (stream == 0) return;
  Synth& synth = *engine_.synth;
  ModBanks& mods = engine_.Mods;
  const TFontList& list = FontList();
  const int loadingType = engine_.LoadingType;
  std::vector<FontEntry> entries;
  if (!list.empty()) {
    // Under strategy 2 LoadSoundFont has already loaded the samples, so only 0 and 1 queue the
    // fonts for reading ahead.
    if (loadingType == 0 || loadingType == 1) cache_->QueueFontsForCaching(*this);
    for (int bank = 0; bank < kPresetBanks; ++bank) {
      if (!mods.HasBank(bank)) continue;
      for (int program = 0; program < 128; ++program) {
        if (mods.PresetRow(bank, program) == 0) {
          // A choice for a preset the group no longer supplies is forgotten.
          if (mods.GetModIndex(bank, program) != 0) mods.SetModIndex(bank, program, 0);
          continue;
        }
        // Only a choice that differs from the automatic one needs an entry: with a preset in the
        // fonts at positions 0 and 2, choice 1 adds none and choice 3 adds the font at position 2.
        int p = mods.GetModIndex(bank, program) - 1;
        if (p >= 0 && p != kFontDisabled && p < static_cast<int>(list.size()) &&
            p != FirstIn(list, bank, program))
          entries.push_back({list[p].FontHandle, program, bank});
      }
    }
  }
  for (const TFontRec& rec : list) entries.push_back({rec.FontHandle, -1, 0});
  // The hand-over and the channels' banks in one command, in order with the MIDI stream: a
  // program change is either before it (and taken up here) or after it (on the new fonts).
  OnEngine(engine_, [&] {
    synth.StreamSetFonts(stream, entries.data(), static_cast<int>(entries.size()));
    const int last = engine_.LastChannel;
    for (int ch = 0; ch <= last && ch < kMaxChannels; ++ch) {
      const int program = engine_.ProgramNumber[ch];
      int bank = engine_.BankSelect[ch];
      // A disabled preset falls back to bank 0 with the same program.
      if (mods.IsPresetDisabled(bank, program)) bank = 0;
      if (bank == engine_.EffectiveBank[ch]) continue;
      engine_.EffectiveBank[ch] = bank;
      // A MIDI bank change takes effect with the next program change, so the program is sent again
      // after it.
      synth.StreamEvent(stream, ch, kEventBank, static_cast<std::uint32_t>(bank));
      synth.StreamEvent(stream, ch, kEventProgram, static_cast<std::uint32_t>(program));
      engine_.PresetChanged[ch] = true;
      ApplyChannelPreset(engine_, ch);
      if (loadingType == 1) LoadPresetSamples(bank, program, false);  // on the owner: no wait
    }
  });
  // The stream has let go of the fonts the previous list held.
  FreeHandles(pendingFree_);
  pendingFree_.clear();
}

void SoundFonts::SetSinglePlay(bool on) {
  OnEngine(engine_, [&] {
    engine_.SinglePlay = on;
    // No preset is picked yet, so every channel is silent until single play ends or one is chosen.
    if (on) engine_.SinglePlayPreset = -1;
    ApplyAllChannelPresets(engine_);
  });
  if (ui_) ui_->SinglePlayChanged(on);
}

namespace {

// Strategies 0 and 1: the synthesizer's reading ahead, stopped by a stop signal or the end.
class QuietWatch : public LoadWatch {
 public:
  QuietWatch(const SoundFonts& fonts, FontUi* ui) : fonts_(fonts), ui_(ui) {}
  bool Progress(std::uint64_t, std::uint64_t) override {
    // Returning false ends the reading; without a ui only LoadingStopped can do so.
    return (ui_ == nullptr || ui_->KeepLoading()) && !fonts_.LoadingStopped();
  }

 private:
  const SoundFonts& fonts_;
  FontUi* ui_;
};

}  // namespace

// The whole change of fonts in one call: mute, open, load, then commit and hand over, or free the
// new fonts and keep the old list. Single play is switched off at the end whatever the outcome, or
// a failed load would leave every channel muted.
bool SoundFonts::LoadSoundFont(const std::string& fileName) {
  SetSinglePlay(true);  // every channel muted while the fonts change
  OpenedFonts opened;
  bool ok = OpenFontOrGroup(fileName, &opened);
  bool stopped = false;
  if (ok && engine_.LoadingType != 2) {
    // What FluidSynth reads before a font can play takes seconds for a big one: read now, where
    // a stop signal can end it, not in the hand-over.
    QuietWatch watch(*this, ui_);
    for (const TFontRec& rec : opened.fonts) {
      if (rec.FontHandle == 0) continue;
      const int err = engine_.synth->FontPrepare(rec.FontHandle, &watch);
      if (err == kSynthErrorMemory && ui_)
        ui_->Warning(std::string(kWarnFontNoMemory) + rec.FontPath);
      // Other errors do not stop the load, and the font is still committed.
      stopped = err == kSynthErrorStopped || err == kSynthErrorMemory;
      if (stopped) break;
    }
  } else if (ok) {  // strategy 2, set at start-up
    // Every sample is loaded before the new fonts replace the ones in force. When memory cannot
    // hold them, or the load is stopped (nobody wants to wait for them, or the program ends),
    // nothing has changed and the old fonts play on.
    opening_ = &opened;
    // opening_ makes FontsToLoad return the new fonts. It points to a local variable, so it is
    // reset as soon as the loading returns.
    const int count = LoadAllCount(*this);
    const LoadAllResult r = ui_ ? ui_->RunLoading(*this, count) : LoadAllPresets(*this, nullptr);
    opening_ = nullptr;
    if (r.error == kSynthErrorMemory && ui_)
      ui_->Warning(std::string(kWarnFontNoMemory) + r.errorFile);
    stopped = r.error == kSynthErrorMemory || r.stopped;
  }
  if (stopped) {
    // The opened fonts are in no list yet and were never given to the stream, so they can be freed
    // directly.
    std::vector<SynthHandle> handles;
    for (const TFontRec& rec : opened.fonts)
      if (rec.FontHandle) handles.push_back(rec.FontHandle);
    FreeHandles(handles);
    ok = false;
  }
  if (ok) {
    // Passes false because this method ends single play itself, after the delay.
    CommitFonts(opened, false);
    ApplyFontsToSynth();
  }
  if (unmuteDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(unmuteDelayMs));
  SetSinglePlay(false);
  return ok;
}

}  // namespace tavik
