/*
 * Builds the tabbed effect pages from the table in EffectPageControls and keeps the widgets in
 * step with EffectUnit. A user's change goes through ControlChanged to the model, and
 * SyncFromModel then copies the model's state back to all widgets. Changes the unit makes itself
 * arrive through its ControlsChanged callback, which the constructor wraps and the destructor
 * restores. SyncFromModel blocks each widget's signals while writing, so that showing a value does
 * not count as a user's change.
 */
#include "app/gui/effect_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>

#include "app/effect_pages_model.h"
#include "app/effects.h"
#include "core/gui/tr.h"

namespace tavik {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A caption or value label: a click gives its control the focus, a double click on a track
// bar's labels puts the row's value on the track bar as if the user had moved it. A disabled
// label gets no mouse events, so it does neither.
class EffectLabel : public QLabel {
 public:
  // Keeps a reference to the table entry, not a copy, so the entry must outlive the label.
  EffectLabel(const EffectPageControl& def, QWidget* parent) : QLabel(parent), def_(def) {}
  QWidget* buddyControl = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* ev) override {
    if (ev->button() == Qt::LeftButton && buddyControl != nullptr && buddyControl->isVisible() &&
        buddyControl->isEnabled() && buddyControl->focusPolicy() != Qt::NoFocus)
      buddyControl->setFocus(Qt::MouseFocusReason);
    QLabel::mousePressEvent(ev);
  }
  void mouseDoubleClickEvent(QMouseEvent* ev) override {
    // A negative doubleClick means the row has no such value. setValue emits valueChanged if the
    // position differs, and that carries the new value on to the model.
    if (ev->button() == Qt::LeftButton && def_.doubleClick >= 0)
      if (auto* bar = qobject_cast<QSlider*>(buddyControl)) bar->setValue(def_.doubleClick);
    QLabel::mouseDoubleClickEvent(ev);
  }

 private:
  const EffectPageControl& def_;
};

}  // namespace

