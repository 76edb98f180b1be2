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

const char* const kHelp =
    "usage: quelbo-cli fund KIND LIST START\n"
    "\n"
    "  KIND   1, 2 or 3: the result list of short-sell search 1, 2 or the high-price zone\n"
    "  LIST   the My Fund list, 1..50\n"
    "  START  the slot of the first record, 1..999\n"
    "\n"
    "Writes one record per stock of the list into the transfer file INPTMP<LIST> of the working\n"
    "folder, from slot START on, up to slot 999. LIST and START are read as the input boxes read\n"
    "them (the leading number, rounded halves to even). Out of range: nothing is written, exit 1.\n"
    "A result or transfer file that cannot be read or written: exit 2.\n";

int Run(Context& ctx, Args& args) {
  const ScreeningKind kind = TakeResultKind(args, "fund");
  if (args.size() < 2) throw UsageError("fund needs KIND LIST START");
  const std::string answers[2] = {args[0], args[1]};
  args.erase(args.begin(), args.begin() + 2);
  ExpectNoMore(args);

  SharedState state;
  state.WorkDir = ctx.workDir;
  ReadDataRoot(state);
  ResultList list;
  if (auto error = FillResultList(state, kind, list)) throw *error;

  int asked = 0;
  FundResult res = RegisterMyFund(state, list.cells(), [&](const FundQuestion&) { return answers[asked++]; });
  switch (res.outcome) {
    case FundResult::Outcome::Refused:
      if (res.question == 1)
        ctx.err << "quelbo-cli: LIST \"" << answers[0] << "\" is not a list from 1 to 50; nothing was written\n";
      else
        ctx.err << "quelbo-cli: START \"" << answers[1] << "\" is not a slot from 1 to 999; nothing was written\n";
      return 1;
    case FundResult::Outcome::Failed:
      ctx.err << "quelbo-cli: " << res.status.path << ": ";
      if (res.status.badRow > 0)
        ctx.err << "row " << res.status.badRow << ": the " << (res.status.badColumn == 1 ? "code" : "close")
                << " \"" << Cp932ToUtf8(res.status.badText) << "\" is not a number";
      else
        ctx.err << res.status.reason;
      ctx.err << "; " << res.status.rowsWritten << " of " << list.rows() - 1 << " rows written\n";
      return 2;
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

Command FundCommand() {
  return {"fund", "register a result list into a My Fund transfer file", kHelp, Run};
}

}  // namespace quelbo::cli
