#pragma once
// Whether a working folder leads to a price database the main window can draw, and if not, why.

#include <filesystem>
#include <string>

namespace quelbo {

enum class WorkDirProblem {
  None,
  NoDriver,          // no "driver": a first start
  DriverUnreadable,  // "driver" cannot be read or names nothing
  NoDatabaseFolder,  // the folder "driver" names is gone
  NoCalendar,        // the weekly calendar is missing or malformed
};

struct WorkDirCheck {
  WorkDirProblem problem = WorkDirProblem::None;
  std::string dataRoot;  // as "driver" names it, when it could be read
  std::string path;      // the file or folder at fault
  std::string detail;    // the system's or reader's reason, for the curious
};

// Reads "driver" and the weekly calendar, writing nothing.
WorkDirCheck CheckWorkDir(const std::filesystem::path& workDir);

// True when `folder` holds a readable weekly calendar; otherwise `why` says what is wrong.
bool IsDatabaseFolder(const std::filesystem::path& folder, std::string& why);

}  // namespace quelbo
