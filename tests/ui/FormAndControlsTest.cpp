/*
 * Checks the platform's windows and controls inside a running Qt application, mostly by what they
 * show. A Form subclass counts how often its load, resize, query-unload and unload hooks run, so
 * the test can follow a form's life from construction to unload. The real yes/no dialog is
 * answered by a timer that acts on whichever message box becomes modal. Buttons, labels and image
 * controls are judged by their rendered pixels and sizes. The AppSetup checks cover translated
 * button texts, CP932 names, the Japanese font substitution lists and the program icon.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "fixture/FixtureDb.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"

namespace quelbo::platform {
namespace {

// Each hook only counts or answers, so the test can see which hooks ran and how often; refuse is
// what onQueryUnload hands back as the cancel flag.
class HookedForm : public Form {
 public:
  // The test expects this 3000 x 1500 twip form to be 200 x 100 pixels from outside, that is 15
  // twips to a pixel: 3000 / 15 = 200 and 1500 / 15 = 100.
  HookedForm() : Form(QStringLiteral("題"), 3000, 1500, QColor(0, 128, 128)) {}
  int loads = 0, resizes = 0, unloads = 0;
  bool refuse = false;

 protected:
  void onLoad() override { ++loads; }
  void onResize() override { ++resizes; }
  void onQueryUnload(bool& cancel) override { cancel = refuse; }
  void onUnload() override { ++unloads; }
};

TEST(Form, CentresByItsOuterSizeAndRunsItsHooks) {
  HookedForm f;
  // 3000 x 1500 twips outside: 200 x 100 pixels, less the frame inside.
  EXPECT_EQ(f.size(), QSize(200 - Form::kFrameWidth, 100 - Form::kFrameHeight));
  f.load();
  EXPECT_EQ(f.loads, 1);
  const QRect s = QGuiApplication::primaryScreen()->geometry();
  // Centring uses the outer 200 x 100, not the smaller inner size; on a 1920 x 1080 screen at the
  // origin this gives (860, 490).
  EXPECT_EQ(f.pos(), QPoint(s.left() + (s.width() - 200) / 2, s.top() + (s.height() - 100) / 2));
  f.show();
  // Only a lower bound is checked, because the test does not fix how many resizes the first
  // showing brings.
  EXPECT_GE(f.resizes, 1);  // the first showing resizes

  f.refuse = true;
  // With refuse set, the query hook cancels: the form stays visible and onUnload does not run.
  f.unload();
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.unloads, 0);
  f.refuse = false;
  int unloadedSignals = 0;
  // Connected only after the refused attempt, so the count covers just the unload that goes
  // through.
  QObject::connect(&f, &Form::unloaded, [&] { ++unloadedSignals; });
  f.unload();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.unloads, 1);
  EXPECT_EQ(unloadedSignals, 1);
}

// The yes/no question of the real dialogs: Enter and Escape answer no, only "はい" itself yes.
TEST(WindowDialogs, ConfirmDefaultsToNo) {
  platform::WindowDialogs dialogs;
  const struct {
    const char* what;
    std::function<void(QMessageBox&)> act;
    bool yes;
  } cases[] = {
      {"Enter", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }, false},
      {"Escape", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, false},
      {"yes button", [](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); }, true},
  };
  // confirm blocks in its own modal loop, so the answer has to come from a timer that fires inside
  // that loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // Stopping first makes each action run once; otherwise every later tick would act on the
        // box again.
        poll.stop();
        c.act(*box);
      }
    });
    poll.start(10);
    EXPECT_EQ(dialogs.confirm(nullptr, QStringLiteral("上書きしますか？"), QStringLiteral("確認")), c.yes);
  }
}

TEST(Controls, ButtonShowsItsColourAndLabelSizesItself) {
  CommandButton button(QStringLiteral("空売り検索①開始"));
  button.setFont(GothicFont(9.75));
  button.setBackColor(QColor(192, 192, 255));
  button.resize(89, 33);
  const QImage face = button.grab().toImage();
  // The middle column of the 89-pixel face, four pixels down, must show the back colour that was
  // set.
  EXPECT_EQ(face.pixel(44, 4), qRgb(192, 192, 255));

  Label label(QStringLiteral("0000/00/00 000.00 000.00"));
  label.setFont(GothicFont(12));
  label.setAutoSize(true);
  const int width24 = label.width();
  label.setCaption(QStringLiteral("2008/12/26 5.00 -3.46"));
  EXPECT_LT(label.width(), width24);
  // The captions have 24 and 21 characters, so widths in exactly that ratio mean the label's auto
  // size holds the text alone, with no margin added.
  EXPECT_EQ(label.width() * 24, width24 * 21);  // fixed-pitch half-width digits
}

TEST(Controls, ImageLoadsAGifAndKeepsItsPictureWhenAFileIsMissing) {
  testing::FixtureDb db;
  const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x05, 0x00, 0x03, 0x00, 0xf0,
                               0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x05,
                               0x00, 0x03, 0x00, 0x00, 0x02, 0x03, 0x84, 0x8f, 0x59, 0x00, 0x3b};
  const auto path = db.workDir() / "red.gif";
  // Written in binary mode so the bytes reach the file unchanged.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif), sizeof gif);

  ImageControl image;
  QPixmap design(7, 7);
  design.fill(Qt::blue);
  image.setPicture(design);
  // A failed load returns false and keeps the 7 x 7 picture set before it.
  EXPECT_FALSE(image.loadPicture(QString::fromStdString((db.workDir() / "none.gif").string())));
  EXPECT_EQ(image.picture().size(), QSize(7, 7));
  ASSERT_TRUE(image.loadPicture(QString::fromStdString(path.string())));
  // A successful load sizes the control to the picture.
  EXPECT_EQ(image.size(), QSize(5, 3));
  EXPECT_EQ(image.picture().toImage().pixel(2, 1), qRgb(255, 0, 0));
}

TEST(AppSetup, JapaneseButtonTextsAndCp932Names) {
  // Standard dialog buttons look their texts up in the QPlatformTheme context, so this lookup
  // shows what they will display.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
  // ソ and 表 end in 0x5C; the name field is padded with blanks.
  EXPECT_EQ(FromCp932("\x83\x5c\x95\x5c  "), QStringLiteral("ソ表"));
}

TEST(AppSetup, GothicFacesFallBackOnCommonJapaneseFontsInOrder) {
  const QStringList gothic = QFont::substitutes(QStringLiteral("ＭＳ ゴシック"));
  ASSERT_GE(gothic.size(), 4);
  // Qt keeps the names in lower case.
  EXPECT_EQ(gothic.front(), QStringLiteral("ipagothic"));
  EXPECT_TRUE(gothic.contains(QStringLiteral("vl gothic")));
  EXPECT_TRUE(gothic.contains(QStringLiteral("droid sans fallback")));
  EXPECT_EQ(QFont::substitutes(QStringLiteral("ＭＳ Ｐゴシック")).front(), QStringLiteral("ipapgothic"));
  // Setting up twice keeps one list.
  SetupFonts();
  EXPECT_EQ(QFont::substitutes(QStringLiteral("ＭＳ ゴシック")), gothic);
  // With the IPA fonts installed (as the tests require), the forms get them.
  EXPECT_EQ(QFontInfo(GothicFont(12)).family(), QStringLiteral("IPAGothic"));
}

TEST(AppSetup, EveryWindowCarriesTheProgramsIcon) {
  EXPECT_FALSE(ProgramIcon().isNull());
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  Form form(QStringLiteral("x"), 1500, 1500, Qt::white);
  // Equal cache keys show the form carries the same icon as the application, not just an
  // equal-looking one.
  EXPECT_EQ(form.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

}  // namespace
}  // namespace quelbo::platform
