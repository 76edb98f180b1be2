// quelbo-cli import: daily prices from CSV files into the history store, then the price database
// rewritten from it.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "data/FileIo.h"
#include "import/Import.h"

namespace quelbo::cli {

namespace {

// Turns the command line into import::ImportOptions, runs RunImport on them and prints its
// summary. Every FILE or DIR must exist before anything runs, and at least one of them or a names,
// splits or index file is needed. When standard error is a terminal, a progress callback draws a
// bar there. Any ImportError becomes a one-line message with kExitUsage.
const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] import [--names FILE] [--splits FILE] [--index FILE]\n"
    "                  [--list FILE] [--replace] FILE|DIR...\n"
    "\n"
    "Reads daily prices from CSV files into the history store \"prices.sqlite\" of the working\n"
    "folder (the same code and date replace the stored row) and rewrites the price database that\n"
    "\"driver\" names from it; without \"driver\" it makes \"data/\" and a \"driver\" naming it.\n"
    "The columns are found by their headers: Date, Code, Open, High, Low, Close, Volume,\n"
    "AdjustmentFactor, the data service's O, H, L, C, Vo, AdjFactor, bracketed headers such as\n"
    "<TICKER>,<DATE>,<OPEN>, or Japanese ones such as 日付, 銘柄コード, 始値, 高値, 安値, 終値, 出来高;\n"
    "UTF-8 or CP932, comma, tab or semicolon, LF, CR LF or CR line ends. A file without a code\n"
    "column takes the code from its name (7203.csv, 7203.T.csv). A folder stands for every .csv\n"
    "and .txt file in it except those the options name. The index average 1004 comes only from\n"
    "--index (or is built): its rows in other files are refused.\n"
    "\n"
    "  --names FILE    codes and names (Code/コード and Name/CoName/銘柄名 columns)\n"
    "  --splits FILE   Code, Date and Ratio (1:2, or 2 new shares per old one) or Factor (0.5)\n"
    "  --index FILE    the index average 1004 (Date, Open, High, Low, Close, Volume); without it\n"
    "                  1004 is an equal-weighted chained average of the stocks\n"
    "  --list FILE     the codes of \"KARAURI.TBL\" (first column); default: every code from 1301\n"
    "  --replace       replace a database this working folder's store did not write (a demo, a\n"
    "                  chosen folder, another working folder's); it is kept as DATA.replaced\n"
    "\n"
    "Prints a summary: files, rows, codes, dates, codes the database cannot hold, refused rows\n"
    "with file and line, and rows of one code and day read twice (the last one read is stored).\n"
    "Exit 2 for bad arguments or when nothing could be imported; the database and the store are\n"
    "then both as they were. One import at a time writes a database folder.\n";

struct ImportCliOptions {
  std::string names, splits, index, list;
  std::vector<std::string> inputs;
  bool replace = false;
};

int Run(Context& ctx, const ImportCliOptions& given) {
  import::ImportOptions options;
  options.workDir = ctx.workDir;
  options.names = given.names;
  options.splits = given.splits;
  options.index = given.index;
  options.list = given.list;
  // The same answer is given for every database asked about, so only --replace lets the import
  // overwrite one this store did not write.
  options.confirmReplace = [replace = given.replace](const std::string&) { return replace; };
  for (const std::string& a : given.inputs) {
    if (!std::filesystem::exists(a)) throw UsageError(ShownExcerpt(a, 400) + ": no such file or folder");
    options.inputs.emplace_back(a);
  }
  // --list on its own does not count, so a run given only it is refused.
  if (options.inputs.empty() && options.names.empty() && options.splits.empty() && options.index.empty())
    throw UsageError("import needs a FILE or DIR; try 'quelbo-cli import --help'");

  // The bar is drawn only on a terminal, so redirected error output gets no carriage returns or
  // escape codes.
  const bool bar = ::isatty(STDERR_FILENO) == 1;
  // -1 matches no percentage, so the first call draws the bar even at 0%.
  int shown = -1;
  if (bar)
    options.progress = [&](double fraction, const std::string& stage) {
      const int percent = static_cast<int>(fraction * 100);
      // Redrawn only when the whole percentage changes, which keeps the writes to one per percent
      // point.
      if (percent == shown) return;
      shown = percent;
      std::string line = "\r[";
      // Forty cells, one per 2.5%: at 37% the integer 37 * 40 / 100 = 14 cells are filled.
      for (int i = 0; i < 40; ++i) line += i < percent * 40 / 100 ? '#' : ' ';
      // The carriage return puts the bar back at the line start, and ESC [K clears whatever a
      // longer earlier stage name left after it.
      line += "] " + std::to_string(percent) + "% " + stage + "\x1b[K";
      std::fputs(line.c_str(), stderr);
    };
  import::ImportSummary summary;
  try {
    summary = import::RunImport(options);
  } catch (const import::ImportError& e) {
    // Ends the bar's line so the message starts on a line of its own.
    if (bar) std::fputs("\n", stderr);
    ctx.err << "quelbo-cli: " << e.what() << "\n";
    return kExitUsage;
  }
  if (bar) std::fputs("\n", stderr);
  ctx.out << import::SummaryText(summary);
  return 0;
}

}  // namespace

void AddImportCommand(CommandTable& table) {
  auto options = std::make_shared<ImportCliOptions>();
  CLI::App& command = table.Add("import", "import daily prices from CSV files and rewrite the database", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  // Positional, so any number of files and folders may follow the options.
  command.add_option("FILE", options->inputs, "price files or folders of them");
  command.add_option("--names", options->names, "codes and names");
  command.add_option("--splits", options->splits, "splits");
  command.add_option("--index", options->index, "the index average 1004");
  command.add_option("--list", options->list, "the codes of KARAURI.TBL");
  command.add_flag("--replace", options->replace, "replace a database this store did not write");
}

}  // namespace quelbo::cli
