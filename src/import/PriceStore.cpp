#include "import/PriceStore.h"

namespace quelbo::import {

namespace {

// A daily row with a NULL open is a split-only day; TradingDays, lastTrade_ and RowOf all test for
// it.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS daily("
    " code INTEGER NOT NULL, date INTEGER NOT NULL,"
    " open REAL, high REAL, low REAL, close REAL, volume REAL NOT NULL DEFAULT 0,"
    " split REAL NOT NULL DEFAULT 1,"
    " PRIMARY KEY(code, date)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS names(code INTEGER PRIMARY KEY, name BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS days(date INTEGER PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS codes(code INTEGER PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value);"
    "CREATE TABLE IF NOT EXISTS margin(code INTEGER PRIMARY KEY, margin TEXT NOT NULL);";

// Finalizes the wrapped statement when its scope ends, including when Fail throws part way through
// a method.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* s) : s_(s) {}
  ~Statement() { sqlite3_finalize(s_); }
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

// Reads seven columns starting at index `first`; ForEachCode passes 1 because its column 0 is the
// code. For the NULL prices of a split-only day, sqlite3_column_double yields 0.0.
StoredDay RowOf(sqlite3_stmt* s, int first) {
  StoredDay d;
  d.date = sqlite3_column_int(s, first);
  d.traded = sqlite3_column_type(s, first + 1) != SQLITE_NULL;
  d.open = sqlite3_column_double(s, first + 1);
  d.high = sqlite3_column_double(s, first + 2);
  d.low = sqlite3_column_double(s, first + 3);
  d.close = sqlite3_column_double(s, first + 4);
  d.volume = sqlite3_column_double(s, first + 5);
  d.split = sqlite3_column_double(s, first + 6);
  return d;
}

}  // namespace

PriceStore::PriceStore(const std::string& path) {
  // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed before the
  // throw; a null handle means the allocation itself failed.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError(path + ": " + why);
  }
  // A store that cannot be set up (a damaged file) is closed here: no destructor runs.
  try {
    // While another connection holds a lock, statements retry for up to 5000 ms before failing
    // with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-262144;"
         "PRAGMA temp_store=MEMORY;");
    Exec(kSchema);
    // On insert a missing factor becomes 1. On conflict, coalesce keeps daily.split when ?8 is
    // NULL, so a price without a factor leaves an earlier split on that day in place.
    putPrice_ = Prepare(
        "INSERT INTO daily(code, date, open, high, low, close, volume, split) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, "
        "coalesce(?8, 1)) ON CONFLICT(code, date) DO UPDATE SET open = excluded.open, high = excluded.high,"
        " low = excluded.low, close = excluded.close, volume = excluded.volume,"
        " split = coalesce(?8, daily.split)");
    // Inserting only code, date and split leaves the prices NULL, which makes a split-only day. On
    // conflict only split changes, so an existing day keeps its prices.
    putSplit_ = Prepare(
        "INSERT INTO daily(code, date, split) VALUES(?1, ?2, ?3)"
        " ON CONFLICT(code, date) DO UPDATE SET split = excluded.split");
    putName_ = Prepare("INSERT INTO names(code, name) VALUES(?1, ?2) ON CONFLICT(code) DO UPDATE SET name = excluded.name");
    putDay_ = Prepare("INSERT OR IGNORE INTO days(date) VALUES(?1)");
    putCode_ = Prepare("INSERT OR IGNORE INTO codes(code) VALUES(?1)");
    // max() always returns one row, and that row is NULL when the code has no earlier traded day.
    lastTrade_ = Prepare("SELECT max(date) FROM daily WHERE code = ?1 AND date < ?2 AND open IS NOT NULL");
    historyFrom_ = Prepare(
        "SELECT date, open, high, low, close, volume, split FROM daily WHERE code = ?1 AND date >= ?2 ORDER BY date");
    hasRows_ = Prepare("SELECT 1 FROM daily WHERE code = ?1 AND date >= ?2 LIMIT 1");
  } catch (...) {
    Close();
    throw;
  }
}

PriceStore::~PriceStore() { Close(); }

void PriceStore::Close() {
  // sqlite3_finalize and sqlite3_close accept null, so Close also works after a constructor that
  // failed part way, when some statements were never prepared.
  if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  for (sqlite3_stmt* s : {putPrice_, putSplit_, putName_, putDay_, putCode_, lastTrade_, historyFrom_, hasRows_})
    sqlite3_finalize(s);
  sqlite3_close(db_);
  db_ = nullptr;
}

void PriceStore::Fail(const std::string& what) { throw StoreError(what + ": " + sqlite3_errmsg(db_)); }

sqlite3_stmt* PriceStore::Prepare(const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) Fail("prepare");
  return s;
}

void PriceStore::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

