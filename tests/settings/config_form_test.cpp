/*
 * Checks the data behind the settings window without opening a window. Stored values go from TKVS
 * into a ConfigForm through FillConfigForm, the click handlers change the form alone, and
 * ApplyConfigForm takes it back, reading the texts as numbers and limiting them. Each test builds
 * its own settings from the start-up defaults, so the tests can run in any order.
 */
#include "settings/config_form.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// Takes the start-up steps except Load, so the settings hold the limited first-run values whatever
// files exist.
TKVS Stored() {
  TKVS s("unused.ini");
  s.SetStartupDefaults();
  s.LimitAndMigrate();
  return s;
}

TEST(ConfigForm, FillShowsStoredValuesAndRunsTheExclusion) {
  struct Case {
    int asio, flt, sinc, twoPort;
    bool showAsio, showFloat;
  };
  const Case cases[] = {
      {1, 1, 0, 0, false, true},  // both stored: float wins, as the clicks would have it
      {1, 0, 1, 1, true, false},  {0, 1, 0, 0, false, true},
      {0, 0, 1, 0, false, false}, {2, 2, 0, 0, false, false},  // only 1 means checked
  };
  for (const Case& c : cases) {
    TKVS s = Stored();
    s.KVS.UseASIO = c.asio;
    s.KVS.UseFloat = c.flt;
    s.KVS.UseSinc = c.sinc;
    s.KVS.Use2Port = c.twoPort;
    const ConfigForm f = FillConfigForm(s);
    EXPECT_EQ(f.useASIO, c.showAsio) << c.asio << c.flt;
    EXPECT_EQ(f.useFloat, c.showFloat) << c.asio << c.flt;
    EXPECT_EQ(f.useSinc, c.sinc == 1);
    EXPECT_EQ(f.use2Port, c.twoPort == 1);
  }

  TKVS s = Stored();
  s.KVS.SampleRate = 48000;
  s.KVS.Voices = 321;
  // Filling does not limit: 20 stays "20" here, though applying the same text raises it to 50.
  s.KVS.Latency = 20;  // accepted at start-up, shown as stored
  s.KVS.AutoResetDelay = 7;
  s.KVS.DefReverb = 33;
  s.Drum.DrumMap2 = "x,11";
  s.KVS.LoadingType = 1;
  s.KVS.Priority = 9;
  ConfigForm f = FillConfigForm(s);
  EXPECT_EQ(f.sampleRateIndex, 3);
  EXPECT_EQ(f.poly, "321");
  EXPECT_EQ(f.latency, "20");
  EXPECT_EQ(f.resetDelay, "7");
  EXPECT_EQ(f.defReverb, "33");
  EXPECT_EQ(f.drumMap2, "x,11");
  EXPECT_EQ(f.loadingType, 1);
  EXPECT_EQ(f.priority, -1);  // outside the list: nothing selected
  // 32000 is not on offer, so the list falls back to the 44100 entry instead of selecting nothing,
  // unlike the priority above.
  s.KVS.SampleRate = 32000;
  EXPECT_EQ(FillConfigForm(s).sampleRateIndex, SampleRateIndex(44100));
}

TEST(ConfigForm, ClicksExcludeJackAndFloatOnly) {
  ConfigForm f;
  f.useASIO = true;
  f.useFloat = true;
  // The box is set first and its handler called afterwards, which clears the other one: the box
  // clicked last wins.
  f.cbUseFloatClick();
  EXPECT_FALSE(f.useASIO);
  f.useASIO = true;
  f.cbUseASIOClick();
  EXPECT_FALSE(f.useFloat);
  // Sinc and two ports share the JACK box's handler: with JACK off they change nothing.
  f = ConfigForm{};
  f.useFloat = true;
  f.useSinc = true;
  f.cbUseASIOClick();
  EXPECT_TRUE(f.useFloat);
}

