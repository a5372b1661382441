/*
 * Shows and edits the active soundfonts in one window, with a page for the font list and a page
 * for per-preset settings. Three grids of one table-model class read a shared SfgModel, and the
 * window's handlers pass user actions to that model, then refresh the rows, panel or grids it
 * affects. Changes to the fonts reset the grids, while selection and setting changes repaint
 * single rows. A timer that runs while the window is shown drives the activity lights and the list
 * of played presets. Programmatic control updates block signals or set a flag so they are not
 * written back as user edits.
 */
#include "soundfont/gui/sfg_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include "core/gui/dialog_font.h"
#include "core/gui/tr.h"
#include "drum/nrpn_export.h"
#include "engine/engine.h"
#include "settings/text_file.h"
#include "soundfont/export.h"
#include "soundfont/fonts.h"

namespace tavik {

namespace {

// Converts from UTF-8, which is what fromStdString expects, so the std::string texts of the model
// and the font list have to be UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Unpacks a colour stored as 0xRRGGBB: 0x5981A2 gives red 0x59, green 0x81 and blue 0xA2. Bits
// above the lowest 24 are ignored.
QColor Rgb(std::uint32_t c) { return QColor((c >> 16) & 255, (c >> 8) & 255, c & 255); }

// Both the delegate and the views use this font. Its size is in pixels, so the text keeps its
// height against the fixed 16 pixel rows that MakeGrid sets.
QFont GridFont() {
  QFont f("MS Sans Serif");
  f.setPixelSize(11);
  return f;
}

// The index into this array is the setting's number throughout the panel: it also selects the
// entry in kSettingColumn, specs, settingBars_ and settingValues_. SettingChange takes the enum's
// numeric value as that same index, so this order and the enum's order must agree.
constexpr PresetSetting kSettings[6] = {PresetSetting::Volume, PresetSetting::Attack,
                                        PresetSetting::Decay,  PresetSetting::Release,
                                        PresetSetting::CutOff, PresetSetting::Resonance};
// Entry i is the instrument grid's column that holds the text of kSettings[i]; LoadPanel reads the
// value labels from there. Reorder both arrays together.
constexpr int kSettingColumn[6] = {kColVolume,  kColAttack, kColDecay,
                                   kColRelease, kColCutOff, kColResonance};

// A track bar that leaves the mouse wheel alone, so scrolling the page never changes a volume.
class NoWheelSlider : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  // An ignored wheel event is passed on to the parent widget, so it is still available for
  // scrolling.
  void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};

// The font choice box fills its list only when it is dropped down.
class ModFontCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> aboutToDrop;
  void showPopup() override {
    // Runs before the base class opens the popup, so the list that opens already holds the fresh
    // choices.
    if (aboutToDrop) aboutToDrop();
    QComboBox::showPopup();
  }
};

// Paints the cells of all three grids: background by the editor's colour rule, edges, text, the
// single-play dot and the activity light.
class SfgCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The cast of index.model() holds because MakeGrid installs this delegate just on views of an
  // SfgGridModel; a proxy model in between would break it. Everything is drawn here and the base
  // paint is not called, so the usual selection highlight appears only as far as the model's
  // background colour shows it.
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto* grid = static_cast<const SfgGridModel*>(index.model());
    const SfgModel& m = grid->editor();
    const QRect r = option.rect;
    const int col = index.column();
    const int key = grid->KeyAt(index.row());
    p->save();
    p->fillRect(r, index.data(Qt::BackgroundRole).value<QColor>());
    p->setPen(Rgb(col < kColFirstFont ? sfg_colour::kFixedEdge : sfg_colour::kCellEdge));
    p->drawLine(r.topRight(), r.bottomRight());
    // The right and bottom edges are the cell's own last pixels, drawn over the background. The
    // views' built-in grid lines are switched off in MakeGrid, so these lines are the only
    // separators.
    p->drawLine(r.bottomLeft(), r.bottomRight());
    if (col == kColLight) {
      p->setPen(Rgb(sfg_colour::kLightOutline));
      p->setBrush(Rgb(LightColour(m.LightLevel(key))));
      // A one pixel outline covers one pixel more than the rectangle's width and height. In a cell
      // 16 pixels high starting at 0, the adjusted rectangle starts at 1 and is 12 high, so the
      // outline spans 1 to 13, leaving 14 blank and 15 for the edge line.
      p->drawRect(r.adjusted(1, 1, -3, -3));
    } else if (col == kColSingle) {
      // The dot needs single play to be on as well as a matching preset, and key >= 0 keeps a row
      // without a preset from matching a negative "no preset" value.
      if (m.SinglePlay() && key >= 0 && m.SinglePlayPreset() == key) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Rgb(sfg_colour::kDotOutline));
        p->setBrush(Rgb(sfg_colour::kDotFill));
        p->drawEllipse(r.adjusted(2, 2, -4, -4));
      }
    } else {
      p->setPen(Qt::black);
      p->setFont(GridFont());
      p->drawText(r.adjusted(4, 1, -1, 0), Qt::AlignLeft | Qt::AlignTop,
                  index.data(Qt::DisplayRole).toString());
    }
    p->restore();
  }
};

// The grids' header row, drawn as their fixed cells: F0F0F0 with C0C0C0 right and bottom edges,
// the caption 4 pixels from the left and 1 from the top in the grid's font.
class GridHeader : public QHeaderView {
 public:
  explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  // Paints without the base class, so no style-drawn button frame, sort arrow or pressed state
  // appears. The font is the header's own, which MakeGrid sets for both views of a grid.
  void paintSection(QPainter* p, const QRect& r, int section) const override {
    if (!r.isValid()) return;
    p->save();
    p->fillRect(r, Rgb(sfg_colour::kFixed));
    p->setPen(Rgb(sfg_colour::kFixedEdge));
    p->drawLine(r.topRight(), r.bottomRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->setPen(Qt::black);
    p->setFont(font());
    p->drawText(r.adjusted(4, 1, -1, 0), Qt::AlignLeft | Qt::AlignTop,
                model()->headerData(section, orientation(), Qt::DisplayRole).toString());
    p->restore();
  }
};

// A grid whose first four columns (light, S, bank, prog) stay in place while the font columns
// scroll sideways: a second view of the same model lies over the left edge, sharing the
// selection and the vertical scrolling.
class FrozenGrid : public QTableView {
 public:
  // The overlay shares the model and the selection model, so a click in either view moves the same
  // current cell. The base setModel comes first because selectionModel() belongs to the model that
  // is set.
  explicit FrozenGrid(QAbstractItemModel* model) {
    setModel(model);
    setHorizontalHeader(new GridHeader(this));
    frozen_ = new QTableView(this);
    frozen_->setObjectName("frozen");
    frozen_->setModel(model);
    frozen_->setHorizontalHeader(new GridHeader(frozen_));
    frozen_->setSelectionModel(selectionModel());
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setFrameShape(QFrame::NoFrame);
    // Puts the overlay above the main viewport; otherwise the main view's cells would cover it.
    viewport()->stackUnder(frozen_);
    // The two vertical scroll bars drive each other. This ends after one round trip, because
    // setValue emits valueChanged only when the value really changes.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // Widths flow from the main view to the overlay and not back. Each resize also moves the
    // overlay's right border, since its width is the sum of the fixed columns.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
              if (section < kColFirstFont) frozen_->setColumnWidth(section, size);
              Place();
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Sync(); });
    connect(model, &QAbstractItemModel::columnsInserted, this, [this] { Sync(); });
  }
  QTableView* frozen() const { return frozen_; }
  // After the column widths were set.
  void Sync() {
    // Hides the font columns in the overlay and copies the widths of the fixed ones. It has to run
    // again whenever columns appear or the model is reset, as new columns start out visible with a
    // default width.
    const int columns = model()->columnCount();
    for (int c = 0; c < columns; ++c) {
      frozen_->setColumnHidden(c, c >= kColFirstFont);
      if (c < kColFirstFont) frozen_->setColumnWidth(c, columnWidth(c));
    }
    frozen_->setVisible(columns > 0);
    Place();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QTableView::resizeEvent(e);
    Place();
  }
  // Qt calls this when headers, scroll bars or the frame change the layout, which can alter the
  // viewport's height without a resize event, so the overlay is placed here too.
  void updateGeometries() override {
    QTableView::updateGeometries();
    Place();
  }

 private:
  void Place() {
    // setModel in the constructor can already lead to updateGeometries, and through it to this
    // method, before the overlay is created.
    if (!frozen_) return;
    int width = 0;
    // Adds up the main view's fixed column widths: widths of 12, 14, 30 and 30 would give an
    // overlay 86 pixels wide. The second condition covers a model that has no columns because the
    // preset list is empty.
    for (int c = 0; c < kColFirstFont && c < model()->columnCount(); ++c) width += columnWidth(c);
    frozen_->setGeometry(frameWidth(), frameWidth(), width,
                         viewport()->height() + horizontalHeader()->height());
  }
  QTableView* frozen_ = nullptr;
};

