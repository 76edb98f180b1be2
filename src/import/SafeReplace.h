#pragma once
// Replacing the database folder in one step, so that a reader never sees a half-written database.
// The new database is written into a sibling folder "<root>.partial" and exchanged with the old
// one (renameat2 RENAME_EXCHANGE). The old database then stays there, and the next run writes over
// its files: removing thousands of files costs far more than rewriting them. Where the file system
// cannot exchange, the old folder is first renamed to "<root>.old" and removed; a run interrupted
// between the two renames is completed by the next.

#include <set>
#include <string>
#include <vector>

#include <filesystem>

namespace quelbo::import {

std::filesystem::path PartialFolder(const std::filesystem::path& root);
std::filesystem::path OldFolder(const std::filesystem::path& root);

// Completes an exchange that stopped between its two renames and makes "<root>.partial" a folder
// to write into. Call before writing a new database.
void RecoverReplace(const std::filesystem::path& root);

// Removes from `partial` what the new database does not hold: files the writer owns but did not
// write this time (`written`, relative paths), and other files that `root` no longer has.
void SweepPartial(const std::filesystem::path& root, const std::filesystem::path& partial,
                  const std::set<std::string>& written);

// Copies into `partial` every file of `root` that the writer does not own: the result files and
// anything a user put there. Bar files, calendars, index files and "KARAURI.TBL" are owned.
// Returns what cannot be copied and is left out (a FIFO, a socket, a device), relative to `root`.
std::vector<std::string> CarryOver(const std::filesystem::path& root, const std::filesystem::path& partial);

// Puts the complete `partial` in the place of `root` and removes the old database.
// Throws std::filesystem::filesystem_error.
void ExchangeFolders(const std::filesystem::path& partial, const std::filesystem::path& root);

// Whether `relative` (to the database folder) names a file the writer owns.
bool OwnedByWriter(const std::filesystem::path& relative);

}  // namespace quelbo::import
