#include "import/Import.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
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

// Hands what the files hold to the store and counts it for the summary.
class StoreSink : public CsvSink {
 public:
  StoreSink(PriceStore& store, ImportSummary& summary) : store_(store), summary_(summary), seenDay_(kDaySpan) {}
  void SetFile(const std::string& file) { file_ = file; }

  void Price(const PriceRow& r) override {
    if (!r.traded) {
      // A day without trades matters only for a split it carries.
      if (r.factor > 0 && r.factor != 1.0) Split(SplitRow{r.code, r.date, r.factor});
      return;
    }
    store_.PutPrice(r.code, r.date, true, r.open, r.high, r.low, r.close, r.volume, r.factor);
    Count(r.code, r.date);
    const size_t day = static_cast<size_t>(r.date - kFirstDay);
    if (day < kDaySpan) seenDay_[day] = true;
  }
  void Name(const NameRow& r) override {
    store_.PutName(r.code, r.name);
    ++summary_.rowsStored;
  }
  void Split(const SplitRow& r) override {
    store_.PutSplit(r.code, r.date, r.factor);
    Count(r.code, r.date);
  }
  void Refused(long line, const std::string& reason) override { summary_.refused.push_back({file_, line, reason}); }
  void SkippedCode(std::string_view code) override { ++summary_.skippedCodes[std::string(code)]; }

  // Stores the codes and trading days seen; returns the days.
  std::vector<int32_t> Finish() {
    std::vector<int32_t> days;
    for (size_t i = 0; i < kDaySpan; ++i)
      if (seenDay_[i]) days.push_back(kFirstDay + static_cast<int32_t>(i));
    store_.PutTradingDays(days);
    std::vector<int> codes;
    for (size_t c = 0; c < codes_.size(); ++c)
      if (codes_[c]) codes.push_back(static_cast<int>(c));
    store_.PutCodes(codes);
    summary_.codes = static_cast<int>(std::count(codes_.begin(), codes_.end(), true));
    return days;
  }

 private:
  static constexpr int32_t kFirstDay = 19000101;
  static constexpr size_t kDaySpan = 21000000 - 19000101;

  void Count(int code, int32_t date) {
    ++summary_.rowsStored;
    codes_[static_cast<size_t>(code)] = true;
    if (summary_.firstDate == 0 || date < summary_.firstDate) summary_.firstDate = date;
    summary_.lastDate = std::max(summary_.lastDate, date);
  }

  PriceStore& store_;
  ImportSummary& summary_;
  std::string file_;
  std::vector<bool> seenDay_;
  std::vector<bool> codes_ = std::vector<bool>(10000);
};

