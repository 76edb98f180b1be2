#include "platform/AppSetup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include "data/Cp932.h"

namespace quelbo::platform {

namespace {
const QString kGothic = QStringLiteral("ＭＳ ゴシック");
const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");
}  // namespace

void SetupFonts() {
  QFont::insertSubstitution(kGothic, QStringLiteral("IPAGothic"));
  QFont::insertSubstitution(kPGothic, QStringLiteral("IPAPGothic"));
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

}  // namespace quelbo::platform
