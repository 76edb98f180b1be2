/*
 * Computes a 13-bar volume-weighted average of Close, each bar's percent distance of High or Low
 * from it, and a recursive smoothing of that distance. Each routine reads the previous one's
 * output, so they must run in that order. CalcBandChain tries the one-pass form first and falls
 * back to the three routines when that form declines.
 */
#include "indicators/BandChain.h"

#include "indicators/ArithmeticFault.h"
#include "indicators/ChainComponents.h"

namespace quelbo {

void CalcVwma(float N, Series& out, const BarSet& b) {
  const int n = SlotOf(N);
  const int first = SlotOf(b.FirstBar);
  const int last = SlotOf(b.LastBar);
  // Slot s ends the first full window. For example, N=13 with FirstBar 1 gives s=13, covering
  // slots 1..13.
  const int s = n + first - 1;
  if (s > last) return;
  // Running sums are single precision; each update is evaluated in double and stored back.
  float sumV = 0;
  float sumPV = 0;
  for (int i = first; i <= s; ++i) {
    sumV = Store(static_cast<double>(sumV) + b.Volume[i]);
    sumPV = Store(static_cast<double>(sumPV) + static_cast<double>(b.Close[i]) * b.Volume[i]);
  }
  out[s] = Store(Div(sumPV, sumV));
  for (int j = s + 1; j <= last; ++j) {
    // Slides the window by one slot, dropping slot j-n and adding slot j. With n=13, slot 1 leaves
    // at j=14.
    sumV = Store(static_cast<double>(sumV) - b.Volume[j - n] + b.Volume[j]);
    sumPV = Store(static_cast<double>(sumPV) - static_cast<double>(b.Close[j - n]) * b.Volume[j - n] +
                  static_cast<double>(b.Close[j]) * b.Volume[j]);
    if (sumV != 0) out[j] = Store(Div(sumPV, sumV));
  }
}

void CalcBandDeviation(const Series& avg, Series& out, const Series& high, const Series& low,
                       const Series& close, int from, int to) {
  for (int i = from; i <= to; ++i) {
    if (avg[i] == 0) continue;
    // Example: avg 100, close 105 and high 110 give 10.
    const float price = avg[i] < close[i] ? high[i] : low[i];
    const float diff = price - avg[i];
    const float ratio = Div(diff, avg[i]);
    out[i] = Store(ratio * 100.0f);
  }
}

void CalcBandDeviation(float N, const Series& avg, Series& out, const BarSet& b) {
  CalcBandDeviation(avg, out, b.High, b.Low, b.Close, SlotOf(N), SlotOf(b.LastBar));
}

void SmoothSeries(float N, const Series& in, Series& out, float q, float r, const BarSet& b) {
  const int s = SlotOf(N) + SlotOf(b.FirstBar) - 1;
  if (s > kSlots) return;
  const int last = SlotOf(b.LastBar);
  out[s] = in[s];
  // With q=2 and r=12 each step moves 2/13 of the gap. For example, prev 10 and in 23 give 12.
  const float divisor = r + 1.0f;
  // The previous value stays in a register; reading in(i) before writing out(i) keeps this right
  // even when both are the same array.
  float prev = out[s];
  for (int i = s + 1; i <= last; ++i) {
    const float diff = in[i] - prev;
    const float scaled = diff * q;
    const float step = Div(scaled, divisor);
    prev = Store(step + prev);
    out[i] = prev;
  }
}

void CalcBandChain(Series& vwma, Series& dev, Series& smooth, const BarSet& bars) {
  // A declined one-pass run leaves all three arrays as they were, so the fallback starts from the
  // caller's state.
  if (!CalcBandChainInOnePass(vwma, dev, smooth, bars)) CalcBandChainStepByStep(vwma, dev, smooth, bars);
}

void CalcBandChainStepByStep(Series& vwma, Series& dev, Series& smooth, const BarSet& bars) {
  RunStep([&] { CalcVwma(13, vwma, bars); });
  RunStep([&] { CalcBandDeviation(13, vwma, dev, bars); });
  RunStep([&] { SmoothSeries(13, dev, smooth, 2, 12, bars); });
}

}  // namespace quelbo