void PriceStore::Begin() {
  Exec("BEGIN IMMEDIATE");
  inTransaction_ = true;
}
void PriceStore::Commit() {
  Exec("COMMIT");
  inTransaction_ = false;
}
void PriceStore::Rollback() {
  if (!inTransaction_) return;
  // The flag is cleared before ROLLBACK runs, so a ROLLBACK that fails and throws is not tried
  // again by Close.
  inTransaction_ = false;
  Exec("ROLLBACK");
}

void PriceStore::PutPrice(int code, int32_t date, bool traded, double open, double high, double low, double close,
                          double volume, double factor) {
  sqlite3_stmt* s = putPrice_;
  sqlite3_bind_int(s, 1, code);
  sqlite3_bind_int(s, 2, date);
  if (traded) {
    sqlite3_bind_double(s, 3, open);
    sqlite3_bind_double(s, 4, high);
    sqlite3_bind_double(s, 5, low);
    sqlite3_bind_double(s, 6, close);
  } else {
    // An untraded day stores NULL prices, which RowOf later reads back as traded false.
    for (int k = 3; k <= 6; ++k) sqlite3_bind_null(s, k);
  }
  sqlite3_bind_double(s, 7, volume);
  // A factor of 0 or less binds NULL, which the statement's coalesce treats as keeping the stored
  // split.
  if (factor > 0) sqlite3_bind_double(s, 8, factor);
  else sqlite3_bind_null(s, 8);
  if (sqlite3_step(s) != SQLITE_DONE) Fail("store a price");
  // Every parameter is bound again on each call, so the reset statement carries nothing over.
  sqlite3_reset(s);
}

void PriceStore::PutSplit(int code, int32_t date, double factor) {
  sqlite3_bind_int(putSplit_, 1, code);
  sqlite3_bind_int(putSplit_, 2, date);
  sqlite3_bind_double(putSplit_, 3, factor);
  if (sqlite3_step(putSplit_) != SQLITE_DONE) Fail("store a split");
  sqlite3_reset(putSplit_);
}

void PriceStore::PutName(int code, const std::string& nameCp932) {
  sqlite3_bind_int(putName_, 1, code);
  // Names are stored as blobs byte for byte, so their encoding is never converted; Names reads the
  // bytes back the same way.
  sqlite3_bind_blob(putName_, 2, nameCp932.data(), static_cast<int>(nameCp932.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(putName_) != SQLITE_DONE) Fail("store a name");
  sqlite3_reset(putName_);
}

void PriceStore::PutTradingDays(const std::vector<int32_t>& days) {
  for (int32_t d : days) {
    // INSERT OR IGNORE makes an already stored day a no-op, so repeated imports do not fail on
    // duplicates.
    sqlite3_bind_int(putDay_, 1, d);
    if (sqlite3_step(putDay_) != SQLITE_DONE) Fail("store a trading day");
    sqlite3_reset(putDay_);
  }
}

std::vector<int32_t> PriceStore::TradingDays(int code) {
  // Only rows with a non-NULL open count, so split-only days are left out.
  Statement s(Prepare("SELECT date FROM daily WHERE code = ?1 AND open IS NOT NULL ORDER BY date"));
  sqlite3_bind_int(s.get(), 1, code);
  std::vector<int32_t> days;
  while (sqlite3_step(s.get()) == SQLITE_ROW) days.push_back(sqlite3_column_int(s.get(), 0));
  return days;
}

std::vector<int32_t> PriceStore::AllTradingDays() {
  Statement s(Prepare("SELECT date FROM days ORDER BY date"));
  std::vector<int32_t> days;
  while (sqlite3_step(s.get()) == SQLITE_ROW) days.push_back(sqlite3_column_int(s.get(), 0));
  return days;
}

std::map<int, std::string> PriceStore::Names() {
  Statement s(Prepare("SELECT code, name FROM names"));
  std::map<int, std::string> names;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    const void* blob = sqlite3_column_blob(s.get(), 1);
    const int size = sqlite3_column_bytes(s.get(), 1);
    names[sqlite3_column_int(s.get(), 0)] = std::string(static_cast<const char*>(blob), static_cast<size_t>(size));
  }
  return names;
}

void PriceStore::PutCodes(const std::vector<int>& codes) {
  for (int c : codes) {
    sqlite3_bind_int(putCode_, 1, c);
    if (sqlite3_step(putCode_) != SQLITE_DONE) Fail("store a code");
    sqlite3_reset(putCode_);
  }
}

std::vector<int> PriceStore::StoredCodes() {
  Statement s(Prepare("SELECT code FROM codes ORDER BY code"));
  std::vector<int> codes;
  while (sqlite3_step(s.get()) == SQLITE_ROW) codes.push_back(sqlite3_column_int(s.get(), 0));
  return codes;
}

