/*
 * Replaces a database folder as a whole. A new folder is built in a sibling "<root>.partial", and
 * entries the writer does not own are carried over from the current folder. ExchangeFolders then
 * swaps the two folders with one renameat2 exchange where the file system supports it, and
 * otherwise with three renames. Before those renames, an exchange file naming the old folder's
 * mark is written, so RecoverExchange can finish a swap that stopped part way. Mark files identify
 * folders an import made; PreparePartial and RecoverExchange only reuse or move folders whose mark
 * the caller's OwnMark accepts. Descents open with O_NOFOLLOW, so links are removed or recreated
 * rather than entered.
 */
#include "import/SafeReplace.h"

#include <stdio.h>  // renameat2
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "data/MarginMarks.h"

#include "data/FileIo.h"
#include "import/DatabaseWriter.h"

namespace quelbo::import {

namespace fs = std::filesystem;

namespace {

// Owns one file descriptor and closes it at scope exit; -1 means none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reports a failed call as std::filesystem::filesystem_error carrying both paths and the given
// errno.
[[noreturn]] void Throw(const char* what, const fs::path& a, const fs::path& b, int err) {
  throw fs::filesystem_error(what, a, b, std::error_code(err, std::generic_category()));
}

void Rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) Throw("rename", from, to, errno);
}

