// The group editor window offscreen: its controls by name, the enabling rules, fonts added from
// the font list, the grid's colours and the font choice, the unsaved-changes question, a failed
// save, and the played-only view.
#include "soundfont/gui/sfg_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "common/gui_shots.h"
#include "settings/text_file.h"
#include "soundfont/font_fixture.h"

namespace tavik::test {
namespace {

// Drives a TfrSfg through its widgets, found by object name, and checks the result in the grids'
// model data, in the fonts and engine behind the window, and in the files on disk. Each test gets
// a new window and opens the single font A.sf2 or the group of A and B through Load, which loads
// the file and then tells the window. The window's questions, warnings and file dialogs are
// replaceable callbacks, so a test answers them through members or lambdas and no modal box stops
// the run. Signals such as doubleClicked are mostly emitted directly instead of being produced by
// mouse events.
class SfgWindowTest : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    // The two fonts share only 0:0. As a group they give the rows 0:0, 0:1, 3:10 and 128:0, in
    // that order, and the fixed row numbers in the tests below depend on it.
    a = MakeFont("A.sf2", {{Key(0, 0), "A Piano"}, {Key(3, 10), "A Three"}, {Key(128, 0), "Kit"}});
    b = MakeFont("B.sf2", {{Key(0, 0), "B Piano"}, {Key(0, 1), "B Bright"}});
    group = Write("g.sfg",
                  "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\nvolume=100\r\n\r\n"
                  "[SoundFont]\r\nfilename=B.sf2\r\nvolume=100\r\n\r\n");
    w = std::make_unique<TfrSfg>(*fonts);
    // Records the question and returns whatever `answer` holds at that moment, so a test must set
    // `answer` before the action that asks. False is the No button.
    w->askYesNo = [this](const QString& q) {
      questions.push_back(q.toStdString());
      return answer;
    };
    w->showWarning = [this](const QString& t) { warnings.push_back(t.toStdString()); };
  }
  void TearDown() override {
    // The window was built on a reference to the fixture's fonts, so it has to go before the
    // fixture takes them down.
    w.reset();
    FontFixture::TearDown();
  }
  // The ASSERT leaves only this helper. After a failed load the window is not told, and the
  // calling test still runs on.
  void Load(const std::string& file) {
    ASSERT_TRUE(fonts->LoadSoundFont(file));
    w->FontsLoaded();
  }
  // Gives null when no child has both this name and this type. Most callers dereference the result
  // at once, so a renamed control shows up as a crash.
  template <class T>
  T* Find(const char* name) {
    return w->findChild<T*>(name);
  }
  int model_row(int key) { return w->model().RowOfKey(key); }
  QTableView* Grid(const char* name) { return Find<QTableView>(name); }
  QString Cell(QTableView* g, int row, int col, int role = Qt::DisplayRole) {
    return g->model()->data(g->model()->index(row, col), role).toString();
  }
  QColor Colour(QTableView* g, int row, int col) {
    return g->model()->data(g->model()->index(row, col), Qt::BackgroundRole).value<QColor>();
  }
  // Packs a short message into one word: status in the low byte, then the two data bytes.
  // Midi(0x90, 60, 100) sends 0x643C90.
  void Midi(int status, int d1, int d2 = 0) {
    MidiInputCallback(engine, kMimData, 0,
                      static_cast<std::uint32_t>(status | (d1 << 8) | (d2 << 16)), nullptr);
  }

  std::unique_ptr<TfrSfg> w;
  std::string a, b, group;
  bool answer = false;
  std::vector<std::string> questions, warnings;
};

