// The group editor's decisions, against the recording synthesizer's fake fonts: the font list
// operations, the font choice of a preset, single play, the cell colours, the activity lights,
// the per-preset settings and the played list.
#include "soundfont/sfg_model.h"

#include <algorithm>
#include <filesystem>

#include "settings/text_file.h"
#include "soundfont/font_fixture.h"

namespace tavik::test {
namespace {

class SfgModelTest : public FontFixture {
 protected:
  // A group of A (0:0, 3:10, drum 0) and B (0:0, 0:1, 3:10), loaded and handed to the stream.
  void LoadTwoFontGroup(const std::string& presetSections = "") {
    a = MakeFont("A.sf2", {{Key(0, 0), "A Piano"}, {Key(3, 10), "A Three"}, {Key(128, 0), "Kit"}});
    b = MakeFont("B.sf2", {{Key(0, 0), "B Piano"}, {Key(0, 1), "B Bright"}, {Key(3, 10), "B3"}});
    group = Write("g.sfg",
                  "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\nvolume=100\r\n[SoundFont]\r\n"
                  "filename=B.sf2\r\nvolume=100\r\n" +
                      presetSections);
    ASSERT_TRUE(fonts->LoadSoundFont(group));
    ResetChannels(engine, -1, true);
    model->RebuildInstrumentList();
    synth.Clear();
  }
  void Midi(int status, int d1, int d2 = 0) {
    MidiInputCallback(engine, kMimData, 0,
                      static_cast<std::uint32_t>(status | (d1 << 8) | (d2 << 16)), nullptr);
  }
  // Channel ch selects bank, program (a melodic channel).
  void Select(int ch, int bank, int program) {
    Midi(0xB0 | ch, 0, bank);
    Midi(0xC0 | ch, program);
  }
  std::vector<int> ChannelsGot(std::uint32_t event) {
    std::vector<int> out;
    for (const RecordedEvent& ev : synth.Events())
      if (ev.event == event) out.push_back(ev.channel);
    return out;
  }
  std::vector<std::string> FontNames() {
    std::vector<std::string> out;
    for (const TFontRec& r : fonts->FontList()) out.push_back(r.FontName);
    return out;
  }

  void SetUp() override {
    FontFixture::SetUp();
    model = std::make_unique<SfgModel>(*fonts);
  }

