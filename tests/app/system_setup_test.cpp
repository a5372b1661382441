// tavik-render and tavik-trace promise what the program does: for one settings file, the
// synthesizer they start must receive what the live session's start-up sends it.
#include "app/system_setup.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/render.h"
#include "app/session.h"
#include "app/trace.h"
#include "audio/recording_synth.h"
#include "common/fake_midi_system.h"
#include "common/quiet_output.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

RecordingSynth::FakeFont Font() {
  RecordingSynth::FakeFont font;
  font.presets = {{0, "Piano"}, {25, "Guitar"}, {128 * 256, "Standard"}};
  return font;
}

// tavik-trace's --font: the stand-in font instead of a real file's presets.
bool StandInFont(RecordingSynth& synth, const std::string& file, std::vector<std::string>*) {
  synth.AddFont(file, Font());
  return true;
}

std::vector<std::string> Lines(const std::vector<RecordedEvent>& events) {
  std::vector<std::string> out;
  for (const RecordedEvent& e : events)
    out.push_back(std::to_string(e.channel) + ' ' + std::to_string(e.event) + ' ' +
                  std::to_string(e.param));
  return out;
}

template <typename T>
std::vector<T> Prefix(const std::vector<T>& v, std::size_t n) {
  return std::vector<T>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
}

TEST(SystemStart, RenderAndTraceStartTheSynthesizerAsTheSessionDoes) {
  const test::TempDir dir;
  const std::string font = dir / "font.sf2", ini = dir / "t.ini", mid = dir / "empty.mid";
  test::WriteBytes(font, "stand-in");  // the render checks that the file can be read
  // Settings away from their defaults wherever the start-up reads them.
  test::WriteBytes(ini,
                   "[KVS]\r\nVersion=1.6.9\r\nSoundFont=" + font +
                       "\r\nUseFloat=1\r\nUseSinc=1\r\nUse2Port=1\r\nVoices=64\r\nVolume=20\r\n"
                       "GlobalReverb=10\r\nGlobalChorus=5\r\nStereoEh=20\r\nLoadingType=2\r\n"
                       "AutoReset=1\r\n[Boost]\r\nUse=1\r\nBass=6\r\n[DXReverb]\r\nUse=1\r\n"
                       "Level=10\r\n[VelocityRate]\r\nUse=1\r\nLevel=150\r\n[Reverb]\r\n"
                       "Preset=3\r\nLevel=90\r\n[Chorus]\r\nPreset=2\r\n[Delay]\r\nPreset=2\r\n"
                       "DelayType=1\r\nTime=200\r\n[Drum]\r\nChannels=1000000001" +
                       std::string(22, '0') +
                       "\r\nDrumMap2=1,10\r\nReverb=20\r\nCutOff=40\r\nDrumNoteFallback=0\r\n");
  test::WriteBytes(mid, std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26));

  RecordingSynth live;
  live.AddFont(font, Font());
  testing::QuietOutput audio;
  testing::FakeMidiSystem midi;
  Session session(live, audio, midi, nullptr);
  StartupEnvironment env;
  env.Args = {"--no-gui", "--ini=" + ini};
  env.ExecutableDir = env.CurrentDir = dir.path();
  env.SetNice = [](int) {};
  ASSERT_TRUE(session.Create(env));
  session.fonts().unmuteDelayMs = 0;
  session.Init();
  ASSERT_EQ(session.loadedFont(), font);
  const std::vector<std::string> calls = live.Calls();
  const std::vector<RecordedEvent> events = live.Events();
  ASSERT_FALSE(events.empty());

  // The render goes on after its start-up (the file, its ticks, the end): what came first must
  // be the session's start-up, call by call.
  RecordingSynth rendered;
  rendered.AddFont(font, Font());
  RenderOptions o;
  o.input = mid;
  o.output = dir / "out.wav";
  o.ini = ini;
  std::ostringstream out, err;
  ASSERT_EQ(RunRender(o, rendered, out, err, nullptr), 0) << err.str();
  EXPECT_EQ(Prefix(rendered.Calls(), calls.size()), calls);
  EXPECT_EQ(Prefix(rendered.Events(), events.size()), events);

  // The trace's start-up, printed: the same events, between the engine's notifications.
  TraceOptions t;
  t.ini = ini;
  t.font = font;
  t.startup = true;
  std::ostringstream traced;
  Tracer tracer(t, traced, &err, &StandInFont);
  std::string error;
  ASSERT_TRUE(tracer.Startup(error)) << error;
  std::vector<std::string> lines;
  std::istringstream in(traced.str());
  for (std::string line; std::getline(in, line);)
    if (line.rfind("notify ", 0) != 0) lines.push_back(line);
  EXPECT_EQ(lines, Lines(events));
}

}  // namespace
}  // namespace tavik
