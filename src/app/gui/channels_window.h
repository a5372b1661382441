// The channels window ("채널"): one row per channel (16, or 32 with two ports) saying what it
// plays and why, its controllers, a level meter of its own output, and its lock, mute and solo
// toggles. Modeless; refreshed every 40 ms while shown and not at all while hidden. What a row
// says is the channels model's (app/channels_model.h); the window holds the controls.
//
// Threads: the window thread. The rows come from TakeChannelSnapshot run on the engine's owner
// (ChannelsLink::snapshot), the toggles go there as commands.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "app/channels_model.h"
#include "engine/channel_snapshot.h"

class QCheckBox;
class QProgressBar;
class QTableWidget;
class QTimer;

namespace tavik {

class Session;
class TIni_Channels;

// What the window reads and changes; LinkToSession wires it to a running session.
struct ChannelsLink {
  // Through the engine's owner; false when there is no engine to read (after the shut-down).
  std::function<bool(ChannelSnapshot&)> snapshot;
  std::function<PresetSource(int key)> source;  // the font list's side (window thread)
  std::function<void(int channel, bool on)> lock, mute, solo;
  TIni_Channels* place = nullptr;  // where the window's position and size are kept; may be null
};
ChannelsLink LinkToSession(Session& session);

class ChannelsWindow : public QWidget {
  Q_OBJECT
 public:
  // Columns of the table, in ChannelColumnTitles' order.
  enum Column {
    kLevelColumn = 12,
    kLockColumn = 13,
    kMuteColumn = 14,
    kSoloColumn = 15,
    kColumns = 16
  };
  static constexpr int kRefreshMs = 40;

  explicit ChannelsWindow(ChannelsLink link, QWidget* parent = nullptr);

  // Shows the window where it was last (or where the window system puts it) and raises it.
  void ShowAndRaise();
  // One refresh: a snapshot of the engine, the rows' texts, meters and toggles where they
  // changed. The timer runs it while the window is shown.
  void Refresh();

  QTableWidget* table() const { return table_; }
  QTimer* timer() const { return timer_; }
  // The toggles and meter of a channel (0-31), named "lock<N>", "mute<N>", "solo<N>",
  // "meter<N>" with N from 1.
  QCheckBox* lockBox(int ch) const { return rows_[static_cast<std::size_t>(ch)].lock; }
  QCheckBox* muteBox(int ch) const { return rows_[static_cast<std::size_t>(ch)].mute; }
  QCheckBox* soloBox(int ch) const { return rows_[static_cast<std::size_t>(ch)].solo; }
  QProgressBar* meter(int ch) const { return rows_[static_cast<std::size_t>(ch)].meter; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    QCheckBox* lock = nullptr;
    QCheckBox* mute = nullptr;
    QCheckBox* solo = nullptr;
    QProgressBar* meter = nullptr;
    ChannelRowTexts shown;  // what the cells show now
    bool filled = false;
  };
  void BuildRow(int ch);
  void ShowRow(int ch, const ChannelRowTexts& t);
  void StorePlace();

  ChannelsLink link_;
  UiLanguage language_;
  QTableWidget* table_ = nullptr;
  QTimer* timer_ = nullptr;
  std::array<Row, kMaxChannels> rows_{};
  ChannelSnapshot snapshot_;
  int shownChannels_ = 0;
  bool placed_ = false;  // the stored place was applied
};

}  // namespace tavik
