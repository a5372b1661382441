#include "audio/wav_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;

class Wav : public ::testing::Test {
 protected:
  void SetUp() override { dir = tmp.path(); }
  static std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static std::uint32_t U32(const std::string& s, size_t at) {
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  }
  static std::uint16_t U16(const std::string& s, size_t at) {
    std::uint16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
  }
  size_t Entries() const { return std::distance(fs::directory_iterator(dir), {}); }
  test::TempDir tmp;  // unique per run, removed with its files
  fs::path dir;
};

TEST_F(Wav, HeaderAndDataForBothFormats) {
  {
    WavWriter w;
    ASSERT_TRUE(w.Open((dir / "a.wav").string(), 44100, 2, false)) << w.Error();
    const std::int16_t s[6] = {1, -1, 32767, -32768, 5, 6};
    ASSERT_TRUE(w.Write16(s, 3));
    EXPECT_FALSE(fs::exists(dir / "a.wav"));  // nothing under the target's name until finished
    ASSERT_TRUE(w.Finish()) << w.Error();
  }
  std::string a = Read(dir / "a.wav");
  ASSERT_EQ(a.size(), 44u + 12u);
  EXPECT_EQ(a.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(a, 4), a.size() - 8);
  EXPECT_EQ(a.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U16(a, 20), 1);  // PCM
  EXPECT_EQ(U16(a, 22), 2);
  EXPECT_EQ(U32(a, 24), 44100u);
  EXPECT_EQ(U32(a, 28), 44100u * 4);
  EXPECT_EQ(U16(a, 32), 4);
  EXPECT_EQ(U16(a, 34), 16);
  EXPECT_EQ(a.substr(36, 4), "data");
  EXPECT_EQ(U32(a, 40), 12u);
  EXPECT_EQ(static_cast<std::int16_t>(U16(a, 48)), 32767);

  WavWriter f;
  ASSERT_TRUE(f.Open((dir / "f.wav").string(), 48000, 2, true));
  const float x[4] = {0.5f, -0.25f, 1.0f, 0.0f};
  ASSERT_TRUE(f.WriteFloat(x, 2));
  EXPECT_FALSE(f.Write16(nullptr, 0));  // the wrong format is refused and the file dropped
  EXPECT_FALSE(f.Finish());
  EXPECT_EQ(Entries(), 1u);  // only a.wav

  ASSERT_TRUE(f.Open((dir / "f.wav").string(), 48000, 2, true));
  ASSERT_TRUE(f.WriteFloat(x, 2));
  ASSERT_TRUE(f.Finish());
  const std::string b = Read(dir / "f.wav");
  EXPECT_EQ(U16(b, 20), 3);  // IEEE float
  EXPECT_EQ(U16(b, 34), 32);
  EXPECT_EQ(U32(b, 40), 16u);
  float back;
  std::memcpy(&back, b.data() + 44, 4);
  EXPECT_EQ(back, 0.5f);
}

TEST_F(Wav, NoPartialFileOnFailure) {
  // An old file of the same name stays as it was when the new one is abandoned.
  std::ofstream(dir / "out.wav") << "old";
  {
    WavWriter w;
    ASSERT_TRUE(w.Open((dir / "out.wav").string(), 44100, 2, false));
    const std::int16_t s[2] = {1, 2};
    ASSERT_TRUE(w.Write16(s, 1));
  }  // destroyed unfinished
  EXPECT_EQ(Read(dir / "out.wav"), "old");
  EXPECT_EQ(Entries(), 1u);

  WavWriter w;
  EXPECT_FALSE(w.Open((dir / "missing" / "x.wav").string(), 44100, 2, false));
  EXPECT_NE(w.Error().find("x.wav"), std::string::npos);
  EXPECT_FALSE(w.Finish());
  // The target is a folder: the rename fails and the temporary file goes.
  fs::create_directories(dir / "d.wav" / "inner");
  ASSERT_TRUE(w.Open((dir / "d.wav").string(), 44100, 2, false));
  EXPECT_FALSE(w.Finish());
  EXPECT_NE(w.Error().find("d.wav"), std::string::npos);
  EXPECT_EQ(Entries(), 2u);
}

}  // namespace
}  // namespace tavik
