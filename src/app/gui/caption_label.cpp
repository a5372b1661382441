/*
 * Turns left mouse clicks on a label into actions on the control set by Lead: a release inside the
 * label moves the focus, a double click sets a slider.
 */
#include "app/gui/caption_label.h"

#include <QAbstractSlider>
#include <QMouseEvent>

namespace tavik {

void CaptionLabel::Lead(QWidget* focusControl, std::optional<int> tag) {
  focus_ = focusControl;
  tag_ = tag;
}

void CaptionLabel::LabelClick() {
  if (focus_ && focus_->isVisible() && focus_->isEnabled() && focus_->focusPolicy() != Qt::NoFocus)
    focus_->setFocus(Qt::MouseFocusReason);
}

void CaptionLabel::LabelDblClick() {
  if (!tag_) return;
  // The cast yields null when the control is gone or is not a slider, and nothing happens.
  if (auto* slider = qobject_cast<QAbstractSlider*>(focus_.data())) slider->setValue(*tag_);
}

void CaptionLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    LabelClick();
  QLabel::mouseReleaseEvent(event);
}

void CaptionLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) LabelDblClick();
  QLabel::mouseDoubleClickEvent(event);
}

}  // namespace tavik
