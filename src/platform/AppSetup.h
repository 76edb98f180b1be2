#pragma once
// One place for what every window relies on: the fonts the forms name, the look of the controls and
// the Japanese texts of the standard buttons. The program and the window tests both call it.

#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <string>

class QApplication;

namespace quelbo::platform {

// The fixed-pitch and proportional Gothic faces the forms are designed with. Debian maps their names
// to a proportional sans face, which breaks the half-width columns: point them at the IPA fonts
// (package fonts-ipafont-gothic), else at the first of the common Japanese fonts installed.
void SetupFonts();
// The faces standing in for "ＭＳ ゴシック" and "ＭＳ Ｐゴシック", in order of preference.
QStringList GothicSubstitutes();
QStringList PGothicSubstitutes();

// The program's icon (Quelbo and Pelnix.exe).
QIcon ProgramIcon();

// SetupFonts, the Fusion style (so button colours show), the "qtbase" translation for Japanese,
// the application's name and the program's icon on every window. Call once after creating the
// QApplication.
void SetupApplication(QApplication& app);

// "ＭＳ ゴシック" / "ＭＳ Ｐゴシック" at a point size.
QFont GothicFont(double points, bool bold = false);
QFont PGothicFont(double points, bool bold = false);

// CP932 bytes (names, file texts) to display text.
QString FromCp932(const std::string& bytes);

// The index average's own name in brackets, for beside the design's "日経平均" captions, so that
// no one takes TOPIX or an average of the stocks for the Nikkei; empty when 1004 has no name or
// is named 日経平均.
QString IndexNameBeside(const std::string& dataRoot);

}  // namespace quelbo::platform