TEST_F(SfgWindowTest, ControlsAndEnablingForASingleFontAndAGroup) {
  // Looked up as QObject, the base that all these types share, so one loop covers widgets and
  // non-widgets alike.
  for (const char* name :
       {"cbSinglePlay", "Label1",       "Bevel1",         "btExport",     "btNew",
        "btSave",       "btClose",      "PageControl1",   "lbFont",       "btAdd",
        "btDelete",     "btUp",         "btDown",         "Label2",       "tbVolume",
        "lbVolume",     "StringGrid1",  "RadioButton1",   "RadioButton2", "btDelList",
        "Label6",       "StringGrid2",  "StringGrid3",    "Panel4",       "Bevel2",
        "lbPresetCode", "lbPresetName", "Label3",         "cbModFont",    "Label4",
        "lbInsVolume",  "tbInsVolume",  "Label5",         "lbInsAttack",  "tbInsAttack",
        "Label7",       "tbInsDecay",   "Label9",         "tbInsRelease", "Label11",
        "tbInsCutOff",  "Label13",      "tbInsResonance", "Label8",       "edMemo",
        "PopupExport",  "Timer1"})
    EXPECT_NE(w->findChild<QObject*>(name), nullptr) << name;
  EXPECT_EQ(w->windowTitle(), "사운드폰트");
  EXPECT_EQ(w->size(), QSize(1048, 688));
  EXPECT_EQ(Find<QCheckBox>("cbSinglePlay")->text(), "싱글연주");
  EXPECT_EQ(Find<QTabWidget>("PageControl1")->tabText(1), "악기 설정");

  // The counts are distinct presets: A has 3, and the group has 3 + 2 - 1 = 4 because 0:0 is in
  // both fonts.
  struct Case {
    std::string file;
    bool group;
    QString title;
    int fonts;
    QString count;
  } cases[] = {{a, false, "사운드폰트 [A.sf2]", 1, "악기수 : 3"},
               {group, true, "사운드폰트 [g.sfg]", 2, "악기수 : 4"}};
  // The group comes second on purpose: the steps after the loop go on with it loaded.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    Load(k.file);
    EXPECT_EQ(w->windowTitle(), k.title);
    for (const char* name : {"btAdd", "btDelete", "btUp", "btDown", "btSave"})
      EXPECT_EQ(Find<QPushButton>(name)->isEnabled(), k.group) << name;
    EXPECT_EQ(Find<QLabel>("Label6")->isHidden(), k.group);
    EXPECT_EQ(Find<QListWidget>("lbFont")->count(), k.fonts);
    EXPECT_EQ(Find<QLabel>("Label1")->text(), k.count);
    // No font is selected right after a load, so the volume bar is off even for a group, until row
    // 1 is chosen below.
    EXPECT_FALSE(Find<QSlider>("tbVolume")->isEnabled());
    // Selecting a preset enables the panel only for a group.
    QTableView* g2 = Grid("StringGrid2");
    // Row 0 is 0:0 in both cases, which gives the code "000 000" checked below.
    g2->setCurrentIndex(g2->model()->index(0, kColBank));
    EXPECT_EQ(Find<QSlider>("tbInsAttack")->isEnabled(), k.group);
    EXPECT_EQ(Find<QLabel>("lbPresetCode")->text(), "000 000");
  }
  // A font of the group selected: the volume bar follows it and rewrites its line.
  auto* list = Find<QListWidget>("lbFont");
  list->setCurrentRow(1);
  auto* bar = Find<QSlider>("tbVolume");
  ASSERT_TRUE(bar->isEnabled());
  // Setting the value emits valueChanged, so the window reacts as it does to a drag. The list pads
  // the number to three digits, the label does not.
  bar->setValue(80);
  EXPECT_EQ(list->item(1)->text().toStdString(), "080%   " + b);
  EXPECT_EQ(Find<QLabel>("lbVolume")->text(), "80%");
  EXPECT_TRUE(fonts->GroupModified);

  // "새그룹 작성" with a new name: asks about the changes, then an empty group, ready for fonts.
  const std::string fresh = dir.path() + "/fresh";
  // The returned name has no extension, and the file found below is fresh.sfg, so the window adds
  // it. The folder offered is the one of the open group, with a closing slash.
  w->askGroupFile = [&](const QString&, const QString& folder, const QString&) {
    EXPECT_EQ(folder.toStdString(), dir.path() + "/");
    return QString::fromStdString(fresh);
  };
  // No means that the volume change is dropped and the new group goes ahead. GroupModified is
  // false afterwards although nothing was saved.
  answer = false;
  Find<QPushButton>("btNew")->click();
  EXPECT_EQ(questions, std::vector<std::string>{kAskSaveGroup});
  // The file exists as soon as the group is made, before it has a font.
  EXPECT_TRUE(std::filesystem::exists(fresh + ".sfg"));
  EXPECT_EQ(w->windowTitle(), "사운드폰트 [fresh.sfg]");
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(Find<QLabel>("Label1")->text(), "악기수 : 0");
  EXPECT_TRUE(Find<QPushButton>("btAdd")->isEnabled());
  EXPECT_FALSE(fonts->GroupModified);
}

