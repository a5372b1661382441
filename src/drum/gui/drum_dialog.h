// TfrDrum: the modal drum channel dialog. 16 check boxes per port choose the drum channels
// (grayed = left as the MIDI input set it), four track bars the drum tone adjustments. Every
// change reaches the engine while the dialog is open; what the controls decide is in DrumForm.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QSlider>
#include <array>
#include <functional>
#include <vector>

#include "drum/drum_form.h"

class QGroupBox;

namespace tavik {

// A three-state box that a click only ever checks or unchecks: grayed is set by the program.
class DrumCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
};

// A track bar with tick marks at given values rather than every so many steps from its
// minimum. Each mark is the style's own, cut out of a run of marks at every value, so it looks
// as the style draws marks. The tick position stays TicksBelow, which keeps the groove and the
// handle where the style puts them for a track bar with marks.
class MarkedSlider : public QSlider {
  Q_OBJECT
 public:
  explicit MarkedSlider(QWidget* parent = nullptr);
  void SetMarks(std::vector<int> values);
  const std::vector<int>& marks() const { return marks_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<int> marks_;
};

// A track bar's caption: a click gives its buddy track bar the focus, a double click runs
// OnDoubleClick (the track bar's tag value).
class DrumCaptionLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  std::function<void()> OnDoubleClick;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class TfrDrum : public QDialog {
  Q_OBJECT
 public:
  // twoPorts fixes the layout: the second port's boxes are shown and the window grows.
  TfrDrum(Engine& engine, TKVS& settings, int& drumLevel, bool twoPorts, QWidget* parent = nullptr);

  // btDrumClick: the working map on the boxes, the dialog modally, then OK or Cancel.
  int Run();
  DrumForm& Form() { return form_; }

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow

 private:
  void CheckBoxClick(int ch);
  void Button3Click();
  void SyncChecks();
  void SyncTracks();

  DrumForm form_;
  bool twoPorts_;
  std::array<DrumCheckBox*, kDrumMapLength> boxes_{};
  std::array<QSlider*, kDrumTrackCount> tracks_{};
  std::array<QLabel*, kDrumTrackCount> values_{};
  QCheckBox* cbDrumNoteFallback_ = nullptr;
};

}  // namespace tavik
