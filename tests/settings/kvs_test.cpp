/*
 * Tests the settings object against real files in temporary folders. The usual path is the one in
 * LoadLimited: defaults, then the file, then limits and migration, and Save writes the result back
 * over the file. The tests follow values along that path and compare the saved bytes, which must
 * keep what the settings do not own. Others make the save fail or forbid it and check that the old
 * file survives. The last ones cover the channel locks, a list kept as text in one key.
 */
#include "settings/kvs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "common/temp_dir.h"

namespace tavik {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// What a first run writes: every section and key in order, first-run values, migrated, stamped.
const char* const kFirstRunFile =
    "[KVS]\r\nVersion=1.6.9\r\nUseASIO=0\r\nUseFloat=0\r\nUseSinc=0\r\nUse2Port=0\r\n"
    "ASIODevice=0\r\nSampleRate=44100\r\nVoices=500\r\nDevice=0\r\nDevice2=0\r\nSoundFont=\r\n"
    "Volume=28\r\nInterval=10\r\nLatency=100\r\nAutoReset=0\r\nAutoResetDelay=10\r\n"
    "UnloadWithReset=0\r\nOriginal=0\r\nGlobalReverb=0\r\nGlobalChorus=0\r\nReleaseTime=64\r\n"
    "VelocityToAttack=0\r\nStereoEh=0\r\nDefReverb=20\r\nCaching=0\r\nOverNote=0\r\n"
    "UseGSReset=1\r\nLoadingType=2\r\nPriority=1\r\nMidiApi=\r\nLanguage=\r\n"
    "JackAutoConnect=1\r\nJackChannelOutputs=0\r\nJackDestination=\r\n"
    "\r\n[Boost]\r\nUse=0\r\nBass=4\r\nTreble=8\r\n"
    "\r\n[Chorus]\r\nPreset=0\r\nLevel=100\r\nDelay=171\r\nDepth=49\r\nRate=25\r\n"
    "FeedBack=100\r\nToReverb=0\r\n"
    "\r\n[Delay]\r\nPreset=0\r\nDelayType=3\r\nLevel=100\r\nTime=340\r\nFeedBack=35\r\n"
    "UseDelaySysEx=0\r\n"
    "\r\n[Drum]\r\nChannels=00000000010000000000000001000000\r\nLevel=100\r\nReverb=0\r\n"
    "Chorus=0\r\nCutOff=64\r\nReson=64\r\nDrumMap2=11,27\r\nDrumNoteFallback=1\r\n"
    "\r\n[DXReverb]\r\nUse=0\r\nLevel=7\r\n"
    "\r\n[Reverb]\r\nPreset=0\r\nLevel=100\r\nTime=2100\r\nDelay=171\r\nHighCutoff=90\r\n"
    "LowCutoff=2000\r\n"
    "\r\n[VelocityRate]\r\nUse=0\r\nLevel=100\r\n"
    "\r\n[Channels]\r\nLocks=\r\nWindowLeft=-1\r\nWindowTop=-1\r\nWindowWidth=0\r\n"
    "WindowHeight=0\r\n";

// Start-up's handling of a file: defaults, load, limits and migration.
TKVS LoadLimited(const std::string& path) {
  // The order matters. Defaults come first so that a missing key, or a value that is no number,
  // leaves a usable one: Voices=abc stays 500. Limits come last because the file may hold
  // anything.
  TKVS s(path);
  s.SetStartupDefaults();
  s.Load();
  s.LimitAndMigrate();
  return s;
}

// Construction does not set the first-run values. 0 voices is below the lowest number allowed, so
// SetStartupDefaults has to run before a file with missing keys is loaded.
TEST(Settings, NewObjectHoldsZeros) {
  TKVS s("x");
  EXPECT_EQ(s.KVS.Voices, 0);
  EXPECT_EQ(s.KVS.UseGSReset, 0);
  EXPECT_EQ(s.Drum.DrumMap2, "");
  EXPECT_EQ(s.Reverb.Time, 0);
}

TEST(Settings, FirstRunWritesEverySectionAndKey) {
  TempDir dir;
  const std::string path = dir / "cfg/Tavik/Tavik.Ini";
  TKVS s(path);
  s.SetStartupDefaults();
  // False means there was no file to read; the defaults set before it stay in place.
  EXPECT_FALSE(s.Load());
  s.LimitAndMigrate();
  EXPECT_EQ(s.KVS.LoadingType, 2);
  EXPECT_EQ(s.KVS.Version, "1.6.9");
  // Neither cfg nor Tavik exists yet, and the save is asked here to make them.
  s.CreateFolder = true;
  s.Save();
  EXPECT_EQ(ReadBytes(path), kFirstRunFile);

  // Read back into a fresh object, the values are those that were saved.
  TKVS again(path);
  // This object never got the defaults and started from zeros and empty texts, so the values below
  // must come from the file.
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(again.KVS.Version, "1.6.9");
  EXPECT_EQ(again.KVS.UseGSReset, 1);
  EXPECT_EQ(again.Drum.DrumMap2, "11,27");
  EXPECT_EQ(again.Reverb.LowCutoff, 2000);
  // Saving unchanged values leaves the file byte for byte as it was.
  again.Save();
  EXPECT_EQ(ReadBytes(path), kFirstRunFile);
}

// One row: the whole file, the field to look at and the value start-up should leave there. The
// function picks the field, so a single loop can check members of different sections.
struct LimitCase {
  const char* file;
  std::function<std::int32_t(const TKVS&)> field;
  std::int32_t expected;
};

TEST(Settings, LimitsAndMigrationAfterLoading) {
  using S = const TKVS&;
  // Two rules meet in this table. Limits apply whatever the version: voices stay within 32 to
  // 1000, and latency within 20 to 2000 but at least twice the interval, so an interval of 80
  // lifts 100 to 160. Migration changes particular values in older files: 256 voices in 1.6.5
  // become 500, while 300 in the same version is kept, and so is 256 in 1.6.7. Some fields go back
  // to their default instead of the nearest limit: a LoadingType of 7 gives 2, a DrumNoteFallback
  // of -2 gives 1.
  const LimitCase cases[] = {
      {"[KVS]\nVersion=1.6.9\nVoices=20", [](S s) { return s.KVS.Voices; }, 32},
      {"[KVS]\nVersion=1.6.9\nVoices=5000", [](S s) { return s.KVS.Voices; }, 1000},
      {"[KVS]\nVersion=1.6.9\nVoices=abc", [](S s) { return s.KVS.Voices; }, 500},
      {"[KVS]\nVersion=1.6.5\nVoices=256", [](S s) { return s.KVS.Voices; }, 500},
      {"[KVS]\nVersion=1.6.7\nVoices=256", [](S s) { return s.KVS.Voices; }, 256},
      {"[KVS]\nVersion=1.6.10\nVoices=256", [](S s) { return s.KVS.Voices; }, 500},
      {"[KVS]\nVoices=256", [](S s) { return s.KVS.Voices; }, 500},  // no version: migrated
      {"[KVS]\nVersion=1.6.5\nVoices=300", [](S s) { return s.KVS.Voices; }, 300},
      {"[KVS]\nVersion=1.6.9\nInterval=80\nLatency=100", [](S s) { return s.KVS.Latency; }, 160},
      {"[KVS]\nVersion=1.6.9\nInterval=50\nLatency=100", [](S s) { return s.KVS.Latency; }, 100},
      {"[KVS]\nVersion=1.6.9\nLatency=5", [](S s) { return s.KVS.Latency; }, 20},
      {"[KVS]\nVersion=1.6.9\nLatency=9000", [](S s) { return s.KVS.Latency; }, 2000},
      {"[KVS]\nVersion=1.6.9\nInterval=1", [](S s) { return s.KVS.Interval; }, 5},
      {"[KVS]\nVersion=1.6.9\nAutoResetDelay=1000", [](S s) { return s.KVS.AutoResetDelay; }, 600},
      {"[KVS]\nVersion=1.6.9\nGlobalReverb=-3", [](S s) { return s.KVS.GlobalReverb; }, 0},
      {"[KVS]\nVersion=1.6.9\nGlobalChorus=40", [](S s) { return s.KVS.GlobalChorus; }, 32},
      {"[KVS]\nVersion=1.6.9\nDefReverb=200", [](S s) { return s.KVS.DefReverb; }, 127},
      {"[KVS]\nVersion=1.6.9\nReleaseTime=10", [](S s) { return s.KVS.ReleaseTime; }, 64},
      {"[KVS]\nVersion=1.6.9\nSampleRate=32000", [](S s) { return s.KVS.SampleRate; }, 44100},
      {"[KVS]\nVersion=1.6.9\nSampleRate=96000", [](S s) { return s.KVS.SampleRate; }, 96000},
      {"[KVS]\nVersion=1.6.9\nUseASIO=0x1", [](S s) { return s.KVS.UseASIO; }, 1},
      {"[KVS]\nVersion=1.6.9\nStereoEh=99", [](S s) { return s.KVS.StereoEh; }, 99},
      {"[KVS]\nVersion=1.6.9\nLoadingType=7", [](S s) { return s.KVS.LoadingType; }, 2},
      {"[KVS]\nVersion=1.6.9\nLoadingType=0", [](S s) { return s.KVS.LoadingType; }, 0},
      {"[KVS]\nVersion=1.6.6\nLoadingType=0", [](S s) { return s.KVS.LoadingType; }, 2},
      {"[KVS]\nVersion=1.6.6\nLoadingType=1", [](S s) { return s.KVS.LoadingType; }, 1},
      {"[KVS]\nVersion=1.6.9", [](S s) { return s.KVS.JackAutoConnect; }, 1},
      {"[KVS]\nVersion=1.6.9\nJackAutoConnect=0", [](S s) { return s.KVS.JackAutoConnect; }, 0},
      {"[KVS]\nVersion=1.6.9\nJackAutoConnect=5", [](S s) { return s.KVS.JackAutoConnect; }, 1},
      {"[KVS]\nVersion=1.6.9\nJackChannelOutputs=1", [](S s) { return s.KVS.JackChannelOutputs; },
       1},
      {"[KVS]\nVersion=1.6.9\nJackChannelOutputs=-3", [](S s) { return s.KVS.JackChannelOutputs; },
       0},
      {"[KVS]\nVersion=1.6.5\nPriority=2", [](S s) { return s.KVS.Priority; }, 1},
      {"[KVS]\nVersion=1.6.9\nPriority=2", [](S s) { return s.KVS.Priority; }, 2},
      {"[KVS]\nVersion=1.6.5\nDefReverb=40", [](S s) { return s.KVS.DefReverb; }, 20},
      {"[KVS]\nVersion=1.6.5\n[DXReverb]\nLevel=10", [](S s) { return s.DXReverb.Level; }, 7},
      {"[KVS]\nVersion=1.6.9\n[DXReverb]\nLevel=10", [](S s) { return s.DXReverb.Level; }, 10},
      {"[KVS]\nVersion=1.6.5\n[Reverb]\nLowCutoff=5600", [](S s) { return s.Reverb.LowCutoff; },
       2000},
      {"[Reverb]\nPreset=25", [](S s) { return s.Reverb.Preset; }, 18},
      {"[Chorus]\nPreset=25", [](S s) { return s.Chorus.Preset; }, 20},
      {"[Drum]\nLevel=300", [](S s) { return s.Drum.Level; }, 200},
      {"[Drum]\nLevel=100", [](S s) { return s.Drum.DrumNoteFallback; }, 1},
      {"[Drum]\nDrumNoteFallback=0", [](S s) { return s.Drum.DrumNoteFallback; }, 0},
      {"[Drum]\nDrumNoteFallback=7", [](S s) { return s.Drum.DrumNoteFallback; }, 1},
      {"[Drum]\nDrumNoteFallback=-2", [](S s) { return s.Drum.DrumNoteFallback; }, 1},
      {"[Delay]\nDelayType=9", [](S s) { return s.Delay.DelayType; }, 3},
      {"[Delay]\nTime=1", [](S s) { return s.Delay.Time; }, 10},
      {"[Delay]\nLevel=250", [](S s) { return s.Delay.Level; }, 200},
      {"[Delay]\nFeedBack=-1", [](S s) { return s.Delay.FeedBack; }, 0},
      {"[Delay]\nPreset=-4", [](S s) { return s.Delay.Preset; }, 0},
      {"[Delay]\nPreset=40", [](S s) { return s.Delay.Preset; }, 40},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteBytes(dir / "t.ini", c.file);
    TKVS s = LoadLimited(dir / "t.ini");
    EXPECT_EQ(c.field(s), c.expected) << c.file;
    // Start-up stamps the current version whatever the file said, so a file saved afterwards is
    // not migrated again and a 256 chosen later is kept.
    EXPECT_EQ(s.KVS.Version, "1.6.9");
  }

  // Four flags are too few, so the whole text gives way to the default, which has ones at the
  // tenth and twenty-sixth place. It is not padded. A text that is long enough is kept as it
  // stands.
  WriteBytes(dir / "t.ini", "[Drum]\nChannels=0101\n");
  EXPECT_EQ(LoadLimited(dir / "t.ini").Drum.Channels, "00000000010000000000000001000000");
  const std::string mine = "1000000001000000000000000100000000";
  WriteBytes(dir / "t.ini", "[Drum]\nChannels=" + mine + "\n");
  EXPECT_EQ(LoadLimited(dir / "t.ini").Drum.Channels, mine);
}

TEST(Settings, SaveKeepsEverythingItDoesNotOwn) {
  TempDir dir;
  const std::string path = dir / "Tavik.Ini";
  // A file from an older version with comments, unknown keys and an unknown section, LF-only.
  WriteBytes(path,
             "; written by hand\n"
             "[kvs]\n"
             "version=1.6.5\n"
             "MyOwnKey = some value ; with a comment\n"
             "voices=256\n"
             "ReleaseTime=10\n"
             "\n"
             "[Plugins]\n"
             "Path=/opt/x\n"
             "\n"
             "[Drum]\n"
             "DrumMap2=3, 11\n");
  TKVS s = LoadLimited(path);
  EXPECT_EQ(s.KVS.Voices, 500);
  s.Save();
  std::string saved = ReadBytes(path);
  // Keys already in the file are replaced where they stand, in the file's own spelling and order,
  // so voices comes before ReleaseTime here. Missing keys follow after the last one present,
  // beginning with UseASIO.
  const std::string head =
      "; written by hand\r\n"
      "[kvs]\r\n"
      "version=1.6.9\r\n"
      "MyOwnKey = some value ; with a comment\r\n"
      "voices=500\r\n"
      "ReleaseTime=64\r\n"
      "UseASIO=0\r\n";
  EXPECT_EQ(saved.substr(0, head.size()), head);
  // The added keys must end before the blank line that closes their section, or they would be read
  // as part of [Plugins]. In [Drum] the existing DrumMap2 stays first and Channels follows it.
  EXPECT_NE(
      saved.find("Priority=1\r\nMidiApi=\r\nLanguage=\r\nJackAutoConnect=1\r\n"
                 "JackChannelOutputs=0\r\nJackDestination=\r\n\r\n[Plugins]\r\nPath=/opt/x\r\n"
                 "\r\n[Drum]\r\nDrumMap2=3, "
                 "11\r\nChannels=00000000010000000000000001000000\r\n"),
      std::string::npos)
      << saved;
  EXPECT_NE(saved.find("\r\n\r\n[Boost]\r\nUse=0\r\n"), std::string::npos);
  // Sections the file did not have are added at its end in the settings' own order, which makes
  // [Channels] the last.
  const std::string tail =
      "\r\n\r\n[VelocityRate]\r\nUse=0\r\nLevel=100\r\n\r\n[Channels]\r\nLocks=\r\n"
      "WindowLeft=-1\r\nWindowTop=-1\r\nWindowWidth=0\r\nWindowHeight=0\r\n";
  EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
}

TEST(Settings, KoreanWindowsFileKeepsItsSoundFontPath) {
  TempDir dir;
  const std::string path = dir / "Tavik.Ini";
  // "D:\음악\GM.sf2" in CP949, made with the system's converter when it is there.
  const std::string cp949 = "D:\\\xC0\xBD\xBE\xC7\\GM.sf2";
  WriteBytes(path, "[KVS]\r\nVersion=1.6.9\r\nSoundFont=" + cp949 + "\r\n");
  TKVS s = LoadLimited(path);
  EXPECT_EQ(s.KVS.SoundFont, "D:\\음악\\GM.sf2");
  s.Save();
  // The path is written back as UTF-8, not in the encoding it was read from, and the next load has
  // to recognise it as such.
  EXPECT_NE(ReadBytes(path).find("SoundFont=D:\\음악\\GM.sf2\r\n"), std::string::npos);
}

TEST(Settings, FailedSaveLeavesTheOldFileAndNamesThePath) {
  TempDir dir;
  // A folder whose place is taken by a file: the save cannot even start.
  WriteBytes(dir / "blocked", "x");
  // Loading from such a path does not throw: the defaults stand, and the trouble shows at Save.
  TKVS blocked = LoadLimited(dir / "blocked/Tavik.Ini");
  try {
    blocked.Save();
    FAIL() << "no error";
  } catch (const SettingsWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir / "blocked/Tavik.Ini");
  }

