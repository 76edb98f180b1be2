// quelbo-cli screen: a screening run at one week, as the start buttons of the main window run it.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <ostream>
#include <string>

#include "Cli.h"
#include "data/Cp932.h"
#include "data/DataStore.h"
#include "data/NumberText.h"
#include "data/SharedState.h"
#include "indicators/MarketState.h"
#include "screening/MarketJudgment.h"
#include "screening/RunScreening.h"

namespace quelbo::cli {

// Shared with `judge`: the week of --slot N or --week YYYY-MM-DD in the weekly calendar loaded in
// state. Returns -1 after printing the start buttons' refusal for a slot of 50 or less.
int SearchWeekSlot(Context& ctx, const WeekOptions& week, SharedState& state);
// Display columns of UTF-8 text: half-width characters 1, the others 2.
size_t DisplayWidth(const std::string& utf8);

namespace {

// Runs one screening of the chosen kind at one week and prints what it found; it also defines
// SearchWeekSlot and DisplayWidth, which judge and the table here use. Run loads the market state,
// builds settings from the --param texts, resolves the week to a slot and points the cursor and
// search bar at it. For kinds 1 and 2 it prints the market judgment, then calls RunScreening, with
// a TerminalProgress only when standard error is a terminal. Passing stocks are printed in columns
// aligned by display width.
const char* const kRefusal = "保有している過去データが足りないため、この日付では検索出来ません。";

int32_t ParseIsoDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The %c turns trailing text into a fourth conversion, so the count is 3 only for an exact date.
  // Month and day are checked only against 12 and 31, so a day past the end of a short month
  // passes here and is left to the calendar lookup.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
      text[4] != '-' || text[7] != '-' || m < 1 || m > 12 || d < 1 || d > 31)
    throw UsageError("--week needs a date as YYYY-MM-DD, not \"" + text + "\"");
  return y * 10000 + m * 100 + d;
}

std::string PadRight(const std::string& s, size_t width) {
  // Pads by display columns, where full-width characters take two each: a name of four such
  // characters is width 8 and gets 10 spaces to reach 18.
  const size_t w = DisplayWidth(s);
  return w >= width ? s : s + std::string(width - w, ' ');
}

std::string PadLeft(const std::string& s, size_t width) {
  // Counts bytes, not columns; here it pads only numbers.
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// One status line on a terminal, rewritten in place.
class TerminalProgress : public ScreeningProgress {
 public:
  explicit TerminalProgress(std::ostream& err) : err_(err) {}
  ~TerminalProgress() override {
    // Clears the status line on the way out, but only if one was drawn.
    if (shown_) err_ << "\r\x1b[K" << std::flush;
  }
  void Testing(int counter, float code, const std::string& name) override {
    // Each label replaces the previous one in place; the passed count shown is the one from the
    // latest Passed call.
    err_ << "\r\x1b[K" << Cp932ToUtf8(ProgressLabelText(counter, code, name)) << "  passed " << passed_
         << std::flush;
    shown_ = true;
  }
  void Passed(int count, float, const std::string&) override { passed_ = count; }

 private:
  std::ostream& err_;
  int passed_ = 0;
  bool shown_ = false;
};

const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] screen KIND (--slot N | --week YYYY-MM-DD) [--param NAME=VALUE]...\n"
    "\n"
    "Runs a screening at one week, as the main window does when its cursor stands on that week and\n"
    "the start button is pressed (and, for the short-sell searches, the judgment is answered yes):\n"
    "the index average is loaded first, then every stock of KARAURI.TBL is tested.\n"
    "\n"
    "  KIND  1 short-sell search 1 (writes Velkors.csv)\n"
    "        2 short-sell search 2 (writes VelkorsK2.csv)\n"
    "        3 high-price-zone selection (writes Velkors2.csv)\n"
    "  --slot N           the week's slot 1..300 in the weekly calendar\n"
    "  --week YYYY-MM-DD  the week by its date in the weekly calendar\n"
    "  --param NAME=VALUE a threshold of the strategy lab (gauge, months, peak-weeks,\n"
    "                     shortable-only, min-price, min-turnover); with shortable-only a stock\n"
    "                     without a mark in the database's margin.txt stays in, flagged \"?\"\n"
    "\n"
    "The result file is written into the database folder; with thresholds other than the standard\n"
    "ones, \"<result file>.profile\" beside it records them, and the list's caption names them.\n"
    "Prints the market judgment (kinds 1 and 2) and the passing stocks. Exit 1 when the week is\n"
    "slot 50 or earlier (too little history) or a file is missing (the index average's bars too),\n"
    "2 for bad arguments or a date that is not in the weekly calendar.\n";

struct ScreenOptions {
  int kind = 0;
  WeekOptions week;
  std::vector<std::string> params;
};

