// quelbo-cli mkdemo: writes a working folder with a made-up price database to try the program on.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "Cli.h"
#include "data/InstallLayout.h"
#include "demo/DemoDatabase.h"

namespace quelbo::cli {

namespace {

// Parses the mkdemo options, fills demo::DemoOptions from them and calls demo::WriteDemoDatabase,
// which writes the folder; the command only times that call and prints one summary line. Seed and
// end date arrive as text so that an absent option can fall back to the library's defaults, while
// --stocks is range-checked by the parser itself. Errors from the library are reported as messages
// with kExitUsage.
const char* const kHelp =
    "usage: quelbo-cli mkdemo DIR [--stocks N] [--seed S] [--end YYYY-MM-DD] [--assets DIR]\n"
    "                         [--csv CSVDIR]\n"
    "\n"
    "Writes the working folder DIR: \"driver\" naming DIR/data/, the advisor pictures\n"
    "zorvik1.gif..zorvik4.gif, and in DIR/data/ a complete price database: 300 daily, weekly and\n"
    "monthly dates, the bars of every stock and of the index average 1004, the index files and\n"
    "KARAURI.TBL. The same options give the same database.\n"
    "\n"
    "  --stocks N          number of stocks, 1..8699 (default 2000), codes from 1301 to 9999\n"
    "  --seed S            seed of the random prices (default 1)\n"
    "  --end YYYY-MM-DD    the last calendar day (default: the last Friday before today); a\n"
    "                      weekend date ends the calendar on the Friday before it\n"
    "  --assets DIR        where the advisor pictures are taken from (default: those installed\n"
    "                      with quelbo-cli, else the source tree's assets folder)\n"
    "  --csv CSVDIR        also write the daily prices as CSV files that 'quelbo-cli import' reads:\n"
    "                      CODE.csv per stock, 1004.csv (the index average), names.csv, splits.csv\n"
    "\n"
    "DIR must be new, empty, or made by an earlier mkdemo (it is then rebuilt). Exit 2 for bad\n"
    "arguments or a folder that cannot be written.\n";

struct MkdemoOptions {
  // The assets default is taken when the options object is made; if it is empty and --assets is
  // not given, Run refuses with a usage error.
  std::string dir, seed, end, assets = DemoPictureDir().string(), csv;
  int stocks = demo::DemoOptions().stocks;
};

int32_t ParseEndDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The %c catches anything after the day: text there would be a fourth conversion, the count
  // would not be 3, and the text is refused.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
      text[4] != '-' || text[7] != '-')
    throw UsageError("--end needs a date as YYYY-MM-DD, not \"" + text + "\"");
  // 0 would mean "the default" further on: a date of zeros is no date.
  if (m < 1 || m > 12 || d < 1 || d > 31)
    throw UsageError("--end needs a date as YYYY-MM-DD, not \"" + text + "\"");
  // Packs the parts as yyyymmdd digits: year times 10000, month times 100, plus the day.
  return y * 10000 + m * 100 + d;
}

uint64_t ParseSeed(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  // Parsing is in base 10. errno is cleared first so that a leftover value cannot pass for the
  // ERANGE that strtoull sets when the number exceeds unsigned long long.
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // A leading minus is refused by hand because strtoull would accept it and negate the value into
  // a huge positive one.
  if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0)
    throw UsageError("--seed must be a whole number from 0 to 18446744073709551615, not \"" + text + "\"");
  return v;
}

int Run(Context& ctx, const MkdemoOptions& given) {
  demo::DemoOptions options;
  options.stocks = given.stocks;
  if (!given.seed.empty()) options.seed = ParseSeed(given.seed);
  // Without --end the library's default end day is used; with it, the text must parse.
  options.endYyyymmdd = given.end.empty() ? demo::DefaultEndDate() : ParseEndDate(given.end);
  const std::filesystem::path assets = given.assets;
  const std::filesystem::path dir = given.dir;
  if (assets.empty()) throw UsageError("no assets folder known; give --assets DIR");

  // Only the library call is timed.
  const auto started = std::chrono::steady_clock::now();
  try {
    demo::WriteDemoDatabase(dir, options, assets, given.csv);
  } catch (const demo::DemoError& e) {
    // Options are checked by the library too: an impossible date ends up here.
    ctx.err << "quelbo-cli: " << e.what() << "\n";
    return kExitUsage;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char line[160];
  // PRIu64 is the portable printf conversion for the uint64_t seed; snprintf cuts an overlong
  // folder path to the 160-byte buffer instead of writing past it.
  std::snprintf(line, sizeof line, "wrote %d stocks (seed %" PRIu64 ", up to %d) into %s in %.1f s\n",
                options.stocks, options.seed, options.endYyyymmdd, dir.string().c_str(), seconds);
  ctx.out << line;
  return 0;
}

}  // namespace

void AddMkdemoCommand(CommandTable& table) {
  auto options = std::make_shared<MkdemoOptions>();
  CLI::App& command = table.Add("mkdemo", "write a working folder with a made-up price database", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  command.add_option("DIR", options->dir, "the working folder to write")->required();
  command.add_option("--stocks", options->stocks, "number of stocks")->check(CLI::Range(1, demo::kMaxStocks));
  command.add_option("--seed", options->seed, "seed of the random prices");
  command.add_option("--end", options->end, "the last calendar day, YYYY-MM-DD");
  command.add_option("--assets", options->assets, "where the advisor pictures are taken from");
  command.add_option("--csv", options->csv, "also write the daily prices as CSV into this folder");
}

}  // namespace quelbo::cli
