/*
 * Draws a candle chart of a BarSet into a PictureBox in user units. x counts bars from the chart's
 * start slot, kBarWidth each, and y is the price within the chart range. DrawCandleChart sets the
 * scale, then draws the price lines, the date marks, the candles with the search-week marker, the
 * optional plan and finally the year labels, so each label's cleared box covers the candles
 * beneath it. The returned layout gives callers the range and the price lines. DrawCandleDateAxis
 * draws only the date marks and year labels, using whatever scale the picture already has.
 */
#include "results/ui/CandleChartDrawing.h"

#include <QString>
#include <algorithm>

#include "data/FormatMask.h"
#include "data/NumberText.h"
#include "platform/PictureBox.h"
#include "platform/Units.h"

namespace quelbo {

using platform::PaletteColor;
using platform::PictureBox;

namespace {

constexpr int kGrey = 8, kLightCyan = 11, kLightRed = 12, kLightMagenta = 13, kYellow = 14, kBrightWhite = 15;

// Reads the value as yymmdd: 80425 gives year 8, and MonthOf gives (80425 - 80000) / 100 = 4.
int YearOf(float yymmdd) { return static_cast<int>(yymmdd) / 10000; }
int MonthOf(float yymmdd) {
  const int d = static_cast<int>(yymmdd);
  return (d - d / 10000 * 10000) / 100;
}

// Left edge of the price scale's widest label, in user units.
double PriceScaleLeft(PictureBox& picture, const CandleChartLayout& layout) {
  // A difference of two converted positions, so it is a width of two pixels rather than a place.
  const double margin = picture.toUserX(2) - picture.toUserX(0);
  double left = kChartWidth;
  // The smallest left edge belongs to the widest label. With no price lines the result stays
  // kChartWidth.
  for (float v : layout.priceLines)
    left = std::min(left, kChartWidth - picture.textWidth(QStringLiteral(" ") + QString::fromStdString(ShortestText(v))) - margin);
  return left;
}

void DrawPlan(PictureBox& picture, const CandleChartLayout& layout, const ChartPlan& plan, int16_t kind) {
  const ChartRange& range = layout.range;
  // Only on non-weekly charts, and only when the plan's slot is on or after the first drawn bar.
  // Slot startBar + 3 gives x = 3.5 * kBarWidth, the middle of that bar.
  if (kind != kWeekly && plan.slot >= layout.startBar) {
    const double c = (plan.slot - layout.startBar) * kBarWidth + kBarWidth / 2.0;
    picture.setLineStyle(PictureBox::LineStyle::Dotted);
    picture.line(c, range.bottom, c, range.top, PaletteColor(kYellow));
    picture.setLineStyle(PictureBox::LineStyle::Solid);
  }
  const double right = PriceScaleLeft(picture, layout);
  // The target is drawn first, then the stop, each with its own colour.
  for (const auto& [price, colour] : {std::pair{plan.target, PlanTargetColor()}, std::pair{plan.stop, PlanStopColor()}}) {
    const QString text = QString::fromStdString(SevenDigitText(price)) + QStringLiteral(" ");
    const double w = picture.textWidth(text), h = picture.textHeight(text);
    // Inside the bars' range and below the month labels' row, as the price scale's lines.
    if (price < range.bottom || price + h / 2 > range.top - h) continue;
    // The line stops where the label starts, and each label ends at the left edge of the widest
    // price-scale label, so no plan text covers a scale label.
    picture.line(0, price, right - w, price, colour);
    picture.setForeColor(colour);
    picture.printText(right - w, price + h / 2, text);
  }
  // Restores bright white, since printText after this takes the current fore colour.
  picture.setForeColorIndex(kBrightWhite);
}

}  // namespace

QColor PlanTargetColor() { return QColor(0, 255, 0); }
QColor PlanStopColor() { return QColor(255, 160, 0); }

namespace {

void DrawPriceLines(PictureBox& picture, const CandleChartLayout& layout) {
  const QColor white = PaletteColor(kBrightWhite);
  picture.setForeColor(white);
  // Two pixels between the labels and the right edge, so that no glyph is cut.
  const double margin = picture.toUserX(2) - picture.toUserX(0);
  for (float v : layout.priceLines) {
    const QString text = QStringLiteral(" ") + QString::fromStdString(ShortestText(v));
    const double w = picture.textWidth(text) + margin;
    const double h = picture.textHeight(text);
    // The top row belongs to the month labels: a line whose label would reach into it is left out.
    if (v + h / 2 > layout.range.top - h) continue;
    picture.printText(kChartWidth - w, v + h / 2, text);
    picture.line(0, v, kChartWidth - w, v, white);
  }
}

// Date marks without the years' labels (DrawYearLabels draws them).
void DrawDateLines(int16_t kind, PictureBox& picture, const Series& dates, float top, float bottom, int16_t first,
                   int16_t last) {
  // A first slot outside 1..kSlots draws nothing. last is clamped so that dates[i] stays within
  // the slots.
  if (first < 1 || first > kSlots) return;
  last = std::min<int16_t>(last, kSlots);
  // Starts from the first bar's own year and month, so the first bar never gets a mark.
  int prevYear = YearOf(dates[first]);
  int prevMonth = MonthOf(dates[first]);
  const QColor grey = PaletteColor(kGrey);
  const QColor magenta = PaletteColor(kLightMagenta);

  picture.setLineStyle(PictureBox::LineStyle::Dotted);
  picture.setForeColorIndex(kBrightWhite);
  double x = 0;
  for (int i = first; i <= last; ++i, x += kBarWidth) {
    // A zero date ends the walk, because the slots after it hold no bars.
    if (dates[i] == 0) break;
    const int year = YearOf(dates[i]);
    const int month = MonthOf(dates[i]);
    const double c = x + kBarWidth / 2;
    if (month != prevMonth) {
      // Daily charts mark every change of month, weekly charts only a change to months 3, 6, 9 or
      // 12, and other kinds get only the year lines.
      if (kind == kDaily || (kind == kWeekly && month % 3 == 0)) {
        picture.line(c, bottom, c, top, grey);
        picture.printText(c, top, QString::number(month));
      }
      // Updated even when no mark is drawn, so a weekly chart marks only the first week of a new
      // quarter month.
      prevMonth = month;
    }
    if (year != prevYear) {
      // Drawn after the month line at the same x, so a new year shows magenta over grey.
      picture.line(c, bottom, c, top, magenta);
      prevYear = year;
    }
  }
  picture.setLineStyle(PictureBox::LineStyle::Solid);
}

// The two-digit year standing on `bottom` at every new year, on a cleared ground over the candles.
void DrawYearLabels(PictureBox& picture, const Series& dates, float bottom, int16_t first, int16_t last) {
  if (first < 1 || first > kSlots) return;
  last = std::min<int16_t>(last, kSlots);
  int prevYear = YearOf(dates[first]);
  picture.setForeColorIndex(kLightMagenta);
  double x = 0;
  // The same walk as DrawDateLines, but each label starts at the bar's left edge rather than its
  // centre.
  for (int i = first; i <= last; ++i, x += kBarWidth) {
    if (dates[i] == 0) break;
    const int year = YearOf(dates[i]);
    if (year == prevYear) continue;
    prevYear = year;
    const QString text = QString::fromStdString(FormatMask(year, "00"));
    const double h = picture.textHeight(text);
    // On the picture's own background, so that no candle runs through the digits.
    picture.box(x, bottom, x + picture.textWidth(text), bottom + h, picture.backColor(), true);
    picture.printText(x, bottom + h, text);
  }
  picture.setForeColorIndex(kBrightWhite);
}

void DrawSearchWeekMarker(PictureBox& picture, const BarSet& bars, int16_t resultBar, double x,
                          const ChartRange& range) {
  // The search week's date is printed in yymmdd form just left of that bar's left edge, one text
  // height below the top.
  const QString text = QString::fromStdString(FormatMask(bars.RawDate[resultBar], "00/00/00"));
  const double w = picture.textWidth(text);
  const double h = picture.textHeight(text);
  picture.setForeColorIndex(kYellow);
  picture.printText(x - w, range.top - h, text);
  picture.setForeColorIndex(kBrightWhite);
  // The marker line sits a third of the way into the bar, off the candle's centre wick.
  const double lineX = x + kBarWidth / 3.0;
  picture.line(lineX, range.bottom, lineX, range.top, PaletteColor(kYellow));
}

}  // namespace

void DrawCandleDateAxis(int16_t kind, PictureBox& picture, const Series& dates, float top, float bottom,
                        int16_t first, int16_t last) {
  DrawDateLines(kind, picture, dates, top, bottom, first, last);
  DrawYearLabels(picture, dates, bottom, first, last);
}

CandleChartLayout DrawCandleChart(PictureBox& picture, const BarSet& bars, int16_t resultBar, const ChartPlan* plan) {
  CandleChartLayout layout;
  layout.startBar = ChartStartBar(bars.LastBar);
  const int last = std::min(SlotOf(bars.LastBar), kSlots);
  layout.range = FindChartRange(bars, layout.startBar, last);
  // An empty range draws nothing and sets no scale; the layout then holds only startBar and range.
  if (layout.range.empty()) return layout;
  const ChartRange& range = layout.range;
  layout.gridStep = GridStep(range.top, range.bottom);
  layout.gridStart = GridStart(range.bottom);
  layout.priceLines = PriceLineValues(range);

  // The scale must be set before any toUserX or textWidth call, since those read it.
  picture.setScale(0, range.top, kChartWidth, range.bottom);
  picture.setLineStyle(PictureBox::LineStyle::Solid);
  DrawPriceLines(picture, layout);
  // Passes kSlots rather than last; the walk still stops at the first zero date.
  DrawDateLines(bars.PeriodKind, picture, bars.RawDate, range.top, range.bottom, layout.startBar, kSlots);

  const bool marks = bars.PeriodKind == kWeekly && resultBar >= 1 && resultBar <= kSlots;
  double x = 0;
  for (int s = layout.startBar; s <= last; ++s, x += kBarWidth) {
    const float open = bars.RawOpen[s], high = bars.RawHigh[s], low = bars.RawLow[s], close = bars.RawClose[s];
    // A slot whose high and low are both zero counts as no bar, but x still advances so the later
    // candles keep their places.
    if (high == 0 && low == 0) continue;
    const bool rising = open < close;
    const QColor colour = PaletteColor(rising ? kLightRed : kLightCyan);
    const double mid = x + kBarWidth / 2;
    picture.box(x, open, x + kBarWidth, close, colour, false);
    // A rising candle stays hollow, with wicks from the high to the close and from the open to the
    // low. A falling one draws the full wick first and then fills the body over it.
    if (rising) {
      picture.line(mid, high, mid, close, colour);
      picture.line(mid, open, mid, low, colour);
    } else {
      picture.line(mid, high, mid, low, colour);
      picture.box(x, open, x + kBarWidth, close, colour, true);
    }
    if (marks && s == resultBar) DrawSearchWeekMarker(picture, bars, resultBar, x, range);
  }
  // Drawn after the candles so the plan's lines lie on top of them.
  if (plan) DrawPlan(picture, layout, *plan, bars.PeriodKind);
  // On monthly bars the years are close together and the candles reach the bottom row: the
  // labels go on top.
  DrawYearLabels(picture, bars.RawDate, range.bottom, layout.startBar, kSlots);
  return layout;
}

}  // namespace quelbo
