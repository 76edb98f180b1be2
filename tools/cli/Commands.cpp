// The command table of quelbo-cli.
//
// A command is one file, Cmd<Name>.cpp, holding its help text, an options struct, a Run function
// and a registration function that this file calls:
//
//   void AddImportCommand(CommandTable& table) {
//     auto options = std::make_shared<ImportOptions>();
//     CLI::App& command = table.Add("import", "one line for the overview", kHelp,
//                                   [options](Context& ctx) { return Run(ctx, *options); });
//     command.add_option("FILE", options->file)->required();
//     command.add_option("--limit", options->limit)->check(CLI::Range(1, 999));
//   }
//
// CLI11 checks what it can (operands, ranges, choices) and the program turns its errors into one
// line and exit 2; Run throws UsageError for what only it can check (exit 2) and lets DataError
// through for files (exit 1). Output goes to ctx.out and ctx.err only.

#include "Cli.h"

namespace quelbo::cli {

void AddScreenCommand(CommandTable& table);
void AddJudgeCommand(CommandTable& table);
void AddMarketCommand(CommandTable& table);
void AddResultsCommand(CommandTable& table);
void AddFundCommand(CommandTable& table);
void AddSeriesCommand(CommandTable& table);
void AddMkdemoCommand(CommandTable& table);
void AddPrintCommand(CommandTable& table);
void AddBacktestCommand(CommandTable& table);
void AddImportCommand(CommandTable& table);
void AddExportCommand(CommandTable& table);
void AddFetchCommand(CommandTable& table);
void AddSweepCommand(CommandTable& table);
void AddWatchCommand(CommandTable& table);

void RegisterCommands(CommandTable& table) {
  AddScreenCommand(table);
  AddJudgeCommand(table);
  AddMarketCommand(table);
  AddResultsCommand(table);
  AddFundCommand(table);
  AddSeriesCommand(table);
  AddMkdemoCommand(table);
  AddPrintCommand(table);
  AddBacktestCommand(table);
  AddImportCommand(table);
  AddExportCommand(table);
  AddFetchCommand(table);
  AddSweepCommand(table);
  AddWatchCommand(table);
}

}  // namespace quelbo::cli
