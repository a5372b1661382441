// tavik-render through the real synthesizer with the General MIDI font: after an XG System On, a
// channel that selects bank MSB 127 plays its kick and snare as channel 10 does; without XG
// System On the same channel plays a melodic preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/render.h"
#include "audio/backend/fluid_synth.h"
#include "common/fixtures.h"
#include "common/temp_dir.h"

namespace tavik::test {
namespace {

constexpr const char* kGmFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A format-0 file, 480 ticks per beat at 120 bpm (960 ticks a second); events are
// {delta ticks, bytes}.
struct TimedBytes {
  int delta;
  std::vector<std::uint8_t> bytes;
};
std::string Smf(const std::vector<TimedBytes>& events) {
  std::string track;
  for (const TimedBytes& ev : events) {
    std::uint32_t v = static_cast<std::uint32_t>(ev.delta);
    std::string vlq(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) vlq.insert(vlq.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    track += vlq + std::string(ev.bytes.begin(), ev.bytes.end());
  }
  track += std::string("\x00\xFF\x2F\x00", 4);
  const auto n = static_cast<std::uint32_t>(track.size());
  return std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk", 18) + static_cast<char>(n >> 24) +
         static_cast<char>(n >> 16) + static_cast<char>(n >> 8) + static_cast<char>(n) + track;
}

// Kick, snare, kick, snare on channel ch (0-15), a quarter second each, half a second apart.
std::vector<TimedBytes> KickSnare(int ch) {
  std::vector<TimedBytes> out;
  const auto on = static_cast<std::uint8_t>(0x90 | ch), off = static_cast<std::uint8_t>(0x80 | ch);
  for (std::uint8_t key : {36, 38, 36, 38}) {
    out.push_back({240, {on, key, 100}});
    out.push_back({240, {off, key, 0}});
  }
  return out;
}

// RMS of the rendered 16-bit stereo file in 20 ms windows.
std::vector<double> Envelope(const std::string& wav) {
  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<double> out;
  constexpr std::size_t kHeader = 44, kWindow = 882;  // frames
  const std::size_t frames = bytes.size() > kHeader ? (bytes.size() - kHeader) / 4 : 0;
  for (std::size_t start = 0; start + kWindow <= frames; start += kWindow) {
    double sum = 0;
    for (std::size_t i = 0; i < 2 * kWindow; ++i) {
      std::int16_t s;
      std::memcpy(&s, bytes.data() + kHeader + 2 * (2 * start + i), 2);
      sum += double(s) * s;
    }
    out.push_back(std::sqrt(sum / (2 * kWindow)) / 32768.0);
  }
  return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) ma += a[i] / n, mb += b[i] / n;
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double LevelDb(const std::vector<double>& env) {
  double sum = 0;
  for (double v : env) sum += v * v;
  return 10 * std::log10(sum / std::max<std::size_t>(env.size(), 1) + 1e-20);
}

TEST(RenderXgDrums, ABankMsb127PartSoundsLikeChannel10) {
  if (!std::ifstream(kGmFont)) TAVIK_MISSING_FIXTURE(std::string(kGmFont) + " is not installed");
  TempDir dir;
  WriteBytes(dir / "t.ini", "");
  const auto render = [&](const std::string& name, std::vector<TimedBytes> events) {
    WriteBytes(dir / (name + ".mid"), Smf(events));
    RenderOptions o;
    o.input = dir / (name + ".mid");
    o.output = dir / (name + ".wav");
    o.ini = dir / "t.ini";
    o.font = kGmFont;
    FluidSynthLayer synth;
    std::ostringstream out, err;
    EXPECT_EQ(RunRender(o, synth, out, err, nullptr), 0) << name << ": " << err.str();
    return Envelope(o.output);
  };
  const TimedBytes xgOn = {0, {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}};
  const std::vector<TimedBytes> kitOnChannel2 = {{0, {0xB1, 0, 127}}, {0, {0xC1, 0}}};
  const auto join = [](std::initializer_list<std::vector<TimedBytes>> parts) {
    std::vector<TimedBytes> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };

  const std::vector<double> channel10 = render("ch10", KickSnare(9));
  const std::vector<double> xg = render("xg", join({{xgOn}, kitOnChannel2, KickSnare(1)}));
  const std::vector<double> plain = render("plain", join({kitOnChannel2, KickSnare(1)}));
  ASSERT_GT(channel10.size(), 100u);  // two seconds and the tail
  EXPECT_GT(LevelDb(channel10), -60.0);

  EXPECT_GT(Correlation(xg, channel10), 0.99);
  EXPECT_NEAR(LevelDb(xg), LevelDb(channel10), 0.5);
  // Without XG System On the channel plays a melodic preset: another envelope.
  EXPECT_LT(Correlation(plain, channel10), 0.9)
      << "levels " << LevelDb(plain) << " / " << LevelDb(channel10) << " dB";
}

}  // namespace
}  // namespace tavik::test