  std::unique_ptr<SfgModel> model;
  std::string a, b, group;
};

TEST_F(SfgModelTest, AddingFonts) {
  LoadTwoFontGroup();
  const std::string c = MakeFont("C.sf2", {{Key(5, 5), "C Five"}});
  const std::string unreadable = Write("broken.sf2", "not a font");
  std::string upper = a;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  struct Case {
    std::string path;
    SfgModel::AddResult result;
    int position;
    std::vector<std::string> names;
    bool modified;
    std::size_t warnings;
  } cases[] = {
      {upper, SfgModel::AddResult::AlreadyThere, 0, {"A.sf2", "B.sf2"}, false, 0},
      {unreadable, SfgModel::AddResult::Failed, -1, {"A.sf2", "B.sf2"}, false, 1},
      {c, SfgModel::AddResult::Added, 2, {"A.sf2", "B.sf2", "C.sf2"}, true, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    int pos = -1;
    EXPECT_EQ(model->AddFontAndApply(k.path, &pos), k.result);
    EXPECT_EQ(pos, k.position);
    EXPECT_EQ(FontNames(), k.names);
    EXPECT_EQ(fonts->GroupModified, k.modified);
    EXPECT_EQ(ui.warnings.size(), k.warnings);
  }
  EXPECT_EQ(ui.warnings[0], std::string(kWarnFontNotLoaded) + unreadable);
  EXPECT_EQ(model->RowCount(), 5);  // the new font's preset has a row
  EXPECT_EQ(model->FontGridText(model->RowOfKey(Key(5, 5)), kColFirstFont + 2), "C Five");
  EXPECT_EQ(CallsStarting("StreamSetFonts").size(), 1u);

  // Drops: only .sf2 files count; a font already there is selected, not added twice.
  const std::string d = MakeFont("D.sf2", {{Key(0, 0), "D"}});
  EXPECT_EQ(model->DropFiles({Write("x.sfg", ""), Write("y.txt", "")}), -1);
  EXPECT_EQ(model->DropFiles({b}), 1);
  EXPECT_EQ(FontNames().size(), 3u);
  EXPECT_EQ(model->DropFiles({d, Write("z.txt", "")}), 3);
  EXPECT_EQ(FontNames().back(), "D.sf2");

  // A single font is no group: nothing is added.
  ASSERT_TRUE(fonts->LoadSoundFont(c));
  EXPECT_EQ(model->AddFontAndApply(a, nullptr), SfgModel::AddResult::NotAGroup);
  EXPECT_EQ(model->DropFiles({a}), -1);
}

// A font is named after its file alike when it is loaded and when the editor adds it; only a slash
// separates folders here, so a backslash or a drive-like prefix is part of the name.
TEST_F(SfgModelTest, AddedFontIsNamedAsALoadedOne) {
  const std::string odd = MakeFont("C:x\\y.sf2", {{Key(5, 5), "Odd"}});
  ASSERT_TRUE(fonts->LoadFontOrGroup(odd, false));
  EXPECT_EQ(FontNames(), std::vector<std::string>{"C:x\\y.sf2"});
  LoadTwoFontGroup();
  ASSERT_EQ(model->AddFontAndApply(odd, nullptr), SfgModel::AddResult::Added);
  EXPECT_EQ(FontNames(), (std::vector<std::string>{"A.sf2", "B.sf2", "C:x\\y.sf2"}));
}

TEST_F(SfgModelTest, MovingAndDeletingKeepChoicesOnTheirFonts) {
  LoadTwoFontGroup("[PRESET 000:000]\r\nIndex=1\r\n[PRESET 003:010]\r\nDisabled=1\r\n");
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 0)), 1);  // B
  ASSERT_TRUE(model->MoveFont(1, -1));
  EXPECT_EQ(FontNames(), (std::vector<std::string>{"B.sf2", "A.sf2"}));
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 0)), 0);  // still B, now first
  EXPECT_EQ(model->FontGridHeader(kColFirstFont), "B.sf2");
  EXPECT_EQ(model->FontGridText(model->RowOfKey(Key(0, 0)), kColFirstFont), "B Piano");
  EXPECT_TRUE(fonts->GroupModified);
  EXPECT_FALSE(model->MoveFont(0, -1));
  EXPECT_FALSE(model->MoveFont(1, 1));

  // Deleting B: its choice becomes automatic, the disabled preset stays disabled, and the stream
  // gets the new list before B is freed.
  const SynthHandle hb = fonts->FontList()[0].FontHandle;
  synth.Clear();
  ASSERT_TRUE(model->DeleteFont(0));
  EXPECT_EQ(FontNames(), std::vector<std::string>{"A.sf2"});
  EXPECT_EQ(engine.Mods.GetModIndex(0, 0), 0);
  EXPECT_TRUE(engine.Mods.IsPresetDisabled(3, 10));
  EXPECT_EQ(model->RowOfKey(Key(0, 1)), -1);
  EXPECT_EQ(CallsStarting("FontFree"), std::vector<std::string>{"FontFree " + std::to_string(hb)});
}

TEST_F(SfgModelTest, ChoosingAPresetsFontAndTheCellColours) {
  LoadTwoFontGroup();
  using namespace sfg_colour;
  const int row = model->RowOfKey(Key(0, 0));
  const int fa = kColFirstFont, fb = kColFirstFont + 1;
  auto colours = [&] {
    return std::vector<std::uint32_t>{
        model->FontGridColour(row, kColLight), model->FontGridColour(row, kColBank),
        model->FontGridColour(row, fa), model->FontGridColour(row, fb)};
  };
  EXPECT_EQ(colours(), (std::vector<std::uint32_t>{kLightColumn, kFixed, kAutomaticFont, kWhite}));

  // Double click on B: explicit, light orange, and the stream gets a per-preset entry.
  ASSERT_TRUE(model->FontCellDoubleClicked(row, fb));
  EXPECT_EQ(colours(), (std::vector<std::uint32_t>{kLightColumn, kFixed, kWhite, kExplicitFont}));
  EXPECT_EQ(model->SelectedPreset(), Key(0, 0));
  EXPECT_EQ(model->InstrumentGridText(row, kColPresetName), "B Piano");
  EXPECT_EQ(model->InstrumentGridText(row, kColFontName), "B.sf2");
  const std::string ha = std::to_string(fonts->FontList()[0].FontHandle);
  const std::string hb = std::to_string(fonts->FontList()[1].FontHandle);
  EXPECT_EQ(
      CallsStarting("StreamSetFonts"),
      std::vector<std::string>{"StreamSetFonts 3: " + hb + "/0/0 " + ha + "/-1/0 " + hb + "/-1/0"});
  EXPECT_TRUE(fonts->GroupModified);

  // Again: automatic again, back to A.
  synth.Clear();
  ASSERT_TRUE(model->FontCellDoubleClicked(row, fb));
  EXPECT_EQ(engine.Mods.GetModIndex(0, 0), 0);
  EXPECT_EQ(colours(), (std::vector<std::uint32_t>{kLightColumn, kFixed, kAutomaticFont, kWhite}));
  EXPECT_EQ(CallsStarting("StreamSetFonts").size(), 1u);

  // Choosing the font that supplies it anyway makes it explicit without a new hand-over.
  synth.Clear();
  model->ChooseFontForPreset(Key(0, 0), 0);
  EXPECT_EQ(model->FontGridColour(row, fa), kExplicitFont);
  EXPECT_TRUE(CallsStarting("StreamSetFonts").empty());

  // An empty cell, or a font lacking the preset, chooses nothing.
  EXPECT_FALSE(model->FontCellDoubleClicked(model->RowOfKey(Key(0, 1)), fa));
  model->ChooseFontForPreset(Key(0, 1), 0);
  bool chosen = true;
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 1), &chosen), 1);
  EXPECT_FALSE(chosen);

  // The selected row of the instrument grid is light blue.
  model->SelectPreset(Key(3, 10));
  EXPECT_EQ(model->InstrumentGridColour(Key(3, 10), kColMemo), kSelected);
  EXPECT_EQ(model->InstrumentGridColour(Key(0, 0), kColMemo), kWhite);
}

