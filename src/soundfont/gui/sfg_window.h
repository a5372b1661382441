// TfrSfg: the soundfont group editor. Page "사운드폰트 그룹" lists the group's fonts and a
// preset x font grid; page "악기 설정" lists every (or every played) preset with its settings and
// the panel that edits the selected one. The grids are model/view tables painted by one delegate,
// so a group of thousands of presets costs only the visible cells. What the handlers decide is
// in SfgModel.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "soundfont/sfg_model.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTableView;
class QTimer;

namespace tavik {

class SoundFonts;

// One of the three grids: the preset x font grid, every preset, or the played presets.
class SfgGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Kind { kFontGrid, kAllPresets, kPlayedPresets };
  SfgGridModel(SfgModel& model, Kind kind, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  Kind kind() const { return kind_; }
  SfgModel& editor() const { return model_; }
  int KeyAt(int row) const;
  int RowOf(int key) const;  // -1 when the preset has no row here
  int ColumnWidth(int column) const;
  void Rebuild();  // after the instrument list changed
  // The played grid: new entries of the engine's list.
  void SetPlayed(const std::vector<int>& keys);
  void RowChanged(int row, int firstColumn = 0, int lastColumn = -1);

 private:
  SfgModel& model_;
  Kind kind_;
  std::vector<int> played_;
};

class TfrSfg : public QWidget {
  Q_OBJECT
 public:
  explicit TfrSfg(SoundFonts& fonts, QWidget* parent = nullptr);
  ~TfrSfg() override;

  SfgModel& model() { return *model_; }

  // Forwarded by the main window's FontUi: a font or group was loaded; single play was switched
  // by the loading (the check box follows).
  void FontsLoaded();
  void SinglePlayChanged(bool on);
  // The main window's shut-down: asks about unsaved changes, then hides. false when the user's
  // "Yes" could not be saved (the window stays as it is).
  bool CloseEditor();
  // One tick of the activity timer (20 ms while the window is shown).
  void Timer1Timer();

  // What the window asks the desktop; tests replace them.
  std::function<bool(const QString& text)> askYesNo;     // "확인" box, true = Yes
  std::function<void(const QString& text)> showWarning;  // "Tavik" warning box
  // An open or save dialog: "" when cancelled.
  std::function<QString(const QString& title, const QString& folder, const QString& filter)>
      askOpenFile;
  std::function<QString(const QString& title, const QString& fileName, const QString& filter)>
      askSaveFile;
  // btNew's dialog: a new name or an existing group, so no question about replacing it.
  std::function<QString(const QString& title, const QString& folder, const QString& filter)>
      askGroupFile;
  // The main window's LoadSoundFont (btNew); by default the soundfont list's own.
  std::function<bool(const std::string& file)> loadSoundFont;

 protected:
  void closeEvent(class QCloseEvent* e) override;
  void showEvent(class QShowEvent* e) override;
  void hideEvent(class QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildTopBar(QBoxLayout* root);
  void BuildGroupPage(QWidget* page);
  void BuildInstrumentPage(QWidget* page);
  QTableView* MakeGrid(SfgGridModel* m, const char* name);
  void RebuildGrids();  // the model's instrument list, then the grids
  void RefreshGrids();  // the grids, after the model rebuilt its list
  void SelectFont(int position);
  void RefreshFontListBox();
  void EnableGroupButtons();
  void EnableVolumeControls(int position);
  void AfterFontListChange(int select);
  void LoadPanel();
  void EnablePresetPanel();
  void RefreshPresetRows(int key);
  QTableView* VisibleGrid() const;
  bool PlayedView() const;
  bool QueryClose();
  bool SaveAndReport();
  bool LeaveGroup(SfgModel::Leaving why);  // false: stay (the save failed)

  // Handlers
  void cbSinglePlayClick(bool on);
  void btExportClick();
  void btNewClick();
  void btSaveClick();
  void btAddClick();
  void btDeleteClick();
  void btUpClick();
  void btDownClick();
  void lbFontClick();
  void tbVolumeChange(int value);
  void StringGrid1MouseDown(QTableView* grid, const QModelIndex& index);
  void StringGrid1DblClick(const QModelIndex& index);
  void HeaderClick(int section);
  void StringGrid2SelectCell(const QModelIndex& index);
  void cbModFontDropDown();
  void cbModFontChange(int item);
  void SettingChange(PresetSetting s, int value);
  void edMemoChange(const QString& text);
  void RadioButton1Click();
  void btDelListClick();
  void ExportTree(bool gmNames);
  void ExportIns();
  void ExportNrpn();

  SoundFonts& fonts_;
  std::unique_ptr<SfgModel> model_;
  SfgGridModel* grid1Model_;
  SfgGridModel* grid2Model_;
  SfgGridModel* grid3Model_;
  bool loadingPanel_ = false;
  bool centred_ = false;
  bool destroying_ = false;
  int modFontTag_ = -1;
  int shownSelection_ = -1;  // the preset whose rows are drawn as selected

  QCheckBox* cbSinglePlay_;
  QLabel* Label1_;
  QPushButton *btExport_, *btNew_, *btSave_, *btClose_;
  QMenu* PopupExport_;
  QTabWidget* PageControl1_;
  QListWidget* lbFont_;
  QPushButton *btAdd_, *btDelete_, *btUp_, *btDown_;
  QLabel *Label2_, *lbVolume_;
  QSlider* tbVolume_;
  QTableView *StringGrid1_, *StringGrid2_, *StringGrid3_;
  QRadioButton *RadioButton1_, *RadioButton2_;
  QPushButton* btDelList_;
  QLabel* Label6_;
  QWidget* Panel4_;
  QLabel *lbPresetCode_, *lbPresetName_;
  QComboBox* cbModFont_;
  QSlider* settingBars_[6];
  QLabel* settingValues_[6];
  QLineEdit* edMemo_;
  QTimer* Timer1_;
};

}  // namespace tavik