std::string PriceStore::Meta(const std::string& key) {
  Statement s(Prepare("SELECT value FROM meta WHERE key = ?1"));
  sqlite3_bind_text(s.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  // A missing key, a stored NULL and a stored empty string all give "", and callers cannot tell
  // them apart.
  if (sqlite3_step(s.get()) != SQLITE_ROW) return {};
  const unsigned char* text = sqlite3_column_text(s.get(), 0);
  return text ? reinterpret_cast<const char*>(text) : "";
}

void PriceStore::SetMeta(const std::string& key, const std::string& value) {
  Statement s(Prepare("INSERT INTO meta(key, value) VALUES(?1, ?2)"
                      " ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  sqlite3_bind_text(s.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s.get(), 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(s.get()) != SQLITE_DONE) Fail("store " + key);
}

int32_t PriceStore::ChangedFrom() {
  const std::string v = Meta("changed_from");
  // An empty value means none; ClearChangedFrom produces it by storing "".
  return v.empty() ? 0 : static_cast<int32_t>(std::stol(v));
}

void PriceStore::NoteChangedFrom(int32_t date) {
  const int32_t now = ChangedFrom();
  // Keeps the earliest date. With 150 stored, noting 120 stores 120 and noting 180 changes
  // nothing; with 0 (none) stored, the first note always stores.
  if (now == 0 || date < now) SetMeta("changed_from", std::to_string(date));
}

void PriceStore::ClearChangedFrom() { SetMeta("changed_from", ""); }

void PriceStore::PutMargin(int code, const std::string& margin) {
  Statement s(Prepare("INSERT INTO margin(code, margin) VALUES(?1, ?2)"
                      " ON CONFLICT(code) DO UPDATE SET margin = excluded.margin"));
  sqlite3_bind_int(s.get(), 1, code);
  sqlite3_bind_text(s.get(), 2, margin.data(), static_cast<int>(margin.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(s.get()) != SQLITE_DONE) Fail("store a margin code");
}

std::map<int, std::string> PriceStore::Margins() {
  Statement s(Prepare("SELECT code, margin FROM margin"));
  std::map<int, std::string> margins;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(s.get(), 1);
    margins[sqlite3_column_int(s.get(), 0)] = text ? reinterpret_cast<const char*>(text) : "";
  }
  return margins;
}

void PriceStore::ForEachCode(int32_t fromDate,
                             const std::function<void(int code, const std::vector<StoredDay>& days)>& visit) {
  Statement s(Prepare(
      "SELECT code, date, open, high, low, close, volume, split FROM daily WHERE date >= ?1 ORDER BY code, date"));
  sqlite3_bind_int(s.get(), 1, fromDate);
  std::vector<StoredDay> days;
  // Rows arrive ordered by code, so a change of code closes a group. The value -1 stands for no
  // group yet, and the last group is visited after the loop.
  int current = -1;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const int code = sqlite3_column_int(s.get(), 0);
    if (code != current) {
      if (current >= 0) visit(current, days);
      days.clear();
      current = code;
    }
    days.push_back(RowOf(s.get(), 1));
  }
  // The final group is handed to `visit` only after the read ends without a step error.
  if (rc != SQLITE_DONE) Fail("read the store");
  if (current >= 0) visit(current, days);
}

std::vector<StoredDay> PriceStore::History(int code) {
  Statement s(Prepare("SELECT date, open, high, low, close, volume, split FROM daily WHERE code = ?1 ORDER BY date"));
  sqlite3_bind_int(s.get(), 1, code);
  std::vector<StoredDay> days;
  while (sqlite3_step(s.get()) == SQLITE_ROW) days.push_back(RowOf(s.get(), 0));
  return days;
}

// Example: with traded days 3, 5 and 9 and `date` 7, `from` becomes 5. Rows 5 and 9 come back,
// along with any split-only rows between them, so the close before `date` is available.
std::vector<StoredDay> PriceStore::HistoryForBarsFrom(int code, int32_t date) {
  sqlite3_bind_int(lastTrade_, 1, code);
  sqlite3_bind_int(lastTrade_, 2, date);
  int32_t from = date;
  if (sqlite3_step(lastTrade_) == SQLITE_ROW && sqlite3_column_type(lastTrade_, 0) != SQLITE_NULL)
    from = sqlite3_column_int(lastTrade_, 0);
  sqlite3_reset(lastTrade_);
  sqlite3_bind_int(historyFrom_, 1, code);
  sqlite3_bind_int(historyFrom_, 2, from);
  std::vector<StoredDay> days;
  int rc;
  while ((rc = sqlite3_step(historyFrom_)) == SQLITE_ROW) days.push_back(RowOf(historyFrom_, 0));
  // Both shared statements are reset before returning or throwing, so the next call starts from a
  // fresh cursor.
  sqlite3_reset(historyFrom_);
  if (rc != SQLITE_DONE) Fail("read the store");
  return days;
}

bool PriceStore::HasRowsFrom(int code, int32_t date) {
  sqlite3_bind_int(hasRows_, 1, code);
  sqlite3_bind_int(hasRows_, 2, date);
  // Split-only rows count too, since the query does not test open.
  const bool any = sqlite3_step(hasRows_) == SQLITE_ROW;
  sqlite3_reset(hasRows_);
  return any;
}

}  // namespace quelbo::import