TEST_F(SfgModelTest, NotUsedOnlyForBanksOneTo127) {
  LoadTwoFontGroup();
  struct Case {
    int key;
    std::vector<std::string> choices;
    int current;
    bool disables;
  } cases[] = {
      {Key(0, 0), {"A.sf2", "B.sf2"}, 0, false},
      {Key(128, 0), {"A.sf2"}, 0, false},
      {Key(3, 10), {"A.sf2", "B.sf2", kNotUsedText}, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    int current = -2;
    std::vector<std::string> texts;
    for (const auto& c : model->FontChoices(k.key, &current)) texts.push_back(c.text);
    EXPECT_EQ(texts, k.choices);
    EXPECT_EQ(current, k.current);
    model->ChooseFontForPreset(k.key, kFontDisabled);
    EXPECT_EQ(engine.Mods.IsPresetDisabled(k.key >> 8, k.key & 255), k.disables);
  }

  // Bank 3, program 10 switched off: both name columns say so, the fixed cells turn light red,
  // the channel that asked for it plays bank 0 and it is saved as "Disabled=1".
  const int row = model->RowOfKey(Key(3, 10));
  EXPECT_EQ(model->InstrumentGridText(row, kColPresetName), kNotUsedText);
  EXPECT_EQ(model->InstrumentGridText(row, kColFontName), kNotUsedText);
  EXPECT_EQ(model->FontGridColour(row, kColProg), sfg_colour::kDisabledFixed);
  int current = -2;
  model->FontChoices(Key(3, 10), &current);
  EXPECT_EQ(current, 2);
  synth.Clear();
  Select(0, 3, 10);
  EXPECT_EQ(engine.EffectiveBank[0], 0);
  const auto lines = fonts->GroupLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Disabled=1"), lines.end());

  // Choosing a font again re-selects bank 3 on the channel at once.
  synth.Clear();
  model->ChooseFontForPreset(Key(3, 10), 1);
  EXPECT_EQ(engine.EffectiveBank[0], 3);
  EXPECT_EQ(ChannelsGot(kEventBank), std::vector<int>{0});
}

TEST_F(SfgModelTest, SinglePlayLetsOnePresetSound) {
  LoadTwoFontGroup();
  Select(0, 0, 0);
  Select(1, 0, 1);
  synth.Clear();
  auto mix = [&](int ch) {
    std::uint32_t last = 999;
    for (const RecordedEvent& ev : synth.Events())
      if (ev.event == kEventMixLevel && ev.channel == ch) last = ev.param;
    return last;
  };
  model->SetSinglePlay(true);  // no preset chosen: every channel silent
  EXPECT_EQ(mix(0), 0u);
  EXPECT_EQ(mix(1), 0u);
  model->ToggleSinglePlay(Key(0, 1));
  EXPECT_TRUE(model->SinglePlay());
  EXPECT_EQ(model->SinglePlayPreset(), Key(0, 1));
  EXPECT_EQ(model->SelectedPreset(), Key(0, 1));
  EXPECT_GT(mix(1), 0u);
  EXPECT_EQ(mix(0), 0u);
  model->ToggleSinglePlay(Key(0, 0));
  EXPECT_GT(mix(0), 0u);
  synth.Clear();
  model->ToggleSinglePlay(Key(0, 0));  // the same row again: single play off, all sound
  EXPECT_FALSE(model->SinglePlay());
  EXPECT_EQ(model->SinglePlayPreset(), -1);
  EXPECT_GT(mix(0), 0u);
  EXPECT_GT(mix(1), 0u);

  // From off, one click mutes everything else at once.
  synth.Clear();
  model->ToggleSinglePlay(Key(0, 0));
  EXPECT_EQ(mix(1), 0u);
}

TEST_F(SfgModelTest, ActivityLightsRiseAndDecay) {
  LoadTwoFontGroup();
  Select(0, 0, 0);
  Select(1, 0, 0);
  Select(2, 0, 1);
  Midi(0x90, 60, 4);  // velocity 4 does not light
  EXPECT_TRUE(model->TickActivity().empty());
  Midi(0x90, 61, 100);
  Midi(0x91, 62, 100);
  engine.ChannelActivity[1] = 50;  // lower than channel 0, same preset
  EXPECT_EQ(model->TickActivity(), std::vector<int>{Key(0, 0)});
  EXPECT_EQ(model->LightLevel(Key(0, 0)), 100);
  EXPECT_EQ(model->LightLevel(Key(0, 1)), 0);
  EXPECT_EQ(LightColour(100), 0xFFFF37u);
  EXPECT_EQ(LightColour(0), 0x373737u);
  EXPECT_EQ(LightColour(20), 0x3F3F37u);

  // Held notes decay by 3 while above 60; released ones by 10 to 0 (about 120 ms at 20 ms a
  // tick). Each tick shows the level before its decay.
  struct Step {
    bool release;
    int ticks;
    int level;
  } steps[] = {{false, 1, 97}, {false, 20, 58}, {true, 1, 58}, {true, 5, 8}, {true, 1, 0}};
  for (const Step& s : steps) {
    if (s.release) {
      Midi(0x80, 60, 0);
      Midi(0x80, 61, 0);
      Midi(0x81, 62, 0);
    }
    for (int i = 0; i < s.ticks; ++i) model->TickActivity();
    EXPECT_EQ(model->LightLevel(Key(0, 0)), s.level);
  }
  EXPECT_GE(engine.ChannelActivity[0], 0);
  EXPECT_TRUE(model->TickActivity().empty());  // nothing changed: nothing to repaint
}

TEST_F(SfgModelTest, SettingsReachExactlyTheChannelsPlayingThePreset) {
  LoadTwoFontGroup();
  for (int ch = 1; ch < 16; ++ch) Select(ch, 0, 1);  // drum channel 9 keeps its kit
  Select(0, 0, 0);
  Select(2, 0, 0);
  Select(3, 5, 0);  // bank 5 falls back to 0:0 too
  const int row = model->RowOfKey(Key(0, 0));
  EXPECT_FALSE(model->SetPresetSetting(PresetSetting::Attack, 74));  // nothing selected
  model->SelectPreset(Key(0, 0));
  synth.Clear();
  struct Case {
    PresetSetting setting;
    int value;
    std::uint32_t event;
    int column;
    std::string text;
  } cases[] = {
      {PresetSetting::Volume, 150, kEventMixLevel, kColVolume, "150"},
      {PresetSetting::Attack, 74, kEventAttack, kColAttack, "10"},
      {PresetSetting::Decay, 0, kEventDecay, kColDecay, "-64"},
      {PresetSetting::Release, 127, kEventRelease, kColRelease, "63"},
      {PresetSetting::CutOff, 100, kEventCutoff, kColCutOff, "0"},  // only lowers: stays 64
      {PresetSetting::Resonance, 80, kEventResonance, kColResonance, "16"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    fonts->GroupModified = false;
    synth.Clear();
    const bool changes = k.text != "0";
    EXPECT_EQ(model->SetPresetSetting(k.setting, k.value), changes);
    EXPECT_EQ(fonts->GroupModified, changes);
    EXPECT_EQ(ChannelsGot(k.event), changes ? (std::vector<int>{0, 2, 3}) : std::vector<int>{});
    EXPECT_EQ(model->InstrumentGridText(row, k.column), k.text);
    synth.Clear();
    EXPECT_FALSE(model->SetPresetSetting(k.setting, k.value));  // same value: nothing
    EXPECT_TRUE(synth.Events().empty());
  }
  // Back to neutral: nothing left to save for the preset.
  model->SetPresetSetting(PresetSetting::Volume, 100);
  model->SetPresetSetting(PresetSetting::Attack, 64);
  model->SetPresetSetting(PresetSetting::Decay, 64);
  model->SetPresetSetting(PresetSetting::Release, 64);
  model->SetPresetSetting(PresetSetting::Resonance, 64);
  const auto lines = fonts->GroupLines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "[PRESET 000:000]"), lines.end());

  // Memos are trimmed: blanks store nothing.
  fonts->GroupModified = false;
  EXPECT_FALSE(model->SetPresetMemo("   "));
  EXPECT_FALSE(fonts->GroupModified);
  EXPECT_TRUE(model->SetPresetMemo("  warm pad "));
  EXPECT_EQ(model->InstrumentGridText(row, kColMemo), "warm pad");
  EXPECT_FALSE(model->SetPresetMemo("warm pad"));

  // A single font: no settings at all.
  ASSERT_TRUE(fonts->LoadSoundFont(a));
  model->RebuildInstrumentList();
  model->SelectPreset(Key(0, 0));
  EXPECT_FALSE(model->PanelEnabled(false));
  EXPECT_FALSE(model->SetPresetSetting(PresetSetting::Attack, 80));
}

