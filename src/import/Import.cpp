#include "import/Import.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include "data/DataError.h"
#include "data/FileIo.h"
#include "data/DataStore.h"
#include "data/DriverFile.h"
#include "import/CsvReader.h"
#include "import/DatabaseWriter.h"
#include "import/PriceStore.h"
#include "import/DatabaseUpdate.h"
#include "import/StoreToDatabase.h"

namespace quelbo::import {

namespace fs = std::filesystem;

namespace {

int32_t Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// Hands what the files hold to the store and counts it for the summary. The store is opened with
// the first row, so that files with nothing to import leave no store behind.
class StoreSink : public CsvSink {
 public:
  StoreSink(std::function<PriceStore&()> store, ImportSummary& summary)
      : store_(std::move(store)), summary_(summary), seenDay_(kDaySpan) {}
  void SetFile(const std::string& file) {
    file_ = file;
    files_.push_back(file);
    fileBase_.push_back(nextBase_);
  }

  void Price(const PriceRow& r) override {
    if (!r.traded) {
      // A day without trades matters only for a split it carries.
      if (r.factor > 0 && r.factor != 1.0) Split(SplitRow{r.code, r.date, r.factor});
      return;
    }
    store_().PutPrice(r.code, r.date, true, r.open, r.high, r.low, r.close, r.volume, r.factor);
    Count(r.code, r.date);
    const size_t day = static_cast<size_t>(r.date - kFirstDay);
    if (day < kDaySpan) seenDay_[day] = true;
    Remember(r);
  }
  void Name(const NameRow& r) override {
    store_().PutName(r.code, r.name);
    // Kept as the listing's margin code, as the fetch keeps the master's.
    if (r.margin != 0) store_().PutMargin(r.code, std::to_string(r.margin));
    ++summary_.rowsStored;
  }
  void Split(const SplitRow& r) override {
    store_().PutSplit(r.code, r.date, r.factor);
    Count(r.code, r.date);
  }
  void Refused(long line, const std::string& reason) override { summary_.refused.push_back({file_, line, reason}); }
  void SkippedCode(std::string_view code) override { ++summary_.skippedCodes[std::string(code)]; }

  // Stores the codes and trading days seen; returns the days.
  std::vector<int32_t> Finish() {
    ReportDuplicates();
    std::vector<int32_t> days;
    for (size_t i = 0; i < kDaySpan; ++i)
      if (seenDay_[i]) days.push_back(kFirstDay + static_cast<int32_t>(i));
    std::vector<int> codes;
    for (size_t c = 0; c < codes_.size(); ++c)
      if (codes_[c]) codes.push_back(static_cast<int>(c));
    summary_.codes = static_cast<int>(codes.size());
    if (summary_.rowsStored == 0) return days;
    store_().PutTradingDays(days);
    store_().PutCodes(codes);
    return days;
  }

 private:
  static constexpr int32_t kFirstDay = 19000101;
  static constexpr size_t kDaySpan = 21000000 - 19000101;
  // A price row as one number: code and date above (compared), where it was read below.
  static constexpr int kWhereBits = 30;
  static constexpr uint64_t kWhereMask = (uint64_t{1} << kWhereBits) - 1;
  static constexpr size_t kDuplicatesShown = 1000;
  static constexpr size_t kRowsKept = 5;

  void Count(int code, int32_t date) {
    ++summary_.rowsStored;
    codes_[static_cast<size_t>(code)] = true;
    if (summary_.firstDate == 0 || date < summary_.firstDate) summary_.firstDate = date;
    summary_.lastDate = std::max(summary_.lastDate, date);
  }

  void Remember(const PriceRow& r) {
    const uint64_t where = static_cast<uint64_t>(fileBase_.back()) + static_cast<uint64_t>(r.line);
    nextBase_ = std::max(nextBase_, static_cast<long>(where) + 1);
    if (where > kWhereMask) return;  // a billion lines on: not followed
    const uint64_t key = static_cast<uint64_t>(r.code) << 20 | static_cast<uint64_t>(r.date - 19700000);
    seen_.push_back(key << kWhereBits | where);
  }

