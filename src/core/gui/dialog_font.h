// The windows' fonts: "굴림" (Gulim) 12 px, and "MS Sans Serif" 11 px for a few small controls and
// the editor's grids, are Windows fonts that Linux desktops lack. They are mapped once, for every
// window, to installed ones: NanumGothic (fonts-nanum), a Korean sans font of the same build,
// also for the Latin one.
#pragma once

#include <QFont>
#include <QStringList>

namespace tavik {

inline void SubstituteWindowFonts() {
  static const bool substituted = [] {
    const QStringList korean{QStringLiteral("NanumGothic"), QString::fromUtf8("나눔고딕")};
    for (const char* name : {"굴림", "Gulim"})
      QFont::insertSubstitutions(QString::fromUtf8(name), korean);
    // NanumGothic's Latin letters are narrow enough for the editor's column widths, which
    // DejaVu Sans overflows ("Soundfont name").
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("NanumGothic"), QStringLiteral("DejaVu Sans")});
    return true;
  }();
  (void)substituted;
}

// "굴림" 12 px, every window's font unless it says otherwise.
inline QFont DialogFont() {
  SubstituteWindowFonts();
  QFont f(QString::fromUtf8("굴림"));
  f.setPixelSize(12);
  return f;
}

}  // namespace tavik