  // A disk that fills up in the middle of the save (a file size limit even root obeys): the old
  // file is exactly as it was and no half-written file is left.
  const std::string path = dir / "Tavik.Ini";
  const std::string old = "[KVS]\r\nVersion=1.6.9\r\nVoices=300\r\nUnknown=1\r\n";
  WriteBytes(path, old);
  TKVS s = LoadLimited(path);
  s.KVS.Voices = 400;
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the file size limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write fails with an error instead, and Save can report it.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  // The soft limit alone is lowered, so the process may raise it again afterwards. 200 bytes hold
  // the 45 bytes of the old file but not the full set of keys, so the write breaks off part of the
  // way.
  struct rlimit small = saved;
  small.rlim_cur = 200;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The message is kept and compared after the limit and the handler are restored, so a failed
  // check cannot leave them in force for later tests. It stays empty if Save does not throw, and
  // the comparison then fails.
  std::string error;
  try {
    s.Save();
  } catch (const SettingsWriteError& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, "Unable to write to " + path);
  EXPECT_EQ(ReadBytes(path), old);
  // A temporary file left behind by the broken save would be counted here as a third entry.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // blocked, Tavik.Ini

  // A folder in place of the settings file: left alone.
  std::filesystem::create_directory(dir / "d.ini");
  TKVS d(dir / "d.ini");
  EXPECT_THROW(d.Save(), SettingsWriteError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "d.ini"));
}