  // The same code and day read twice: the store kept the last; say so, and count it once.
  void ReportDuplicates() {
    std::sort(seen_.begin(), seen_.end());
    for (size_t i = 0; i < seen_.size();) {
      size_t j = i + 1;
      while (j < seen_.size() && seen_[j] >> kWhereBits == seen_[i] >> kWhereBits) ++j;
      if (j - i > 1) {
        summary_.duplicateRows += static_cast<long>(j - i - 1);
        summary_.rowsStored -= static_cast<long>(j - i - 1);
        if (summary_.duplicates.size() < kDuplicatesShown) {
          const uint64_t key = seen_[i] >> kWhereBits;
          DuplicateRows d;
          d.code = static_cast<int>(key >> 20);
          d.date = static_cast<int32_t>(key & 0xFFFFF) + 19700000;
          d.times = static_cast<long>(j - i);
          for (size_t k = i; k < j; ++k) {
            if (k - i >= kRowsKept - 1 && k + 1 < j) continue;
            const long where = static_cast<long>(seen_[k] & kWhereMask);
            const size_t file = static_cast<size_t>(std::upper_bound(fileBase_.begin(), fileBase_.end(), where) - fileBase_.begin()) - 1;
            d.rows.emplace_back(files_[file], where - fileBase_[file]);
          }
          summary_.duplicates.push_back(std::move(d));
        }
      }
      i = j;
    }
    seen_ = {};
  }

  std::function<PriceStore&()> store_;
  ImportSummary& summary_;
  std::string file_;
  std::vector<bool> seenDay_;
  std::vector<bool> codes_ = std::vector<bool>(10000);
  std::vector<uint64_t> seen_;
  std::vector<std::string> files_;
  std::vector<long> fileBase_;
  long nextBase_ = 0;
};

// A path as messages show it: control bytes of a file name must not reach a terminal.
std::string Shown(const fs::path& p) { return ShownExcerpt(p.string(), 400); }

// A store SQLite cannot read: named, with the way to start again that keeps the database.
std::string DamagedStoreText(const fs::path& storePath, const std::string& why) {
  if (why.find("malformed") == std::string::npos && why.find("not a database") == std::string::npos)
    return "履歴ファイルを開けません: " + why;
  return Shown(storePath) + ": 履歴ファイルが壊れています（" + why.substr(why.rfind(": ") + 2) +
         "）。データベースはそのままです。始め直すには、この履歴ファイルを別の名前に移し、"
         "すべての株価ファイルを取り込み直してください（今のデータベースは --replace、"
         "または取込の画面で「はい」と答えて置き換えます）";
}

std::vector<int> ReadCodeList(const fs::path& file) {
  // A list of every code with a name column is well under this.
  constexpr size_t kMaxListBytes = 16 << 20;
  std::string bytes;
  ReadProblem problem;
  if (!TryReadFile(file.string(), kMaxListBytes, bytes, problem))
    throw ImportError(Shown(file) + ": 銘柄リストを読めません: " + problem.reason);
  std::vector<int> codes;
  std::set<int> seen;
  for (size_t at = 0; at < bytes.size();) {
    const size_t lineEnd = std::min(bytes.find_first_of("\r\n", at), bytes.size());
    const std::string_view line = std::string_view(bytes).substr(at, lineEnd - at);
    const int code = ParseStockCode(line.substr(0, line.find_first_of(",\t;")));
    if (code != 0 && seen.insert(code).second) codes.push_back(code);
    at = lineEnd + 1;
  }
  if (codes.empty()) throw ImportError(Shown(file) + ": 銘柄リストに銘柄コードがありません");
  return codes;
}

// The database folder: the one "driver" names, else "data/" beside it (and a new "driver").
fs::path DataFolder(const fs::path& workDir, bool& makeDriver) {
  makeDriver = !fs::exists(workDir / "driver");
  if (makeDriver) return fs::absolute(workDir / "data").lexically_normal();
  std::string root = ReadDataRoot(workDir);
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  fs::path folder = root;
  if (folder.is_relative()) folder = workDir / folder;
  return fs::absolute(folder).lexically_normal();
}

}  // namespace

std::vector<fs::path> CsvFilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".csv" || ext == ".txt") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