// The light and S columns are seen in the overlay, so repainting the main viewport alone would
// leave the old dot on screen. The overlay is found by the object name FrozenGrid gives it.
void UpdateGrid(QTableView* g) {
  g->viewport()->update();
  if (auto* f = g->findChild<QTableView*>("frozen")) f->viewport()->update();
}

}  // namespace

// --- The grids' model ---

SfgGridModel::SfgGridModel(SfgModel& model, Kind kind, QObject* parent)
    : QAbstractTableModel(parent), model_(model), kind_(kind) {}

// A table has no child rows, so a valid parent yields 0. The played grid counts its own copy of
// the keys, and the other two follow the editor model directly.
int SfgGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return kind_ == kPlayedPresets ? static_cast<int>(played_.size()) : model_.RowCount();
}

int SfgGridModel::columnCount(const QModelIndex& parent) const {
  // Without any preset the grids have no columns either, which also empties the header. Otherwise
  // the font grid has the fixed columns plus one for each font: with four fixed columns, 3 fonts
  // make 7.
  if (parent.isValid() || model_.RowCount() == 0) return 0;
  return kind_ == kFontGrid ? kColFirstFont + model_.FontCount() : kInstrumentColumns;
}

// Translates a grid row to a preset key. In the played grid a row is a position in played_, not a
// row of the editor model, and a row out of range gives -1.
int SfgGridModel::KeyAt(int row) const {
  if (kind_ != kPlayedPresets) return model_.RowKey(row);
  return row >= 0 && row < static_cast<int>(played_.size()) ? played_[row] : -1;
}

// The reverse of KeyAt. It returns -1 when the played list does not hold the key, which RowChanged
// accepts and ignores, so callers may pass any key without checking first.
int SfgGridModel::RowOf(int key) const {
  if (kind_ != kPlayedPresets) return model_.RowOfKey(key);
  for (std::size_t i = 0; i < played_.size(); ++i)
    if (played_[i] == key) return static_cast<int>(i);
  return -1;
}

QVariant SfgGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int key = KeyAt(index.row());
  if (role == Qt::DisplayRole) {
    if (kind_ == kFontGrid) return Tr(model_.FontGridText(index.row(), index.column()));
    // The grid's row goes through the key to the editor model's row, because the played grid lists
    // presets in another order and number than the full list. A key that has left the list shows
    // as empty text.
    const int row = model_.RowOfKey(key);
    return row < 0 ? QString() : Tr(model_.InstrumentGridText(row, index.column()));
  }
  if (role == Qt::BackgroundRole) {
    if (kind_ == kFontGrid) return Rgb(model_.FontGridColour(index.row(), index.column()));
    return Rgb(model_.InstrumentGridColour(key, index.column()));
  }
  return {};
}

QVariant SfgGridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return Tr(kind_ == kFontGrid ? model_.FontGridHeader(section)
                               : SfgModel::InstrumentHeader(section));
}

int SfgGridModel::ColumnWidth(int column) const {
  return kind_ == kFontGrid ? model_.FontGridWidth(column) : model_.InstrumentGridWidth(column);
}

// Resets the views after the editor model changed underneath them. For the played grid this also
// empties the list, which then fills again through SetPlayed.
void SfgGridModel::Rebuild() {
  beginResetModel();
  played_.clear();
  endResetModel();
}

void SfgGridModel::SetPlayed(const std::vector<int>& keys) {
  // Entries are only ever appended between clears, so new rows go at the end.
  if (keys.size() < played_.size() || !std::equal(played_.begin(), played_.end(), keys.begin())) {
    // The old rows are not a prefix of the new ones, so the list was cleared or replaced and a
    // full reset is needed. The size is compared first because this form of std::equal reads as
    // many entries from keys as played_ has.
    beginResetModel();
    played_ = keys;
    endResetModel();
    return;
  }
  if (keys.size() == played_.size()) return;
  // Announces just the new tail, so selection and scroll position survive. With 2 rows shown and 5
  // keys given, the rows inserted are 2 to 4. played_ must change between the begin and end calls.
  beginInsertRows({}, static_cast<int>(played_.size()), static_cast<int>(keys.size()) - 1);
  played_ = keys;
  endInsertRows();
}

// Reports one row as changed, from firstColumn to lastColumn; a negative lastColumn means up to
// the last column. Row -1, as RowOf returns for a missing key, is ignored, and a model without
// columns ends at the last check.
void SfgGridModel::RowChanged(int row, int firstColumn, int lastColumn) {
  if (row < 0 || row >= rowCount()) return;
  if (lastColumn < 0) lastColumn = columnCount() - 1;
  if (lastColumn < firstColumn) return;
  emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}

// --- The window ---

