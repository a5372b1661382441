// A caption label that leads to a control: a click gives the control the keyboard focus, and on
// a label of a slider a double click puts the label's tag value on the slider (as if the user
// had moved it, so the slider's change handler runs when the position changes). A disabled
// label gets no clicks.
#pragma once

#include <QLabel>
#include <QPointer>
#include <optional>

class QAbstractSlider;

namespace tavik {

class CaptionLabel : public QLabel {
  Q_OBJECT
 public:
  explicit CaptionLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  // The control the label leads to; the double-click value for a slider (none: clicks only).
  void Lead(QWidget* focusControl, std::optional<int> tag = std::nullopt);
  std::optional<int> tag() const { return tag_; }
  QWidget* focusControl() const { return focus_; }

  void LabelClick();
  void LabelDblClick();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPointer<QWidget> focus_;
  std::optional<int> tag_;
};

}  // namespace tavik
