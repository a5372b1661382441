// The effect pages of the main window's advanced panel: reverb, chorus, delay, boost and the
// other options, each control bound to the effect unit's handlers and its Controls model.
#pragma once

#include <QTabWidget>
#include <functional>
#include <vector>

namespace tavik {

class EffectUnit;
struct EffectPageControl;

class EffectPages : public QTabWidget {
  Q_OBJECT
 public:
  // objectName "pcEffect"; the main window places it at 8,9 (362 x 217) on pnAdvanced.
  // While it exists it shows every change the unit makes itself (its ControlsChanged hook; a
  // hook set before is still called first, and is put back when the pages go).
  explicit EffectPages(EffectUnit& effects, QWidget* parent = nullptr);
  ~EffectPages() override;
  // Shows every value of the unit's Controls model with the widgets' signals blocked, so no
  // handler runs and nothing is sent twice (start-up, presets, SysEx delay news).
  void SyncFromModel();
  // Tick marks of the 14 effect track bars at Min, Min + Step, ... (start-up and page changes).
  void SetEffectTicks();

 private:
  struct Bound {
    const EffectPageControl* def;
    QWidget* widget;
  };
  void pcEffectChange(int index);
  // A widget now shows value because of the user (or a label double click): run its handler.
  void ControlChanged(const EffectPageControl& def, int value);
  QWidget* Widget(const std::string& name) const;

  EffectUnit& effects_;
  std::vector<Bound> controls_;
  std::function<void()> previousControlsChanged_;
};

}  // namespace tavik