TEST_F(SfgModelTest, PlayedListFollowsTheGroup) {
  LoadTwoFontGroup();
  ClearPlayedPresets(engine);
  Select(0, 0, 1);
  Select(1, 3, 10);
  Select(2, 0, 0);
  for (int ch = 0; ch < 3; ++ch) Midi(0x90 | ch, 60, 100);
  EXPECT_EQ(model->PlayedPresets(), (std::vector<int>{Key(0, 1), Key(3, 10), Key(0, 0)}));
  model->SelectPreset(Key(3, 10));
  EXPECT_TRUE(model->PanelEnabled(true));

  // Without B, 0:1 is gone and 3:10 is A's; deleting re-resolves the list.
  engine.PlayedPresetsChanged = false;
  ASSERT_TRUE(model->DeleteFont(1));
  EXPECT_EQ(model->PlayedPresets(), (std::vector<int>{Key(3, 10), Key(0, 0)}));
  EXPECT_TRUE(engine.PlayedPresetsChanged);
  for (int ch = 0; ch < kMaxChannels; ++ch) EXPECT_TRUE(engine.PresetChanged[ch]);

  // A group that only has 0:0: 3:10 falls back to 0:0, a duplicate that goes.
  const std::string only = MakeFont("Only.sf2", {{Key(0, 0), "Only"}});
  ASSERT_TRUE(fonts->LoadSoundFont(only));
  model->RebuildInstrumentList();
  EXPECT_EQ(model->PlayedPresets(), std::vector<int>{Key(0, 0)});
  model->ClearPlayedPresets();
  EXPECT_TRUE(model->PlayedPresets().empty());
}

