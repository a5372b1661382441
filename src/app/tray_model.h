// Where the main window goes when it hides, decided without the toolkit. Into the tray when the
// desktop has one, else minimised (the taskbar is then the way back). A desktop whose tray
// comes up after Tavik (a login autostart with -H before the panel) is asked again on each tick
// until a tray appears; a window that was minimised for want of one then moves into it.
#pragma once

#include <functional>

namespace tavik {

class TrayModel {
 public:
  // Asks the desktop whether it has a tray now; the window sets it, tests fake it.
  std::function<bool()> probe;

  enum class Hide { IntoTray, Minimise };
  struct Tick {
    bool showIcon = false;      // the tray has just appeared: show the icon in it
    bool moveIntoTray = false;  // the window minimised in its place now hides into it
    bool operator==(const Tick&) const = default;
  };

  // The first look, as the window is made.
  bool Probe();
  bool available() const { return available_; }
  // Fixes the answer (a tray that is known to be there, or not) without asking.
  void SetAvailable(bool available) { available_ = available; }

  // The window hides (start with -H, "감추기"): how.
  Hide HideWindow();
  // The window came back (tray click, taskbar, a second start).
  void WindowShown() { minimisedForTray_ = false; }
  // A timer tick: while there is no tray, the desktop is asked again.
  Tick OnTimer();

 private:
  bool available_ = false;
  bool minimisedForTray_ = false;
};

}  // namespace tavik
