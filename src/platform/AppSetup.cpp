#include "platform/AppSetup.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include "data/Cp932.h"
#include "data/DataStore.h"

// The program's icon lives in this library; a static library drops it unless something refers to it.
static void InitIconResource() { Q_INIT_RESOURCE(quelbo); }

namespace quelbo::platform {

namespace {
const QString kGothic = QStringLiteral("ＭＳ ゴシック");
const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");
}  // namespace

QStringList GothicSubstitutes() {
  return {QStringLiteral("IPAGothic"),         QStringLiteral("Noto Sans Mono CJK JP"),
          QStringLiteral("VL Gothic"),         QStringLiteral("TakaoGothic"),
          QStringLiteral("Noto Sans CJK JP"),  QStringLiteral("Droid Sans Fallback")};
}

QStringList PGothicSubstitutes() {
  return {QStringLiteral("IPAPGothic"),       QStringLiteral("Noto Sans CJK JP"),
          QStringLiteral("VL PGothic"),       QStringLiteral("TakaoPGothic"),
          QStringLiteral("Droid Sans Fallback")};
}

void SetupFonts() {
  // Without the IPA fonts the first installed one of the others stands in, before Qt's own
  // fallback (a serif face for the date label, too wide a face for the buttons).
  QFont::removeSubstitutions(kGothic);
  QFont::removeSubstitutions(kPGothic);
  QFont::insertSubstitutions(kGothic, GothicSubstitutes());
  QFont::insertSubstitutions(kPGothic, PGothicSubstitutes());
}

QIcon ProgramIcon() {
  InitIconResource();
  return QIcon(QStringLiteral(":/quelbo.png"));
}

void SetupApplication(QApplication& app) {
  SetupFonts();
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(translator);
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  app.setApplicationName(QStringLiteral("Quelbo"));
  // Every window, message boxes included, shows it in its title bar and the task bar.
  app.setWindowIcon(ProgramIcon());
  app.setFont(GothicFont(9.75));
}

QFont GothicFont(double points, bool bold) {
  QFont f(kGothic);
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setStyleHint(QFont::TypeWriter);
  return f;
}

QFont PGothicFont(double points, bool bold) {
  QFont f(kPGothic);
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

QString FromCp932(const std::string& bytes) { return QString::fromStdString(Cp932ToUtf8(bytes)); }

QString IndexNameBeside(const std::string& dataRoot) {
  std::string bytes;
  if (dataRoot.empty() || !LookupStockName(dataRoot, kIndexAverageCode, bytes)) return {};
  const QString name = FromCp932(bytes).remove(QChar(0)).trimmed();
  if (name.isEmpty() || name.startsWith(QStringLiteral("日経平均"))) return {};
  return QStringLiteral("（%1）").arg(name);
}

}  // namespace quelbo::platform
