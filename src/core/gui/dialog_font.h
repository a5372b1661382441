// The windows' font: "굴림" (Gulim) 12 px, which Linux desktops lack; it is substituted by
// NanumGothic (fonts-nanum), a Korean sans font of the same build.
#pragma once

#include <QFont>
#include <QStringList>

namespace tavik {

inline QFont DialogFont() {
  static const bool substituted = [] {
    for (const char* name : {"굴림", "Gulim"})
      if (QFont::substitutes(QString::fromUtf8(name)).isEmpty())
        QFont::insertSubstitutions(QString::fromUtf8(name), {"NanumGothic", "Nanum Gothic"});
    return true;
  }();
  (void)substituted;
  QFont f(QString::fromUtf8("굴림"));
  f.setPixelSize(12);
  return f;
}

}  // namespace tavik
