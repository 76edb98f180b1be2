/*
 * Implements the table that quelbo-cli's subcommands register into, along with the helpers that
 * attach shared options. The constructor installs a formatter that sends every help request to
 * HelpOf, so CLI11 only parses and the table supplies the hand-written texts. Add records each
 * subcommand's texts and runner, and after a parse Selected picks the runner to call. The week,
 * kind and period helpers add range-checked options or turn text into a period constant, throwing
 * UsageError for text they refuse.
 */
#include "Cli.h"

#include "data/BarSet.h"

#include <algorithm>

#include "data/BarSet.h"

namespace quelbo::cli {

namespace {

// Help texts are written out by hand, command by command; CLI11 only parses.
class TableFormatter : public CLI::Formatter {
 public:
  explicit TableFormatter(const CommandTable& table) : table_(table) {}
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    return table_.HelpOf(app);
  }

 private:
  // A reference to the table that installed this formatter, so that table must outlive any help
  // the app prints.
  const CommandTable& table_;
};

}  // namespace

CommandTable::CommandTable(CLI::App& app) : app_(app) {
  app_.formatter(std::make_shared<TableFormatter>(*this));
}

CLI::App& CommandTable::Add(const char* name, const char* summary, const char* help, Runner run) {
  CLI::App* command = app_.add_subcommand(name, summary);
  // Entries are keyed by subcommand pointer; order_ keeps registration order, which the
  // pointer-ordered map cannot give to Selected and Overview.
  entries_[command] = Entry{name, summary, help, std::move(run)};
  order_.push_back(command);
  return *command;
}

const Runner* CommandTable::Selected() const {
  for (const CLI::App* command : order_)
    if (command->parsed()) return &entries_.at(command).run;
  return nullptr;
}

std::string CommandTable::Overview() const {
  std::string text =
      "usage: quelbo-cli [--workdir DIR] COMMAND [ARGS]\n"
      "\n"
      "  --workdir DIR  working folder holding \"driver\" (default: the current folder)\n"
      "  --version      the program's version\n"
      "\n"
      "commands:\n";
  for (const CLI::App* command : order_) {
    const Entry& e = entries_.at(command);
    // The name column is 10 wide with at least one space: "backtest" (8) gets 2 spaces, and names
    // of 9 or more characters get one space.
    text += "  " + e.name + std::string(10 - std::min<size_t>(9, e.name.size()), ' ') + e.summary + "\n";
  }
  text += "\n'quelbo-cli COMMAND --help' describes a command.\n";
  return text;
}

std::string CommandTable::HelpOf(const CLI::App* app) const {
  auto it = entries_.find(app);
  return it == entries_.end() ? Overview() : it->second.help;
}

void AddWeekOptions(CLI::App& command, WeekOptions& week) {
  CLI::Option_group* one = command.add_option_group("week", "the week, by slot or by date");
  one->add_option("--slot", week.slot, "the week's slot")->check(CLI::Range(1, kSlots));
  one->add_option("--week", week.week, "the week's date, YYYY-MM-DD");
  // Exactly one of --slot and --week must be given; neither or both is a parse error.
  one->require_option(1);
}

void AddKindOperand(CLI::App& command, int& kind) {
  command.add_option("KIND", kind, "1, 2 or 3")->required()->check(CLI::Range(1, 3));
}

int16_t ParsePeriod(const std::string& text) {
  if (text == "d") return kDaily;
  if (text == "w") return kWeekly;
  if (text == "m") return kMonthly;
  throw UsageError("--period must be d, w or m, not \"" + text + "\"");
}

}  // namespace quelbo::cli
