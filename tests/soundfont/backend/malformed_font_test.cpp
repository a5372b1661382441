// Damaged soundfonts against the real synthesizer layer: each generated font is patched in one
// place. A font that cannot be played correctly is refused with the warning that names the file,
// nothing crashes, and the font loaded before stays loaded and audible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"
#include "engine/engine.h"
#include "soundfont/font_fixture.h"
#include "soundfont/fonts.h"

namespace tavik::test {
namespace {

using Image = std::vector<std::uint8_t>;

// Offset of the first chunk with this id (its header); the body follows 8 bytes later.
std::size_t ChunkAt(const Image& b, const char* id) {
  const auto it = std::search(b.begin(), b.end(), id, id + 4);
  return it == b.end() ? 0 : static_cast<std::size_t>(it - b.begin());
}
std::uint32_t U32(const Image& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
void Put16(Image& b, std::size_t at, unsigned v) {
  b[at] = v & 255;
  b[at + 1] = (v >> 8) & 255;
}
void Put32(Image& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xffff);
  Put16(b, at + 2, v >> 16);
}
// Sets the amount of the first generator `op` in the generator chunk `id` (pgen or igen).
void SetGenerator(Image& b, const char* id, unsigned op, unsigned amount) {
  const std::size_t c = ChunkAt(b, id);
  for (std::size_t at = c + 8; at < c + 8 + U32(b, c + 4); at += 4)
    if (static_cast<unsigned>(b[at] | b[at + 1] << 8) == op) return Put16(b, at + 2, amount);
  ADD_FAILURE() << "no generator " << op << " in " << id;
}
// Turns the first instrument generator (the piano's release) into a start offset of `frames`.
void StartPiano(Image& b, unsigned frames) {
  const std::size_t at = ChunkAt(b, "igen") + 8;
  Put16(b, at, 0);  // startAddrsOffset
  Put16(b, at + 2, frames);
}
// Makes chunk `id` (inside the pdta list) longer by `n` zero bytes, keeping the RIFF and LIST
// sizes consistent, so only the chunk's own size is wrong.
void Grow(Image& b, const char* id, std::uint32_t n) {
  const std::size_t c = ChunkAt(b, id), list = ChunkAt(b, "pdta") - 8;
  const std::uint32_t size = U32(b, c + 4);
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(c + 8 + size), n, 0);
  Put32(b, c + 4, size + n);
  Put32(b, list + 4, U32(b, list + 4) + n);
  Put32(b, 4, U32(b, 4) + n);
}

class MalformedFont : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.synth = &synth;
    engine.LastChannel = 15;
    engine.LoadingType = 0;
    engine.SynthStream = synth.StreamCreate(16, kStreamDecode | kStreamFloat, 44100);
    ASSERT_NE(engine.SynthStream, 0u);
    fonts = std::make_unique<SoundFonts>(engine, &ui);
    fonts->unmuteDelayMs = 0;
    fonts->Cache().startDelayMs = 0;
    good = dir / "good.sf2";
    ASSERT_TRUE(Sf2Writer::Standard().Write(good));
    ASSERT_TRUE(fonts->LoadSoundFont(good));
  }
  void TearDown() override {
    fonts.reset();
    if (engine.SynthStream) synth.StreamFree(engine.SynthStream);
  }
  // Peak of a note on channel 0 (the piano, program 0).
  float NotePeak() {
    MidiInputCallback(engine, kMimData, 0, 0xC0u, nullptr);
    MidiInputCallback(engine, kMimData, 0, 0x90u | (69u << 8) | (100u << 16), nullptr);
    std::vector<float> out(4410 * 2);
    synth.ChannelGetData(engine.SynthStream, out.data(),
                         static_cast<std::uint32_t>(out.size() * sizeof(float)));
    MidiInputCallback(engine, kMimData, 0, 0x80u | (69u << 8), nullptr);
    synth.StreamEvent(engine.SynthStream, 0, kEventSoundOff, 0);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak;
  }

  TempDir dir;
  std::string good;
  FluidSynthLayer synth;
  Engine engine;
  TestUi ui;
  std::unique_ptr<SoundFonts> fonts;
};

TEST_F(MalformedFont, RefusedWithTheFileNamedAndTheLoadedFontKept) {
  const Image base = Sf2Writer::Standard().Build();
  const std::size_t shdr = ChunkAt(base, "shdr") + 8;
  struct Case {
    const char* name;
    std::function<void(Image&)> patch;
  } cases[] = {
      {"sample_index_out_of_range", [](Image& b) { SetGenerator(b, "igen", 53, 99); }},
      {"instrument_index_out_of_range", [](Image& b) { SetGenerator(b, "pgen", 41, 99); }},
      {"sample_headers_not_whole_records", [](Image& b) { Grow(b, "shdr", 2); }},
      {"preset_zones_not_whole_records", [](Image& b) { Grow(b, "pbag", 2); }},
      {"sample_end_past_the_data",
       [&](Image& b) {
         Put32(b, shdr + 24, 0x00100000);  // end
         Put32(b, shdr + 32, 0x00100000);  // loop end
       }},
      // The piano's sample is one loop of 2000 frames: started at its end, FluidSynth would
      // restart the voice at the loop start and read before the sample.
      {"looping_zone_starting_at_its_loop_end", [](Image& b) { StartPiano(b, 2000); }},
      {"truncated_in_the_preset_data", [](Image& b) { b.resize(b.size() - 100); }},
      {"truncated_in_the_samples", [](Image& b) { b.resize(ChunkAt(b, "smpl") + 2000); }},
      {"truncated_in_the_header", [](Image& b) { b.resize(10); }},
  };
  ASSERT_GT(NotePeak(), 0.01f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image bytes = base;
    c.patch(bytes);
    const std::string path = dir / (std::string(c.name) + ".sf2");
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
    ui.warnings.clear();

    EXPECT_FALSE(fonts->LoadSoundFont(path));
    EXPECT_EQ(ui.warnings, std::vector<std::string>{std::string(kWarnFontNotLoaded) + path});
    EXPECT_FALSE(FluidSynthLayer::LastFontError().empty());
    EXPECT_EQ(fonts->CurrentFontFile, good);
    EXPECT_GT(NotePeak(), 0.01f) << "the font loaded before no longer plays";
  }
}

// A looping zone may start anywhere inside its loop.
TEST_F(MalformedFont, LoopingZoneStartingInsideItsLoopPlays) {
  Image bytes = Sf2Writer::Standard().Build();
  StartPiano(bytes, 1999);
  const std::string path = dir / "late_start.sf2";
  WriteBytes(path, std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(fonts->LoadSoundFont(path));
  EXPECT_EQ(fonts->CurrentFontFile, path);
  EXPECT_GT(NotePeak(), 0.01f);
}

// A 24-bit chunk shorter than the sample data is ignored (as the SF2 format asks): the font
// plays its 16-bit samples.
TEST_F(MalformedFont, ShortTwentyFourBitChunkIsIgnored) {
  Sf2Writer w = Sf2Writer::Standard();
  w.sm24Bytes = 10;
  const std::string path = dir / "short24.sf2";
  ASSERT_TRUE(w.Write(path));
  ASSERT_TRUE(fonts->LoadSoundFont(path));
  EXPECT_TRUE(ui.warnings.empty());
  EXPECT_EQ(fonts->CurrentFontFile, path);
  EXPECT_GT(NotePeak(), 0.01f);
}

}  // namespace
}  // namespace tavik::test