std::vector<std::string> EntriesOf(int dirFd) {
  std::vector<std::string> names;
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // listed and the caller's descriptor stays open.
  const int copy = ::dup(dirFd);
  // A folder that cannot be listed gives an empty list, and callers see it as empty.
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes `name` inside `dirFd` and, for a folder, everything in it; links are removed, never
// followed.
bool RemoveAt(int dirFd, const std::string& name) {
  // A missing entry counts as removed. unlinkat without flags refuses a folder with EISDIR on
  // Linux (EPERM elsewhere), which sends folders down the recursive branch. A link is removed by
  // this first call and never opened.
  if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  {
    // O_NOFOLLOW makes the open fail if the name has since become a link. The enclosing block
    // closes the descriptor before the emptied folder is removed.
    Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) return false;
    for (const std::string& entry : EntriesOf(sub.get()))
      if (!RemoveAt(sub.get(), entry)) return false;
  }
  return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool IsEmptyFolder(const fs::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A folder that cannot be opened is not counted as empty.
  return fd.get() >= 0 && EntriesOf(fd.get()).empty();
}

// lstat: 0 when missing.
mode_t ModeOf(const fs::path& p, dev_t* device = nullptr) {
  struct stat st {};
  // Uses lstat, so a link reports its own type and device. A missing path gives 0, which no S_IS
  // test accepts.
  if (::lstat(p.c_str(), &st) != 0) return 0;
  if (device) *device = st.st_dev;
  return st.st_mode;
}

// A link is tested first, then another device, and anything else is reported as not a folder.
// PreparePartial passes S_ISDIR as otherDisk because a folder only reaches this call when its
// device differs.
std::string Unusable(const fs::path& folder, mode_t mode, bool otherDisk) {
  if (S_ISLNK(mode)) return folder.string() + ": リンクです。リンクの先には書き込みません。リンクを消すか、別の名前に移してください";
  if (otherDisk) return folder.string() + ": データベースと別のディスク（マウント）にあるため、使えません。別の名前に移してください";
  return folder.string() + ": フォルダではありません。別の名前に移すか、消してください";
}

bool CopyFileAt(int srcDir, int dstDir, const std::string& name, const struct stat& st) {
  // O_NONBLOCK keeps the open from waiting if the entry was replaced by a FIFO after the caller's
  // fstatat.
  Fd in(::openat(srcDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return false;
  // The old entry is removed and the copy is created with O_EXCL, so an existing file or link at
  // that name is replaced, never written through.
  if (!RemoveAt(dstDir, name)) return false;
  Fd out(::openat(dstDir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
  char buf[1 << 16];
  while (true) {
    const ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A zero-byte write sets EIO so that the caller's errno-based error is meaningful.
        if (w == 0) errno = EIO;
        return false;
      }
      done += w;
    }
  }
  // The copy is created as 0600 and only gets the source's permission bits, including setuid,
  // setgid and sticky, once its data is written. It is then fsynced.
  return ::fchmod(out.get(), st.st_mode & 07777) == 0 && ::fsync(out.get()) == 0;
}

// Mirrors srcDir into dstDir, skipping every path OwnedByWriter claims so the writer's output
// stays. The first pass removes entries that dstDir has and srcDir lacks. The second copies
// folders recursively, regular files byte for byte and links by target, and drops any other type
// from dstDir with a note.
void Carry(int srcDir, int dstDir, const fs::path& relative, const fs::path& dstPath, std::vector<std::string>& notes) {
  // Throw reads errno when fail runs, so fail is called directly after the failing system call.
  const auto fail = [&](const std::string& name) { Throw("carry over", dstPath / relative / name, {}, errno); };
  for (const std::string& name : EntriesOf(dstDir)) {
    if (OwnedByWriter(relative / name)) continue;
    struct stat st {};
    if (::fstatat(srcDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (!RemoveAt(dstDir, name)) fail(name);
  }
  for (const std::string& name : EntriesOf(srcDir)) {
    if (OwnedByWriter(relative / name)) continue;
    struct stat st {};
    if (::fstatat(srcDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Fd src(::openat(srcDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      Fd dst(OpenOwnFolderAt(dstDir, name));
      if (src.get() < 0 || dst.get() < 0) fail(name);
      Carry(src.get(), dst.get(), relative / name, dstPath, notes);
      if (::fsync(dst.get()) != 0) fail(name);
    } else if (S_ISREG(st.st_mode)) {
      if (!CopyFileAt(srcDir, dstDir, name, st)) fail(name);
    } else if (S_ISLNK(st.st_mode)) {
      // A link's st_size is the length of its target, and a zero size falls back to 4096.
      // readlinkat does not terminate the string, so the buffer is cut to the returned length.
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
      const ssize_t n = ::readlinkat(srcDir, name.c_str(), target.data(), target.size());
      if (n < 0) fail(name);
      target.resize(static_cast<size_t>(n));
      if (!RemoveAt(dstDir, name) || ::symlinkat(target.c_str(), dstDir, name.c_str()) != 0) fail(name);
    } else {
      RemoveAt(dstDir, name);
      notes.push_back((relative / name).string() + ": 通常のファイルではないため、新しいデータベースに移しませんでした");
    }
  }
}

std::string ReadExchangeFile(const fs::path& folder) {
  Fd fd(::open((folder / kExchangeFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  char buf[256];
  const ssize_t n = fd.get() < 0 ? -1 : ::read(fd.get(), buf, sizeof buf);
  // A missing or unreadable file gives "", and at most 256 bytes are read.
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool WriteExchangeFile(const fs::path& folder, const std::string& id) {
  const fs::path file = folder / kExchangeFileName;
  ::unlink(file.c_str());
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  return fd.get() >= 0 && ::write(fd.get(), id.data(), id.size()) == static_cast<ssize_t>(id.size()) &&
         ::fsync(fd.get()) == 0;
}

}  // namespace

// Sibling names by suffix: "/data/db" gives "/data/db.partial" and "/data/db.old".
fs::path PartialFolder(const fs::path& root) { return root.string() + ".partial"; }
fs::path OldFolder(const fs::path& root) { return root.string() + ".old"; }

// Accepts only a regular file, read in a single read of up to 4096 bytes. Its first line must be
// exactly "quelbo import", followed by at least four newline-terminated lines whose first is
// non-empty. Text after the last newline is ignored; MarkText writes exactly this form.
bool ReadMark(const fs::path& folder, FolderMark& mark) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return false;
  Fd fd(::openat(dir.get(), kMarkFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char buf[4096];
  const ssize_t n = ::read(fd.get(), buf, sizeof buf);
  if (n <= 0) return false;
  const std::string text(buf, static_cast<size_t>(n));
  // "quelbo import", then the id, the store, the store's id and the parent, a line each.
  const size_t a = text.find('\n');
  if (a == std::string::npos || text.compare(0, a, "quelbo import") != 0) return false;
  std::vector<std::string> lines;
  for (size_t from = a + 1; from < text.size();) {
    const size_t end = text.find('\n', from);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  if (lines.size() < 4 || lines[0].empty()) return false;
  mark = FolderMark{lines[0], lines[1], lines[2], lines[3]};
  return true;
}

std::string MarkText(const FolderMark& mark) {
  return "quelbo import\n" + mark.id + "\n" + mark.store + "\n" + mark.storeId + "\n" + mark.parent + "\n";
}

std::string NewMarkId() {
  // getrandom may return fewer bytes than asked, so the loop runs until all 16 are filled. Each
  // byte becomes two lowercase hex digits, high half first, giving 32 characters.
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("getrandom failed");
    got += static_cast<size_t>(n);
  }
  static const char* const kHex = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

void RecoverExchange(const fs::path& root, const OwnMark& own, std::vector<std::string>& notes) {
  const fs::path partial = PartialFolder(root), old = OldFolder(root);
  struct stat parent {};
  if (::stat(root.parent_path().c_str(), &parent) != 0) Throw("stat", root.parent_path(), {}, errno);
  const auto ownFolder = [&](const fs::path& folder) {
    dev_t device = 0;
    FolderMark mark;
    // An own folder is a real folder, not a link, on the device of root's parent, carrying a mark
    // that the caller's OwnMark accepts.
    return S_ISDIR(ModeOf(folder, &device)) && device == parent.st_dev && ReadMark(folder, mark) && own(mark);
  };

  // An exchange stopped between its renames left "<root>.old" with an own mark, and the new
  // database (in "<root>.partial", or already in place) naming that mark.
  if (ModeOf(old) != 0) {
    FolderMark oldMark;
    const bool ownOld = ownFolder(old) && ReadMark(old, oldMark);
    const auto names = [&](const fs::path& folder) {
      return ownOld && S_ISDIR(ModeOf(folder)) && ReadExchangeFile(folder) == oldMark.id;
    };
    // Stopped after root became old: partial still holds the new database, and its exchange file
    // names old's mark, so the remaining two renames are done here.
    if (ModeOf(root) == 0 && ownFolder(partial) && names(partial)) {
      Rename(partial, root);
      Rename(old, partial);
    } else if (ModeOf(partial) == 0 && names(root)) {
      Rename(old, partial);
    } else {
      // Any other state, including an old folder without an own mark, is left untouched and noted.
      notes.push_back(old.string() + ": 取込が作ったものではないため、そのままにしました");
    }
  }
  // A stop after the third rename leaves only the exchange file inside root, which is removed
  // here.
  if (ModeOf(root / kExchangeFileName) != 0) ::unlink((root / kExchangeFileName).c_str());
}

void PreparePartial(const fs::path& root, const OwnMark& own, bool unmarkedPartialIsOwn) {
  const fs::path partial = PartialFolder(root);
  struct stat parent {};
  if (::stat(root.parent_path().c_str(), &parent) != 0) Throw("stat", root.parent_path(), {}, errno);
  dev_t device = 0;
  const mode_t mode = ModeOf(partial, &device);
  // A missing partial folder is created, with permissions subject to the umask, and needs no mark.
  if (mode == 0) {
    if (::mkdir(partial.c_str(), 0777) != 0) Throw("mkdir", partial, {}, errno);
    return;
  }
  // Partial must be a real folder on the device of root's parent, since rename cannot move a
  // folder across devices.
  if (!S_ISDIR(mode) || device != parent.st_dev) throw ReplaceError(Unusable(partial, mode, S_ISDIR(mode)));
  FolderMark mark;
  const bool marked = ReadMark(partial, mark);
  // A marked folder is reused only when OwnMark accepts its mark; an unmarked one only when the
  // caller allows it or it is empty. Otherwise the folder is left alone, and the error says which
  // of the two cases applied.
  if (marked ? own(mark) : (unmarkedPartialIsOwn || IsEmptyFolder(partial))) return;
  throw ReplaceError(partial.string() + (marked ? ": この作業フォルダの取込が作ったフォルダではありません"
                                                : ": 取込が作ったフォルダではありません（印がありません）") +
                     "。書き換えずに残しました。中を確かめて、別の名前に移すか消してから、取り込み直してください");
}

// Deletes files and links under writer-owned paths of partial whose relative path, such as "d/x",
// is not in `written`; owned folders themselves stay. Paths are collected first so that removal
// does not disturb the iteration.
void SweepOwned(const fs::path& partial, const std::set<std::string>& written) {
  std::vector<fs::path> stale;
  for (const fs::directory_entry& e : fs::directory_iterator(partial)) {
    const fs::path relative = e.path().lexically_relative(partial);
    if (!OwnedByWriter(relative)) continue;
    if (e.is_symlink() || !e.is_directory()) {
      // Entries are compared as relative path strings, so `written` must hold paths in the same
      // form.
      if (!written.count(relative.string())) stale.push_back(e.path());
      continue;
    }
    for (const fs::directory_entry& f : fs::recursive_directory_iterator(e.path()))
      if (f.is_symlink() || !f.is_directory())
        if (!written.count(f.path().lexically_relative(partial).string())) stale.push_back(f.path());
  }
  for (const fs::path& p : stale) fs::remove(p);
}

bool OwnedByWriter(const fs::path& relative) {
  // A first component of d, w or m makes everything below it owned, at any depth.
  const std::string first = relative.begin()->string();
  if (first == "d" || first == "w" || first == "m") return true;
  const std::string name = relative.string();
  if (name == "date.day" || name == "date.wek" || name == "date.mon" || name == "KARAURI.TBL" || name == kMarkFileName ||
      name == kExchangeFileName || name == kMarginMarksFile)
    return true;
  // Matches "index" followed by exactly one digit: "index3" is owned, but "index12" (seven
  // characters) and "indexA" are not.
  return name.size() == 6 && name.rfind("index", 0) == 0 && name[5] >= '0' && name[5] <= '9';
}

void CarryOver(const fs::path& root, const fs::path& partial, std::vector<std::string>& notes) {
  Fd dst(::open(partial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dst.get() < 0) Throw("open", partial, {}, errno);
  Fd src(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (src.get() < 0) {
    // Only a missing root is tolerated; any other open failure throws.
    if (errno != ENOENT) Throw("open", root, {}, errno);
    return;  // the first database: nothing to carry
  }
  Carry(src.get(), dst.get(), {}, partial, notes);
  // Syncs partial itself so that entries the carry added or removed at its top level are recorded.
  if (::fsync(dst.get()) != 0) Throw("fsync", partial, {}, errno);
}

void ExchangeFolders(const fs::path& partial, const fs::path& root, const ExchangeHooks* hooks) {
  // With no current database, a plain rename suffices.
  if (ModeOf(root) == 0) {
    Rename(partial, root);
    return;
  }
  if (!hooks || !hooks->twoRenames) {
    // A nonzero exchangeErrno skips renameat2 and is treated as its error, while twoRenames skips
    // the exchange entirely.
    const int done = hooks && hooks->exchangeErrno ? -1 : ::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, root.c_str(),
                                                                      RENAME_EXCHANGE);
    if (done == 0) return;
    // Only the listed errors mean the exchange is unsupported and fall through to the three
    // renames; any other error throws.
    const int err = hooks && hooks->exchangeErrno ? hooks->exchangeErrno : errno;
    // Overlay file systems answer EXDEV for folders of a lower layer.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EXDEV) Throw("exchange", partial, root, err);
  }
  const fs::path old = OldFolder(root);
  // Left by somebody else (recovery leaves it): the fallback would need its name.
  if (ModeOf(old) != 0) Throw("exchange", old, root, EEXIST);
  FolderMark oldMark;
  ReadMark(root, oldMark);
  // The exchange file holds root's mark id, or "-" for an unmarked root, and RecoverExchange
  // matches it against old's mark. Partial is synced so the file is on disk before root is
  // renamed.
  if (!WriteExchangeFile(partial, oldMark.id.empty() ? "-" : oldMark.id) || !SyncFolder(partial))
    Throw("exchange", partial, root, errno);
  // From here until the next rename root does not exist; betweenRenames runs inside that window.
  Rename(root, old);
  if (hooks && hooks->betweenRenames) hooks->betweenRenames();
  if (::rename(partial.c_str(), root.c_str()) != 0) {
    const int err = errno;
    ::rename(old.c_str(), root.c_str());
    ::unlink((partial / kExchangeFileName).c_str());
    Throw("exchange", partial, root, err);
  }
  // The exchange is done; a stop here leaves "<root>.old", which the next run moves.
  if (::rename(old.c_str(), partial.c_str()) == 0) ::unlink((root / kExchangeFileName).c_str());
}

namespace {

// Waits for the data of every file below `dirFd` to reach the disk, then syncs each folder, which
// on a journaling file system commits the files' new names and sizes with it. Only this tree is
// waited for: a sync of the whole file system would wait for every other program's writes too.
bool SyncTreeAt(int dirFd) {
  for (const std::string& name : EntriesOf(dirFd)) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Links and special files are skipped; only regular files and folders are synced.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return false;
    // sync_file_range with offset 0 and length 0 covers the whole file but writes no metadata,
    // which is why each folder is fsynced after its contents.
    if (S_ISDIR(st.st_mode) ? !SyncTreeAt(fd.get())
                            : ::sync_file_range(fd.get(), 0, 0,
                                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                    SYNC_FILE_RANGE_WAIT_AFTER) != 0)
      return false;
  }
  // Returns false at the first failure, with errno left from that call.
  return ::fsync(dirFd) == 0;
}

}  // namespace

bool SyncTree(const fs::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // O_NOFOLLOW makes the top folder fail to open if it is a link.
  return fd.get() >= 0 && SyncTreeAt(fd.get());
}

bool SyncFolder(const fs::path& folder) {
  // Unlike SyncTree, this open follows a link to a folder. Only the folder entry itself is
  // fsynced, not the files in it.
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

}  // namespace quelbo::import
