/*
 * Prints loading progress and messages to a stream, or nothing when it is null; RunLoading makes a
 * progress line for one load and ends it before returning.
 */
#include "soundfont/console_ui.h"

namespace tavik {

void ConsoleProgress::Advance(int done, int total) {
  if (!out_ || total <= 0) return;
  // Widened before multiplying, since done * 100 could overflow an int.
  int percent = static_cast<int>(static_cast<long long>(done) * 100 / total);
  // Redraws only when the percentage changes, but the last step is shown even so.
  if (percent == shownPercent_ && done != total) return;
  shownPercent_ = percent;
  std::fprintf(out_, "\rLoading instruments: %3d%% (%d/%d)", percent, done, total);
  std::fflush(out_);
}

void ConsoleProgress::Finish() {
  // -1 means no line was drawn, so none is ended.
  if (out_ && shownPercent_ >= 0) std::fprintf(out_, "\n");
  shownPercent_ = -1;
}

bool ConsoleFontUi::AskSaveChanges() {
  if (out_) std::fprintf(out_, "%s %s\n", kAskSaveGroup, saveAnswer_ ? "(saved)" : "(not saved)");
  return saveAnswer_;
}

void ConsoleFontUi::Warning(const std::string& text) {
  if (out_) std::fprintf(out_, "Tavik: %s\n", text.c_str());
}

void ConsoleFontUi::Error(const std::string& text) {
  if (out_) std::fprintf(out_, "Tavik: error: %s\n", text.c_str());
}

LoadAllResult ConsoleFontUi::RunLoading(SoundFonts& fonts, int) {
  ConsoleProgress progress(out_);
  const LoadAllResult r = LoadAllPresets(fonts, &progress);
  progress.Finish();
  return r;
}

}  // namespace tavik
