// quelbo-cli fund: registers a result list into a My Fund list, as the "ファンド" button does.

#include <ostream>
#include <string>

#include "Cli.h"
#include "data/Cp932.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "results/MyFund.h"
#include "results/ResultList.h"

namespace quelbo::cli {

namespace {

// Checks LIST and START the way the input boxes read them, then loads the result list of the
// chosen kind and hands its cells to RegisterMyFund, answering its questions from the two given
// texts instead of dialogs. A refusal becomes a usage error naming the argument, a failed read or
// write becomes a message with the bad row or reason and kExitData, and success prints how many
// rows went into which slots. The command keeps its parsed values in a shared FundOptions that the
// callback reads when it runs.
const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] fund KIND LIST START\n"
    "\n"
    "  KIND   1, 2 or 3: the result list of short-sell search 1, 2 or the high-price zone\n"
    "  LIST   the My Fund list, 1..50\n"
    "  START  the slot of the first record, 1..999\n"
    "\n"
    "Writes one record per stock of the list into the transfer file INPTMP<LIST> of the working\n"
    "folder, from slot START on, up to slot 999. LIST and START are read as the input boxes read\n"
    "them (the leading number, rounded halves to even). Out of range: nothing is written, exit 2.\n"
    "A result or transfer file that cannot be read or written: exit 1.\n";

[[noreturn]] void RefuseList(const std::string& text) {
  throw UsageError("LIST \"" + text + "\" is not a list from 1 to 50; nothing was written");
}

[[noreturn]] void RefuseStart(const std::string& text) {
  throw UsageError("START \"" + text + "\" is not a slot from 1 to 999; nothing was written");
}

struct FundOptions {
  int kind = 0;
  std::string list, start;
};

int Run(Context& ctx, const FundOptions& options) {
  const auto kind = static_cast<ScreeningKind>(options.kind);
  // Both texts are kept so the fund step's questions can be answered with them in order, LIST
  // first and START second, matching how the refusal handling below pairs question 1 with LIST.
  const std::string answers[2] = {options.list, options.start};
  // The arguments first, as every command checks them, before any file is read.
  if (const auto n = ReadAnswer(answers[0]); !n || !FundNumberInRange(*n)) RefuseList(answers[0]);
  if (const auto k = ReadAnswer(answers[1]); !k || !FundSlotInRange(*k)) RefuseStart(answers[1]);

  SharedState state;
  state.WorkDir = ctx.workDir;
  ReadDataRoot(state);
  ResultList list;
  if (auto error = FillResultList(state, kind, list)) throw *error;

  int asked = 0;
  FundResult res = RegisterMyFund(state, list.cells(), [&](const FundQuestion&) { return answers[asked++]; });
  switch (res.outcome) {
    case FundResult::Outcome::Refused:
      // RefuseList and RefuseStart never return, so this case cannot run on into Failed.
      if (res.question == 1) RefuseList(answers[0]);
      RefuseStart(answers[1]);
    case FundResult::Outcome::Failed:
      ctx.err << "quelbo-cli: " << res.status.path << ": ";
      if (res.status.badRow > 0)
        ctx.err << "row " << res.status.badRow << ": the " << (res.status.badColumn == 1 ? "code" : "close")
                << " \"" << Cp932ToUtf8(res.status.badText) << "\" is not a number";
      else
        ctx.err << res.status.reason;
      // rows() counts the header line too, hence the minus one: a list of 11 rows holds 10 stocks.
      ctx.err << "; " << res.status.rowsWritten << " of " << list.rows() - 1 << " rows written\n";
      return kExitData;
    case FundResult::Outcome::Written:
      break;
  }
  ctx.out << "wrote " << res.status.rowsWritten << " of " << list.rows() - 1 << " rows into "
          << res.status.path;
  if (res.status.rowsWritten > 0)
    ctx.out << " (slots " << res.start << ".." << res.start + res.status.rowsWritten - 1 << ")";
  ctx.out << "\n";
  return 0;
}

}  // namespace

void AddFundCommand(CommandTable& table) {
  // Shared, so that the option bindings filled during parsing and the callback run afterwards see
  // one object that lives as long as the command.
  auto options = std::make_shared<FundOptions>();
  CLI::App& command = table.Add("fund", "register a result list into a My Fund transfer file", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  AddKindOperand(command, options->kind);
  // Read as the input boxes read them, so not checked here.
  command.add_option("LIST", options->list, "the My Fund list, 1..50")->required();
  command.add_option("START", options->start, "the first slot, 1..999")->required();
}

}  // namespace quelbo::cli