ImportSummary RunImport(const ImportOptions& o) {
  ImportSummary summary;
  auto progress = [&](double f, const std::string& stage) {
    if (o.progress) o.progress(f, stage);
  };
  const int32_t today = o.today ? o.today : Today();

  // What to read, and in which role.
  struct Job {
    fs::path path;
    CsvRequest request;
  };
  std::vector<Job> jobs;
  std::set<fs::path> named;
  auto canonical = [](const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p : c;
  };
  auto add = [&](const fs::path& p, bool wantKind, CsvKind kind, int fixedCode) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (!fs::exists(st)) throw ImportError(Shown(p) + ": ファイルがありません");
    if (!fs::is_regular_file(st)) throw ImportError(Shown(p) + ": 通常のファイルではありません");
    Job j{p, {}};
    j.request.fileName = p.string();
    j.request.wantKind = wantKind;
    j.request.kind = kind;
    j.request.fixedCode = fixedCode;
    j.request.today = today;
    jobs.push_back(std::move(j));
    named.insert(canonical(p));
  };
  if (!o.names.empty()) add(o.names, true, CsvKind::Names, 0);
  if (!o.splits.empty()) add(o.splits, true, CsvKind::Splits, 0);
  if (!o.index.empty()) add(o.index, true, CsvKind::Prices, kIndexAverageCode);
  if (!o.list.empty()) named.insert(canonical(o.list));
  const std::vector<int> list = o.list.empty() ? std::vector<int>{} : ReadCodeList(o.list);
  for (const fs::path& input : o.inputs) {
    if (fs::is_directory(input)) {
      for (const fs::path& f : CsvFilesIn(input))
        if (!named.count(canonical(f))) add(f, false, CsvKind::Prices, 0);
    } else {
      add(input, false, CsvKind::Prices, 0);
    }
  }
  // Splits apply to rows already stored: read them after the prices that may carry a factor of 1.
  std::stable_partition(jobs.begin(), jobs.end(), [](const Job& j) { return !(j.request.wantKind && j.request.kind == CsvKind::Splits); });
  if (jobs.empty() && !o.storeOnly) throw ImportError("取り込むファイルがありません");

  bool makeDriver = false;
  std::error_code made;
  fs::create_directories(o.workDir, made);
  if (made) throw ImportError(o.workDir.string() + ": " + made.message());
  const fs::path folder = DataFolder(o.workDir, makeDriver);

  uintmax_t totalBytes = 0, doneBytes = 0;
  const auto sizeOf = [](const fs::path& p) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(p, ec);
    return ec ? 0 : size;
  };
  for (const Job& j : jobs) totalBytes += sizeOf(j.path);

  const fs::path storePath = o.workDir / kStoreFileName;
  std::unique_ptr<PriceStore> opened;
  std::optional<DatabaseUpdate> target;
  try {
    // The store, and the database it will write, are taken at the first row: an import that
    // stores nothing creates no store, yet a refusal of the database (another import's lock,
    // a database another store wrote) comes before the bulk of the rows is read.
    const auto open = [&]() -> PriceStore& {
      if (!opened) {
        try {
          opened = std::make_unique<PriceStore>(storePath.string());
        } catch (const StoreError& e) {
          throw ImportError(DamagedStoreText(storePath, e.what()));
        }
        DatabaseUpdateOptions update;
        update.confirmReplace = o.confirmReplace;
        update.progress = [&](double f) { progress(0.7 + 0.28 * f, "データベース作成中"); };
        update.beforeExchange = o.beforeExchange;
        update.exchangeHooks = o.exchangeHooks;
        update.readerWaitMs = o.readerWaitMs;
        if (makeDriver) update.driverWorkDir = o.workDir;
        target.emplace(*opened, o.workDir, folder, std::move(update));
        summary.dataRoot = target->folder();
        opened->Begin();
      }
      return *opened;
    };
    StoreSink sink(open, summary);
    for (const Job& j : jobs) {
      progress(totalBytes ? 0.7 * static_cast<double>(doneBytes) / static_cast<double>(totalBytes) : 0,
               "読込中 " + ShownExcerpt(j.path.filename().string(), 80));
      sink.SetFile(Shown(j.path));
      try {
        const CsvInfo info = ReadCsvFile(j.path.string(), j.request, sink);
        summary.rowsRead += info.rows;
        ++summary.files;
      } catch (const CsvError& e) {
        summary.refusedFiles.push_back(e.what());
      }
      doneBytes += sizeOf(j.path);
    }
    const std::vector<int32_t> importedDays = sink.Finish();
    // Nothing to import: the store and the database stay as they were. A fetch has stored its
    // rows already and only asks for the database.
    if (summary.rowsStored == 0 && !o.storeOnly) throw ImportError(NothingImportedText(summary));
    PriceStore& store = open();
    // Days a fetch stored since the last write count as this import's rows; the mark goes with
    // this write's commit.
    const int32_t changedFrom = store.ChangedFrom();
    const int32_t dirtyFrom =
        changedFrom != 0 && (summary.firstDate == 0 || changedFrom < summary.firstDate) ? changedFrom : summary.firstDate;
    store.ClearChangedFrom();

    // The new database beside the old one, then one exchange together with the store's commit.
    progress(0.7, "データベース作成中");
    const DatabaseUpdateResult written = target->Write(dirtyFrom, o.list.empty() ? nullptr : &list);
    const DatabaseReport& report = written.report;
    summary.builtIndex = report.builtIndex;
    summary.reusedBars = written.reusedBars;
    summary.databaseCodes = report.codes;
    summary.calendarFirst = report.calendarFirst;
    summary.calendarLast = report.calendarLast;
    summary.notes = written.notes;
    if (!report.builtIndex) {
      // The index average's days are the calendar: prices of other days have no slot.
      const std::vector<int32_t> calendar = store.TradingDays(kIndexAverageCode);
      std::set_difference(importedDays.begin(), importedDays.end(), calendar.begin(), calendar.end(),
                          std::back_inserter(summary.daysOutsideCalendar));
    }
  } catch (const StoreError& e) {
    throw ImportError(std::string("履歴ファイル: ") + e.what());
  } catch (const DataError& e) {
    throw ImportError(e.what());
  } catch (const fs::filesystem_error& e) {
    throw ImportError(e.path1().string() + ": " + SystemReason(e.code().value()));
  }
  progress(1.0, "完了");
  return summary;
}

