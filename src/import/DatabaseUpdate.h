#pragma once
// The one road from the history store to the database folder, for every capability that writes
// prices: one writer at a time per database folder, a database this store did not write is
// replaced only when the user says so, and the new database is written beside the old one and
// exchanged with it in one step that succeeds or fails together with the store's commit.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "import/PriceStore.h"
#include "import/SafeReplace.h"
#include "import/StoreToDatabase.h"

namespace quelbo::import {

struct DatabaseUpdateOptions {
  // Asked, with what would be replaced, when the folder holds a database this store did not write
  // (a demo, another program's, another working folder's). Without it, or answered false,
  // nothing is written.
  std::function<bool(const std::string& what)> confirmReplace;
  std::function<void(double)> progress;  // fraction of the database written
  std::function<void()> beforeExchange;  // the new database is complete and about to replace the old
  // Where a "driver" naming the folder is written just before the exchange; empty: none.
  std::filesystem::path driverWorkDir;
  const ExchangeHooks* exchangeHooks = nullptr;
  int readerWaitMs = 20000;  // how long the exchange waits for readers of the old database
};

struct DatabaseUpdateResult {
  DatabaseReport report;
  bool reusedBars = false;
  std::vector<std::string> notes;  // folders left alone, files not carried over, a replaced database kept
};

class DatabaseUpdate {
 public:
  // Takes the folder's writer lock, completes an exchange a stopped run left, and checks whose
  // database the folder holds. ImportError when another import writes there, the folder cannot be
  // used, or a database this store did not write is not to be replaced. `store` must have no open
  // transaction; `folder` is the database folder as "driver" names it.
  DatabaseUpdate(PriceStore& store, const std::filesystem::path& workDir, const std::filesystem::path& folder,
                 DatabaseUpdateOptions options);
  DatabaseUpdate(const DatabaseUpdate&) = delete;
  DatabaseUpdate& operator=(const DatabaseUpdate&) = delete;

  // The canonical database folder written.
  const std::filesystem::path& folder() const { return folder_; }

  // Writes the database from the store, whose open transaction holds the new rows (dated
  // `dirtyFrom` or later), puts it in place of the old one and commits the transaction: both
  // happen or neither. ImportError saying which when it fails.
  DatabaseUpdateResult Write(int32_t dirtyFrom, const std::vector<int>* listCodes);

 private:
  bool Own(const FolderMark& mark) const;

  PriceStore& store_;
  DatabaseUpdateOptions options_;
  std::filesystem::path folder_;
  std::string storePath_, storeId_;
  std::vector<std::string> marks_;  // ids of databases this store committed, the newest last
  std::string current_;             // the one the store is in step with
  std::string newId_;
  bool existed_ = false, inStep_ = false, replacing_ = false;
  // Closed (and so unlocked) however the object ends, a refusal in the constructor included.
  struct OwnedFd {
    int fd = -1;
    ~OwnedFd();
  } lock_;
  std::vector<std::string> notes_;
};

}  // namespace quelbo::import