TEST(Settings, ReadOnlyFileIsNotWritten) {
  TempDir dir;
  // Made read-only by its owner, directly or behind a link: the rename would go around the mode.
  const std::string path = dir / "Tavik.Ini";
  // The old version and the few keys matter: a save that went through would at least stamp 1.6.9
  // and change the bytes.
  const std::string old = "[KVS]\r\nVersion=1.6.5\r\nVoices=300\r\n";
  WriteBytes(path, old);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::filesystem::create_symlink(path, dir / "link.ini");
  for (const std::string& p : {path, dir / "link.ini"}) {
    TKVS s = LoadLimited(p);
    s.KVS.Voices = 400;
    // A read-only file is an ordinary result, not an exception, so the caller can tell it from a
    // failed write.
    EXPECT_EQ(s.Save(), TKVS::SaveResult::ReadOnly) << p;
    EXPECT_EQ(ReadBytes(path), old) << p;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));

  // Writable again: saved.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // Loaded anew, so the 400 set in the loop is gone and the file's own 300 is saved. The bytes
  // still differ from before, since the version is stamped and the missing keys are added.
  TKVS s = LoadLimited(path);
  EXPECT_EQ(s.Save(), TKVS::SaveResult::Saved);
  EXPECT_NE(ReadBytes(path).find("Voices=300\r\n"), std::string::npos);
  EXPECT_NE(ReadBytes(path), old);
}

