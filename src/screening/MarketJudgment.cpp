/*
 * Maps the market oscillator and band average at the search week to one of 17 advice rows. Each
 * row holds four message lines and an image file name. JudgmentRowNumber chooses the row from the
 * oscillator's level and from the band's shape over the last seven weeks. JudgmentRow and
 * JudgmentLabel then look up the row and throw std::out_of_range for a number outside 1..17.
 */
#include "screening/MarketJudgment.h"

#include <stdexcept>

#include "data/SharedState.h"

namespace quelbo {

namespace {

// The rows are kept in number order, so that row n sits at index n-1. An empty string marks an
// unused message line.
const std::array<MarketJudgment, 17> kRows = {{
    {1, {"「空売り検索」は実行できますが、日経平均の大勢下降を確認",
         "してからの方がより有効です。",
         "今は、現物株の売りを考えるタイミング。",
         "空売りのタイミングはもう少し先になると思います。"}, "zorvik1.gif"},
    {2, {"そろそろ空売りを考えてもよいタイミングです。",
         "",
         "",
         ""}, "zorvik1.gif"},
    {3, {"そろそろ日経平均の大勢は下降に入るものと思われます。",
         "ただ十分に上げた相場とは言えませんので買い戻し条件は確実に",
         "守る事です。",
         ""}, "zorvik1.gif"},
    {4, {"日経平均の下降傾向は確認済。",
         "「空売り検索」開始です。",
         "",
         ""}, "zorvik2.gif"},
    {5, {"日経平均の大勢は下降。",
         "「空売り検索」の有効範囲にありますが、十分上げ相場とは",
         "言えませんので、個別銘柄の買い戻し条件は確実に守る事です。",
         ""}, "zorvik1.gif"},
    {6, {"「空売り検索」の有効範囲にありますが、やや慎重さが",
         "要求されます。",
         "",
         ""}, "zorvik1.gif"},
    {7, {"空売りに適した銘柄を捜してみますが、相場全体の流れは",
         "空売りに不利です。",
         "",
         ""}, "zorvik1.gif"},
    {8, {"そろそろ空売りを考えるタイミングです。",
         "",
         "",
         ""}, "zorvik1.gif"},
    {9, {"空売りを考える時となりました。来週、再来週のタイミングで",
         "空売りを実行すれば成功確率は確実に上がる筈です。",
         "日経平均の大勢下降を確認した上で「空売り検索」を実行",
         "するのがより効果的です。"}, "zorvik1.gif"},
    {10, {"日経平均の大勢下降を確認いたしました。",
         "ここでの成功確率は高い筈です。「空売り検索」開始。",
         "ポイントは１銘柄に決め打ちせず、４～５銘柄セットで",
         "売る事です。"}, "zorvik2.gif"},
    {11, {"先週に引き続き「空売り検索」有効範囲にあります。",
         "「空売り検索」開始です。",
         "ポイントは、合格銘柄中４～５銘柄をセットで売る事です。",
         ""}, "zorvik2.gif"},
    {12, {"「空売り検索」の有効範囲内にありますがやや慎重に。",
         "",
         "",
         ""}, "zorvik1.gif"},
    {13, {"空売りに適した銘柄を捜してみますが、相場全体の流れは",
         "空売りに不利です。",
         "",
         ""}, "zorvik1.gif"},
    {14, {"上げ過ぎており、下降傾向が鮮明になった個別銘柄を一所懸命に",
         "捜してみますが、相場全体の形勢は空売りに不利です。",
         "",
         ""}, "zorvik3.gif"},
    {15, {"「空売り検索」が有効になるには、もう少し上げ相場が続く事が",
         "必要です。",
         "",
         ""}, "zorvik4.gif"},
    {16, {"空売りを考えるより、買いを考えるタイミングと言えましょう。",
         "出来る限り空売り要件に合格する銘柄を捜すつもりですが、",
         "無いかもしれません。",
         ""}, "zorvik3.gif"},
    {17, {"空売りを考えるより、買いを考えるタイミングだと思います。",
         "",
         "",
         ""}, "zorvik4.gif"},
}};

// Pk: the band average peaked k weeks back (B(k) > B(k-1), after B(k+1) <= B(k)) and has not
// risen in any week since.
bool PeakedWeeksBack(const float* B, int k) {
  // B[0] is week S and B[k] is k weeks back. For k=2 this needs B[3] <= B[2] and B[2] > B[1], and
  // then the loop needs B[1] >= B[0].
  if (!(B[k + 1] <= B[k] && B[k] > B[k - 1])) return false;
  // Each later week must be no higher than the week before it; a single rise rejects the pattern.
  for (int j = k - 1; j >= 1; --j)
    if (!(B[j] >= B[j - 1])) return false;
  return true;
}

// The first pattern P1..P5 that holds, or 0.
int Pattern(const float* B) {
  // The smallest k that holds wins. k=5 reads B[6], which is why seven band values are taken.
  for (int k = 1; k <= 5; ++k)
    if (PeakedWeeksBack(B, k)) return k;
  return 0;
}

}  // namespace

const MarketJudgment& JudgmentRow(int row) {
  if (row < 1 || row > 17) throw std::out_of_range("market judgment rows run from 1 to 17");
  return kRows[static_cast<size_t>(row - 1)];
}

const char* JudgmentLabel(int row) {
  static const char* const kLabels[17] = {
      "大勢下降の確認待ち", "空売りを考えてよい", "大勢は下降入りか", "下降確認済・検索開始",
      "大勢下降・買戻し厳守", "有効範囲・やや慎重に", "全体の流れは不利", "そろそろ空売りの時",
      "空売りを考える時", "下降確認・成功確率高", "引き続き有効範囲", "有効範囲内・やや慎重に",
      "全体の流れは不利", "上げ過ぎ・形勢は不利", "上げ相場の継続待ち", "買いを考える時",
      "買いを考える時"};
  // JudgmentRow has already checked the range, so row 0 or row 18 throws before the table is read.
  return kLabels[static_cast<size_t>(JudgmentRow(row).row - 1)];
}

int JudgmentRowNumber(const Series& osc, const Series& band, float searchBar) {
  // The seven band values B[0..6] reach back six weeks from S, and that span is what this range
  // check guards.
  if (!(searchBar >= 7 && searchBar <= kSlots))
    throw std::out_of_range("the market judgment needs a week from slot 7 to 300");
  const int S = SlotOf(searchBar);
  const float O = osc[S];
  float B[7];
  for (int k = 0; k <= 6; ++k) B[k] = band[S - k];

  // A band that rose in week S, with the oscillator at 50 or above, gives row 1 before any pattern
  // is checked, even at 60 or higher.
  if (O >= 50 && B[0] > B[1]) return 1;
  if (O >= 50 && O < 60) {
    const int p = Pattern(B);
    // For example O=55 with a peak 2 weeks back gives row 3, and no pattern gives row 7. At 60 and
    // above the rows are 8..12, and no pattern gives 13.
    return p != 0 ? 1 + p : 7;
  }
  if (O >= 60) {
    const int p = Pattern(B);
    return p != 0 ? 7 + p : 13;
  }
  // Below 50 a falling band (B[1] > B[0]) gives 14 or 16, and a flat or rising band gives 15 or
  // 17, depending on whether O is at least 40.
  if (O >= 40 && O < 50) return B[1] > B[0] ? 14 : 15;
  return B[1] > B[0] ? 16 : 17;
}

const MarketJudgment& JudgeMarket(const Series& osc, const Series& band, float searchBar) {
  return JudgmentRow(JudgmentRowNumber(osc, band, searchBar));
}

const MarketJudgment& JudgeMarket(const SharedState& state) {
  return JudgeMarket(state.MarketOsc, state.MarketBandAvg, state.SearchBar);
}

}  // namespace quelbo