std::vector<int> ReadCodeList(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ImportError(file.string() + ": 銘柄リストを開けません");
  std::vector<int> codes;
  std::set<int> seen;
  std::string line;
  while (std::getline(in, line)) {
    const int code = ParseStockCode(line.substr(0, line.find_first_of(",\t;")));
    if (code != 0 && seen.insert(code).second) codes.push_back(code);
  }
  if (codes.empty()) throw ImportError(file.string() + ": 銘柄リストに銘柄コードがありません");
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
    if (!fs::is_regular_file(p)) throw ImportError(p.string() + ": ファイルがありません");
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
  if (jobs.empty()) throw ImportError("取り込むファイルがありません");

  bool makeDriver = false;
  std::error_code made;
  fs::create_directories(o.workDir, made);
  if (made) throw ImportError(o.workDir.string() + ": " + made.message());
  const fs::path folder = DataFolder(o.workDir, makeDriver);

  uintmax_t totalBytes = 0, doneBytes = 0;
  for (const Job& j : jobs) totalBytes += fs::file_size(j.path);

  const fs::path storePath = o.workDir / kStoreFileName;
  std::unique_ptr<PriceStore> opened;
  try {
    opened = std::make_unique<PriceStore>(storePath.string());
  } catch (const StoreError& e) {
    const std::string why = e.what();
    if (why.find("malformed") == std::string::npos && why.find("not a database") == std::string::npos)
      throw ImportError("履歴ファイルを開けません: " + why);
    throw ImportError(storePath.string() + ": 履歴ファイルが壊れています（" + why.substr(why.rfind(": ") + 2) +
                      "）。データベースはそのままです。始め直すには、この履歴ファイルを別の名前に移し、"
                      "すべての株価ファイルを取り込み直してください（今のデータベースは --replace、"
                      "または取込の画面で「はい」と答えて置き換えます）");
  }
  try {
    PriceStore& store = *opened;
    DatabaseUpdateOptions update;
    update.confirmReplace = o.confirmReplace;
    update.progress = [&](double f) { progress(0.7 + 0.28 * f, "データベース作成中"); };
    update.beforeExchange = o.beforeExchange;
    update.exchangeHooks = o.exchangeHooks;
    update.readerWaitMs = o.readerWaitMs;
    if (makeDriver) update.driverWorkDir = o.workDir;
    // Before the rows: a refusal or another import's lock costs the user no waiting.
    DatabaseUpdate target(store, o.workDir, folder, std::move(update));
    summary.dataRoot = target.folder();
    store.Begin();
    StoreSink sink(store, summary);
    for (const Job& j : jobs) {
      progress(totalBytes ? 0.7 * static_cast<double>(doneBytes) / static_cast<double>(totalBytes) : 0,
               "読込中 " + j.path.filename().string());
      sink.SetFile(j.path.string());
      try {
        const CsvInfo info = ReadCsvFile(j.path.string(), j.request, sink);
        summary.rowsRead += info.rows;
        ++summary.files;
      } catch (const CsvError& e) {
        summary.refusedFiles.push_back(e.what());
      }
      doneBytes += fs::file_size(j.path);
    }
    const std::vector<int32_t> importedDays = sink.Finish();

    // The new database beside the old one, then one exchange together with the store's commit.
    progress(0.7, "データベース作成中");
    const DatabaseUpdateResult written = target.Write(summary.firstDate, o.list.empty() ? nullptr : &list);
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

std::string SummaryText(const ImportSummary& s) {
  auto date = [](int32_t d) {
    if (d == 0) return std::string("-");
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
    return std::string(buf);
  };
  std::string t;
  t += "ファイル: " + std::to_string(s.files) + "\n";
  t += "読込行数: " + std::to_string(s.rowsRead) + "\n";
  t += "登録行数: " + std::to_string(s.rowsStored) + "\n";
  t += "銘柄数: " + std::to_string(s.codes) + "\n";
  t += "期間: " + date(s.firstDate) + " 〜 " + date(s.lastDate) + "\n";
  t += "データベース: " + s.dataRoot.string() + "/ (" + std::to_string(s.databaseCodes) + "銘柄, 日足 " +
       date(s.calendarFirst) + " 〜 " + date(s.calendarLast) + ")\n";
  if (s.builtIndex) t += "指数ファイルがないため、1004 は取り込んだ銘柄の単純平均（連鎖）で作成しました\n";
  if (!s.daysOutsideCalendar.empty()) {
    t += "指数 1004 にない日の株価はデータベースに入りません: " + std::to_string(s.daysOutsideCalendar.size()) + "日 (";
    for (size_t i = 0; i < s.daysOutsideCalendar.size() && i < 5; ++i) t += (i ? " " : "") + date(s.daysOutsideCalendar[i]);
    t += s.daysOutsideCalendar.size() > 5 ? " ほか)\n" : ")\n";
  }
  if (!s.skippedCodes.empty()) {
    long rows = 0;
    std::string codes;
    for (const auto& [code, n] : s.skippedCodes) {
      rows += n;
      codes += (codes.empty() ? "" : " ") + code;
    }
    t += "扱えない銘柄コード: " + std::to_string(s.skippedCodes.size()) + "銘柄 (" + std::to_string(rows) + "行): " + codes + "\n";
  }
  for (const std::string& n : s.notes) t += "注意: " + n + "\n";
  for (const std::string& f : s.refusedFiles) t += "取り込めないファイル: " + f + "\n";
  if (!s.refused.empty()) {
    t += "取り込めない行: " + std::to_string(s.refused.size()) + "\n";
    constexpr size_t kShown = 50;
    for (size_t i = 0; i < s.refused.size() && i < kShown; ++i)
      t += "  " + s.refused[i].file + ":" + std::to_string(s.refused[i].line) + ": " + s.refused[i].reason + "\n";
    if (s.refused.size() > kShown) t += "  ほか " + std::to_string(s.refused.size() - kShown) + "行\n";
  }
  return t;
}

}  // namespace quelbo::import
