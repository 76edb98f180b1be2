#include "firststart/WorkDirCheck.h"

#include <system_error>

#include "data/BarSet.h"
#include "data/DataError.h"
#include "data/DataStore.h"

namespace quelbo {

namespace fs = std::filesystem;

namespace {

bool CalendarReads(const std::string& dataRoot, std::string& path, std::string& why) {
  try {
    BarSet calendar;
    calendar.PeriodKind = kWeekly;
    LoadCalendar(dataRoot, calendar);
    return true;
  } catch (const DataError& e) {
    path = e.path();
    why = e.what();
    return false;
  }
}

}  // namespace

WorkDirCheck CheckWorkDir(const fs::path& workDir) {
  WorkDirCheck check;
  std::error_code ec;
  const fs::path driver = workDir / "driver";
  if (!fs::exists(driver, ec)) {
    check.problem = WorkDirProblem::NoDriver;
    check.path = driver.string();
    return check;
  }
  try {
    check.dataRoot = ReadDataRoot(workDir);
  } catch (const DataError& e) {
    check.problem = WorkDirProblem::DriverUnreadable;
    check.path = e.path();
    check.detail = e.what();
    return check;
  }
  // The data root is a plain prefix that the readers take from the current folder, which the
  // program makes the working folder; the folder is what it names up to its last separator.
  const std::string root =
      fs::path(check.dataRoot).is_relative() ? (workDir / check.dataRoot).string() : check.dataRoot;
  if (!fs::is_directory(fs::path(root).parent_path(), ec)) {
    check.problem = WorkDirProblem::NoDatabaseFolder;
    check.path = check.dataRoot;
    check.detail = ec ? ec.message() : "not a folder";
    return check;
  }
  if (!CalendarReads(root, check.path, check.detail)) check.problem = WorkDirProblem::NoCalendar;
  return check;
}

bool IsDatabaseFolder(const fs::path& folder, std::string& why) {
  std::string path;
  std::string root = folder.string();
  if (root.empty() || root.back() != '/') root += '/';
  return CalendarReads(root, path, why);
}

}  // namespace quelbo
