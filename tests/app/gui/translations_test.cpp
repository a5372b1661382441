// The English interface: the translation built from translations/tavik_en.ts, installed by the
// Language setting, turns a window whose texts are Korean into one without Hangul; the walk
// finds every kind of text a window shows.
#include "app/gui/translations.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <set>

#include "app/gui/hangul_texts.h"
#include "app/gui/message_catalog.h"
#include "app/language.h"
#include "common/hangul_check.h"

namespace tavik {
namespace {

QString T(const char* korean) { return QCoreApplication::translate(kMessageContext, korean); }

// A small window whose texts all come through the translation, one in each place a window can
// show text.
std::unique_ptr<QWidget> SmallForm() {
  auto w = std::make_unique<QWidget>();
  w->setObjectName("frSmall");
  w->setWindowTitle(T("확인"));
  auto* layout = new QVBoxLayout(w.get());
  auto* label = new QLabel(T("가상미디장치가 설치되지 않았습니다."));
  label->setObjectName("lbStatus");
  label->setToolTip(T("모노"));
  auto* button = new QPushButton(T("확인"));
  button->setObjectName("btOk");
  auto* group = new QGroupBox(T("중앙"));
  group->setObjectName("gbDelay");
  auto* combo = new QComboBox;
  combo->setObjectName("cbDType");
  for (const char* t : {"사용안함", "모노", "패닝", "중앙"}) combo->addItem(T(t));
  auto* tabs = new QTabWidget;
  tabs->setObjectName("pcEffect");
  tabs->addTab(new QWidget, T("패닝"));
  auto* table = new QTableWidget(1, 2);
  table->setObjectName("sgFonts");
  table->setHorizontalHeaderLabels({T("모노"), "Bank"});
  table->setItem(0, 0, new QTableWidgetItem(T("중앙")));
  auto* tree = new QTreeWidget;
  tree->setObjectName("tvPresets");
  auto* top = new QTreeWidgetItem(tree, {T("사용안함")});
  new QTreeWidgetItem(top, {T("패닝")});
  auto* edit = new QLineEdit;
  edit->setObjectName("edName");
  edit->setPlaceholderText(T("확인"));
  auto* spin = new QSpinBox;
  spin->setObjectName("seLatency");
  spin->setSuffix(T("모노"));
  auto* bar = new QMenuBar;
  QMenu* menu = bar->addMenu(T("중앙"));
  QAction* action = menu->addAction(T("변경된 내용을 저장 하시겠습니까?"));
  action->setObjectName("miSave");
  for (QWidget* c : std::initializer_list<QWidget*>{label, button, group, combo, tabs, table, tree,
                                                    edit, spin, bar})
    layout->addWidget(c);
  return w;
}

TEST(Translations, EnglishLeavesNoHangulAndKoreanKeepsTheSourceTexts) {
  QCoreApplication& app = *QCoreApplication::instance();
  InstallTranslations(app, "ko");
  const auto korean = FindHangulTexts(*SmallForm());
  // Each place of the form is found: title, label and its tip, button, group, four combo items,
  // tab, header, table item, two tree items, placeholder, suffix, menu title, action and its
  // tool tip.
  std::set<QString> where;
  for (const HangulText& t : korean) where.insert(t.where);
  for (const char* expected :
       {"frSmall: windowTitle", "frSmall/lbStatus: text", "frSmall/lbStatus: toolTip",
        "frSmall/btOk: text", "frSmall/gbDelay: title", "frSmall/cbDType: item 3",
        "frSmall/pcEffect/qt_tabwidget_tabbar: tab 0", "frSmall/edName: placeholderText",
        "frSmall/seLatency: suffix", "frSmall/tvPresets: item 0,0", "frSmall/tvPresets: item 0,0"})
    EXPECT_TRUE(where.count(expected)) << expected;
  auto has = [&](const QString& text, const QString& part) {
    return std::any_of(korean.begin(), korean.end(), [&](const HangulText& t) {
      return t.text == text && t.where.contains(part);
    });
  };
  EXPECT_TRUE(has("모노", "sgFonts/QHeaderView: section 0"));
  EXPECT_TRUE(has("중앙", "sgFonts: item 0,0"));
  EXPECT_TRUE(has("패닝", "tvPresets/0: item 0,0"));
  EXPECT_TRUE(has("중앙", ": title"));  // the menu
  EXPECT_TRUE(has("변경된 내용을 저장 하시겠습니까?", "miSave: text"));
  EXPECT_GE(korean.size(), 20u);

  InstallTranslations(app, "en");
  EXPECT_TRUE(test::NoHangul(*SmallForm()));
  EXPECT_EQ(T("모노"), "Mono");

  // Switching back removes the English translation again.
  InstallTranslations(app, "ko");
  EXPECT_EQ(T("모노"), "모노");
  EXPECT_EQ(FindHangulTexts(*SmallForm()).size(), korean.size());
}

TEST(Translations, EveryMessageFromOutsideTheWindowsHasItsEnglish) {
  std::vector<std::string> expected(TranslatableMessages().begin(), TranslatableMessages().end());
  EXPECT_EQ(TranslatedMessageSources(), expected);

  InstallTranslations(*QCoreApplication::instance(), "en");
  for (const char* korean : TranslatableMessages()) {
    const QString english = TranslateMessage(korean);
    EXPECT_NE(english, QString::fromUtf8(korean)) << korean;
    EXPECT_FALSE(ContainsHangul(english.toStdString())) << korean;
  }
  // What a message carries after its constant stays as it is.
  EXPECT_EQ(TranslateMessage("사운드폰트 파일을 찾을 수 없습니다.\n/tmp/피아노.sf2"),
            "The soundfont file cannot be found:\n/tmp/피아노.sf2");
  EXPECT_EQ(
      TranslateMessage("미디장치를 열수 없습니다.\r다른곳에서 장치를 사용중인지 확인하십시오."),
      "The MIDI device cannot be opened.\rCheck whether another program is using it.");
  EXPECT_EQ(TranslateMessage("plain text"), "plain text");
  InstallTranslations(*QCoreApplication::instance(), "ko");
  EXPECT_EQ(TranslateMessage("사운드폰트 파일을 찾을 수 없습니다.\nx.sf2"),
            "사운드폰트 파일을 찾을 수 없습니다.\nx.sf2");
}

// The run without windows prints what the windows show: the same file, the same texts, read
// without the application object's translators.
TEST(Translations, RunWithoutWindowsPrintsTheWindowsTexts) {
  InstallTranslations(*QCoreApplication::instance(), "en");
  const auto catalog = LoadMessageCatalog("en");
  ASSERT_NE(catalog, nullptr);
  for (const char* korean : TranslatableMessages()) {
    const std::string text = std::string(korean) + "/tmp/x.sf2";
    EXPECT_EQ(LocalizeMessage(text, catalog.get()), TranslateMessage(text).toStdString()) << korean;
  }
  EXPECT_EQ(LocalizeMessage("설정 파일이 읽기 전용이므로 설정을 저장하지 않았습니다.\n/x.ini",
                            catalog.get()),
            "The settings were not saved because the settings file is read-only:\n/x.ini");
  EXPECT_EQ(LoadMessageCatalog("ko"), nullptr);  // the source texts are Korean
  InstallTranslations(*QCoreApplication::instance(), "ko");
}

}  // namespace
}  // namespace tavik
