#include "import/SafeReplace.h"

#include <stdio.h>  // renameat2
#include <fcntl.h>
#include <linux/fs.h>

#include <cerrno>
#include <vector>
#include <string>
#include <system_error>

namespace quelbo::import {

namespace fs = std::filesystem;

fs::path PartialFolder(const fs::path& root) { return root.string() + ".partial"; }
fs::path OldFolder(const fs::path& root) { return root.string() + ".old"; }

void RecoverReplace(const fs::path& root) {
  const fs::path partial = PartialFolder(root), old = OldFolder(root);
  // "<root>.old" exists only once the new database was complete.
  if (fs::exists(old)) {
    if (!fs::exists(root) && fs::exists(partial)) fs::rename(partial, root);
    fs::remove_all(old);
  }
  if (fs::exists(partial) && !fs::is_directory(partial)) fs::remove(partial);
  fs::create_directories(partial);
}

void SweepPartial(const fs::path& root, const fs::path& partial, const std::set<std::string>& written) {
  std::vector<fs::path> stale;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(partial)) {
    if (e.is_directory()) continue;
    const fs::path relative = e.path().lexically_relative(partial);
    const bool keep = OwnedByWriter(relative) ? written.count(relative.string()) > 0
                                              : fs::exists(fs::symlink_status(root / relative));
    if (!keep) stale.push_back(e.path());
  }
  for (const fs::path& p : stale) fs::remove(p);
}

bool OwnedByWriter(const fs::path& relative) {
  const std::string first = relative.begin()->string();
  if (first == "d" || first == "w" || first == "m") return true;
  const std::string name = relative.string();
  if (name == "date.day" || name == "date.wek" || name == "date.mon" || name == "KARAURI.TBL")
    return true;
  return name.size() == 6 && name.rfind("index", 0) == 0 && name[5] >= '0' && name[5] <= '9';
}

std::vector<std::string> CarryOver(const fs::path& root, const fs::path& partial) {
  std::vector<std::string> leftOut;
  if (!fs::is_directory(root)) return leftOut;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(root);
    if (OwnedByWriter(relative)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      fs::create_directories(partial / relative);
    } else if (const fs::file_type type = it->symlink_status().type();
               type != fs::file_type::regular && type != fs::file_type::symlink) {
      // A FIFO would block the copy, a device read forever: name it instead of failing.
      leftOut.push_back(relative.string());
    } else {
      fs::create_directories((partial / relative).parent_path());
      fs::copy(it->path(), partial / relative, fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks);
    }
  }
  return leftOut;
}

void ExchangeFolders(const fs::path& partial, const fs::path& root) {
  if (!fs::exists(root)) {
    fs::rename(partial, root);
    return;
  }
  if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) == 0) return;
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
    throw fs::filesystem_error("exchange", partial, root, std::error_code(err, std::generic_category()));
  const fs::path old = OldFolder(root);
  fs::remove_all(old);
  fs::rename(root, old);
  fs::rename(partial, root);
  fs::remove_all(old);
}

}  // namespace quelbo::import
