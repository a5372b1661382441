// Window tests save what they show when TAVIK_SHOTS_DIR names a folder (for looking at the
// windows without a display); without it they write nothing.
#pragma once

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace tavik::testing {

inline void SaveShot(QWidget& w, const char* name) {
  const QString dir = qEnvironmentVariable("TAVIK_SHOTS_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  w.grab().save(dir + "/" + name + ".png");
}

}  // namespace tavik::testing
