#pragma once
// Runs quelbo-cli as a user does: a shell command, its exit code and both streams captured.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixture/Files.h"

namespace quelbo::testing {

struct CliRun {
  int exit = -1;
  std::string out, err;
};

// `quelbo-cli ARGS` run in folder `cwd`, standard input closed. ARGS are shell words as typed;
// `prefix` stands before the program (a `ulimit …;` or a wrapper such as `timeout 20`).
inline CliRun RunCli(const std::string& args, const std::filesystem::path& cwd, const std::string& prefix = "") {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "quelbo-cli-run-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return {};
  const fs::path scratch = tmpl, out = scratch / "out", err = scratch / "err";
  const std::string cmd = "cd '" + cwd.string() + "' && " + prefix + " '" + QUELBO_CLI + "' " + args + " >'" +
                          out.string() + "' 2>'" + err.string() + "' </dev/null";
  const int status = std::system(cmd.c_str());
  CliRun r;
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return r;
}

// The same with `--workdir DIR` in front of ARGS.
inline CliRun RunCliIn(const std::filesystem::path& workDir, const std::string& args,
                       const std::string& prefix = "") {
  return RunCli("--workdir '" + workDir.string() + "' " + args, std::filesystem::temp_directory_path(), prefix);
}

}  // namespace quelbo::testing