TfrSfg::TfrSfg(SoundFonts& fonts, QWidget* parent)
    : QWidget(parent, Qt::Window), fonts_(fonts), model_(std::make_unique<SfgModel>(fonts)) {
  setObjectName("TfrSfg");
  setWindowTitle(Tr("사운드폰트"));
  setFont(DialogFont());
  resize(1048, 688);

  // The window reaches its message boxes, file dialogs and the font loading through these function
  // members, so replacing one changes the behaviour everywhere it is used.
  askYesNo = [this](const QString& text) {
    return QMessageBox::question(this, Tr("확인"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  showWarning = [this](const QString& text) { QMessageBox::warning(this, Tr("Tavik"), text); };
  askOpenFile = [this](const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(this, title, folder, filter);
  };
  // The same dialog names a new group or picks an existing one, which is then loaded rather than
  // overwritten, so the overwrite question is switched off.
  askGroupFile = [this](const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getSaveFileName(this, title, folder, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  };
  askSaveFile = [this](const QString& title, const QString& name, const QString& filter) {
    return QFileDialog::getSaveFileName(this, title, name, filter);
  };
  loadSoundFont = [this](const std::string& file) { return fonts_.LoadSoundFont(file); };

  // The table models come before the pages, since BuildGroupPage and BuildInstrumentPage hand them
  // to MakeGrid.
  grid1Model_ = new SfgGridModel(*model_, SfgGridModel::kFontGrid, this);
  grid2Model_ = new SfgGridModel(*model_, SfgGridModel::kAllPresets, this);
  grid3Model_ = new SfgGridModel(*model_, SfgGridModel::kPlayedPresets, this);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(5, 5, 5, 5);
  BuildTopBar(root);
  PageControl1_ = new QTabWidget(this);
  PageControl1_->setObjectName("PageControl1");
  PageControl1_->setStyleSheet("QTabBar::tab { width: 150px; }");
  auto* page1 = new QWidget;
  page1->setObjectName("tsGroup");
  auto* page2 = new QWidget;
  page2->setObjectName("tsInstrument");
  // The sheets are white, as the themed pages of the design.
  for (QWidget* sheet : {page1, page2}) {
    sheet->setAutoFillBackground(true);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, Qt::white);
    sheet->setPalette(pal);
  }
  PageControl1_->addTab(page1, Tr("사운드폰트 그룹"));
  PageControl1_->addTab(page2, Tr("악기 설정"));
  root->addWidget(PageControl1_, 1);
  BuildGroupPage(page1);
  BuildInstrumentPage(page2);

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName("Timer1");
  Timer1_->setInterval(20);
  connect(Timer1_, &QTimer::timeout, this, &TfrSfg::Timer1Timer);

  // Needs both pages complete: it fills the grids, the font list and the preset panel, and reads
  // the tab control and the radio buttons on the way.
  FontsLoaded();
  setWindowTitle(Tr("사운드폰트"));  // until the first load
}

TfrSfg::~TfrSfg() {
  // The views ask the editor model while they go; it must outlive them. The children's events
  // are no longer ours to handle from here on.
  destroying_ = true;
  Timer1_->stop();
  // model_ is a member and would be destroyed before the QWidget base deletes the child widgets.
  // Deleting the tabs here removes the views while the model still exists.
  delete PageControl1_;
}

void TfrSfg::BuildTopBar(QBoxLayout* root) {
  auto* bar = new QHBoxLayout;
  cbSinglePlay_ = new QCheckBox(Tr("싱글연주"));
  cbSinglePlay_->setObjectName("cbSinglePlay");
  cbSinglePlay_->setToolTip(
      Tr("하나의 악기만 연주합니다. 악기목록에서 'S' 항목을 클릭해 연주할 악기를 선택하세요."));
  // clicked comes from the user only, not from setChecked. FontsLoaded, SinglePlayChanged and
  // QueryClose can therefore set the box without calling back into the model.
  connect(cbSinglePlay_, &QCheckBox::clicked, this, &TfrSfg::cbSinglePlayClick);
  auto* bevel = new QFrame;
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::StyledPanel);
  bevel->setToolTip(Tr("조합된 전체 악기수 입니다."));
  bevel->setMinimumWidth(140);
  auto* bl = new QHBoxLayout(bevel);
  bl->setContentsMargins(6, 2, 6, 2);
  Label1_ = new QLabel(Tr("악기수 : 0"));
  Label1_->setObjectName("Label1");
  bl->addWidget(Label1_);
  auto button = [&](QPushButton*& b, const char* name, const char* text, const char* hint) {
    b = new QPushButton(Tr(text));
    b->setObjectName(name);
    if (hint) b->setToolTip(Tr(hint));
    b->setMinimumWidth(100);
  };
  button(btExport_, "btExport", "악기목록 추출", "악기목록을 다른파일로 추출합니다.");
  button(btNew_, "btNew", "새그룹 작성",
         "사운드폰트를 묶을 그룹 파일을 만들거나 기존 그룹을 로딩합니다.");
  button(btSave_, "btSave", "저장후 닫기", nullptr);
  button(btClose_, "btClose", "닫기", nullptr);
  btClose_->setShortcut(QKeySequence(Qt::Key_Escape));
  bar->addWidget(cbSinglePlay_);
  bar->addWidget(bevel);
  bar->addStretch(1);
  bar->addWidget(btExport_);
  bar->addWidget(btNew_);
  bar->addWidget(btSave_);
  bar->addWidget(btClose_);
  root->addLayout(bar);

  PopupExport_ = new QMenu(this);
  PopupExport_->setObjectName("PopupExport");
  auto item = [&](const char* name, const char* text, auto handler) {
    QAction* a = PopupExport_->addAction(Tr(text));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
  };
  item("NWCitree1", "NWC itree 파일로 저장", [this] { ExportTree(false); });
  item("NWCitreeGM1", "NWC itree 파일로 저장 (GM 악기명 유지)", [this] { ExportTree(true); });
  PopupExport_->addSeparator()->setObjectName("N1");
  item("Cakewalkins1", "Cakewalk ins 파일로 저장", [this] { ExportIns(); });
  PopupExport_->addSeparator()->setObjectName("N2");
  item("NRPNList1", "NRPN 목록 저장", [this] { ExportNrpn(); });

  connect(btExport_, &QPushButton::clicked, this, &TfrSfg::btExportClick);
  connect(btNew_, &QPushButton::clicked, this, &TfrSfg::btNewClick);
  connect(btSave_, &QPushButton::clicked, this, &TfrSfg::btSaveClick);
  // close() passes through closeEvent, so this button and its Escape shortcut ask about unsaved
  // changes just like the window's close box.
  connect(btClose_, &QPushButton::clicked, this, [this] { close(); });
}

// Sets up the main view and its overlay identically. Row height, scroll mode and header height
// must match, or the fixed columns would drift out of line with the rest of the row.
QTableView* TfrSfg::MakeGrid(SfgGridModel* m, const char* name) {
  auto* grid = new FrozenGrid(m);
  grid->setObjectName(name);
  for (QTableView* g : {static_cast<QTableView*>(grid), grid->frozen()}) {
    g->setItemDelegate(new SfgCellDelegate(g));
    g->setFont(GridFont());
    g->verticalHeader()->hide();
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->verticalHeader()->setDefaultSectionSize(16);
    g->horizontalHeader()->setFont(GridFont());
    g->horizontalHeader()->setMinimumSectionSize(8);
    g->horizontalHeader()->setFixedHeight(18);
    g->horizontalHeader()->setHighlightSections(false);
    g->horizontalHeader()->setSectionsClickable(true);
    g->setShowGrid(false);
    g->setWordWrap(false);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(m->kind() == SfgGridModel::kFontGrid ? QAbstractItemView::SelectItems
                                                                 : QAbstractItemView::SelectRows);
    connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrSfg::HeaderClick);
    // Presses in the overlay are reported with the outer grid, because the handler needs the model
    // and UpdateGrid looks for the overlay as a child of the view it gets.
    connect(g, &QTableView::pressed, this,
            [this, grid](const QModelIndex& i) { StringGrid1MouseDown(grid, i); });
    if (m->kind() == SfgGridModel::kFontGrid)
      connect(g, &QTableView::doubleClicked, this, &TfrSfg::StringGrid1DblClick);
  }
  return grid;
}

void TfrSfg::BuildGroupPage(QWidget* page) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(6, 6, 6, 6);
  auto* top = new QHBoxLayout;
  lbFont_ = new QListWidget;
  lbFont_->setObjectName("lbFont");
  QFont lf("MS Sans Serif");
  lf.setPixelSize(11);
  lbFont_->setFont(lf);
  lbFont_->setUniformItemSizes(true);
  lbFont_->setFixedHeight(16 * 6 + 4);
  lbFont_->setAcceptDrops(true);
  lbFont_->viewport()->setAcceptDrops(true);
  lbFont_->installEventFilter(this);
  // Both the list and its viewport are filtered, since drag and drop events of an item view are
  // delivered to the viewport. eventFilter treats the two alike.
  lbFont_->viewport()->installEventFilter(this);
  connect(lbFont_, &QListWidget::currentRowChanged, this, [this] { lbFontClick(); });
  top->addWidget(lbFont_, 1);

  auto* side = new QGridLayout;
  auto button = [&](QPushButton*& b, const char* name, const char* text, const char* hint) {
    b = new QPushButton(Tr(text));
    b->setObjectName(name);
    b->setToolTip(Tr(hint));
  };
  button(btAdd_, "btAdd", "추가", "그룹에 사운드폰트를 추가합니다.");
  button(btDelete_, "btDelete", "삭제", "그룹에서 선택한 사운드폰트를 제거합니다.");
  button(btUp_, "btUp", "위로", "선택한 폰트를 한단계 위로 올립니다.");
  button(btDown_, "btDown", "아래", "선택한 폰트를 한단계 아래로 내립니다.");
  side->addWidget(btAdd_, 0, 0);
  side->addWidget(btDelete_, 0, 1);
  side->addWidget(btUp_, 1, 0);
  side->addWidget(btDown_, 1, 1);
  Label2_ = new QLabel(Tr("폰트볼륨"));
  Label2_->setObjectName("Label2");
  Label2_->setToolTip(Tr("선택한 폰트의 볼륨을 조정합니다."));
  Label2_->installEventFilter(this);
  tbVolume_ = new NoWheelSlider(Qt::Horizontal);
  tbVolume_->setObjectName("tbVolume");
  tbVolume_->setRange(0, 200);
  tbVolume_->setPageStep(5);
  tbVolume_->setTickInterval(5);
  tbVolume_->setTickPosition(QSlider::TicksBelow);
  // Set before valueChanged is connected below, so the starting value does not reach
  // tbVolumeChange as if the user had moved the bar.
  tbVolume_->setValue(100);
  tbVolume_->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  lbVolume_ = new QLabel("100%");
  lbVolume_->setObjectName("lbVolume");
  lbVolume_->installEventFilter(this);
  side->addWidget(Label2_, 2, 0);
  side->addWidget(lbVolume_, 2, 1, Qt::AlignRight);
  side->addWidget(tbVolume_, 3, 0, 1, 2);
  top->addLayout(side);
  v->addLayout(top);
  connect(btAdd_, &QPushButton::clicked, this, &TfrSfg::btAddClick);
  connect(btDelete_, &QPushButton::clicked, this, &TfrSfg::btDeleteClick);
  connect(btUp_, &QPushButton::clicked, this, &TfrSfg::btUpClick);
  connect(btDown_, &QPushButton::clicked, this, &TfrSfg::btDownClick);
  connect(tbVolume_, &QSlider::valueChanged, this, &TfrSfg::tbVolumeChange);

  StringGrid1_ = MakeGrid(grid1Model_, "StringGrid1");
  v->addWidget(StringGrid1_, 1);
}