namespace {

std::string DateText(int32_t d) {
  if (d == 0) return "-";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
  return buf;
}

}  // namespace

std::string SkippedCodesText(const std::map<std::string, long>& skipped) {
  if (skipped.empty()) return {};
  constexpr size_t kCodesShown = 50;
  long rows = 0;
  std::string codes;
  size_t n = 0;
  for (const auto& [code, count] : skipped) {
    rows += count;
    if (n++ < kCodesShown) codes += (codes.empty() ? "" : " ") + code;
  }
  if (n > kCodesShown) codes += " ほか" + std::to_string(n - kCodesShown) + "銘柄";
  return "扱えない銘柄コード: " + std::to_string(skipped.size()) + "銘柄 (" + std::to_string(rows) + "行): " + codes + "\n";
}

namespace {

// What was not imported, and why: skipped codes, refused files and rows, rows read twice.
std::string ProblemsText(const ImportSummary& s, size_t rowsShown) {
  std::string t = SkippedCodesText(s.skippedCodes);
  for (const std::string& f : s.refusedFiles) t += "取り込めないファイル: " + f + "\n";
  if (!s.refused.empty()) {
    t += "取り込めない行: " + std::to_string(s.refused.size()) + "\n";
    for (size_t i = 0; i < s.refused.size() && i < rowsShown; ++i)
      t += "  " + s.refused[i].file + ":" + std::to_string(s.refused[i].line) + ": " + s.refused[i].reason + "\n";
    if (s.refused.size() > rowsShown) t += "  ほか " + std::to_string(s.refused.size() - rowsShown) + "行\n";
  }
  if (s.duplicateRows > 0) {
    t += "同じ銘柄と日付の行: " + std::to_string(s.duplicateRows) + "行 (それぞれ最後に読んだ行を登録しました)\n";
    for (size_t i = 0; i < s.duplicates.size() && i < rowsShown; ++i) {
      const DuplicateRows& d = s.duplicates[i];
      t += "  " + std::to_string(d.code) + " " + DateText(d.date) + ":";
      for (size_t k = 0; k < d.rows.size(); ++k) {
        if (k + 1 == d.rows.size() && d.times > static_cast<long>(d.rows.size())) t += " ...";
        t += " " + d.rows[k].first + ":" + std::to_string(d.rows[k].second);
      }
      if (d.times > static_cast<long>(d.rows.size())) t += " (" + std::to_string(d.times) + "行)";
      t += "\n";
    }
    if (s.duplicates.size() > rowsShown) t += "  ほか\n";
  }
  return t;
}

}  // namespace

