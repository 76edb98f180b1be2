// The `--param NAME=VALUE` option of screen, results, backtest and sweep.

#include <stdexcept>

#include "Cli.h"

namespace quelbo::cli {

// Each --param takes exactly one NAME=VALUE, so several settings need the option repeated.
void AddParamOption(CLI::App& command, std::vector<std::string>& params) {
  command.add_option("--param", params, "a setting of the strategy lab, NAME=VALUE (repeatable)")
      ->allow_extra_args(false);
}

// Starts from a default Profile and applies the settings in the order given; no --param leaves the
// defaults. Each failure becomes a UsageError naming --param.
Profile ProfileOfParams(const std::vector<std::string>& params) {
  Profile profile;
  profile.name = "--param";
  for (const std::string& p : params) {
    try {
      SetProfileParam(profile, p);
    } catch (const std::invalid_argument& e) {
      throw UsageError(std::string("--param: ") + e.what());
    }
  }
  return profile;
}

}  // namespace quelbo::cli
