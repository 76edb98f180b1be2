#include "data/DatabaseLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>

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

// The read locks this thread holds, by lock file (its name's hash). A read inside a read (a
// list's rows inside its load) keeps the outer lock: taking a second one would queue behind a
// waiting writer, which itself waits for the outer one, and both would wait until the writer
// gives up. Plain values, so that a lock released at the program's end finds them still there.
struct Held {
  size_t file = 0;
  int depth = 0;
};
thread_local std::array<Held, 8> heldByThisThread{};

// The entry of `file`, made when `make`; nullptr when none (or all are taken: then the lock is
// simply taken again, as without this bookkeeping).
Held* HeldEntry(size_t file, bool make) {
  for (Held& h : heldByThisThread)
    if (h.depth > 0 && h.file == file) return &h;
  if (make)
    for (Held& h : heldByThisThread)
      if (h.depth == 0) {
        h.file = file;
        return &h;
      }
  return nullptr;
}

}  // namespace

DatabaseReadLock::DatabaseReadLock(const std::string& dataRoot) {
  const std::string lockFile = DatabaseLockPath(CanonicalDatabaseFolder(dataRoot)).string();
  file_ = std::hash<std::string>{}(lockFile);
  if (Held* h = HeldEntry(file_, false)) {
    ++h->depth;
    counted_ = true;
    return;
  }
  if (Held* h = HeldEntry(file_, true)) {
    h->depth = 1;
    counted_ = true;
  }
  fd_ = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
  if (counted_)
    if (Held* h = HeldEntry(file_, false)) --h->depth;
}

}  // namespace quelbo