TEST(Settings, FieldsListEveryKeyInFileOrder) {
  TKVS s("x");
  std::string keys;
  // Sections hands over each section's name and object, and Fields does the same for its keys.
  // Both visitors take auto& because sections are different types and fields are numbers or texts.
  // The order collected here is the order of a newly written file, so moving or adding a field
  // changes this list and kFirstRunFile together.
  s.Sections([&](const char* section, auto& sec) {
    keys += std::string("[") + section + "]";
    sec.Fields([&](const char* key, auto&) { keys += std::string(key) + ","; });
  });
  EXPECT_EQ(keys,
            "[KVS]Version,UseASIO,UseFloat,UseSinc,Use2Port,ASIODevice,SampleRate,Voices,Device,"
            "Device2,SoundFont,Volume,Interval,Latency,AutoReset,AutoResetDelay,UnloadWithReset,"
            "Original,GlobalReverb,GlobalChorus,ReleaseTime,VelocityToAttack,StereoEh,DefReverb,"
            "Caching,OverNote,UseGSReset,LoadingType,Priority,MidiApi,Language,"
            "JackAutoConnect,JackChannelOutputs,JackDestination,"
            "[Boost]Use,Bass,Treble,"
            "[Chorus]Preset,Level,Delay,Depth,Rate,FeedBack,ToReverb,"
            "[Delay]Preset,DelayType,Level,Time,FeedBack,UseDelaySysEx,"
            "[Drum]Channels,Level,Reverb,Chorus,CutOff,Reson,DrumMap2,DrumNoteFallback,"
            "[DXReverb]Use,Level,"
            "[Reverb]Preset,Level,Time,Delay,HighCutoff,LowCutoff,"
            "[VelocityRate]Use,Level,"
            "[Channels]Locks,WindowLeft,WindowTop,WindowWidth,WindowHeight,");
}

