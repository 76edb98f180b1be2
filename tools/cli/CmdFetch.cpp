// quelbo-cli fetch: daily prices from the J-Quants data service into the history store, then the
// price database rewritten from it as `import` does.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "Cli.h"
#include "fetch/ApiKey.h"
#include "fetch/Fetch.h"

namespace quelbo::cli {

namespace {

const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] fetch [--from DATE] [--to DATE] [--rate N] [--refresh]\n"
    "                  [--api-key-file FILE]\n"
    "\n"
    "Fetches the daily prices of every listed stock from the J-Quants data service (V2), one\n"
    "business day after the other, stores each day in the history store \"prices.sqlite\" as it\n"
    "arrives, and then rewrites the price database as `import` does. A fetch that stops keeps the\n"
    "days it stored; the next one continues there. Also fetched: the listed-issue master (names\n"
    "and margin codes) and TOPIX as the index average 1004 where the plan gives it (else 1004 is\n"
    "the equal-weighted average of the stocks, as the import builds it).\n"
    "\n"
    "The key comes from the environment variable JQUANTS_API_KEY or from --api-key-file, never\n"
    "from the command line. QUELBO_JQUANTS_URL replaces the service's address (https://, or\n"
    "http:// to this computer only).\n"
    "\n"
    "  --from DATE          first day (YYYY-MM-DD); default: the day after the newest stored\n"
    "                       day, or 300 weeks back for an empty store\n"
    "  --to DATE            last day; default: today\n"
    "  --rate N             requests per minute at most (default 5, the free plan's limit;\n"
    "                       Light 60, Standard 120, Premium 500)\n"
    "  --refresh            ask again for days already stored\n"
    "  --api-key-file FILE  read the key from FILE (its first line; the file must not be\n"
    "                       readable by the group or others)\n"
    "\n"
    "Exit 1 when the service refuses the key or a request keeps failing (the days stored so far\n"
    "are kept), 2 for bad arguments, no key or a refused address.\n";

struct FetchCliOptions {
  std::string from, to, keyFile;
  double rate = 5;
  bool refresh = false;
};

// Rounds to whole seconds and shows two units: 3725.4 s becomes 3725, shown as "1時間2分"; 125
// becomes "2分5秒"; 42 becomes "42秒".
std::string Duration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  if (s >= 3600) return std::to_string(s / 3600) + "時間" + std::to_string(s / 60 % 60) + "分";
  if (s >= 60) return std::to_string(s / 60) + "分" + std::to_string(s % 60) + "秒";
  return std::to_string(s) + "秒";
}

int Run(Context& ctx, const FetchCliOptions& given) {
  // Called before the key is read from the environment or a file.
  fetch::KeepKeyOutOfDumps();
  fetch::FetchOptions options;
  options.workDir = ctx.workDir;
  options.rate = given.rate;
  options.refresh = given.refresh;
  // The assignment stores the parsed date, and a falsy result from ParseFetchDate becomes a usage
  // error; an absent option leaves the default.
  if (!given.from.empty() && !(options.from = fetch::ParseFetchDate(given.from)))
    throw UsageError("--from: not a date: " + given.from);
  if (!given.to.empty() && !(options.to = fetch::ParseFetchDate(given.to))) throw UsageError("--to: not a date: " + given.to);

  // The progress line is drawn only when stderr is a terminal, so logs or pipes get no carriage
  // returns.
  const bool bar = ::isatty(STDERR_FILENO) == 1;
  if (bar)
    options.progress = [](const fetch::FetchProgress& p) {
      char rate[32];
      std::snprintf(rate, sizeof rate, "%.1f", p.perMinute);
      // "\r" returns to the start of the line so each update overwrites the last one.
      std::string line = "\r日 " + std::to_string(p.daysDone) + "/" + std::to_string(p.daysTotal) + "  " + rate + "回/分";
      // The time left is omitted when it is negative, meaning unknown, or once every day is done.
      if (p.secondsLeft >= 0 && p.daysDone < p.daysTotal) line += "  残り " + Duration(p.secondsLeft);
      // "\x1b[K" erases the rest of the line, so a shorter update leaves no trailing characters
      // from a longer one.
      line += "  " + p.stage + "\x1b[K";
      std::fputs(line.c_str(), stderr);
    };

  // Ends the progress line with a newline so the following error or summary starts on a fresh
  // line.
  const auto endBar = [bar] {
    if (bar) std::fputs("\n", stderr);
  };
  const auto fail = [&](const std::exception& e, int code) {
    endBar();
    ctx.err << "quelbo-cli: " << e.what() << "\n";
    return code;
  };
  fetch::FetchSummary summary;
  try {
    // The key is read inside the try block, so a missing or unreadable key gives exit 2 through
    // KeyError.
    options.apiKey = given.keyFile.empty() ? fetch::KeyFromEnvironment() : fetch::KeyFromFile(given.keyFile);
    summary = fetch::RunFetch(options);
  } catch (const fetch::KeyError& e) {
    // Key errors and refused arguments or addresses give exit 2; any other FetchError, such as a
    // refused key or repeated failed requests, gives exit 1.
    return fail(e, kExitUsage);
  } catch (const fetch::FetchUsageError& e) {
    return fail(e, kExitUsage);
  } catch (const fetch::FetchError& e) {
    return fail(e, kExitData);
  }
  // The summary goes to stdout only after a fetch that did not throw.
  endBar();
  ctx.out << fetch::FetchSummaryText(summary);
  return 0;
}

}  // namespace

void AddFetchCommand(CommandTable& table) {
  auto options = std::make_shared<FetchCliOptions>();
  CLI::App& command = table.Add("fetch", "fetch daily prices from the J-Quants data service and rewrite the database",
                                kHelp, [options](Context& ctx) { return Run(ctx, *options); });
  command.add_option("--from", options->from, "first day");
  command.add_option("--to", options->to, "last day");
  // Rates from 0.1 to 10000 requests per minute are accepted, and the default of 5 applies when
  // the option is absent.
  command.add_option("--rate", options->rate, "requests per minute")->check(CLI::Range(0.1, 10000.0));
  command.add_flag("--refresh", options->refresh, "ask again for stored days");
  command.add_option("--api-key-file", options->keyFile, "file holding the key");
}

}  // namespace quelbo::cli
