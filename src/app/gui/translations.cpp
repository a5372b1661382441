#include "app/gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <memory>

#include "app/gui/message_catalog.h"
#include "app/language.h"
#include "settings/data_files.h"

namespace tavik {

namespace {

constexpr const char* kTranslatorName = "tavik-translator";

// The messages of TranslatableMessages() once more as literals, so the extraction
// (scripts/update_translations.py) keeps them in the translation file.
const char* const kMessageSources[] = {
    QT_TRANSLATE_NOOP("Tavik", "가상미디장치가 설치되지 않았습니다."),
    QT_TRANSLATE_NOOP("Tavik",
                      "미디장치를 열수 없습니다.\r다른곳에서 장치를 사용중인지 확인하십시오."),
    QT_TRANSLATE_NOOP("Tavik", "JACK 장치 연결에 실패하였습니다. 기본장치에 연결됩니다."),
    QT_TRANSLATE_NOOP("Tavik", "JACK 구동 실패! 기본장치에 연결됩니다."),
    QT_TRANSLATE_NOOP("Tavik", "bassmidi 초기화 에러"),
    QT_TRANSLATE_NOOP("Tavik", "오디오 출력 장치를 열 수 없습니다. 소리 없이 계속합니다."),
    QT_TRANSLATE_NOOP("Tavik", "변경된 내용을 저장 하시겠습니까?"),
    QT_TRANSLATE_NOOP("Tavik", "사운드폰트그룹 파일을 찾을 수 없습니다.\n"),
    QT_TRANSLATE_NOOP("Tavik", "사운드폰트 파일을 찾을 수 없습니다.\n"),
    QT_TRANSLATE_NOOP("Tavik", "사운드폰트를 로딩할 수 없습니다.\n"),
    QT_TRANSLATE_NOOP("Tavik", "메모리가 부족하여 사운드폰트를 로딩할 수 없습니다.\n"),
    QT_TRANSLATE_NOOP("Tavik", "사용안함"),
    QT_TRANSLATE_NOOP("Tavik", "모노"),
    QT_TRANSLATE_NOOP("Tavik", "패닝"),
    QT_TRANSLATE_NOOP("Tavik", "중앙"),
    QT_TRANSLATE_NOOP("Tavik", "확인"),
    QT_TRANSLATE_NOOP("Tavik", "설정 파일이 읽기 전용이므로 설정을 저장하지 않았습니다.\n"),
    QT_TRANSLATE_NOOP(
        "Tavik",
        "오디오 서버와의 연결이 끊어졌습니다. 서버가 다시 실행되면 자동으로 다시 연결합니다."),
    QT_TRANSLATE_NOOP(
        "Tavik",
        "JACK 서버와의 연결이 끊어졌습니다. 서버가 다시 실행되면 자동으로 다시 연결합니다."),
};

void Install(QTranslator* t) {
  t->setObjectName(kTranslatorName);
  QCoreApplication::installTranslator(t);
}

// The interface language for the Language setting and the system's locale (its first interface
// language: LANGUAGE, LC_ALL, LC_MESSAGES, LANG, read by Qt without a generated locale).
UiLanguage LanguageFor(const std::string& languageSetting) {
  const QLocale system = QLocale::system();
  const QString locale = system.uiLanguages().value(0, system.name());
  return ChooseLanguage(languageSetting, locale.toStdString());
}

// Our translation file for the language into a new translator; nullptr when the language needs
// none, and when the file cannot be loaded (said, naming it: the texts stay Korean).
std::unique_ptr<QTranslator> LoadOurTranslator(const TranslationFiles& files) {
  if (files.ours.empty()) return nullptr;
  const std::string path = FindDataFile(files.ours);
  auto t = std::make_unique<QTranslator>();
  if (t->load(QString::fromStdString(path))) return t;
  std::fprintf(stderr, "tavik: cannot load the translation %s; the interface stays Korean\n",
               path.c_str());
  return nullptr;
}

class TranslatorCatalog : public MessageCatalog {
 public:
  explicit TranslatorCatalog(std::unique_ptr<QTranslator> t) : translator_(std::move(t)) {}
  std::string Find(const std::string& source) const override {
    return translator_->translate(kMessageContext, source.c_str()).toStdString();
  }

 private:
  std::unique_ptr<QTranslator> translator_;
};

}  // namespace

std::unique_ptr<MessageCatalog> LoadMessageCatalog(const std::string& languageSetting) {
  auto t = LoadOurTranslator(TranslationFilesFor(LanguageFor(languageSetting)));
  if (!t) return nullptr;
  return std::make_unique<TranslatorCatalog>(std::move(t));
}

std::vector<std::string> TranslatedMessageSources() {
  return {std::begin(kMessageSources), std::end(kMessageSources)};
}

void InstallTranslations(QCoreApplication& app, const std::string& languageSetting) {
  for (QTranslator* old :
       app.findChildren<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(old);
    delete old;
  }
  const TranslationFiles files = TranslationFilesFor(LanguageFor(languageSetting));
  if (auto t = LoadOurTranslator(files)) {
    t->setParent(&app);
    Install(t.release());
  }
  if (!files.qt.empty()) {
    auto* t = new QTranslator(&app);
    // Qt's translations are optional (qt6-translations-l10n): without them the standard
    // buttons stay in English, which is no reason to warn.
    if (t->load(QString::fromStdString(files.qt),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      Install(t);
    else
      delete t;
  }
}

QString TranslateMessage(const std::string& text) {
  const auto [constant, rest] = SplitTranslatableMessage(text);
  if (constant.empty()) return QString::fromStdString(text);
  return QCoreApplication::translate(kMessageContext, constant.c_str()) +
         QString::fromStdString(rest);
}

}  // namespace tavik