TEST_F(SfgWindowTest, AddingFontsColoursAndTheFontChoice) {
  Load(group);
  QTableView* g2 = nullptr;
  const std::string c = MakeFont("C.sf2", {{Key(0, 0), "C Piano"}, {Key(7, 7), "C Seven"}});
  w->askOpenFile = [&](const QString& title, const QString&, const QString&) {
    EXPECT_EQ(title, "사운드폰트 추가");
    return QString::fromStdString(c);
  };
  Find<QPushButton>("btAdd")->click();
  auto* list = Find<QListWidget>("lbFont");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 2);
  QTableView* g1 = Grid("StringGrid1");
  // The grid has its leading columns up to kColFirstFont and then one column per font, in list
  // order, so C as font 2 stands at kColFirstFont + 2.
  EXPECT_EQ(g1->model()->columnCount(), kColFirstFont + 3);
  EXPECT_EQ(g1->model()->headerData(kColFirstFont + 2, Qt::Horizontal).toString(), "C.sf2");
  EXPECT_EQ(Cell(g1, model_row(Key(7, 7)), kColFirstFont + 2), "C Seven");
  // Adding a listed font only selects it: no rebuild, the selected preset stays. Each change
  // of the list rebuilds the instrument list once.
  struct Step {
    std::string file;
    int rebuilds;
    int selectedFont;
  };
  // The starting point for the totals below, taken after the load and after C was added, so
  // neither of them counts.
  const int rebuilds = w->model().RebuildCount();
  g2 = Grid("StringGrid2");
  // Selects 3:10 as a probe: a rebuild resets the selected preset to -1, so a selection that
  // survives shows that none took place.
  g2->setCurrentIndex(g2->model()->index(model_row(Key(3, 10)), kColBank));
  // C and A are already listed at 2 and 0, while D is new and lands at 3. D's file is made while
  // this list is built, before the first step runs.
  for (const Step& step :
       {Step{c, 0, 2}, Step{a, 0, 0}, Step{MakeFont("D.sf2", {{Key(5, 5), "D Five"}}), 1, 3}}) {
    SCOPED_TRACE(step.file);
    const int before = w->model().RebuildCount();
    w->askOpenFile = [&](const QString&, const QString&, const QString&) {
      return QString::fromStdString(step.file);
    };
    Find<QPushButton>("btAdd")->click();
    EXPECT_EQ(w->model().RebuildCount() - before, step.rebuilds);
    EXPECT_EQ(list->currentRow(), step.selectedFont);
    EXPECT_EQ(w->model().SelectedPreset(), step.rebuilds == 0 ? Key(3, 10) : -1);
  }
  // The last step left row 3 selected, so D is the font that the button removes.
  Find<QPushButton>("btDelete")->setFocus();
  answer = true;
  Find<QPushButton>("btDelete")->click();  // D goes again
  ASSERT_EQ(list->count(), 3);
  // Two rebuilds: D added and D deleted. The steps for C and A added none.
  EXPECT_EQ(w->model().RebuildCount() - rebuilds, 2);
  // Calls the header's signal as a click would. The rows are now in another order, so the sort is
  // set back below before a row number is taken.
  Grid("StringGrid2")->horizontalHeader()->sectionClicked(kColProg);  // sorting: once more
  EXPECT_EQ(w->model().RebuildCount() - rebuilds, 3);
  Grid("StringGrid2")->horizontalHeader()->sectionClicked(kColBank);

  // 0:0: A supplies it (pale blue); a double click on C makes C its font (light orange).
  const int row = model_row(Key(0, 0));
  EXPECT_EQ(Colour(g1, row, kColFirstFont), QColor(0xC0, 0xD0, 0xFF));
  // Makes the choice explicit. Only the cell of the font that supplies the preset is coloured, so
  // A's cell turns white as C's turns orange.
  emit g1->doubleClicked(g1->model()->index(row, kColFirstFont + 2));
  EXPECT_EQ(Colour(g1, row, kColFirstFont), QColor(Qt::white));
  EXPECT_EQ(Colour(g1, row, kColFirstFont + 2), QColor(0xFF, 0xD0, 0xC0));
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 0)), 2);
  g2 = Grid("StringGrid2");
  // The same row number serves both grids, because they show the presets in one common order.
  EXPECT_EQ(Cell(g2, row, kColFontName), "C.sf2");
  EXPECT_EQ(Find<QLabel>("lbPresetName")->text(), "C Piano");

  // The font choice box: every font that has the preset, no "(사용안함)" for bank 0; choosing
  // another font makes that one supply it.
  auto* combo = Find<QComboBox>("cbModFont");
  // Opened and closed before the entries are read, so that anything the window fills in on opening
  // is in place.
  combo->showPopup();
  combo->hidePopup();
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentText(), "C.sf2");
  // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the test
  // emits it itself. Entry 1 is font 1 here only because all three fonts have 0:0.
  combo->setCurrentIndex(1);
  emit combo->activated(1);
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 0)), 1);
  EXPECT_EQ(Cell(g2, row, kColFontName), "B.sf2");
  EXPECT_EQ(combo->currentText(), "B.sf2");

  // Bank 3 may be switched off.
  g2->setCurrentIndex(g2->model()->index(model_row(Key(3, 10)), kColBank));
  combo->showPopup();
  combo->hidePopup();
  ASSERT_EQ(combo->itemText(combo->count() - 1), kNotUsedText);
  combo->setCurrentIndex(combo->count() - 1);
  emit combo->activated(combo->count() - 1);
  // A preset that is switched off keeps its row. The name gives way to the "not used" text and the
  // fixed cells turn red.
  EXPECT_EQ(Cell(g2, model_row(Key(3, 10)), kColPresetName), kNotUsedText);
  EXPECT_EQ(Colour(g2, model_row(Key(3, 10)), kColBank), QColor(0xFF, 0xA0, 0xA0));

  // Dropping a non-font does nothing.
  EXPECT_EQ(w->model().DropFiles({Write("notes.txt", "x")}), -1);
  EXPECT_EQ(list->count(), 3);
}

