// The windows' texts through Qt's translation system. The Korean texts are the source strings
// (and what a Korean interface shows unchanged); every window puts its texts on widgets through
// Tr, so the English translation reaches them wherever they come from: a literal of the window
// or a toolkit-free table. scripts/update_translations.py collects the sources for the .ts file.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

namespace tavik {

inline constexpr const char* kTrContext = "Tavik";

inline QString Tr(const char* korean) {
  if (!korean || !*korean) return QString();
  return QCoreApplication::translate(kTrContext, korean);
}
inline QString Tr(const std::string& korean) { return Tr(korean.c_str()); }
inline QString Tr(const QString& korean) { return Tr(korean.toStdString()); }

// A message that may carry a detail (a file name) after its first line break: the whole text
// when it is a known source, else its head through the first '\n' translated and the rest kept.
inline QString TrMessage(const std::string& text) {
  const QString whole = Tr(text);
  if (whole != QString::fromStdString(text)) return whole;
  const auto nl = text.find('\n');
  if (nl == std::string::npos) return whole;
  return Tr(text.substr(0, nl + 1)) + QString::fromStdString(text.substr(nl + 1));
}

}  // namespace tavik
