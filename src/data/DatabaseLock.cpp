#include "data/DatabaseLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace quelbo {

namespace fs = std::filesystem;

fs::path CanonicalDatabaseFolder(const fs::path& dataRoot) {
  std::string text = dataRoot.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::absolute(text, ec), ec);
  if (ec) folder = fs::absolute(text).lexically_normal();
  // weakly_canonical keeps a final separator of "x/." or "x/..": a folder name has none.
  std::string s = folder.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

fs::path DatabaseLockPath(const fs::path& canonicalFolder) {
  return canonicalFolder.string() + ".lock";
}

bool LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
    return false;
  }
  return true;
}

namespace {

// The read locks this thread holds, by lock file. A read inside a read (a list's rows inside its
// load) keeps the outer lock: taking a second one would queue behind a waiting writer, which
// itself waits for the outer one, and both would wait until the writer gives up.
thread_local std::map<std::string, int> heldByThisThread;

}  // namespace

DatabaseReadLock::DatabaseReadLock(const std::string& dataRoot)
    : lockFile_(DatabaseLockPath(CanonicalDatabaseFolder(dataRoot)).string()) {
  if (++heldByThisThread[lockFile_] > 1) return;
  fd_ = ::open(lockFile_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  const bool locked = LockByte(fd_, kTurnstileByte, F_RDLCK, true) && LockByte(fd_, kReadersLockByte, F_RDLCK, true);
  LockByte(fd_, kTurnstileByte, F_UNLCK, false);
  if (!locked) {
    ::close(fd_);
    fd_ = -1;
  }
}

DatabaseReadLock::~DatabaseReadLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the description releases its locks
  if (--heldByThisThread[lockFile_] == 0) heldByThisThread.erase(lockFile_);
}

}  // namespace quelbo