TEST_F(SfgWindowTest, UnsavedChangesQuestionAndFailedSave) {
  Load(group);
  std::string before;
  // Read before any change, so that the No branch can be compared byte for byte.
  ASSERT_TRUE(ReadWholeFile(group, &before));
  // The double click toggles. With 0:0 on automatic it chooses B; where B is already the explicit
  // choice it goes back to automatic. Either way the group counts as modified, which is what the
  // steps below need.
  auto change = [&] {
    QTableView* g1 = Grid("StringGrid1");
    emit g1->doubleClicked(g1->model()->index(model_row(Key(0, 0)), kColFirstFont + 1));
    ASSERT_TRUE(fonts->GroupModified);
  };

  // No: the file's state comes back, nothing is written.
  w->show();
  change();
  answer = false;
  EXPECT_TRUE(w->close());
  EXPECT_EQ(questions, std::vector<std::string>{kAskSaveGroup});
  EXPECT_FALSE(w->isVisible());
  // Font 0 is A, the automatic choice, so B's explicit choice is gone from memory as well as
  // absent from the file.
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 0)), 0);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(group, &after));
  EXPECT_EQ(after, before);

  // Yes (the shut-down's close): saved.
  change();
  answer = true;
  // The window is still hidden from the close above, and the changes are asked about and saved all
  // the same.
  EXPECT_TRUE(w->CloseEditor());
  ASSERT_TRUE(ReadWholeFile(group, &after));
  // Index is the font's position counted from 0, so 1 stands for B.
  EXPECT_NE(after.find("[PRESET 000:000]\r\nIndex=1\r\n"), std::string::npos);
  EXPECT_FALSE(fonts->GroupModified);

  // A save that fails: the error is shown, the window stays open, the changes stay.
  const std::string blocked = dir.path() + "/blocked.sfg";
  // The copy lies in the same folder, so its relative names A.sf2 and B.sf2 still lead to the
  // fonts. It already holds Index=1 from the save above, so the change below takes that choice
  // away.
  std::filesystem::copy_file(group, blocked);
  Load(blocked);
  // Removed only after loading: the group is in memory by now, and just the saving is meant to
  // fail.
  std::filesystem::remove(blocked);
  std::filesystem::create_directory(blocked);  // a folder where the file was: cannot be replaced
  w->show();
  change();
  Find<QPushButton>("btSave")->click();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(fonts->GroupModified);
  ASSERT_EQ(ui.errors.size(), 1u);  // reported through the program's FontUi
  EXPECT_NE(ui.errors[0].find("blocked.sfg"), std::string::npos);
  // `answer` is still true, so closing tries to save again, fails again and is refused. Closing on
  // a failed save would lose the changes.
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  answer = false;
  // Hiding sends no close event, so the changes that remain raise no further question.
  w->hide();
}

