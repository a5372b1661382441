// A recording synthesizer with fake fonts backed by empty files in a temporary folder, an engine,
// and the soundfont list under test; the test's FontUi records questions and messages.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/recording_synth.h"
#include "common/temp_dir.h"
#include "engine/engine.h"
#include "soundfont/fonts.h"
#include "soundfont/loading.h"

namespace tavik::test {

class TestUi : public FontUi {
 public:
  bool answerSave = false;
  int asked = 0;
  std::vector<std::string> warnings, errors;
  bool AskSaveChanges() override {
    ++asked;
    return answerSave;
  }
  void Warning(const std::string& text) override { warnings.push_back(text); }
  void Error(const std::string& text) override { errors.push_back(text); }
};

class FontFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.synth = &synth;
    engine.LastChannel = 15;
    engine.LoadingType = 0;
    engine.SynthStream = synth.StreamCreate(16, 0, 44100);
    fonts = std::make_unique<SoundFonts>(engine, &ui);
    fonts->unmuteDelayMs = 0;
    fonts->Cache().startDelayMs = 0;
    synth.Clear();
  }
  void TearDown() override { fonts.reset(); }

  // An empty file that the recording synthesizer opens as a font with these presets.
  std::string MakeFont(const std::string& name, std::map<int, std::string> presets,
                       std::uint64_t bytesPerPreset = 1000, const std::string& folder = "") {
    std::string path = (folder.empty() ? dir.path() : folder) + "/" + name;
    WriteBytes(path, "");
    synth.AddFont(path, RecordingSynth::FakeFont{std::move(presets), bytesPerPreset});
    return path;
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir / name;
    WriteBytes(path, bytes);
    return path;
  }
  // Calls of the recording synthesizer that start with prefix.
  std::vector<std::string> CallsStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : synth.Calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  TempDir dir;
  RecordingSynth synth;
  Engine engine;
  TestUi ui;
  std::unique_ptr<SoundFonts> fonts;
};

inline int Key(int bank, int program) { return bank * 256 + program; }

}  // namespace tavik::test