// One text goes into four fields. Text that is no whole number gives the fallbacks 256, 100, 10
// and 40, which are not all the same as the form's defaults; a number is brought into range. So
// "5" becomes 32 voices and a latency of 50 but stays 5 for the other two, and "-3" counts as a
// number, ending at 0 for the reverb.
TEST(ConfigForm, ApplyUsesFallbacksAndLimits) {
  struct Case {
    const char* text;
    int voices, latency, resetDelay, defReverb;
  };
  const Case cases[] = {
      {"", 256, 100, 10, 40},
      {"abc", 256, 100, 10, 40},
      {"5", 32, 50, 5, 5},
      {"5000", 1000, 2000, 600, 127},
      {"20", 32, 50, 20, 20},
      {"-3", 32, 50, 5, 0},
      {" 64 ", 64, 64, 64, 64},
      {"12x", 256, 100, 10, 40},
      {"99999999999", 256, 100, 10, 40},  // beyond 32 bits is no number
  };
  for (const Case& c : cases) {
    TKVS s = Stored();
    ConfigForm f = FillConfigForm(s);
    f.poly = f.latency = f.resetDelay = f.defReverb = c.text;
    ApplyConfigForm(f, s);
    EXPECT_EQ(s.KVS.Voices, c.voices) << '"' << c.text << '"';
    EXPECT_EQ(s.KVS.Latency, c.latency) << '"' << c.text << '"';
    EXPECT_EQ(s.KVS.AutoResetDelay, c.resetDelay) << '"' << c.text << '"';
    EXPECT_EQ(s.KVS.DefReverb, c.defReverb) << '"' << c.text << '"';
  }
}

TEST(ConfigForm, ApplyCopiesChoicesAndKeepsWhatNothingSelects) {
  TKVS s = Stored();
  s.KVS.SampleRate = 22050;
  s.KVS.Priority = 3;
  ConfigForm f = FillConfigForm(s);
  // -1 means no selection, and the setting keeps its value; the 0 below is a real choice and must
  // be copied.
  f.sampleRateIndex = -1;
  f.priority = -1;
  f.loadingType = 0;
  f.useASIO = true;
  f.useSinc = true;
  f.use2Port = true;
  f.drumMap2 = "not, checked";
  ApplyConfigForm(f, s);
  EXPECT_EQ(s.KVS.SampleRate, 22050);
  EXPECT_EQ(s.KVS.Priority, 3);
  EXPECT_EQ(s.KVS.LoadingType, 0);
  EXPECT_EQ(s.KVS.UseASIO, 1);
  EXPECT_EQ(s.KVS.UseSinc, 1);
  EXPECT_EQ(s.KVS.Use2Port, 1);
  EXPECT_EQ(s.Drum.DrumMap2, "not, checked");
  f.sampleRateIndex = 4;
  ApplyConfigForm(f, s);
  EXPECT_EQ(s.KVS.SampleRate, 96000);
}

TEST(ConfigForm, DefaultsReachSettingsOnlyWhenApplied) {
  TKVS s = Stored();
  s.KVS.Voices = 700;
  s.KVS.UseASIO = 1;
  s.Drum.DrumMap2 = "3";
  const ConfigForm shown = FillConfigForm(s);
  ConfigForm f = DefaultConfigForm();  // "기본값" then "취소": nothing applied
  EXPECT_EQ(s.KVS.Voices, 700);
  EXPECT_EQ(FillConfigForm(s), shown);  // reopening shows the stored values

  // The stored voices, JACK flag and drum map differ from the defaults, so a field left uncopied
  // would show here.
  ApplyConfigForm(f, s);
  EXPECT_EQ(s.KVS.Voices, 500);
  EXPECT_EQ(s.KVS.Latency, 100);
  EXPECT_EQ(s.KVS.AutoResetDelay, 10);
  EXPECT_EQ(s.KVS.DefReverb, 20);
  EXPECT_EQ(s.KVS.SampleRate, 44100);
  EXPECT_EQ(s.KVS.UseASIO, 0);
  EXPECT_EQ(s.KVS.LoadingType, 2);
  EXPECT_EQ(s.KVS.Priority, 1);
  EXPECT_EQ(s.Drum.DrumMap2, "11,27");
}

}  // namespace
}  // namespace tavik