TEST_F(SfgWindowTest, MemoKeysAndDroppedFiles) {
  Load(group);
  Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
  QTableView* g2 = Grid("StringGrid2");
  g2->setCurrentIndex(g2->model()->index(0, kColBank));
  auto* memo = Find<QLineEdit>("edMemo");
  QTest::keyClicks(memo, " first ");
  // The blanks around the typed text are trimmed before it is stored.
  EXPECT_EQ(Cell(g2, 0, kColMemo), "first");
  // Down and Return go one row down, Up goes one row up, and the last Up stays on row 0 instead of
  // wrapping. The names follow the row order 0:0, 0:1, 3:10.
  struct Step {
    Qt::Key key;
    int row;
    QString name;
  } steps[] = {{Qt::Key_Down, 1, "B Bright"},
               {Qt::Key_Return, 2, "A Three"},
               {Qt::Key_Up, 1, "B Bright"},
               {Qt::Key_Up, 0, "A Piano"},
               {Qt::Key_Up, 0, "A Piano"}};
  for (const Step& s : steps) {
    QTest::keyClick(memo, s.key);
    EXPECT_EQ(g2->currentIndex().row(), s.row);
    EXPECT_EQ(Find<QLabel>("lbPresetName")->text(), s.name);
  }
  // Back on row 0 the field shows that row's own memo again, so passing through the other rows did
  // not overwrite it.
  EXPECT_EQ(memo->text(), "first");
  EXPECT_EQ(memo->selectedText(), "first");  // ready to be typed over

  // Files dropped on the font list: the .sf2 is added, the rest ignored.
  const std::string c = MakeFont("C.sf2", {{Key(9, 9), "C Nine"}});
  // Sends an enter and then a drop, the order of a real drag, to the viewport, which is the part
  // of a list view that receives drags. The mime data lives on the stack; that works because
  // sendEvent returns only after the event is handled.
  auto drop = [&](const std::vector<std::string>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    mime.setUrls(urls);
    QWidget* target = Find<QListWidget>("lbFont")->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &ev);
  };
  Find<QTabWidget>("PageControl1")->setCurrentIndex(0);
  w->show();
  drop({Write("other.sfg", ""), c});
  auto* list = Find<QListWidget>("lbFont");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 2);
  // The group's four presets plus 9:9 from C make five.
  EXPECT_EQ(Find<QLabel>("Label1")->text(), "악기수 : 5");
  Load(a);  // a single font: drops do nothing
  drop({c});
  EXPECT_EQ(list->count(), 1);
  w->hide();
}