void TfrSfg::BuildInstrumentPage(QWidget* page) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(5, 6, 6, 6);
  auto* top = new QHBoxLayout;
  RadioButton1_ = new QRadioButton(Tr("전체 보기"));
  RadioButton1_->setObjectName("RadioButton1");
  RadioButton1_->setToolTip(Tr("전체 악기 목록을 표시합니다."));
  RadioButton1_->setChecked(true);
  RadioButton2_ = new QRadioButton(Tr("연주된 악기만 보기"));
  RadioButton2_->setObjectName("RadioButton2");
  RadioButton2_->setToolTip(Tr("현재까지 연주된 악기만 간추려 표시합니다."));
  btDelList_ = new QPushButton(Tr("목록 초기화"));
  btDelList_->setObjectName("btDelList");
  btDelList_->setToolTip(Tr("연주된 악기목록을 모두 지우고 다시 시작합니다."));
  Label6_ = new QLabel(Tr(kNeedGroupHint));
  Label6_->setObjectName("Label6");
  Label6_->setStyleSheet("color: #5981A2;");
  top->addWidget(RadioButton1_);
  top->addWidget(RadioButton2_);
  top->addWidget(btDelList_);
  top->addStretch(1);
  top->addWidget(Label6_);
  v->addLayout(top);
  // Watching one button is enough: the two exclude each other, so each switch toggles this one. By
  // the time it signals, RadioButton2 already has its new state, which PlayedView reads. The
  // connection follows setChecked(true) above, when the grids did not exist yet.
  connect(RadioButton1_, &QRadioButton::toggled, this, [this] { RadioButton1Click(); });
  connect(btDelList_, &QPushButton::clicked, this, &TfrSfg::btDelListClick);

  auto* body = new QHBoxLayout;
  StringGrid2_ = MakeGrid(grid2Model_, "StringGrid2");
  StringGrid3_ = MakeGrid(grid3Model_, "StringGrid3");
  for (QTableView* g : {StringGrid2_, StringGrid3_})
    connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { StringGrid2SelectCell(i); });
  body->addWidget(StringGrid2_, 1);
  body->addWidget(StringGrid3_, 1);

  auto* bevel = new QFrame;
  bevel->setObjectName("Bevel2");
  bevel->setFrameShape(QFrame::StyledPanel);
  bevel->setFixedWidth(230);
  auto* bevelLayout = new QVBoxLayout(bevel);
  bevelLayout->setContentsMargins(2, 2, 2, 2);
  Panel4_ = new QWidget;
  Panel4_->setObjectName("Panel4");
  bevelLayout->addWidget(Panel4_);
  bevelLayout->addStretch(1);
  auto* p = new QVBoxLayout(Panel4_);
  p->setContentsMargins(6, 6, 6, 6);
  lbPresetCode_ = new QLabel("000 000");
  lbPresetCode_->setObjectName("lbPresetCode");
  lbPresetName_ = new QLabel("Piano");
  lbPresetName_->setObjectName("lbPresetName");
  QFont bold = lbPresetName_->font();
  bold.setBold(true);
  lbPresetName_->setFont(bold);
  p->addWidget(lbPresetCode_);
  p->addWidget(lbPresetName_);
  auto* label3 = new QLabel(Tr("악기 폰트"));
  label3->setObjectName("Label3");
  label3->setToolTip(Tr("악기에 사용할 사운드폰트를 선택합니다."));
  auto* combo = new ModFontCombo;
  combo->setObjectName("cbModFont");
  combo->setToolTip(Tr("악기에 사용할 사운드폰트를 선택합니다."));
  combo->setMaxVisibleItems(10);
  combo->aboutToDrop = [this] { cbModFontDropDown(); };
  cbModFont_ = combo;
  label3->setBuddy(combo);
  label3->installEventFilter(this);
  // activated is emitted for a choice by the user and not for setCurrentIndex, so LoadPanel and
  // cbModFontDropDown can refill the box without choosing a font.
  connect(combo, &QComboBox::activated, this, &TfrSfg::cbModFontChange);
  p->addWidget(label3);
  p->addWidget(combo);

  struct Spec {
    const char* label;
    const char* labelName;
    const char* value;
    const char* bar;
    const char* hint;
    int tag, lo, hi, page, ticks;
  } specs[6] = {
      {"악기 볼륨", "Label4", "lbInsVolume", "tbInsVolume", "악기 볼륨을 조정합니다.", 100, 0, 200,
       10, 10},
      {"Attack time", "Label5", "lbInsAttack", "tbInsAttack",
       "건반을 누를때 소리가 최고치가 되는 시간", 64, 0, 127, 10, 8},
      {"Decay time", "Label7", "lbInsDecay", "tbInsDecay",
       "건반을 누르고 있는 동안 소리가 작아지는 시간", 64, 0, 127, 10, 8},
      {"Release time", "Label9", "lbInsRelease", "tbInsRelease",
       "건반에서 뗀 후 소리가 사라지는 시간", 64, 0, 127, 10, 8},
      {"Cut-Off", "Label11", "lbInsCutOff", "tbInsCutOff",
       "고음을 삭제하여 소리를 둔탁하게 합니다.", 64, 0, 64, 10, 4},
      {"Resonance", "Label13", "lbInsResonance", "tbInsResonance", "공진을 추가합니다.", 64, 64,
       127, 10, 4},
  };
  for (int i = 0; i < 6; ++i) {
    const Spec& s = specs[i];
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(Tr(s.label));
    label->setObjectName(s.labelName);
    label->setToolTip(Tr(s.hint));
    // eventFilter uses these two properties: "bar" is the index into settingBars_ and marks a
    // label as belonging to a setting, and "tag" is the value a double click restores. Cut-Off has
    // its neutral 64 at the top of its range and Resonance at the bottom.
    label->setProperty("tag", s.tag);
    label->setProperty("bar", i);
    label->installEventFilter(this);
    auto* value = new QLabel(i == 0 ? "100%" : "0");
    value->setObjectName(s.value);
    value->setProperty("tag", s.tag);
    value->setProperty("bar", i);
    value->installEventFilter(this);
    auto* bar = new NoWheelSlider(Qt::Horizontal);
    bar->setObjectName(s.bar);
    bar->setToolTip(Tr(s.hint));
    bar->setRange(s.lo, s.hi);
    bar->setPageStep(s.page);
    bar->setTickInterval(s.ticks);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setValue(s.tag);
    label->setBuddy(bar);
    settingBars_[i] = bar;
    settingValues_[i] = value;
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(value);
    p->addLayout(row);
    p->addWidget(bar);
    // The lambda captures the setting by value, as the loop variable is gone when the signal
    // arrives. The connection comes after setValue, so building the panel triggers no
    // SettingChange.
    const PresetSetting setting = kSettings[i];
    connect(bar, &QSlider::valueChanged, this,
            [this, setting](int v) { SettingChange(setting, v); });
  }
  auto* label8 = new QLabel(Tr("메모"));
  label8->setObjectName("Label8");
  edMemo_ = new QLineEdit;
  edMemo_->setObjectName("edMemo");
  edMemo_->installEventFilter(this);
  label8->setBuddy(edMemo_);
  label8->installEventFilter(this);
  // textEdited is emitted for typing and not for setText or clear, so LoadPanel can fill the field
  // without the memo being written back to the model.
  connect(edMemo_, &QLineEdit::textEdited, this, &TfrSfg::edMemoChange);
  p->addWidget(label8);
  p->addWidget(edMemo_);
  body->addWidget(bevel);
  v->addLayout(body, 1);
  StringGrid3_->hide();
  btDelList_->hide();
}

