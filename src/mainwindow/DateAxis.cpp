/*
 * Draws a chart's date marks: a year line and two-digit year at each change of year, and, for
 * weekly bars, a month line and number at each quarter month. Dates are yymmdd values split by
 * integer division.
 */
#include "mainwindow/DateAxis.h"

#include "data/FormatMask.h"
#include "platform/PictureBox.h"
#include "platform/Units.h"

namespace quelbo {

using platform::PaletteColor;
using platform::PictureBox;

namespace {
constexpr int kGrey = 8, kLightMagenta = 13, kBrightWhite = 15;

int YearOf(float yymmdd) { return static_cast<int>(yymmdd) / 10000; }
int MonthOf(float yymmdd) {
  const int d = static_cast<int>(yymmdd);
  // For 240315: d / 10000 * 10000 is 240000, the remainder 315 divided by 100 gives month 3.
  return (d - d / 10000 * 10000) / 100;
}
}  // namespace

void DrawDateAxis(int16_t kind, PictureBox& target, const Series& dates, float top, float bottom,
                  int16_t first, int16_t last) {
  // A start outside 1..kSlots draws nothing; an end past kSlots is cut back to it.
  if (first < 1 || first > kSlots) return;
  if (last > kSlots) last = kSlots;
  // Seeded from the first slot, so no mark is drawn at x 0 even where that week opens a month or
  // year.
  int prevYear = YearOf(dates[first]);
  int prevMonth = MonthOf(dates[first]);
  // "One text height above the bottom" in whichever direction the axis runs.
  const double up = top > bottom ? 1.0 : -1.0;

  target.setLineStyle(PictureBox::LineStyle::Dotted);
  for (int i = first; i <= last; ++i) {
    if (dates[i] == 0) break;
    const double x = i - first;
    const int year = YearOf(dates[i]);
    const int month = MonthOf(dates[i]);
    target.setForeColorIndex(kBrightWhite);
    if (month != prevMonth) {
      // prevMonth still advances on other months, so a skipped month change never marks a later
      // week.
      if (kind == kWeekly && (month == 3 || month == 6 || month == 9 || month == 12)) {
        target.line(x, bottom, x, top, PaletteColor(kGrey));
        target.printText(x, top, QString::number(month));
      }
      prevMonth = month;
    }
    if (year != prevYear) {
      target.line(x, bottom, x, top, PaletteColor(kLightMagenta));
      target.setForeColorIndex(kLightMagenta);
      const QString text = QString::fromStdString(FormatMask(year, "00"));
      // The year text sits one text height above the bottom, toward the top in either direction of
      // the scale.
      target.printText(x, bottom + up * target.textHeight(text), text);
      prevYear = year;
    }
  }
  target.setLineStyle(PictureBox::LineStyle::Solid);
}

}  // namespace quelbo