TEST(Settings, ChannelLocksRoundTripKeepingWhatTheyDoNotOwn) {
  TempDir dir;
  const std::string path = dir / "Tavik.Ini";
  // Someone else's key inside the section, and the window's place.
  WriteBytes(path,
             "[Channels]\nComment=mine\nLocks=10:128:25, 1:8:5\nWindowLeft=40\n"
             "WindowWidth=900\n");
  TKVS s = LoadLimited(path);
  // Channels count from 1 in the file and from 0 in memory: 10:128:25 becomes {9, 128, 25}. The
  // result is sorted by channel, although the file names channel 10 first.
  EXPECT_EQ(ParseChannelLocks(s.Channels.Locks),
            (std::vector<ChannelLockEntry>{{0, 8, 5}, {9, 128, 25}}));
  EXPECT_EQ(s.Channels.WindowLeft, 40);
  EXPECT_EQ(s.Channels.WindowTop, -1);  // not in the file: the first-run value
  s.Channels.Locks = FormatChannelLocks({{31, 0, 127}});
  s.Save();
  const std::string saved = ReadBytes(path);
  // WindowTop and WindowHeight were not in the file, so they follow the keys that were, and the
  // foreign Comment keeps its place.
  EXPECT_NE(saved.find("[Channels]\r\nComment=mine\r\nLocks=32:0:127\r\nWindowLeft=40\r\n"
                       "WindowWidth=900\r\nWindowTop=-1\r\nWindowHeight=0\r\n"),
            std::string::npos)
      << saved;
  EXPECT_EQ(ParseChannelLocks(LoadLimited(path).Channels.Locks),
            (std::vector<ChannelLockEntry>{{31, 0, 127}}));
}