// --- Filling ---

void TfrSfg::FontsLoaded() {
  if (!fonts_.CurrentFontFile.empty())
    setWindowTitle(Tr("사운드폰트 [%1]").arg(Q(BareFileName(fonts_.CurrentFontFile))));
  // A tag of -1 matches no preset key, so the next LoadPanel refills the font box even if the
  // selected preset is the same as before the load.
  modFontTag_ = -1;
  // With signals on, a font still selected in the list would have its volume set to 100 by this
  // reset.
  tbVolume_->blockSignals(true);
  tbVolume_->setValue(100);
  tbVolume_->blockSignals(false);
  lbVolume_->setText("100%");
  RebuildGrids();
  RefreshFontListBox();
  EnableGroupButtons();
  Label6_->setVisible(!fonts_.IsGroup);
  cbSinglePlay_->setChecked(model_->SinglePlay());
}

// Follows a switch made elsewhere, such as by the loading. It updates the box and the dot but does
// not call the model, which already has the new state.
void TfrSfg::SinglePlayChanged(bool on) {
  cbSinglePlay_->setChecked(on);
  if (QTableView* g = VisibleGrid()) UpdateGrid(g);
}

// For callers whose model list may be out of date. Where the model has already rebuilt it, as
// after a sort or a font list change, RefreshGrids alone is enough.
void TfrSfg::RebuildGrids() {
  model_->RebuildInstrumentList();
  RefreshGrids();
}

void TfrSfg::RefreshGrids() {
  // The models are reset before any width is set, because the number of columns follows the new
  // font count. Sync comes last in the loop below, as it copies the finished widths to the
  // overlay.
  for (SfgGridModel* m : {grid1Model_, grid2Model_, grid3Model_}) m->Rebuild();
  for (QTableView* g : {StringGrid1_, StringGrid2_, StringGrid3_}) {
    auto* m = static_cast<SfgGridModel*>(g->model());
    for (int c = 0; c < m->columnCount(); ++c) g->setColumnWidth(c, m->ColumnWidth(c));
    static_cast<FrozenGrid*>(g)->Sync();
  }
  Label1_->setText(Tr("악기수 : %1").arg(model_->RowCount()));
  modFontTag_ = -1;
  LoadPanel();
}

void TfrSfg::RefreshFontListBox() {
  // Clearing and filling would otherwise emit currentRowChanged and run lbFontClick on a
  // half-built list. The volume controls are updated once at the end instead, for no selection.
  lbFont_->blockSignals(true);
  lbFont_->clear();
  for (const TFontRec& rec : fonts_.FontList())
    lbFont_->addItem(Q(FontListLine(rec.FontVolume, rec.FontPath)));
  lbFont_->setCurrentRow(-1);
  lbFont_->blockSignals(false);
  EnableVolumeControls(-1);
}

void TfrSfg::EnableGroupButtons() {
  const bool group = fonts_.IsGroup;
  for (QPushButton* b : {btUp_, btDown_, btAdd_, btDelete_, btSave_}) b->setEnabled(group);
}

void TfrSfg::EnableVolumeControls(int position) {
  const bool on = model_->VolumeEditable(position);
  Label2_->setEnabled(on);
  tbVolume_->setEnabled(on);
  lbVolume_->setEnabled(on);
  if (on) {
    // The list is indexed without a bounds check, so VolumeEditable has to refuse -1 and any
    // position past the end. The bar moves with its signals blocked, so showing a volume does not
    // set it.
    const int v = fonts_.FontList()[position].FontVolume;
    tbVolume_->blockSignals(true);
    tbVolume_->setValue(v);
    tbVolume_->blockSignals(false);
    lbVolume_->setText(QString("%1%").arg(v));
  }
}

