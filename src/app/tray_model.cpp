/*
 * Remembers whether a tray was found and whether hiding had to minimise the window, so a later
 * tick can move it.
 */
#include "app/tray_model.h"

#include <utility>

namespace tavik {

bool TrayModel::Probe() {
  available_ = probe && probe();
  return available_;
}

TrayModel::Hide TrayModel::HideWindow() {
  if (available_) return Hide::IntoTray;
  minimisedForTray_ = true;
  return Hide::Minimise;
}

TrayModel::Tick TrayModel::OnTimer() {
  if (available_ || !Probe()) return {};
  return {true, std::exchange(minimisedForTray_, false)};
}

}  // namespace tavik
