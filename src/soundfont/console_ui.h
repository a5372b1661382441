// The loading's questions, warnings and progress for the command-line tools: the question gets
// a fixed answer (the tools never change a group), messages and a progress line go to a stream.
#pragma once

#include <cstdio>
#include <string>

#include "soundfont/fonts.h"
#include "soundfont/loading.h"

namespace tavik {

class ConsoleProgress : public LoadProgress {
 public:
  explicit ConsoleProgress(std::FILE* out) : out_(out) {}
  void Advance(int done, int total) override;
  bool StopRequested() override { return false; }
  void Finish();  // ends the progress line

 private:
  std::FILE* out_;
  int shownPercent_ = -1;
};

class ConsoleFontUi : public FontUi {
 public:
  explicit ConsoleFontUi(std::FILE* out = stderr, bool saveAnswer = false)
      : out_(out), saveAnswer_(saveAnswer) {}
  bool AskSaveChanges() override;
  void Warning(const std::string& text) override;
  void Error(const std::string& text) override;
  // Loads every preset with a progress line ("Loading instruments: 45% (106/235)").
  LoadAllResult RunLoading(SoundFonts& fonts, int count) override;

 private:
  std::FILE* out_;
  bool saveAnswer_;
};

}  // namespace tavik