void TfrSfg::AfterFontListChange(int select) {
  RefreshGrids();  // the model rebuilt its list with the change
  RefreshFontListBox();
  SelectFont(select);
}

void TfrSfg::SelectFont(int position) {
  // A position out of range leaves things as they are, so AfterFontListChange(-1) ends with no
  // font selected. As signals are blocked below, the volume controls are updated by an explicit
  // call.
  if (position < 0 || position >= lbFont_->count()) return;
  lbFont_->blockSignals(true);
  lbFont_->setCurrentRow(position);
  lbFont_->blockSignals(false);
  EnableVolumeControls(position);
}

bool TfrSfg::PlayedView() const { return RadioButton2_->isChecked(); }

QTableView* TfrSfg::VisibleGrid() const {
  if (PageControl1_->currentIndex() == 0) return StringGrid1_;
  return PlayedView() ? StringGrid3_ : StringGrid2_;
}

void TfrSfg::LoadPanel() {
  const int key = model_->SelectedPreset();
  const int row = model_->RowOfKey(key);
  // Runs only when the selection differs from the one last shown: the old and the new row are
  // repainted, and the grids not in view scroll to it. The visible grid is left out so that it
  // does not jump under the user's pointer.
  if (key != shownSelection_) {
    RefreshPresetRows(shownSelection_);
    RefreshPresetRows(key);
    shownSelection_ = key;
    // The lists not in view follow the selection, the preset in their middle.
    for (auto [grid, m] : {std::pair{StringGrid2_, grid2Model_}, {StringGrid3_, grid3Model_}}) {
      const int r = m->RowOf(key);
      if (grid != VisibleGrid() && r >= 0)
        grid->scrollTo(m->index(r, kColBank), QAbstractItemView::PositionAtCenter);
    }
  }
  // While this is set, SettingChange updates the value label but does not write to the model.
  // Moving the bars below would otherwise store every shown value as an edit, or neutral values
  // when no preset is selected.
  loadingPanel_ = true;
  if (row >= 0) {
    // The box is refilled only for another preset or after the tag was reset to -1. The single
    // entry added here carries no position as data, and the full list is fetched when the box
    // drops down.
    if (key != modFontTag_) {
      cbModFont_->clear();
      cbModFont_->addItem(Tr(model_->InstrumentGridText(row, kColFontName)));
      cbModFont_->setCurrentIndex(0);
      modFontTag_ = key;
    }
    lbPresetCode_->setText(Q(model_->InstrumentGridText(row, kColBank) + " " +
                             model_->InstrumentGridText(row, kColProg)));
    lbPresetName_->setText(Q(model_->InstrumentGridText(row, kColPresetName)));
    for (int i = 0; i < 6; ++i) {
      settingBars_[i]->setValue(model_->Setting(kSettings[i], key));
      const QString t = Q(model_->InstrumentGridText(row, kSettingColumn[i]));
      settingValues_[i]->setText(i == 0 ? t + "%" : t);
    }
    edMemo_->setText(Q(model_->Memo(key)));
    edMemo_->selectAll();
  } else {
    lbPresetCode_->clear();
    lbPresetName_->clear();
    cbModFont_->clear();
    cbModFont_->addItem("");
    for (int i = 0; i < 6; ++i) {
      const int neutral = NeutralSetting(kSettings[i]);
      settingBars_[i]->setValue(neutral);
      settingValues_[i]->setText(Q(SettingText(kSettings[i], neutral)) + (i == 0 ? "%" : ""));
    }
    edMemo_->clear();
  }
  loadingPanel_ = false;
  EnablePresetPanel();
}

void TfrSfg::EnablePresetPanel() {
  const bool on = model_->PanelEnabled(PlayedView());
  // The search is recursive and covers labels as well as controls, so the whole panel greys out
  // together. In the played view the model is asked separately, as the selected preset may be
  // absent from that list.
  for (QWidget* w : Panel4_->findChildren<QWidget*>()) w->setEnabled(on);
}

void TfrSfg::RefreshPresetRows(int key) {
  grid1Model_->RowChanged(grid1Model_->RowOf(key));
  grid2Model_->RowChanged(grid2Model_->RowOf(key));
  grid3Model_->RowChanged(grid3Model_->RowOf(key));
}

// --- Top bar ---

void TfrSfg::cbSinglePlayClick(bool on) {
  model_->SetSinglePlay(on);
  if (QTableView* g = VisibleGrid()) UpdateGrid(g);
}

void TfrSfg::btExportClick() {
  PopupExport_->popup(btExport_->mapToGlobal(QPoint(0, btExport_->height() + 2)));
}

void TfrSfg::btNewClick() {
  const QString folder = fonts_.CurrentFontFile.empty()
                             ? QString()
                             : QFileInfo(Q(fonts_.CurrentFontFile)).absolutePath() + "/";
  QString file = askGroupFile(Tr("새그룹명 입력, 또는 기존그룹 열기 "), folder,
                              "Sound Font Group Files (*.sfg)");
  // An empty name means the dialog was cancelled. The open group is dealt with before NewGroup
  // replaces it, and the refresh at the end runs whether NewGroup succeeded or not, so the window
  // shows whatever is in force.
  if (file.isEmpty()) return;
  file = Q(WithDefaultExtension(file.toStdString(), ".sfg"));
  if (!LeaveGroup(SfgModel::Leaving::ForOtherGroup)) return;
  std::string err;
  if (!model_->NewGroup(file.toStdString(), &err, loadSoundFont) && !err.empty())
    showWarning(TrMessage(err));
  FontsLoaded();
}

bool TfrSfg::SaveAndReport() {
  std::string warning;
  const bool ok = model_->SaveGroup(&warning);
  // The warning is shown independently of the result, so a save may succeed and still report
  // something. Callers should go by the return value.
  if (!warning.empty()) showWarning(TrMessage(warning));
  return ok;
}

bool TfrSfg::LeaveGroup(SfgModel::Leaving why) {
  // The model decides whether to ask, so the question is passed as a callback. A reload is shown
  // even when the result says not to proceed, since the fonts have changed by then.
  const SfgModel::LeaveResult r =
      model_->LeaveGroup(why, [this] { return askYesNo(Tr(kAskSaveGroup)); });
  if (!r.warning.empty()) showWarning(TrMessage(r.warning));
  if (r.reloaded) FontsLoaded();
  return r.proceed;
}

void TfrSfg::btSaveClick() {
  // A failed save leaves the window open with the edits still in it.
  if (SaveAndReport()) close();
}

bool TfrSfg::QueryClose() {
  // The question comes first, so cancelling leaves single play as it was. Once closing is settled,
  // single play is switched off, because it would otherwise go on limiting playback with its
  // editor gone.
  if (!LeaveGroup(SfgModel::Leaving::Closing)) return false;
  model_->SetSinglePlay(false);
  cbSinglePlay_->setChecked(false);
  return true;
}

bool TfrSfg::CloseEditor() {
  if (!QueryClose()) return false;
  // hide() sends no close event, so QueryClose runs once here and not a second time through
  // closeEvent.
  hide();
  return true;
}

