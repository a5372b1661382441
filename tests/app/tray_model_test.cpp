#include "app/tray_model.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// The tray of a desktop whose panel may come up after Tavik: each row hides the window (or
// not), maybe brings it back, then lets the tray appear and ticks.
TEST(TrayModel, HidingFallsBackOnceAndATrayThatAppearsLaterTakesTheWindow) {
  using H = TrayModel::Hide;
  struct Row {
    const char* what;
    bool trayAtStart, hide, shownAgain;
    H hideAs;
    TrayModel::Tick tick;  // the tick after the tray appeared
  };
  const Row rows[] = {
      {"tray from the start", true, true, false, H::IntoTray, {}},
      {"hidden without a tray", false, true, false, H::Minimise, {true, true}},
      {"brought back before the tray", false, true, true, H::Minimise, {true, false}},
      {"never hidden", false, false, false, H::Minimise, {true, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    bool tray = r.trayAtStart;
    int asked = 0;
    TrayModel m;
    m.probe = [&] {
      ++asked;
      return tray;
    };
    EXPECT_EQ(m.Probe(), r.trayAtStart);
    if (r.hide) {
      EXPECT_EQ(m.HideWindow(), r.hideAs);
    }
    if (r.shownAgain) m.WindowShown();
    EXPECT_EQ(m.OnTimer(), TrayModel::Tick{});  // no news while nothing changed
    tray = true;
    EXPECT_EQ(m.OnTimer(), r.tick);
    EXPECT_TRUE(m.available());
    const int askedOnce = asked;
    EXPECT_EQ(m.OnTimer(), TrayModel::Tick{});
    EXPECT_EQ(asked, askedOnce);  // a tray once seen is not asked for again
    EXPECT_EQ(m.HideWindow(), H::IntoTray);
  }
}

}  // namespace
}  // namespace tavik