EffectPages::EffectPages(EffectUnit& effects, QWidget* parent)
    : QTabWidget(parent), effects_(effects) {
  setObjectName("pcEffect");
  QFont font(QStringLiteral("굴림"));
  font.setPixelSize(12);
  setFont(font);
  resize(362, 217);

  std::vector<QWidget*> pages;
  for (const EffectPage& p : EffectPageList) {
    auto* page = new QWidget(this);
    page->setObjectName(p.name);
    // White sheets, as the themed pages of the design.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::white);
    page->setPalette(pal);
    addTab(page, Tr(p.caption));
    pages.push_back(page);
  }

  // The labels, the lambdas and controls_ all keep the address of def, so EffectPageControls must
  // return entries that live as long as these pages.
  for (const EffectPageControl& def : EffectPageControls()) {
    QWidget* parentPage = pages.at(static_cast<std::size_t>(def.page));
    QWidget* w = nullptr;
    switch (def.kind) {
      case EffectControlKind::Caption:
      case EffectControlKind::Value: {
        auto* label = new EffectLabel(def, parentPage);
        label->setAlignment(
            (def.kind == EffectControlKind::Caption ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter);
        label->setText(Tr(def.text));
        w = label;
        break;
      }
      case EffectControlKind::TrackBar: {
        auto* bar = new QSlider(Qt::Horizontal, parentPage);
        bar->setRange(def.min, def.max);
        bar->setSingleStep(1);
        bar->setPageStep(def.pageStep);
        if (def.tick > 0) {
          bar->setTickPosition(QSlider::TicksBelow);
          bar->setTickInterval(def.tick);
        }
        // valueChanged also fires for changes made by code. The double click on a label relies on
        // that, and SyncFromModel has to block it.
        connect(bar, &QSlider::valueChanged, this, [this, &def](int v) { ControlChanged(def, v); });
        w = bar;
        break;
      }
      case EffectControlKind::Combo: {
        auto* list = new QComboBox(parentPage);
        list->setEditable(false);
        // activated: the user's choice only (also the same entry again, which re-applies it).
        connect(list, &QComboBox::activated, this, [this, &def](int i) { ControlChanged(def, i); });
        w = list;
        break;
      }
      case EffectControlKind::Check: {
        auto* box = new QCheckBox(Tr(def.text), parentPage);
        connect(box, &QCheckBox::toggled, this,
                [this, &def](bool on) { ControlChanged(def, on ? 1 : 0); });
        w = box;
        break;
      }
    }
    w->setObjectName(Q(def.name));
    w->setGeometry(def.x, def.y, def.w, def.h);
    controls_.push_back({&def, w});
  }
  // A second pass, because a label may come before its control in the table, and Widget finds only
  // what is already in controls_.
  for (const Bound& b : controls_)
    if (auto* label = dynamic_cast<EffectLabel*>(b.widget)) {
      label->buddyControl = Widget(b.def->buddy);
      if (label->buddyControl != nullptr) label->setBuddy(label->buddyControl);
    }

  SetEffectTicks();
  SyncFromModel();
  connect(this, &QTabWidget::currentChanged, this, &EffectPages::pcEffectChange);

  previousControlsChanged_ = effects_.ControlsChanged;
  // Wraps the callback found here instead of replacing it, so an earlier listener still runs, and
  // runs first.
  effects_.ControlsChanged = [this, previous = previousControlsChanged_] {
    if (previous) previous();
    SyncFromModel();
  };
}

// The wrapper captures this and must not stay in the unit after the pages are gone. Putting the
// old callback back also drops one installed later, so listeners have to leave in reverse order.
EffectPages::~EffectPages() { effects_.ControlsChanged = previousControlsChanged_; }

// Returns null for an unknown name; callers check for that.
QWidget* EffectPages::Widget(const std::string& name) const {
  for (const Bound& b : controls_)
    if (b.def->name == name) return b.widget;
  return nullptr;
}

void EffectPages::SyncFromModel() {
  const EffectControls& m = effects_.Controls;
  for (const Bound& b : controls_) {
    const EffectPageControl& def = *b.def;
    // Without this, setValue or setChecked would emit a change, which would call ControlChanged
    // and from there SyncFromModel again.
    const QSignalBlocker block(b.widget);
    b.widget->setEnabled(EffectControlEnabled(m, def));
    switch (def.kind) {
      case EffectControlKind::Caption:
        break;
      case EffectControlKind::Value:
        static_cast<QLabel*>(b.widget)->setText(Tr(EffectControlText(m, def)));
        break;
      case EffectControlKind::TrackBar:
        static_cast<QSlider*>(b.widget)->setValue(EffectControlValue(m, def));
        break;
      case EffectControlKind::Combo: {
        auto* list = static_cast<QComboBox*>(b.widget);
        const std::vector<std::string> items = EffectControlItems(m, def);
        // Compares the count first, then the translated texts up to the first difference. An
        // unchanged list is left alone, so it is not cleared and refilled at every sync.
        bool same = list->count() == static_cast<int>(items.size());
        for (int i = 0; same && i < list->count(); ++i)
          same = list->itemText(i) == Tr(items[static_cast<std::size_t>(i)]);
        if (!same) {
          list->clear();
          for (const std::string& item : items) list->addItem(Tr(item));
        }
        const int index = EffectControlValue(m, def);
        // An index outside the list becomes -1, which shows no entry, as for a delayType of -1.
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        break;
      }
      case EffectControlKind::Check:
        static_cast<QCheckBox*>(b.widget)->setChecked(EffectControlValue(m, def) != 0);
        break;
    }
  }
}

void EffectPages::SetEffectTicks() {
  for (int k = 0; k < kEffectTrackBarCount; ++k) {
    // Widget names count from 1 and the design table from 0: k = 0 is TrackBar1, k = 13 is
    // TrackBar14.
    auto* bar = qobject_cast<QSlider*>(Widget("TrackBar" + std::to_string(k + 1)));
    if (bar == nullptr) continue;
    const int step = EffectTrackBarDesign[static_cast<std::size_t>(k)].step;
    // Only real changes: each one makes the slider lay itself out again.
    if (bar->tickPosition() != QSlider::TicksBelow) bar->setTickPosition(QSlider::TicksBelow);
    if (bar->tickInterval() != step) bar->setTickInterval(step);
  }
}

void EffectPages::pcEffectChange(int) { SetEffectTicks(); }

void EffectPages::ControlChanged(const EffectPageControl& def, int value) {
  // The model has to change first, because the sync below overwrites the widgets with whatever the
  // model holds.
  EffectControlChanged(effects_, def, value);
  // Shows what the handler changed besides the control itself: the row's value text, the
  // controls a check box enables, the track bars a preset moved.
  SyncFromModel();
}

}  // namespace tavik