// The panel's captions lead to their fields on a click; the header row is drawn as the fixed
// cells (F0F0F0, C0C0C0 right and bottom edges), over the frozen columns and the scrolling ones;
// the pages are white sheets.
TEST_F(SfgWindowTest, CaptionClicksHeaderRowAndSheets) {
  Load(group);
  w->show();
  // A widget reports focus only in the active window, so the focus checks at the end depend on
  // this.
  QApplication::setActiveWindow(w.get());
  QTableView* g1 = Grid("StringGrid1");
  const QImage img = g1->grab().toImage();
  const int top = g1->frameWidth();
  // The last pixel row of the header inside the image: with a frame of 1 and a header 20 high it
  // is 1 + 20 - 1 = 20.
  const int headerBottom = top + g1->horizontalHeader()->height() - 1;
  // One frozen column and one scrolling column, since both must show the same header.
  for (int col : {kColBank, kColFirstFont}) {
    SCOPED_TRACE(col);
    // The column position is relative to the viewport and the picture covers the whole widget, so
    // the frame width is added.
    const int left = g1->frameWidth() + g1->columnViewportPosition(col);
    const int right = left + g1->columnWidth(col) - 1;
    // Sampled in the lower left corner, one pixel inside the edges, to keep clear of both the
    // lines and the caption text.
    EXPECT_EQ(QColor(img.pixel(left + 1, headerBottom - 1)), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(QColor(img.pixel(right, top + 2)), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(QColor(img.pixel(left + 1, headerBottom)), QColor(0xC0, 0xC0, 0xC0));
  }
  for (const char* sheet : {"tsGroup", "tsInstrument"})
    EXPECT_EQ(QColor(Find<QWidget>(sheet)->grab().toImage().pixel(1, 1)), QColor(Qt::white))
        << sheet;

  Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
  QTableView* g2 = Grid("StringGrid2");
  // Selecting a preset of a group enables the panel. Disabled fields could not take the focus.
  g2->setCurrentIndex(g2->model()->index(0, kColBank));
  struct Lead {
    const char* label;
    const char* field;
  };
  for (const Lead& l :
       {Lead{"Label3", "cbModFont"}, Lead{"Label8", "edMemo"}, Lead{"Label4", "tbInsVolume"}}) {
    SCOPED_TRACE(l.label);
    // Puts the focus back on the grid, so that a field can only have it because its own caption
    // was clicked.
    g2->setFocus();
    QTest::mouseClick(Find<QLabel>(l.label), Qt::LeftButton);
    EXPECT_TRUE(Find<QWidget>(l.field)->hasFocus());
  }
  w->hide();
}

TEST_F(SfgWindowTest, ExportMenuWritesThroughTheSaveDialog) {
  Load(group);
  std::vector<std::string> offered;
  std::string target;
  // Captures `target` by reference, so each case sets the answer of the dialog before it triggers
  // the action.
  w->askSaveFile = [&](const QString&, const QString& name, const QString&) {
    offered.push_back(name.toStdString());
    return QString::fromStdString(target);
  };
  // The name offered is the group's with the extension of the format, except for the NRPN list,
  // which has a fixed name.
  struct Case {
    const char* action;
    const char* file;  // as typed
    const char* offered;
    const char* expected;  // a line the file holds
    const char* saved;     // the file written: a name typed without extension gets the format's
  } cases[] = {
      {"NWCitree1", "out.nwcitree", "g.nwcitree", "A Piano=0,Bank(0,0)", "out.nwcitree"},
      {"NWCitreeGM1", "gm.nwcitree", "g.nwcitree", "Acoustic Grand Piano=0,Bank(0,0)",
       "gm.nwcitree"},
      {"Cakewalkins1", "out.ins", "g.ins", "[000-g.sfg]", "out.ins"},
      {"NRPNList1", "nrpn.txt", "NRPN.txt", "=", "nrpn.txt"},
      {"NWCitree1", "tree", "g.nwcitree", "A Piano=0,Bank(0,0)", "tree.nwcitree"},
      {"Cakewalkins1", "list", "g.ins", "[000-g.sfg]", "list.ins"},
      {"Cakewalkins1", "my.list", "g.ins", "[000-g.sfg]", "my.list"},
      {"NRPNList1", "nrpn", "NRPN.txt", "=", "nrpn.txt"},
  };
  // Only a name without any extension is completed: "tree" becomes tree.nwcitree, while "my.list"
  // is kept although .list is not the format's own.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.action) + " " + k.file);
    target = dir / k.file;
    offered.clear();
    w->findChild<QAction*>(k.action)->trigger();
    EXPECT_EQ(offered, std::vector<std::string>{k.offered});
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir / k.saved, &text));
    EXPECT_NE(text.find(k.expected), std::string::npos) << text.substr(0, 200);
  }
  EXPECT_TRUE(warnings.empty());

  // Cancelled: nothing written; a target that cannot be written: the error, no file.
  target = "";
  w->findChild<QAction*>("NWCitree1")->trigger();
  target = dir.path() + "/missing/folder/x.ins";
  w->findChild<QAction*>("Cakewalkins1")->trigger();
  // Exactly one warning, from the failed write; the cancelled export before it gave none.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("x.ins"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(SfgWindowTest, PlayedOnlyViewAndTheLights) {
  Load(group);
  // Empties the played list first, so that the row counts below come from this test's notes alone.
  ResetChannels(engine, -1, true);
  ClearPlayedPresets(engine);
  auto* tabs = Find<QTabWidget>("PageControl1");
  tabs->setCurrentIndex(1);
  Find<QRadioButton>("RadioButton2")->setChecked(true);
  QTableView* g3 = Grid("StringGrid3");
  // isHidden is asked because the window has not been shown: isVisible would be false for both
  // grids.
  EXPECT_FALSE(g3->isHidden());
  EXPECT_TRUE(Grid("StringGrid2")->isHidden());
  EXPECT_FALSE(Find<QPushButton>("btDelList")->isHidden());

  const int programs[3] = {1, 0, 0};
  for (int ch : {0, 1, 9}) {
    // Channel 9 is the drum channel and keeps its kit without a program change. The test also
    // keeps the index inside `programs`, which has no entry 9.
    if (ch != 9) Midi(0xC0 | ch, programs[ch]);
    Midi(0x90 | ch, 60, 100);
  }
  // Called directly, so the test does not have to wait for the timer.
  w->Timer1Timer();
  ASSERT_EQ(g3->model()->rowCount(), 3);
  // The rows stand in the order in which the presets were played, so 0:1 comes before 0:0 here.
  EXPECT_EQ(Cell(g3, 0, kColPresetName), "B Bright");
  EXPECT_EQ(Cell(g3, 1, kColPresetName), "A Piano");
  EXPECT_EQ(Cell(g3, 2, kColBank), "drum");
  EXPECT_EQ(w->model().LightLevel(Key(0, 1)), 100);

  // Selecting a played row loads the panel.
  g3->setCurrentIndex(g3->model()->index(0, kColBank));
  EXPECT_EQ(Find<QLabel>("lbPresetName")->text(), "B Bright");
  EXPECT_TRUE(Find<QSlider>("tbInsVolume")->isEnabled());
  Find<QSlider>("tbInsVolume")->setValue(150);
  EXPECT_EQ(Cell(g3, 0, kColVolume), "150");
  EXPECT_EQ(Find<QLabel>("lbInsVolume")->text(), "150%");

  // "S" on a row: single play for that preset, the box follows.
  emit g3->pressed(g3->model()->index(1, kColSingle));
  // Row 1 of the played list is 0:0, A Piano.
  EXPECT_TRUE(Find<QCheckBox>("cbSinglePlay")->isChecked());
  EXPECT_EQ(engine.SinglePlayPreset, Key(0, 0));

  Find<QPushButton>("btDelList")->click();
  EXPECT_EQ(g3->model()->rowCount(), 0);
  // Channel 1 still has program 0, so a note alone is enough to bring its preset back into the
  // emptied list.
  Midi(0x91, 62, 100);
  w->Timer1Timer();
  EXPECT_EQ(g3->model()->rowCount(), 1);

  // Pictures of both pages for a look by eye (TAVIK_SHOTS_DIR).
  w->resize(1048, 688);
  tabs->setCurrentIndex(0);
  testing::SaveShot(*w, "sfg-group");
  tabs->setCurrentIndex(1);
  // Goes back to the full list, so that the picture shows all instruments and not just the played
  // one.
  Find<QRadioButton>("RadioButton1")->setChecked(true);
  testing::SaveShot(*w, "sfg-instruments");
}

}  // namespace
}  // namespace tavik::test
