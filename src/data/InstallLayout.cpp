/*
 * Finds the installed data and program folders relative to the running executable, whose folder is
 * read from the /proc/self/exe link. Each lookup returns an empty path when that folder is
 * unknown. StartedProgramsDir and DemoPictureDir each try the installed folder first and fall back
 * to another.
 */
#include "data/InstallLayout.h"

#include <system_error>

// Both relative to the folder of the installed programs; set by the build from the install layout.
#ifndef QUELBO_INSTALLED_DATA_DIR
#define QUELBO_INSTALLED_DATA_DIR "../share/quelbo"
#endif
#ifndef QUELBO_INSTALLED_PROGRAMS_DIR
#define QUELBO_INSTALLED_PROGRAMS_DIR "../lib/quelbo"
#endif
#ifndef QUELBO_SOURCE_ASSETS_DIR
#define QUELBO_SOURCE_ASSETS_DIR ""
#endif

namespace quelbo {

namespace fs = std::filesystem;

fs::path RunningProgramDir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

namespace {

fs::path BesideProgram(const char* relative) {
  const fs::path dir = RunningProgramDir();
  // lexically_normal folds the "..": a program in /opt/q/bin with "../share/quelbo" gives
  // /opt/q/share/quelbo.
  return dir.empty() ? dir : (dir / relative).lexically_normal();
}

bool HoldsPictures(const fs::path& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_regular_file(dir / "zorvik1.gif", ec);
}

}  // namespace

fs::path InstalledDataDir() { return BesideProgram(QUELBO_INSTALLED_DATA_DIR); }

fs::path InstalledProgramsDir() { return BesideProgram(QUELBO_INSTALLED_PROGRAMS_DIR); }

fs::path StartedProgramsDir() {
  std::error_code ec;
  if (fs::path installed = InstalledProgramsDir(); !installed.empty() && fs::is_directory(installed, ec))
    return installed;
  return RunningProgramDir();
}

fs::path DemoPictureDir() {
  if (fs::path installed = InstalledDataDir(); HoldsPictures(installed)) return installed;
  // With the default empty source folder this check fails, and DemoPictureDir returns empty.
  if (fs::path source = QUELBO_SOURCE_ASSETS_DIR; HoldsPictures(source)) return source;
  return {};
}

}  // namespace quelbo
