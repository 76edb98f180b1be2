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

const char* const kHelp =
    "usage: quelbo-cli print KIND --pdf FILE [--copies N]\n"
    "\n"
    "  KIND         1, 2 or 3: the result list of short-sell search 1, 2 or the high-price zone\n"
    "  --pdf FILE   the PDF file to write (replaced when it exists)\n"
    "  --copies N   copies one after the other in the one document, 1..999 (default 1)\n"
    "\n"
    "Fills the result list as its window does and prints it as the printer gets it: \"ＭＳ ゴシック\"\n"
    "10 pt on A4, the title, the column heads and one line per stock at their character positions.\n"
    "A missing or short result file, or a PDF file that cannot be written: a message, exit 2.\n"
    "Needs the build with windows (QUELBO_GUI).\n";

int Run(Context& ctx, Args& args) {
  const ScreeningKind kind = TakeResultKind(args, "print");
  std::string pdf, copiesText = "1";
  if (!TakeOption(args, "pdf", pdf) || pdf.empty()) throw UsageError("print needs --pdf FILE");
  TakeOption(args, "copies", copiesText);
  const int copies = static_cast<int>(ParseWhole(copiesText, 1, 999, "--copies"));
  ExpectNoMore(args);

#ifdef QUELBO_CLI_PRINTS
  SharedState state;
  state.WorkDir = ctx.workDir;
  ReadDataRoot(state);
  ResultList list;
  if (auto error = FillResultList(state, kind, list)) throw *error;

  const auto outcome = platform::PrintLinesToPdf(ResultPrintLines(list.title(), list.cells(), copies), pdf);
  if (!outcome.ok) {
    ctx.err << "quelbo-cli: " << pdf << ": " << outcome.error << "\n";
    return 2;
  }
  ctx.out << "printed " << list.rows() - 1 << " rows x " << copies << (copies == 1 ? " copy" : " copies")
          << " on " << outcome.pages << (outcome.pages == 1 ? " page" : " pages") << " into " << pdf << "\n";
  return 0;
#else
  (void)ctx;
  (void)kind;
  (void)copies;
  throw UsageError("print needs the build with windows (configure with -DQUELBO_GUI=ON)");
#endif
}

}  // namespace

Command PrintCommand() {
  return {"print", "print a result list into a PDF file, as the printer gets it", kHelp, Run};
}

}  // namespace quelbo::cli