void TfrSfg::closeEvent(QCloseEvent* e) {
  if (QueryClose())
    e->accept();
  else
    e->ignore();
}

void TfrSfg::showEvent(QShowEvent* e) {
  // Centres on the first showing only, so later showings keep the place the user chose. On a free
  // area of 1920 by 1040 at the origin, a 1048 by 688 window goes to (959 - 523, 519 - 343), which
  // is (436, 176).
  if (!centred_) {
    centred_ = true;
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  }
  Timer1_->start();
  QWidget::showEvent(e);
}

void TfrSfg::hideEvent(QHideEvent* e) {
  // No lights are polled or repainted while the window is hidden; showEvent starts the timer
  // again.
  Timer1_->stop();
  QWidget::hideEvent(e);
}

// --- Font list ---

void TfrSfg::btAddClick() {
  const QString path = askOpenFile(Tr("사운드폰트 추가"), QString(), "Sound Font Files (*.sf2)");
  if (path.isEmpty()) return;
  int pos = -1;
  const SfgModel::AddResult r = model_->AddFontAndApply(path.toStdString(), &pos);
  // Results other than these two change nothing here, and pos is used only for them: it is the
  // position of the new font or of the one already listed.
  if (r == SfgModel::AddResult::Added)
    AfterFontListChange(pos);
  else if (r == SfgModel::AddResult::AlreadyThere)
    SelectFont(pos);  // the grids and the selected preset stay
}

void TfrSfg::btDeleteClick() {
  const int p = lbFont_->currentRow();
  if (p < 0 || !askYesNo(Tr(kAskDeleteFont))) return;
  if (model_->DeleteFont(p)) AfterFontListChange(-1);
}

void TfrSfg::btUpClick() {
  const int p = lbFont_->currentRow();
  // The selection follows the moved font: one at row 2 is selected at row 1 afterwards, so
  // repeated clicks keep moving it. The top row has nowhere to go and stops at p > 0.
  if (p > 0 && model_->MoveFont(p, -1)) AfterFontListChange(p - 1);
}

void TfrSfg::btDownClick() {
  const int p = lbFont_->currentRow();
  // The bottom end is not checked here; MoveFont has to return false for the last font, and then
  // nothing is refreshed.
  if (p >= 0 && model_->MoveFont(p, 1)) AfterFontListChange(p + 1);
}

void TfrSfg::lbFontClick() { EnableVolumeControls(lbFont_->currentRow()); }

void TfrSfg::tbVolumeChange(int value) {
  const int p = lbFont_->currentRow();
  if (model_->SetFontVolume(p, value)) {
    const TFontRec& rec = fonts_.FontList()[p];
    // Rewrites the one line in place. Refilling the list would drop the selection, and with it the
    // volume bar the user is dragging.
    lbFont_->item(p)->setText(Q(FontListLine(rec.FontVolume, rec.FontPath)));
  }
  lbVolume_->setText(QString("%1%").arg(value));
}

// --- Grids ---

void TfrSfg::HeaderClick(int section) {
  if (section == kColBank || section == kColProg) {
    model_->SetSortByProgram(section == kColProg);  // rebuilds the list
    RefreshGrids();
  }
}

// Serves all three grids. A press in the S column toggles single play for that preset, and one in
// the memo column of an instrument grid moves the focus to the memo field.
void TfrSfg::StringGrid1MouseDown(QTableView* grid, const QModelIndex& index) {
  auto* m = static_cast<SfgGridModel*>(grid->model());
  const int key = m->KeyAt(index.row());
  if (index.column() == kColSingle && key >= 0) {
    const int previous = model_->SinglePlayPreset();
    model_->ToggleSinglePlay(key);
    cbSinglePlay_->setChecked(model_->SinglePlay());
    // The dot may move from one row to another, so the whole grid is repainted, not just the
    // clicked row.
    UpdateGrid(grid);
    // The panel reload is skipped only when single play is now off and its former preset is the
    // selected one, so the panel already shows the right preset.
    if (previous != model_->SelectedPreset() || model_->SinglePlay()) LoadPanel();
  } else if (index.column() == kColMemo && m->kind() != SfgGridModel::kFontGrid &&
             edMemo_->isEnabled()) {
    edMemo_->setFocus();
  }
}

void TfrSfg::StringGrid1DblClick(const QModelIndex& index) {
  const int key = grid1Model_->KeyAt(index.row());
  // Read before the call below, which may move the selection; the row that loses it has to be
  // repainted too.
  const int before = model_->SelectedPreset();
  if (!model_->FontCellDoubleClicked(index.row(), index.column())) return;
  RefreshPresetRows(key);
  RefreshPresetRows(before);
  // The supplying font may have changed while the preset stayed the same, so the tag is cleared to
  // make LoadPanel refill the font box.
  modFontTag_ = -1;
  LoadPanel();
}

void TfrSfg::StringGrid2SelectCell(const QModelIndex& index) {
  auto* grid = PlayedView() ? grid3Model_ : grid2Model_;
  // Both instrument grids are connected to this slot, including the hidden one, whose current row
  // can change as well. Only the grid in view may set the selection; an invalid index has no model
  // and stops here too.
  if (index.model() != grid) return;
  const int before = model_->SelectedPreset();
  model_->SelectPreset(grid->KeyAt(index.row()));
  RefreshPresetRows(before);
  RefreshPresetRows(model_->SelectedPreset());
  LoadPanel();
}

void TfrSfg::cbModFontDropDown() {
  int current = -1;
  const auto choices = model_->FontChoices(modFontTag_, &current);
  cbModFont_->blockSignals(true);
  cbModFont_->clear();
  // Each entry carries its font position as item data, which cbModFontChange reads back, so the
  // order of the entries need not match the font list.
  for (const auto& c : choices) cbModFont_->addItem(Tr(c.text), c.position);
  cbModFont_->setCurrentIndex(current);
  cbModFont_->blockSignals(false);
}

void TfrSfg::cbModFontChange(int item) {
  const QVariant v = cbModFont_->itemData(item);
  // The placeholder that LoadPanel adds has no data, so activating it chooses nothing.
  if (!v.isValid() || modFontTag_ < 0) return;
  const int key = modFontTag_;
  if (!model_->ChooseFontFromList(key, v.toInt())) return;
  RefreshPresetRows(key);
  // The tag still equals the key here, so LoadPanel leaves the box alone and the list is refilled
  // by the explicit call after it.
  LoadPanel();
  cbModFontDropDown();  // the box shows the supplier now (automatic again, perhaps)
}

void TfrSfg::SettingChange(PresetSetting s, int value) {
  // Relies on the enum counting in the order of kSettings; index 0 is the volume, the one setting
  // shown with a percent sign. The label is updated even during LoadPanel, and the model is not.
  const int i = static_cast<int>(s);
  settingValues_[i]->setText(Q(SettingText(s, value)) + (i == 0 ? "%" : ""));
  if (loadingPanel_) return;
  if (model_->SetPresetSetting(s, value)) RefreshPresetRows(model_->SelectedPreset());
}

void TfrSfg::edMemoChange(const QString& text) {
  if (model_->SetPresetMemo(text.toStdString())) RefreshPresetRows(model_->SelectedPreset());
}

