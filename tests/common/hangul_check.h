// For window tests in English: EXPECT_TRUE(NoHangul(window)) fails with every Korean text the
// window still shows, and where it is.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include "app/gui/hangul_texts.h"

namespace tavik::test {

inline ::testing::AssertionResult NoHangul(const QWidget& root) {
  const std::vector<HangulText> found = FindHangulTexts(root);
  if (found.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << found.size() << " Korean text(s) left:";
  for (const HangulText& t : found)
    failure << "\n  " << t.where.toStdString() << " = \"" << t.text.toStdString() << '"';
  return failure;
}

}  // namespace tavik::test
