/*
 * Shows the state of the engine's channels in a table that a timer keeps up to date. Refresh takes
 * a snapshot through ChannelsLink, has DescribeChannel turn the rows into texts, and ShowRow
 * writes only what differs from the texts last shown. A toggled box goes the other way: its
 * command runs through the link and a Refresh follows at once. The timer starts in showEvent and
 * stops in hideEvent. Moves, resizes and hides write the window's place to the settings, but only
 * once ShowAndRaise has applied the stored one.
 */
#include "app/gui/channels_window.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/session.h"
#include "core/gui/tr.h"
#include "settings/kvs.h"

namespace tavik {

// The functions capture the session by reference and place points into its settings, so the
// session must outlive the link and a window that uses it.
ChannelsLink LinkToSession(Session& session) {
  ChannelsLink link;
  Engine& engine = session.engine();
  link.snapshot = [&session, &engine](ChannelSnapshot& s) {
    if (session.closed()) return false;
    // The snapshot is filled through a reference and reported as ready on the next line, so this
    // relies on OnEngine returning only after the function has run.
    OnEngine(engine, [&] { TakeChannelSnapshot(engine, s); });
    return true;
  };
  link.source = [&session](int key) { return PresetSourceOf(session.fonts(), key); };
  link.lock = [&session](int ch, bool on) { session.SetChannelLock(ch, on); };
  link.mute = [&session](int ch, bool on) { session.SetChannelMute(ch, on); };
  link.solo = [&session](int ch, bool on) { session.SetChannelSolo(ch, on); };
  link.place = &session.state().Settings->Channels;
  return link;
}

namespace {

// The model words come in both languages; the window shows those of the translation in force.
UiLanguage ShownLanguage() {
  // Looks up one known word: if the translation gives the Korean word back unchanged, the window
  // is Korean, otherwise English.
  return Tr("잠금") == QString::fromUtf8("잠금") ? UiLanguage::Korean : UiLanguage::English;
}

constexpr int kTextColumns = 12;  // channel .. held notes

}  // namespace

ChannelsWindow::ChannelsWindow(ChannelsLink link, QWidget* parent)
    : QWidget(parent, Qt::Window), link_(std::move(link)), language_(ShownLanguage()) {
  setObjectName("ChannelsWindow");
  setWindowTitle(Tr("채널"));
  table_ = new QTableWidget(kMaxChannels, kColumns, this);
  table_->setObjectName("channelTable");
  QStringList titles;
  for (const std::string& t : ChannelColumnTitles(language_)) titles << QString::fromStdString(t);
  table_->setHorizontalHeaderLabels(titles);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  for (int ch = 0; ch < kMaxChannels; ++ch) BuildRow(ch);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(table_);
  timer_ = new QTimer(this);
  timer_->setObjectName("channelsTimer");
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, &ChannelsWindow::Refresh);
  // Columns wide enough for the longest texts a song can bring, so that they do not jump.
  Refresh();
  // Needs the cells filled by the Refresh above, because it measures what they hold now. The
  // widths found here are the lower limit for the text columns below.
  table_->resizeColumnsToContents();
  // A made-up row that is only measured and not put into the table. Its values are picked for long
  // texts, such as three-digit numbers and a preset key of 128 * 256 + 127 = 32895.
  ChannelRow widest;
  widest.channel = 31;
  widest.drum = true;
  widest.drumBy = DrumSource::kXgBank;
  widest.drumMap = 2;
  widest.mode = kModeGs;
  widest.bankMsb = widest.bankLsb = widest.program = widest.askedProgram = 127;
  widest.askedBank = 127;
  widest.presetKey = 128 * 256 + 127;
  widest.rule = PresetRule::kDisabled;
  widest.locked = true;
  widest.volume = widest.expression = 127;
  widest.pan = 0;
  widest.heldNotes = 128;
  const ChannelRowTexts t =
      DescribeChannel(widest, {"GeneralUser-GS-v2.sf2", "Preset name 20ch"}, language_);
  const std::string* texts[kTextColumns] = {&t.channel, &t.kind,    &t.mode,      &t.received,
                                            &t.preset,  &t.rule,    &t.volume,    &t.expression,
                                            &t.pan,     &t.sustain, &t.bendRange, &t.held};
  const QFontMetrics fm = table_->fontMetrics();
  for (int c = 0; c < kTextColumns; ++c)
    table_->setColumnWidth(c,
                           std::max(table_->columnWidth(c),
                                    fm.horizontalAdvance(QString::fromStdString(*texts[c])) + 12));
  table_->setColumnWidth(kLevelColumn, 80);
  // Height for 17 rows plus 40 pixels: with rows of 20 pixels that is 17 * 20 + 40 = 380, enough
  // for 16 channels and the header. With 32 channels the table scrolls.
  resize(std::min(table_->horizontalHeader()->length() + 30, 1600),
         table_->verticalHeader()->defaultSectionSize() * 17 + 40);
}