int Run(Context& ctx, const ScreenOptions& options) {
  const auto kind = static_cast<ScreeningKind>(options.kind);
  SharedState state;
  state.WorkDir = ctx.workDir;
  const Profile profile = ProfileOfParams(options.params);
  LoadMarketState(state);
  state.Screening = ScreeningSettingsFor(profile, state.DataRoot);
  // Recorded beside the result file, so that its list never passes for the standard screening.
  if (!state.Screening.standard()) {
    state.ProfileName = "--param";
    for (const std::string& p : options.params) state.ProfileName += " " + p;
  }
  const int slot = SearchWeekSlot(ctx, options.week, state);
  if (slot < 0) return kExitData;

  // CursorOffset is the slot relative to kFirstChartSlot and SearchBar is the slot itself, as the
  // main window's cursor gives them.
  state.CursorOffset = static_cast<float>(slot - kFirstChartSlot);
  state.SearchBar = static_cast<float>(slot);
  if (kind != ScreeningKind::HighZone) state.SearchKind = kind;

  ctx.out << ScreeningCaption(kind) << "  " << SlashDateText(state.Bars.BarDate[slot]) << "  (slot "
          << slot << ")\n";
  if (kind != ScreeningKind::HighZone) {
    const MarketJudgment& j = JudgeMarket(state);
    ctx.out << "大勢判断: row " << j.row << "  " << j.picture << "\n";
    // Unlike judge, empty message lines are left out.
    for (const std::string& line : j.lines)
      if (!line.empty()) ctx.out << "  " << line << "\n";
  }
  // Progress goes to ctx.err only when it is the process's own standard error and that is a
  // terminal; otherwise RunScreening gets no progress object.
  const bool terminal = ctx.err.rdbuf() == std::cerr.rdbuf() && ::isatty(STDERR_FILENO);
  TerminalProgress progress(ctx.err);
  const ScreeningResult result = RunScreening(state, kind, terminal ? &progress : nullptr);

  ctx.out << "codes read " << result.codesRead << ", passed " << result.stocks.size() << "  -> "
          << result.filePath << "\n";
  if (!result.stocks.empty()) {
    ctx.out << "  No.  code  " << PadRight("name", 18) << "   close\n";
    int n = 0;
    for (const PassingStock& s : result.stocks) {
      ctx.out << PadLeft(std::to_string(++n), 5) << "  " << PadLeft(std::to_string(s.code), 4) << "  "
              << PadRight(Cp932ToUtf8(s.name), 18) << PadLeft(ShortestText(s.close), 8);
      // With shortable-only, a stock with no mark in margin.txt is kept but flagged with a '?'.
      if (state.Screening.shortableOnly && state.Screening.marks->of(s.code) == MarginMark::Unknown) ctx.out << "  ?";
      ctx.out << "\n";
    }
  }
  return 0;
}

}  // namespace

size_t DisplayWidth(const std::string& s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    // The lead byte gives the length (0xF0 and up four bytes, 0xE0 three, 0xC0 two, else one), and
    // its low bits start the code point.
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    size_t len = 1;
    if (c >= 0xF0) len = 4, cp = c & 0x07;
    else if (c >= 0xE0) len = 3, cp = c & 0x0F;
    else if (c >= 0xC0) len = 2, cp = c & 0x1F;
    // Each continuation byte adds six bits; the bound stops at the text's end when a sequence is
    // cut short there.
    for (size_t k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    // ASCII and half-width katakana U+FF61..U+FF9F count 1 and everything else counts 2; a stray
    // continuation byte is taken as a character of its own with width 2.
    width += (cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F)) ? 1 : 2;
  }
  return width;
}

int SearchWeekSlot(Context& ctx, const WeekOptions& week, SharedState& state) {
  int slot = week.slot;
  // A slot of 0 means the date of --week is looked up in the weekly calendar instead.
  if (slot == 0) {
    const int32_t date = ParseIsoDate(week.week);
    slot = FindDateSlot(state.Bars, date);
    if (slot < 0)
      throw UsageError(week.week + " is not a week of the weekly calendar (" + state.DataRoot +
                       "date.wek)");
  }
  // A slot of 50 or less has too little history behind it. The refusal is printed as the start
  // buttons word it and -1 is returned instead of throwing, so callers exit with kExitData.
  if (slot <= 50) {
    ctx.err << "検索不可：" << SlashDateText(state.Bars.BarDate[slot]) << "\n" << kRefusal << "\n";
    return -1;
  }
  return slot;
}

void AddScreenCommand(CommandTable& table) {
  auto options = std::make_shared<ScreenOptions>();
  CLI::App& command = table.Add("screen", "run a screening at one week and write its result file", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  command.add_option("KIND", options->kind, "1, 2 or 3")->required()->check(CLI::Range(1, 3));
  AddWeekOptions(command, options->week);
  AddParamOption(command, options->params);
}

}  // namespace quelbo::cli
