#pragma once
// A tiny database with three result files for the result list and chart window tests.
//
// Velkors.csv, searched at weekly slot 200 (three stocks):
//   1301 "極洋"      close 500:   lows 480 except 430 in slot 210 (9 weeks after the week after)
//   1302 "ソニー表"  close 480.5: lows rising from 501 in slot 201 (a loss of 20.5 in week 0)
//   1303 "ポンプ"    close 250:   no bar file at all
// VelkorsK2.csv: 1302 alone. Velkors2.csv: 1302 and 1301.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "fixture/FixtureDb.h"
#include "ScriptedDialogs.h"
#include "data/Cp932.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "mainwindow/WaitWindow.h"

namespace quelbo::testing {

inline Bar Candle(float open, float high, float low, float close) { return Bar{open, high, low, close, 1000, 0}; }

struct ResultDb {
  static constexpr int kSearchSlot = 200;

  ResultDb() {
    db.writeDriver();
    weekly = db.writeStandardCalendars();
    searchDate = weekly[kSearchSlot - 1];

    std::vector<Bar> w1301, w1302, d1301, m1301, index;
    for (int s = 1; s <= 300; ++s) {
      const bool up = s % 2 == 0;
      w1301.push_back(Candle(up ? 490 : 510, 520, s == 210 ? 430 : 480, up ? 510 : 490));
      const float low = 300.0f + static_cast<float>(s);
      w1302.push_back(Candle(low + 10, low + 30, low, low + 20));
      d1301.push_back(Candle(up ? 90 : 110, 115, 85, up ? 110 : 90));
      m1301.push_back(Candle(up ? 900 : 1100, 1150, 850, up ? 1100 : 900));
      index.push_back(Candle(up ? 9000 : 11000, 11500, 8500, up ? 11000 : 9000));
    }
    db.writeBars(1301, 'w', w1301);
    db.writeBars(1301, 'd', d1301);
    db.writeBars(1301, 'm', m1301);
    db.writeBars(1302, 'w', w1302);
    for (char period : {'d', 'w', 'm'}) db.writeBars(1004, period, index);
    db.writeIndex(1301, Utf8ToCp932("極洋"));
    db.writeIndex(1302, Utf8ToCp932("ソニー表"));
    db.writeIndex(1303, Utf8ToCp932("ポンプ"));
    db.writeIndex(1004, Utf8ToCp932("日経平均"));

    writeResult("Velkors.csv", searchDate, 3,
                {"1,1301,\"極洋\",500", "2,1302,\"ソニー表\",480.5", "3,1303,\"ポンプ\",250"});
    writeResult("VelkorsK2.csv", searchDate, 1, {"1,1302,\"ソニー表\",480.5"});
    writeResult("Velkors2.csv", searchDate, 2, {"1,1302,\"ソニー表\",480.5", "2,1301,\"極洋\",500"});

    state.WorkDir = db.workDir();
    ReadDataRoot(state);
  }

  // Lines are UTF-8 here and CP932 on disk.
  void writeResult(const std::string& file, int32_t date, int count, const std::vector<std::string>& lines) {
    std::string text = std::to_string(date) + " " + std::to_string(count) + "\r\n";
    for (const std::string& l : lines) text += Utf8ToCp932(l) + "\r\n";
    db.writeFile(file, text);
  }

  FixtureDb db;
  std::vector<int32_t> weekly;
  int32_t searchDate = 0;
  SharedState state;
  ScriptedDialogs dialogs;
};

// Remembers whether a wait window was shown.
class WaitWatcher : public QObject {
 public:
  WaitWatcher() { qApp->installEventFilter(this); }
  ~WaitWatcher() override { qApp->removeEventFilter(this); }
  bool shown = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<WaitWindow*>(o)) shown = true;
    return false;
  }
};

inline bool AnyWaitWindowVisible() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<WaitWindow*>(w) && w->isVisible()) return true;
  return false;
}

// Deleting a window that deletes itself on close: close it, then run the deferred deletes.
template <class W>
void CloseAndFlush(QPointer<W>& w) {
  if (w) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QRgb Rgb(const QColor& c) { return c.rgb(); }

}  // namespace quelbo::testing
