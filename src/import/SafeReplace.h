#pragma once
// Replacing the database folder in one step, so that a reader never sees a half-written database.
// The new database is written into a sibling folder "<root>.partial" and exchanged with the old
// one (renameat2 RENAME_EXCHANGE). The old database then stays there, and the next run writes new
// files over its names: removing thousands of files costs far more than rewriting them. Where the
// file system cannot exchange (or calls the folders cross-device, as overlay file systems do), the
// old folder is renamed to "<root>.old", the new one into its place and the old one to
// "<root>.partial", which leaves the same folders as the exchange; a run interrupted between the
// renames is completed by the next.
//
// Every folder the writer writes into or removes carries its mark, a small file naming the history
// store that wrote it: a folder without the mark is somebody else's and is left alone.

#include <set>
#include <string>
#include <vector>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelbo::import {

// A folder the writer will not touch, or cannot; the message is for the user.
class ReplaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::filesystem::path PartialFolder(const std::filesystem::path& root);
std::filesystem::path OldFolder(const std::filesystem::path& root);

inline constexpr const char* kMarkFileName = ".quelbo-import";
// Put into the new database just before the two renames, naming the old database's mark: what
// tells an interrupted exchange from a "<root>.old" the user made.
inline constexpr const char* kExchangeFileName = ".quelbo-exchange";

// Who wrote a folder: a random id per database written, the history store's path and its own
// random id (a store made anew at the same path is another store), and the id of the database
// the store was in step with when this one was written.
struct FolderMark {
  std::string id, store, storeId, parent;
};
// False when `folder` holds no readable mark (read without following a link).
bool ReadMark(const std::filesystem::path& folder, FolderMark& mark);
std::string MarkText(const FolderMark& mark);
std::string NewMarkId();

// Whether a mark is one the running import's store wrote.
using OwnMark = std::function<bool(const FolderMark&)>;

// Completes an exchange that stopped between its renames. Any other "<root>.old" stays and is
// named in `notes`.
void RecoverExchange(const std::filesystem::path& root, const OwnMark& own, std::vector<std::string>& notes);

// Makes "<root>.partial" a folder to write into: a new one, or one with an own mark (or, with
// `unmarkedIsOwn`, one without a mark, written before marks existed). ReplaceError when it is a
// link, not a folder, on another disk than the database's folder, or another's folder.
void PreparePartial(const std::filesystem::path& root, const OwnMark& own, bool unmarkedIsOwn);

// Removes from `partial` the files the writer owns but did not write this time (`written`,
// relative paths).
void SweepOwned(const std::filesystem::path& partial, const std::set<std::string>& written);

// Makes the files of `partial` that the writer does not own those of `root`: the result files and
// anything a user put there are copied as new files (links as links), what `root` no longer holds
// is removed, and the copies are synced. Anything else (a FIFO, a device) is not carried and is
// named in `notes`.
void CarryOver(const std::filesystem::path& root, const std::filesystem::path& partial, std::vector<std::string>& notes);

// What a test makes of the exchange: the fallback of two renames, and a stop between them.
struct ExchangeHooks {
  bool twoRenames = false;
  int exchangeErrno = 0;  // the one-step exchange fails with this

  std::function<void()> betweenRenames;
};

// Puts the complete `partial` in the place of `root`; the old database is then `partial`.
// Throws std::filesystem::filesystem_error, with both folders as they were where it can.
void ExchangeFolders(const std::filesystem::path& partial, const std::filesystem::path& root,
                     const ExchangeHooks* hooks = nullptr);

// Puts every file and folder below `folder` (a new database) on the disk; `SyncFolder` only the
// folder's own entries. False with errno on failure.
bool SyncTree(const std::filesystem::path& folder);
bool SyncFolder(const std::filesystem::path& folder);

// Whether `relative` (to the database folder) names a file the writer owns.
bool OwnedByWriter(const std::filesystem::path& relative);

}  // namespace quelbo::import
