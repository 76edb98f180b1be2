#pragma once
// Readers and the one writer of a database folder meet at a lock file beside it ("data.lock" for
// "data"). The writer holds the file's first byte for its whole write, so that only one writes at
// a time; readers share the second byte from their first file to their last, and the writer takes
// that byte alone only while it exchanges the folders. So a reader sees the old database or the
// new one, never parts of both. Open file description locks: they belong to the open file, not the
// process, so threads of one program exclude each other as two programs do.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace quelbo {

// The database folder named by `dataRoot` (a trailing separator allowed) with every link and
// "." or ".." of its path resolved, so that every name for it leads to one lock file and one
// sibling folder.
std::filesystem::path CanonicalDatabaseFolder(const std::filesystem::path& dataRoot);
// "<folder>.lock" beside the canonical folder.
std::filesystem::path DatabaseLockPath(const std::filesystem::path& canonicalFolder);

inline constexpr off_t kWriterLockByte = 0;
inline constexpr off_t kReadersLockByte = 1;
// Held by the writer while it waits for the readers, and passed by each reader on its way in, so
// that readers coming one after the other cannot keep the exchange waiting.
inline constexpr off_t kTurnstileByte = 2;

// Locks or unlocks one byte of `fd` (F_RDLCK, F_WRLCK, F_UNLCK). Without `wait`, false when
// another holds it; with `wait`, false only on an error (errno set).
bool LockByte(int fd, off_t byte, short type, bool wait);

// Held by every reader for one read of the database. Waits while an import exchanges the
// folders (a fraction of a second). Without a lock file no import has written beside this
// database, and there is nothing to wait for; a database on a read-only disk reads unlocked too.
class DatabaseReadLock {
 public:
  explicit DatabaseReadLock(const std::string& dataRoot);
  ~DatabaseReadLock();
  DatabaseReadLock(const DatabaseReadLock&) = delete;
  DatabaseReadLock& operator=(const DatabaseReadLock&) = delete;

 private:
  size_t file_ = 0;      // the lock file's name, hashed
  bool counted_ = false;  // kept in this thread's list of held locks
  int fd_ = -1;
};

}  // namespace quelbo
