// quelbo-cli print: a result list printed into a PDF file, as the "印刷" button prints it.

#include <ostream>
#include <string>

#include "Cli.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "results/PrintLayout.h"
#include "results/ResultList.h"
#ifdef QUELBO_CLI_PRINTS
#include "platform/PdfPrint.h"
#endif

namespace quelbo::cli {

namespace {

// When the build defines QUELBO_CLI_PRINTS, fills a result list as the fund and results commands
// do and prints its title, column heads and cells into a PDF through platform::PrintLinesToPdf. In
// other builds the command stays registered but refuses with a usage error after checking --pdf. A
// failed write prints the error with the PDF path and returns kExitData; success reports rows,
// copies and pages.
const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] print KIND --pdf FILE [--copies N]\n"
    "\n"
    "  KIND         1, 2 or 3: the result list of short-sell search 1, 2 or the high-price zone\n"
    "  --pdf FILE   the PDF file to write (replaced when it exists)\n"
    "  --copies N   copies one after the other in the one document, 1..999 (default 1)\n"
    "\n"
    "Fills the result list as its window does and prints it as the printer gets it: \"ＭＳ ゴシック\"\n"
    "10 pt on A4, the title, the column heads and one line per stock at their character positions.\n"
    "A missing or short result file, or a PDF file that cannot be written: a message, exit 1.\n"
    "Needs the build with windows (QUELBO_GUI).\n";

struct PrintOptions {
  int kind = 0;
  std::string pdf;
  int copies = 1;
};

int Run(Context& ctx, const PrintOptions& options) {
  const auto kind = static_cast<ScreeningKind>(options.kind);
  const std::string& pdf = options.pdf;
  const int copies = options.copies;
  // Checked before anything else, so an empty --pdf text is refused in every build.
  if (pdf.empty()) throw UsageError("print needs --pdf FILE");

#ifdef QUELBO_CLI_PRINTS
  SharedState state;
  state.WorkDir = ctx.workDir;
  ReadDataRoot(state);
  ResultList list;
  if (auto error = FillResultList(state, kind, list)) throw *error;

  // The copies come out as one sequence of lines, so the single PDF holds all of them one after
  // the other.
  const auto outcome = platform::PrintLinesToPdf(ResultPrintLines(list.title(), list.cells(), copies), pdf);
  if (!outcome.ok) {
    ctx.err << "quelbo-cli: " << pdf << ": " << outcome.error << "\n";
    return kExitData;
  }
  // rows() includes the header row, hence the minus one; "copy" and "page" each take the plural by
  // their own count.
  ctx.out << "printed " << list.rows() - 1 << " rows x " << copies << (copies == 1 ? " copy" : " copies")
          << " on " << outcome.pages << (outcome.pages == 1 ? " page" : " pages") << " into " << pdf << "\n";
  return 0;
#else
  (void)ctx;
  (void)kind;
  (void)copies;
  // ctx, kind and copies go unused in this build, and the casts above keep the compiler quiet
  // about them.
  throw UsageError("print needs the build with windows (configure with -DQUELBO_GUI=ON)");
#endif
}

}  // namespace

void AddPrintCommand(CommandTable& table) {
  auto options = std::make_shared<PrintOptions>();
  CLI::App& command = table.Add("print", "print a result list into a PDF file, as the printer gets it", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  AddKindOperand(command, options->kind);
  command.add_option("--pdf", options->pdf, "the PDF file to write")->required();
  command.add_option("--copies", options->copies, "copies, 1..999")->check(CLI::Range(1, 999));
}

}  // namespace quelbo::cli