void TfrSfg::RadioButton1Click() {
  const bool played = PlayedView();
  StringGrid2_->setVisible(!played);
  StringGrid3_->setVisible(played);
  btDelList_->setVisible(played);
  if (played) {
    // Cleared before the list is read. A preset played in between raises the flag again, and the
    // next timer tick picks it up; clearing it afterwards could lose that preset.
    fonts_.engine().PlayedPresetsChanged.store(false, std::memory_order_relaxed);
    grid3Model_->SetPlayed(model_->PlayedPresets());
    for (int c = 0; c < grid3Model_->columnCount(); ++c)
      StringGrid3_->setColumnWidth(c, grid3Model_->ColumnWidth(c));
    static_cast<FrozenGrid*>(StringGrid3_)->Sync();
  }
  EnablePresetPanel();
}

void TfrSfg::btDelListClick() {
  model_->ClearPlayedPresets();
  grid3Model_->Rebuild();
  EnablePresetPanel();  // the selected preset is no longer in the list
}

void TfrSfg::Timer1Timer() {
  if (fonts_.FontList().empty()) return;
  // Returns the keys whose light changed. It runs at each tick, about 50 times a second, whichever
  // page is open, so the lights keep fading while their grid is out of view.
  const std::vector<int> changed = model_->TickActivity();
  Engine& e = fonts_.engine();
  // The order of the conditions matters: outside the played view the flag is not consumed. The
  // exchange reads and clears it in one step, before the list is read, so a later change raises it
  // anew.
  if (PlayedView() && e.PlayedPresetsChanged.exchange(false, std::memory_order_acquire)) {
    grid3Model_->SetPlayed(model_->PlayedPresets());
    if (grid3Model_->columnCount() > 0 && StringGrid3_->columnWidth(kColMemo) == 0)
      for (int c = 0; c < grid3Model_->columnCount(); ++c)
        StringGrid3_->setColumnWidth(c, grid3Model_->ColumnWidth(c));
    static_cast<FrozenGrid*>(StringGrid3_)->Sync();
    EnablePresetPanel();  // the selected preset may have been played now
  }
  QTableView* g = VisibleGrid();
  auto* m = static_cast<SfgGridModel*>(g->model());
  // Repaints just the light cell of the changed rows. A key without a row in this grid gives -1,
  // which RowChanged ignores.
  for (int key : changed) m->RowChanged(m->RowOf(key), kColLight, kColLight);
}

// --- Exports ---

void TfrSfg::ExportTree(bool gmNames) {
  NameTemplate names;
  std::string err;
  // The template is read before a target is asked for, so a failure does not cost the user a file
  // name. Without gmNames, the export gets a null template.
  if (gmNames && !ReadNameTemplateFile("", &names, &err)) {
    showWarning(TrMessage(err));
    return;
  }
  const QString target = askSaveFile("", Q(ExportFileName(fonts_.CurrentFontFile, ".nwcitree")),
                                     "NWC itree File (*.nwcitree)");
  if (target.isEmpty()) return;
  const std::string file = WithDefaultExtension(target.toStdString(), ".nwcitree");
  if (!ExportNwcItree(fonts_, model_->InstrumentKeys(), gmNames ? &names : nullptr, file, &err))
    showWarning(TrMessage(err));
}

void TfrSfg::ExportIns() {
  const QString target = askSaveFile("", Q(ExportFileName(fonts_.CurrentFontFile, ".ins")),
                                     "Cakewalk ins File (*.ins)");
  if (target.isEmpty()) return;
  const std::string file = WithDefaultExtension(target.toStdString(), ".ins");
  std::string err;
  if (!ExportInsFile(fonts_, model_->InstrumentKeys(), "", file, &err)) showWarning(TrMessage(err));
}

void TfrSfg::ExportNrpn() {
  const QString target = askSaveFile("", kNrpnListFile, "Text File (*.txt)");
  if (target.isEmpty()) return;
  std::string err;
  if (!ExportNrpnList(WithDefaultExtension(target.toStdString(), ".txt"), &err))
    showWarning(TrMessage(err));
}

// --- Events of the children ---

bool TfrSfg::eventFilter(QObject* watched, QEvent* e) {
  // Child widgets still send events while the destructor deletes them, and the code below reads
  // members that may be gone by then.
  if (destroying_) return false;
  // Files dropped on the font list.
  if (watched == lbFont_ || watched == lbFont_->viewport()) {
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      // Drag enter and drag move events both derive from QDropEvent, so one cast serves them.
      // Moves must be accepted as well, or the list's own handling could refuse the drop.
      auto* d = static_cast<QDropEvent*>(e);
      if (d->mimeData()->hasUrls()) {
        d->acceptProposedAction();
        return true;
      }
    } else if (e->type() == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(e);
      std::vector<std::string> paths;
      for (const QUrl& u : d->mimeData()->urls())
        if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
      d->acceptProposedAction();
      bool changed = false;
      // Takes all the paths at once, so the fonts are refreshed a single time however many files
      // were dropped. URLs that are not local files were left out above.
      const int select = model_->DropFiles(paths, &changed);
      if (changed)
        AfterFontListChange(select);
      else
        SelectFont(select);  // all listed already: the grids and the selected preset stay
      return true;
    }
    return false;
  }
  // Double click on a volume or setting label: back to neutral.
  if (e->type() == QEvent::MouseButtonDblClick) {
    if (watched == Label2_ || watched == lbVolume_) {
      // Goes through valueChanged like a drag of the bar, so the model, the list line and the
      // label follow. On a disabled bar the double click is swallowed without effect.
      if (tbVolume_->isEnabled()) tbVolume_->setValue(100);
      return true;
    }
    // Widgets without this property return an invalid QVariant, so other filtered widgets, such as
    // the memo field, fall through to the checks below.
    const QVariant bar = watched->property("bar");
    if (bar.isValid()) {
      QSlider* s = settingBars_[bar.toInt()];
      if (s->isEnabled()) s->setValue(watched->property("tag").toInt());
      return true;
    }
  }
  // A click on a panel label moves the focus to its control.
  if (e->type() == QEvent::MouseButtonPress) {
    // The press is not consumed, so the label still receives it, and a second press can still
    // arrive as the double click handled above.
    if (auto* l = qobject_cast<QLabel*>(watched); l && l->buddy() && l->buddy()->isEnabled())
      l->buddy()->setFocus();
  }
  // Up, Down and Enter in the memo move through the grid's rows.
  if (watched == edMemo_ && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    int step = 0;
    if (k == Qt::Key_Up) step = -1;
    if (k == Qt::Key_Down || k == Qt::Key_Return || k == Qt::Key_Enter) step = 1;
    if (step != 0) {
      QTableView* g = VisibleGrid();
      const int rows = g->model()->rowCount();
      const int row = std::clamp(g->currentIndex().row() + step, 0, rows - 1);
      if (rows > 0) {
        // Changing the current index runs StringGrid2SelectCell, which loads the new preset's memo
        // into the field. From row 5, Enter goes to 6 and Up to 4; at row 0, Up stays at 0.
        g->setCurrentIndex(g->model()->index(row, kColBank));
        g->scrollTo(g->currentIndex());
      }
      edMemo_->setFocus();
      // Selects the newly loaded memo, so typing replaces it and memos can be entered row after
      // row from the keyboard.
      edMemo_->selectAll();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace tavik