void ChannelsWindow::BuildRow(int ch) {
  Row& r = rows_[static_cast<std::size_t>(ch)];
  for (int c = 0; c < kTextColumns; ++c) {
    auto* item = new QTableWidgetItem;
    // The first six columns (0-5) hold words and are left-aligned; the controller values in
    // columns 6-11 are centred.
    item->setTextAlignment(c >= 6 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    table_->setItem(ch, c, item);
  }
  const QString n = QString::number(ch + 1);
  r.meter = new QProgressBar;
  r.meter->setObjectName("meter" + n);
  r.meter->setRange(0, 100);
  r.meter->setValue(0);
  r.meter->setTextVisible(false);
  table_->setCellWidget(ch, kLevelColumn, r.meter);
  // Takes a pointer to a member of ChannelsLink rather than the function itself, so one lambda
  // serves lock, mute and solo and looks the function up in link_ at each toggle. An empty
  // function is skipped.
  const auto box = [&](const char* name, int column,
                       std::function<void(int, bool)> ChannelsLink::*target) {
    auto* b = new QCheckBox;
    b->setObjectName(name + n);
    b->setStyleSheet("margin-left: 6px");
    table_->setCellWidget(ch, column, b);
    connect(b, &QCheckBox::toggled, this, [this, ch, target](bool on) {
      if (link_.*target) (link_.*target)(ch, on);
      Refresh();  // the row (and, for solo, the others' dimming) at once
    });
    return b;
  };
  r.lock = box("lock", kLockColumn, &ChannelsLink::lock);
  r.mute = box("mute", kMuteColumn, &ChannelsLink::mute);
  r.solo = box("solo", kSoloColumn, &ChannelsLink::solo);
}

void ChannelsWindow::ShowRow(int ch, const ChannelRowTexts& t) {
  Row& r = rows_[static_cast<std::size_t>(ch)];
  const std::string* texts[kTextColumns] = {&t.channel, &t.kind,    &t.mode,      &t.received,
                                            &t.preset,  &t.rule,    &t.volume,    &t.expression,
                                            &t.pan,     &t.sustain, &t.bendRange, &t.held};
  const std::string* shown[kTextColumns] = {&r.shown.channel,  &r.shown.kind,       &r.shown.mode,
                                            &r.shown.received, &r.shown.preset,     &r.shown.rule,
                                            &r.shown.volume,   &r.shown.expression, &r.shown.pan,
                                            &r.shown.sustain,  &r.shown.bendRange,  &r.shown.held};
  // The first pass writes everything, since r.shown holds no real texts yet. Later the colour is
  // set only when the dimming flips, and then for all text cells of the row.
  const bool dimChanged = !r.filled || r.shown.dimmed != t.dimmed;
  for (int c = 0; c < kTextColumns; ++c) {
    QTableWidgetItem* item = table_->item(ch, c);
    if (!r.filled || *texts[c] != *shown[c]) item->setText(QString::fromStdString(*texts[c]));
    // A channel that is not heard (muted, or another one soloed) is greyed out.
    if (dimChanged)
      item->setForeground(t.dimmed ? palette().brush(QPalette::Disabled, QPalette::Text)
                                   : palette().brush(QPalette::Active, QPalette::Text));
  }
  if (!r.filled || r.shown.meter != t.meter) r.meter->setValue(t.meter);
  for (auto [box, on] : {std::pair{r.lock, t.locked}, {r.mute, t.muted}, {r.solo, t.soloed}})
    if (box->isChecked() != on) {
      // Without the blocker, toggled would send this state back as a command and call Refresh
      // again from inside ShowRow.
      const QSignalBlocker quiet(box);  // the engine's state, not a click
      box->setChecked(on);
    }
  // Must come after the comparisons, because the pointers in shown lead into r.shown and would
  // already see the new texts.
  r.shown = t;
  r.filled = true;
}

void ChannelsWindow::Refresh() {
  // When no snapshot can be had, the rows keep what they last showed.
  if (!link_.snapshot || !link_.snapshot(snapshot_)) return;
  const int channels = std::clamp(snapshot_.channels, 0, kMaxChannels);
  // Hides rows only when the count changes: going from 32 to 16 channels hides rows 16-31 and
  // leaves them in the table for a later return to 32.
  if (channels != shownChannels_) {
    for (int ch = 0; ch < kMaxChannels; ++ch) table_->setRowHidden(ch, ch >= channels);
    shownChannels_ = channels;
  }
  for (int ch = 0; ch < channels; ++ch) {
    const ChannelRow& row = snapshot_.rows[static_cast<std::size_t>(ch)];
    const PresetSource source = link_.source ? link_.source(row.presetKey) : PresetSource{};
    ShowRow(ch, DescribeChannel(row, source, language_));
  }
}

void ChannelsWindow::ShowAndRaise() {
  if (!placed_ && link_.place) {
    // p refers to the stored place itself, so a StorePlace during resize would overwrite the left
    // and top values before move reads them. That is why placed_ stays false until both calls are
    // done.
    const TIni_Channels& p = *link_.place;
    // Size and position are checked separately, so a stored size is used even when the position is
    // negative. A position of 0 counts as valid, a size of 0 does not.
    if (p.WindowWidth > 0 && p.WindowHeight > 0) resize(p.WindowWidth, p.WindowHeight);
    if (p.WindowLeft >= 0 && p.WindowTop >= 0) move(p.WindowLeft, p.WindowTop);
  }
  placed_ = true;
  show();
  raise();
  activateWindow();
}

void ChannelsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Brings the rows up to date before the first timer tick, which comes only kRefreshMs later.
  Refresh();
  timer_->start();
}

void ChannelsWindow::hideEvent(QHideEvent* event) {
  timer_->stop();  // nothing is read while nobody looks
  StorePlace();
  QWidget::hideEvent(event);
}

void ChannelsWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  StorePlace();
}

void ChannelsWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  StorePlace();
}

void ChannelsWindow::StorePlace() {
  // Only a window that was placed: the constructor's sizing must not overwrite the stored place.
  if (!link_.place || !placed_) return;
  link_.place->WindowLeft = x();
  link_.place->WindowTop = y();
  link_.place->WindowWidth = width();
  link_.place->WindowHeight = height();
}

}  // namespace tavik