TEST_F(SfgModelTest, NewGroupAndDiscardingChanges) {
  LoadTwoFontGroup("[PRESET 000:000]\r\nVolume=80\r\n");
  std::string before;
  ASSERT_TRUE(ReadWholeFile(group, &before));

  // Unsaved changes undone by loading the file again.
  model->SelectPreset(Key(0, 0));
  model->SetPresetSetting(PresetSetting::Volume, 120);
  model->MoveFont(0, 1);
  model->SetFontVolume(0, 50);
  model->DiscardChanges();
  EXPECT_FALSE(fonts->GroupModified);
  EXPECT_EQ(FontNames(), (std::vector<std::string>{"A.sf2", "B.sf2"}));
  EXPECT_EQ(fonts->FontList()[1].FontVolume, 100);
  EXPECT_EQ(engine.Mods.GetModVolume(0, 0), 80);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(group, &after));
  EXPECT_EQ(after, before);

  // A new name: an empty file, loaded as a group without fonts. An existing group: unchanged.
  std::string err;
  const std::string fresh = dir.path() + "/new.sfg";
  ASSERT_TRUE(model->NewGroup(fresh, &err)) << err;
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_EQ(std::filesystem::file_size(fresh), 0u);
  EXPECT_TRUE(fonts->IsGroup);
  EXPECT_TRUE(fonts->FontList().empty());
  ASSERT_TRUE(model->NewGroup(group, &err)) << err;
  EXPECT_EQ(FontNames().size(), 2u);
  ASSERT_TRUE(ReadWholeFile(group, &after));
  EXPECT_EQ(after, before);
  EXPECT_FALSE(model->NewGroup(dir.path() + "/no/such/folder/x.sfg", &err));
  EXPECT_NE(err.find("/no/such/folder/x.sfg"), std::string::npos);
}

}  // namespace
}  // namespace tavik::test
