// TfrConfig: the modeless configuration dialog for the settings that take effect at the next
// start. The controls mirror a ConfigForm; what they decide is in settings/config_form.h.
#pragma once

#include <QDialog>
#include <functional>

#include "settings/config_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tavik {

class TfrConfig : public QDialog {
  Q_OBJECT
 public:
  // requestRestart: the main window's restart (marks the restart and closes the main window).
  explicit TfrConfig(std::function<void()> requestRestart, QWidget* parent = nullptr);

  // Stores the settings, fills the controls from them and shows the dialog without blocking the
  // main window; when already shown, the refill drops unapplied edits and brings it forward.
  void ShowSettings(TKVS& settings);

  ConfigForm Form() const;
  void SetForm(const ConfigForm& form);  // no click handlers run

  void btApplyClick();
  void btCancelClick();
  void btDefaultClick();
  void btReRunClick();

 private:
  void cbUseASIOClick();
  void cbUseFloatClick();

  std::function<void()> requestRestart_;
  TKVS* settings_ = nullptr;
  QCheckBox *cbUseASIO_, *cbUse2Port_, *cbUseFloat_, *cbUseSinc_;
  QComboBox *cbSampleRate_, *cbPriority_, *cbLoadingType_;
  QLineEdit *edPoly_, *edLatency_, *edResetDelay_, *edDefReverb_, *edDrumMap2_;
};

}  // namespace tavik