std::string NothingImportedText(const ImportSummary& s) {
  // A file refused whole says why by itself; rows and codes need the heading.
  std::string t;
  for (const std::string& f : s.refusedFiles) t += f + "\n";
  if (t.empty() || !s.refused.empty() || !s.skippedCodes.empty()) {
    ImportSummary rest = s;
    rest.refusedFiles.clear();
    t += "取り込める行がありません\n" + ProblemsText(rest, 10);
  }
  t.pop_back();
  return t;
}

std::string SummaryText(const ImportSummary& s) {
  std::string t;
  t += "ファイル: " + std::to_string(s.files) + "\n";
  t += "読込行数: " + std::to_string(s.rowsRead) + "\n";
  t += "登録行数: " + std::to_string(s.rowsStored) + "\n";
  t += "銘柄数: " + std::to_string(s.codes) + "\n";
  if (s.firstDate != 0) t += "期間: " + DateText(s.firstDate) + " 〜 " + DateText(s.lastDate) + "\n";
  t += "データベース: " + ShownExcerpt(s.dataRoot.string(), 400) + "/ (" + std::to_string(s.databaseCodes) +
       "銘柄, 日足 " + DateText(s.calendarFirst) + " 〜 " + DateText(s.calendarLast) + ")\n";
  if (s.builtIndex) t += "指数ファイルがないため、1004 は取り込んだ銘柄の単純平均（連鎖）で作成しました\n";
  if (!s.daysOutsideCalendar.empty()) {
    t += "指数 1004 にない日の株価はデータベースに入りません: " + std::to_string(s.daysOutsideCalendar.size()) + "日 (";
    for (size_t i = 0; i < s.daysOutsideCalendar.size() && i < 5; ++i) t += (i ? " " : "") + DateText(s.daysOutsideCalendar[i]);
    t += s.daysOutsideCalendar.size() > 5 ? " ほか)\n" : ")\n";
  }
  for (const std::string& n : s.notes) t += "注意: " + n + "\n";
  t += ProblemsText(s, 50);
  return t;
}

}  // namespace quelbo::import
