/*
 * Builds a new database beside the database folder from the history store, exchanges it with the
 * old folder and commits the store, with the commit and the exchange done together or undone
 * together. The constructor takes the folder's writer lock, finishes any exchange a stopped run
 * left, and decides from the folder's mark whether this store wrote it, whether the old bars can
 * be reused, or whether the user must agree to a replacement. Write then fills the partial folder,
 * syncs it, waits for readers, exchanges, commits, and keeps a replaced database under a name of
 * its own.
 */
#include "import/DatabaseUpdate.h"

#include <stdio.h>  // renameat2
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "data/DataError.h"
#include "data/DatabaseLock.h"
#include "data/DriverFile.h"
#include "data/FileIo.h"
#include "data/MarginMarks.h"
#include "import/DatabaseWriter.h"
#include "import/Import.h"

namespace quelbo::import {

namespace fs = std::filesystem;

namespace {

// Only the ids of the last 8 committed databases are remembered; Own does not recognise an older
// mark as this store's.
constexpr size_t kKeptMarks = 8;

// What identified a database before folders carried a mark: the folder itself and its calendars.
std::string LegacyFingerprint(const fs::path& folder) {
  // The folder's device and inode, followed by the raw bytes of the three calendar files, one "|"
  // each; a missing file adds an empty part. A failed stat gives "", which never equals the
  // non-empty stored value the caller requires.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return {};
  std::string print = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  for (const char* name : {"date.day", "date.wek", "date.mon"}) {
    std::ifstream in(folder / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    print += "|" + text.str();
  }
  return print;
}

// Splits on whitespace, so an empty or unset meta value gives no marks.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The inverse of Words: single spaces, none leading or trailing.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// A folder that cannot be read counts as not empty, so it is never silently taken over.
bool IsEmptyFolder(const fs::path& folder) {
  std::error_code ec;
  return fs::is_empty(folder, ec) && !ec;
}

std::string FolderProblem(const fs::path& folder, const std::string& why) {
  return folder.string() + ": " + why;
}

}  // namespace

// Trailing slashes are stripped ("/data/" becomes "/data") because lstat on a path ending in "/"
// would look through a link instead of seeing it.
DatabaseUpdate::DatabaseUpdate(PriceStore& store, const fs::path& workDir, const fs::path& given,
                               DatabaseUpdateOptions options)
    : store_(store), options_(std::move(options)) {
  // "driver" may name the folder as "data/." or through links: the sibling folders and the lock
  // are named from the folder's own path, never from inside it.
  std::string named = fs::absolute(given).lexically_normal().string();
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  struct stat st {};
  if (::lstat(named.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    throw ImportError(FolderProblem(named, "データベースのフォルダがリンクです。リンクの先には書き込みません。"
                                           "\"driver\" に実際のフォルダを書いてください"));
  folder_ = CanonicalDatabaseFolder(named);
  storePath_ = CanonicalDatabaseFolder(workDir / kStoreFileName).string();

  const fs::path lockPath = DatabaseLockPath(folder_);
  // O_NOFOLLOW refuses a link at the lock path, reported as ENOTDIR rather than ELOOP; O_NONBLOCK
  // keeps a FIFO put there from hanging the open.
  lock_.fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  const int lockFd = lock_.fd;
  if (lockFd < 0) throw ImportError(FolderProblem(lockPath, "ロックファイルを開けません: " + SystemReason(errno == ELOOP ? ENOTDIR : errno)));
  if (::fstat(lockFd, &st) != 0 || !S_ISREG(st.st_mode))
    throw ImportError(FolderProblem(lockPath, "ロックファイルが通常のファイルではありません"));
  // A second import on the same folder fails at once here instead of waiting for the first.
  if (!LockByte(lockFd, kWriterLockByte, F_WRLCK, false))
    throw ImportError("別の取込がこのデータベース（" + folder_.string() +
                      "）に書き込んでいます。終わってから取り込み直してください");

  // A store made anew at the same path (emptied, deleted) is another store.
  storeId_ = store_.Meta("store");
  if (storeId_.empty()) {
    storeId_ = NewMarkId();
    store_.SetMeta("store", storeId_);
  }
  marks_ = Words(store_.Meta("marks"));
  current_ = store_.Meta("mark");
  const std::string legacy = store_.Meta("written");
  // A folder written before marks existed is this store's only when its device, inode and
  // calendars all match what the store recorded.
  const bool legacyOwn = !legacy.empty() && LegacyFingerprint(folder_) == legacy;
  const OwnMark own = [this](const FolderMark& m) { return Own(m); };
  const auto folderError = [](const fs::filesystem_error& e) {
    return ImportError("データベースのフォルダを整えられません。データベースはそのままです: " + e.path1().string() + ": " +
                       SystemReason(e.code().value()));
  };
  try {
    // Runs before the folder is inspected, so a half-done exchange is settled first and the checks
    // below see the folder as it should be.
    RecoverExchange(folder_, own, notes_);
  } catch (const fs::filesystem_error& e) {
    throw folderError(e);
  }

  dev_t parentDevice = 0;
  if (::stat(folder_.parent_path().c_str(), &st) == 0) parentDevice = st.st_dev;
  // lstat, so a link put in the folder's place is seen as "not a folder". A different device from
  // the parent means a mount point, which a rename cannot replace.
  if (::lstat(folder_.c_str(), &st) == 0) {
    existed_ = true;
    if (!S_ISDIR(st.st_mode) || st.st_dev != parentDevice)
      throw ImportError(FolderProblem(folder_, S_ISDIR(st.st_mode) ? "別のディスク（マウント）です。置き換えられません"
                                                                   : "フォルダではありません"));
    FolderMark mark;
    const bool marked = ReadMark(folder_, mark);
    std::string whose;
    if (marked && Own(mark)) {
      // Reusing old bars is allowed only when the folder is the very database the store last
      // committed; an own but older mark forces a full rewrite.
      inStep_ = mark.id == current_;
    } else if (!marked && legacyOwn) {
      inStep_ = true;
    } else if (!marked && IsEmptyFolder(folder_)) {
      // Nothing to lose.
    } else {
      whose = !marked ? "取込の印がありません（デモ、ほかのプログラムのデータベース、または選んだフォルダ）"
              : mark.store != storePath_ ? "別の履歴ファイル " + mark.store + " から書いたものです"
                                         : "今の履歴ファイルの前の履歴ファイルから書いたものです（履歴ファイルが消されたか、作り直されました）";
      const std::string what = "データベース " + folder_.string() + " は、この作業フォルダの履歴ファイル（" +
                               std::string(kStoreFileName) + "）から書いたものではありません: " + whose +
                               "。置き換えると、今のデータベースはそのまま別の名前で残します";
      // Without a confirm callback, or when it answers false, the constructor throws and the
      // folder stays as it was.
      if (!options_.confirmReplace || !options_.confirmReplace(what))
        throw ImportError(what + "。置き換えませんでした（コマンドラインでは --replace で置き換えます）");
      replacing_ = true;
    }
  }
  try {
    PreparePartial(folder_, own, legacyOwn);
  } catch (const ReplaceError& e) {
    throw ImportError(e.what());
  } catch (const fs::filesystem_error& e) {
    throw folderError(e);
  }
  newId_ = NewMarkId();
}

DatabaseUpdate::OwnedFd::~OwnedFd() {
  if (fd >= 0) ::close(fd);
}

// Both the store's path and its id must match, so a store deleted and created again at the same
// path is treated as a different one.
bool DatabaseUpdate::Own(const FolderMark& mark) const {
  if (mark.store != storePath_ || mark.storeId != storeId_) return false;
  // Written from the store's last state by a run whose commit did not happen.
  if (mark.parent == current_) return true;
  for (const std::string& id : marks_)
    if (id == mark.id) return true;
  return false;
}

DatabaseUpdateResult DatabaseUpdate::Write(int32_t dirtyFrom, const std::vector<int>* listCodes) {
  DatabaseUpdateResult result;
  const fs::path partial = PartialFolder(folder_);
  const std::string partialRoot = partial.string() + "/";
  const std::string unchanged = "データベースも履歴もそのままです";
  try {
    {
      // Own scope: the writer's folder descriptors are closed before the bars are written through
      // writers of their own.
      DatabaseWriter markWriter(partialRoot);
      markWriter.WriteText(kMarkFileName, MarkText({newId_, storePath_, storeId_, current_}));
    }
    const auto progress = [&](double f) {
      if (options_.progress) options_.progress(f);
    };
    // A database written from this very store is reused for the bars no new row touches.
    result.reusedBars = inStep_ && UpdateDatabaseFromStore(store_, partialRoot, folder_.string() + "/", dirtyFrom,
                                                           listCodes, progress, result.report);
    if (!result.reusedBars) result.report = WriteDatabaseFromStore(store_, partialRoot, listCodes, progress);
    std::set<std::string> written(result.report.files.begin(), result.report.files.end());
    written.insert(kMarkFileName);
    // The margin marks are the store's too: written with every database, from the codes the
    // names lists and the fetch's master gave.
    if (const std::map<int, std::string> codes = store_.Margins(); !codes.empty()) {
      MarginMarks marks;
      for (const auto& [code, field] : codes) marks.set(code, MarginMarkOfField(field));
      DatabaseWriter(partialRoot).WriteText(kMarginMarksFile, MarginMarksText(marks));
      written.insert(kMarginMarksFile);
    }
    // Gets the full set of names written, the mark and margin marks included, so nothing this run
    // wrote is lost.
    SweepOwned(partial, written);
    // Durable before it is visible: the exchange must not reach the disk before the files do.
    if (!SyncTree(partial))
      throw ImportError("新しいデータベースをディスクに書き出せません。" + unchanged + ": " + SystemReason(errno));
  } catch (const WriteError& e) {
    throw ImportError("データベースを書き込めません。" + unchanged + ": " + e.what());
  } catch (const fs::filesystem_error& e) {
    throw ImportError("データベースを書き込めません。" + unchanged + ": " + e.path1().string() + ": " +
                      SystemReason(e.code().value()));
  }

  // Readers hold the second byte while they read; the exchange waits for them, boundedly.
  const int lockFd = lock_.fd;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.readerWaitMs);
  bool turnstile = false;
  // Once the turnstile byte is taken the short-circuit keeps it between tries and only the
  // readers' byte is retried every 10 ms. The message rounds the wait up to whole seconds: 20000
  // ms shows 20, 1500 ms shows 2.
  while (!(turnstile = turnstile || LockByte(lockFd, kTurnstileByte, F_WRLCK, false)) ||
         !LockByte(lockFd, kReadersLockByte, F_WRLCK, false)) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw ImportError("データベースを読んでいる処理（検索、チャート、検証など）が " +
                        std::to_string((options_.readerWaitMs + 999) / 1000) +
                        " 秒たっても終わらないため、入れ替えませんでした。" + unchanged +
                        "。読む処理が終わってから取り込み直してください");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Releases the readers' byte and then the turnstile on every path out of Write once both are
  // held.
  struct Unlock {
    int fd;
    ~Unlock() {
      LockByte(fd, kReadersLockByte, F_UNLCK, false);
      LockByte(fd, kTurnstileByte, F_UNLCK, false);
    }
  } unlock{lockFd};

  try {
    // Under the readers' lock: a result file a screening wrote a moment ago is carried too.
    CarryOver(folder_, partial, result.notes);
  } catch (const fs::filesystem_error& e) {
    throw ImportError("データベースのファイルを新しいデータベースに移せません。" + unchanged + ": " + e.path1().string() +
                      ": " + SystemReason(e.code().value()));
  }
  // Written before the exchange, so a failure here still leaves database and history unchanged.
  if (!options_.driverWorkDir.empty()) {
    try {
      WriteDriverFile(options_.driverWorkDir, folder_);
    } catch (const DataError& e) {
      throw ImportError("\"driver\" を書けないため、データベースを入れ替えませんでした。" + unchanged + ": " + e.what());
    }
  }
  if (options_.beforeExchange) options_.beforeExchange();

  const auto exchange = [&] {
    if (existed_) ExchangeFolders(partial, folder_, options_.exchangeHooks);
    else if (::rename(partial.c_str(), folder_.c_str()) != 0)
      throw fs::filesystem_error("rename", partial, folder_, std::error_code(errno, std::generic_category()));
  };
  // When the folder existed the same ExchangeFolders call is made on the same pair; for a new
  // folder the rename is reversed.
  const auto exchangeBack = [&] {
    if (existed_) ExchangeFolders(partial, folder_, options_.exchangeHooks);
    else if (::rename(folder_.c_str(), partial.c_str()) != 0)
      throw fs::filesystem_error("rename", folder_, partial, std::error_code(errno, std::generic_category()));
  };
  try {
    exchange();
  } catch (const fs::filesystem_error& e) {
    throw ImportError("データベースのフォルダを入れ替えられません。" + unchanged + ": " + e.path1().string() + ": " +
                      SystemReason(e.code().value()));
  }
  try {
    marks_.push_back(newId_);
    // Keeps only the newest kKeptMarks ids: with 9 the oldest one is erased.
    if (marks_.size() > kKeptMarks) marks_.erase(marks_.begin(), marks_.end() - kKeptMarks);
    store_.SetMeta("marks", Joined(marks_));
    store_.SetMeta("mark", newId_);
    // The legacy fingerprint is cleared once a marked database is committed.
    store_.SetMeta("written", "");
    store_.Commit();
  } catch (const StoreError& e) {
    try {
      exchangeBack();
    } catch (const fs::filesystem_error&) {
      // Both failed: the new database is in place but the store does not know it, so the next run
      // cannot reuse it and writes the database anew from the history.
      throw ImportError(std::string("新しいデータベースに入れ替えましたが、履歴ファイルに保存できませんでした。"
                                    "次の取込でデータベースを履歴から作り直します: ") + e.what());
    }
    throw ImportError("履歴ファイルに保存できないため、データベースを元に戻しました。" + unchanged + ": " + e.what());
  }
  // Everything is committed by now, so an unsynced parent folder is only a note.
  if (!SyncFolder(folder_.parent_path()))
    result.notes.push_back(folder_.parent_path().string() + ": フォルダの変更をディスクに書き出せません: " + SystemReason(errno));

  if (replacing_) {
    // The database replaced on the user's word stays whole under a name of its own.
    fs::path kept;
    // After the exchange the partial path holds the replaced database. It is renamed without
    // overwriting to ".replaced", then ".replaced2" and so on; any error other than EEXIST stops
    // the search.
    for (int n = 1; n < 1000; ++n) {
      kept = folder_.string() + ".replaced" + (n == 1 ? std::string() : std::to_string(n));
      if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) break;
      if (errno != EEXIST) {
        kept.clear();
        break;
      }
    }
    // If all 999 names are taken, or the rename failed, the database is still at the partial path,
    // and the note says so.
    result.notes.push_back(kept.empty() || fs::exists(partial)
                               ? "置き換えた元のデータベースは " + partial.string() + " に残しました。次の取込の前に別の名前に移してください"
                               : "置き換えた元のデータベースは " + kept.string() + " に残しました");
  }
  // Notes from the constructor's recovery come before this run's own.
  result.notes.insert(result.notes.begin(), notes_.begin(), notes_.end());
  return result;
}

}  // namespace quelbo::import
