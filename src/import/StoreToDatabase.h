#pragma once
// Writing a complete price database from the history store.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "import/PriceStore.h"

namespace quelbo::import {

struct DatabaseReport {
  bool builtIndex = false;
  int codes = 0;  // securities with bar files, the index average included
  int32_t calendarFirst = 0, calendarLast = 0;
  std::vector<std::string> files;  // written, relative to the root
};

// Writes into the existing, empty folder `root` (with its trailing separator). The calendar is the
// trading days of the index average 1004 when the store holds it, else the days of all stocks and
// an average built from them. "KARAURI.TBL" lists `listCodes` when given, else 1004 and every code
// from 1301 up. `progress` gets the fraction done.
DatabaseReport WriteDatabaseFromStore(PriceStore& store, const std::string& root, const std::vector<int>* listCodes,
                                      const std::function<void(double)>& progress);

// The same database built from the one in `oldRoot` (written from this store when the store had
// no rows dated `dirtyFrom` or later, 0 when nothing changed since): bars that end before
// `dirtyFrom` are copied from its bar files, the rest rebuilt. Writes nothing and returns false
// when the old database cannot serve (no stored index average, a calendar that does not fit);
// write the database in full then.
bool UpdateDatabaseFromStore(PriceStore& store, const std::string& root, const std::string& oldRoot, int32_t dirtyFrom,
                             const std::vector<int>* listCodes, const std::function<void(double)>& progress,
                             DatabaseReport& report);

}  // namespace quelbo::import
