#pragma once
// Starting another program by its bare file name, without waiting for it.

#include <QString>
#include <filesystem>

namespace quelbo::platform {

struct StartResult {
  bool started = false;
  QString path;  // the file that was started, or tried
  // Empty when started; otherwise why not, in a sentence for the user.
  QString problem;
};

// Looks for an executable file `name` in `workDir`, then along the search path (PATH), then in
// `installedDir` (unless empty), and starts it detached in `workDir`.
StartResult StartProgram(const QString& name, const std::filesystem::path& workDir,
                         const std::filesystem::path& installedDir = {});

}  // namespace quelbo::platform
