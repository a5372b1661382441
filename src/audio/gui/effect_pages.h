// The effect pages of the main window's advanced panel: reverb, chorus, delay, boost and the
// other options, each control bound to the effect unit's handlers and its Controls model.
#pragma once

#include <QTabWidget>

namespace tavik {

class EffectUnit;

class EffectPages : public QTabWidget {
  Q_OBJECT
 public:
  // objectName "pcEffect"; the main window places it at 8,9 (362 x 217) on pnAdvanced.
  explicit EffectPages(EffectUnit& effects, QWidget* parent = nullptr);
  // Shows every value of the unit's Controls model with the widgets' signals blocked, so no
  // handler runs and nothing is sent twice (start-up, presets, SysEx delay news).
  void SyncFromModel();

 private:
  EffectUnit& effects_;
};

}  // namespace tavik