TEST(Settings, ChannelLocksReadLeniently) {
  // A valid entry has exactly three whole numbers: a channel from 1 to 32, then 0 to 128, then 0
  // to 127. In the last row 33, 129 and 128 each go one past a limit, 2:0 has too few parts and
  // 2:0:1:4 too many, so 5:0:9 alone is left.
  const struct {
    const char* text;
    std::vector<ChannelLockEntry> locks;
  } kCases[] = {
      {"", {}},
      {"3:0:1", {{2, 0, 1}}},
      {" 2:0:4 ,1:128:0", {{0, 128, 0}, {1, 0, 4}}},  // blanks; sorted by channel
      {"1:0:1,1:0:2", {{0, 0, 1}}},                   // the first entry of a channel counts
      // Out of range or malformed entries are left out; the rest stays.
      {"0:0:1,33:0:1,2:129:0,2:0:128,2:0,2:0:1:4,x,2:0:1x,-1:0:0,5:0:9", {{4, 0, 9}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseChannelLocks(c.text), c.locks);
    // Formatting need not give back the original text, but reading its output must give the same
    // list, the empty one included.
    EXPECT_EQ(ParseChannelLocks(FormatChannelLocks(c.locks)), c.locks);
  }
}

}  // namespace
}  // namespace tavik
