/*
 * Downloads daily prices day by day into the history store, then has the import write the price
 * database from that store. RunFetch fills in the clock and the sleep, runs a Fetcher, and starts
 * the import when the store holds days. Fetcher::Run works out the span, asks the calendar, then
 * TOPIX and the issue master, and FetchDays walks the missing business days; StoreDay writes each
 * day in its own transaction. Every request goes through Ask, which paces calls with Pacer and
 * retries throttling, server errors and dropped connections, and through AllPages, which follows
 * pagination keys. A "fetch_from" note in the store keeps an unfinished run's start so that the
 * next run resumes there.
 */
#include "fetch/Fetch.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <thread>

#include "data/Cp932.h"
#include "data/DataStore.h"
#include "fetch/ApiKey.h"
#include "fetch/ServiceJson.h"
#include "import/CsvReader.h"
#include "import/PriceStore.h"

namespace quelbo::fetch {

namespace fs = std::filesystem;
using import::PriceStore;

namespace {

// Indexed by the failures so far: the first retry waits 5 s and the third 60 s; a fourth failure
// ends the request in Ask.
constexpr double kRetryWaits[3] = {5, 20, 60};  // after a 5xx or a dropped connection
// Ask throws on the sixth 429 within one call; each earlier 429 waits and slows the pacer.
constexpr int kThrottledTries = 6;              // 429s in a row before giving up
// Store metadata key holding, as decimal yyyymmdd, the start of a span not yet finished.
constexpr const char* kPendingNote = "fetch_from";

// Stopped by the user while waiting for the service.
struct Cancelled {};

// Zero prints as "-"; otherwise 20240104 becomes "2024-01-04".
std::string DateText(int32_t d) {
  if (d == 0) return "-";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
  return buf;
}

std::string QueryDate(int32_t d) { return std::to_string(d); }

// Local calendar date as yyyymmdd; localtime_r is the thread-safe form.
int32_t Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// Days and DateOf convert between yyyymmdd and chrono day counts, so AddDays crosses month and
// year ends: AddDays(20240301, -1) gives 20240229.
std::chrono::sys_days Days(int32_t d) {
  return std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(d / 10000),
                                                           std::chrono::month(static_cast<unsigned>(d / 100 % 100)),
                                                           std::chrono::day(static_cast<unsigned>(d % 100))));
}

int32_t DateOf(std::chrono::sys_days days) {
  const std::chrono::year_month_day ymd(days);
  return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(ymd.day()));
}

int32_t AddDays(int32_t d, int n) { return DateOf(Days(d) + std::chrono::days(n)); }

// As the import: a bar file's floats hold the price neither as infinity nor as zero.
bool FitsBarFile(double price) {
  // FLT_MIN is the smallest positive normal float, so zero, negatives, NaN, infinities and values
  // below that fail the test.
  const float f = static_cast<float>(price);
  return std::isfinite(f) && f >= FLT_MIN;
}

// Requests no faster than the pace, each waiting its turn.
class Pacer {
 public:
  // interval_ is the gap in seconds between request starts: a rate of 5 per minute gives 12 s.
  Pacer(double perMinute, const FetchOptions& o) : interval_(60.0 / perMinute), o_(o) {}
  // The first call never waits; each later call waits until interval_ after the previous Turn, so
  // the time a response takes counts toward the gap.
  void Turn() {
    if (started_) Wait(next_ - o_.now());
    started_ = true;
    next_ = o_.now() + interval_;
  }
  // Each 429 stretches the gap by half for the rest of the run: 12 s becomes 18 s, then 27 s.
  void Slower() { interval_ *= 1.5; }
  // Sleeps in slices of at most 0.25 s and checks the cancel callback before each one, so even a
  // 60 s wait stops within a quarter second by throwing Cancelled. A wait of zero or less returns
  // at once.
  void Wait(double seconds) {
    const double until = o_.now() + seconds;
    for (double left = seconds; left > 0; left = until - o_.now()) {
      if (o_.cancelled && o_.cancelled()) throw Cancelled{};
      o_.sleep(std::min(left, 0.25));
    }
  }
  double interval() const { return interval_; }

 private:
  double interval_;
  // The options are the caller's and must outlive the pacer; now, sleep and cancelled come from
  // them.
  const FetchOptions& o_;
  bool started_ = false;
  double next_ = 0;
};

// Holds one fetch's state: the HTTP client, the pacer, the store opened on first need, the day's
// TOPIX bars and the progress counters. Results go straight into the caller's FetchSummary.
class Fetcher {
 public:
  Fetcher(const FetchOptions& o, FetchSummary& s)
      : o_(o), s_(s), client_(ServiceUrl(o.baseUrl), o.apiKey, o.limits), pacer_(o.rate, o) {}

  // The answer to a request, any status but those worth another try; throws FetchError when the
  // service cannot be reached or keeps failing.
  HttpResponse Ask(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
                   const std::string& what) {
    // 429s and other failures are counted apart, and each kind has its own limit.
    int failures = 0, throttled = 0;
    for (;;) {
      pacer_.Turn();
      HttpResponse r = client_.Get(path, query);
      // Every attempt, retried or not, counts toward the request total and toward the rate shown
      // in progress.
      ++s_.requests;
      using F = HttpResponse::Failure;
      // Certificate failures and oversized answers are thrown at once without another try.
      if (r.failure == F::Tls)
        throw FetchError(what + ": サーバーの証明書を確認できないため接続しません (" + r.error + ")");
      if (r.failure == F::TooLarge) throw FetchError(what + ": " + r.error);
      if (r.failure == F::None && r.status == 429) {
        if (++throttled >= kThrottledTries) throw Stop(what, "リクエストが多すぎると言われ続けました (429)");
        Report("待機中 (429: リクエスト過多)");
        // Waits as long as the server's Retry-After asks, or 60 s when it gave none (retryAfter
        // below zero).
        pacer_.Wait(r.retryAfter >= 0 ? r.retryAfter : 60);
        pacer_.Slower();
        continue;
      }
      // Transport failures and 5xx statuses share one budget of three retries. The message on
      // giving up names a timeout, a dropped connection, or the status with the server's own
      // message.
      if (r.failure != F::None || r.status >= 500) {
        if (failures >= 3) {
          const std::string why = r.failure == F::Timeout ? "応答がありません (時間切れ): " + r.error
                                  : r.failure != F::None   ? "接続が切れました: " + r.error
                                                           : "サーバーのエラー " + std::to_string(r.status) + Said(r);
          throw Stop(what, why);
        }
        Report("再試行を待っています");
        pacer_.Wait(kRetryWaits[failures++]);
        continue;
      }
      // Any other status, including 4xx, is returned for the caller to judge.
      return r;
    }
  }

  // Every page of a query; false when the first page is refused with 403 (`message` set).
  template <typename Row>
  bool AllPages(const std::string& path, std::vector<std::pair<std::string, std::string>> query,
                const std::string& what, void (AnswerReader::*read)(std::string_view, Page<Row>&),
                std::vector<Row>& rows, std::string& message) {
    rows.clear();
    Page<Row> page;
    // base is the count of the caller's own parameters; before each later page the previous
    // pagination_key is cut off and the new one appended.
    const size_t base = query.size();
    for (int pages = 0;; ++pages) {
      HttpResponse r;
      for (int bad = 0;; ++bad) {
        r = Ask(path, query, what);
        // Only a 403 on the first page counts as a refusal by the plan or the key; after that, a
        // 403 stops the fetch like any other non-200 status.
        if (r.status == 403 && pages == 0) {
          message = WithoutKey(reader_.Message(r.body), o_.apiKey);
          return false;
        }
        if (r.status != 200) throw Stop(what, "要求が受け付けられません (" + std::to_string(r.status) + ")" + Said(r));
        try {
          (reader_.*read)(r.body, page);
          break;
        } catch (const JsonError& e) {
          // A cut or garbled answer is asked again, like a dropped connection.
          if (bad >= 2) throw Stop(what, e.what());
          // A body that fails to parse is asked again after 5 s, then after 20 s; the third bad
          // body stops the fetch.
          pacer_.Wait(kRetryWaits[bad]);
        }
      }
      rows.insert(rows.end(), page.rows.begin(), page.rows.end());
      // Rows of all pages are joined, and an empty pagination key marks the last page.
      if (page.paginationKey.empty()) return true;
      // Stops a service that never stops handing out keys.
      if (pages > 100000) throw Stop(what, "ページが終わりません");
      query.resize(base);
      query.emplace_back("pagination_key", page.paginationKey);
    }
  }

  // Returns the error rather than throwing it, so callers write throw Stop(...). When days are
  // already stored, the message adds that they are kept and that the next fetch continues from
  // them, and any copy of the key is blotted out.
  FetchError Stop(const std::string& what, const std::string& why) {
    std::string m = what + ": " + why;
    if (!s_.storedDays.empty())
      m += "。取得済みの " + std::to_string(s_.storedDays.size()) + "日は履歴に保存してあり、次の取得はその続きからです";
    return FetchError(WithoutKey(m, o_.apiKey));
  }

  std::string Said(const HttpResponse& r) {
    const std::string m = WithoutKey(reader_.Message(r.body), o_.apiKey);
    return m.empty() ? "" : ": " + m;
  }

  void Report(const std::string& stage) {
    if (!o_.progress) return;
    FetchProgress p;
    p.daysDone = done_;
    p.daysTotal = s_.daysToFetch;
    const double elapsed = o_.now() - start_;
    // The rate is requests divided by the wall time since Run began.
    p.perMinute = elapsed > 0 ? s_.requests * 60.0 / elapsed : 0;
    if (done_ > 0) {
      // Time left is the days left times the mean requests per day (at least 1) times the current
      // gap: 100 days, 1.2 requests per day and a 12 s gap give 1440 s.
      const double perDay = std::max(1.0, static_cast<double>(dayRequests_) / done_) * pacer_.interval();
      p.secondsLeft = (s_.daysToFetch - done_) * perDay;
    }
    p.stage = stage;
    o_.progress(p);
  }

  // Opens the store lazily, creating the working folder first. It loads the store's code list into
  // listed_ so that StoreDay adds only new codes.
  PriceStore& Store() {
    if (!store_) {
      std::error_code ec;
      fs::create_directories(o_.workDir, ec);
      if (ec) throw FetchError(o_.workDir.string() + ": " + ec.message());
      store_ = std::make_unique<PriceStore>((o_.workDir / import::kStoreFileName).string());
      for (int c : store_->StoredCodes()) listed_.insert(c);
    }
    return *store_;
  }
  bool HasStore() const { return store_ != nullptr; }
  // Opens the store only when its file exists, so a run with no days to fetch creates no store
  // file.
  void OpenExistingStore() {
    if (fs::exists(o_.workDir / import::kStoreFileName)) Store();
  }

  enum class Outcome { Stored, Empty, Refused };

  Outcome FetchDay(int32_t day) {
    const long before = s_.requests;
    std::string message;
    const bool served = AllPages("/equities/bars/daily", {{"date", QueryDate(day)}}, DateText(day) + " の株価",
                                 &AnswerReader::DailyBars, rows_, message);
    // Only day requests are counted here, not calendar, TOPIX or master requests, so the estimate
    // in Report is per day.
    dayRequests_ += s_.requests - before;
    ++done_;
    if (!served) {
      // Only the first refusal's message is kept for the summary.
      if (s_.planMessage.empty()) s_.planMessage = message;
      s_.refusedDays.push_back(day);
      return Outcome::Refused;
    }
    // An answered day without rows is not stored and so is not among the store's trading days; the
    // next run asks for it again.
    if (rows_.empty()) {
      s_.emptyDays.push_back(day);
      return Outcome::Empty;
    }
    // The day's TOPIX bar, if one passed the checks in Run, goes into the same transaction as the
    // stocks.
    const auto topix = topix_.find(day);
    for (int code : StoreDay(Store(), day, rows_, topix == topix_.end() ? nullptr : &topix->second, listed_, s_))
      seenCodes_.insert(code);
    s_.storedDays.push_back(day);
    return Outcome::Stored;
  }

  void Run() {
    start_ = o_.now();
    OpenExistingStore();
    std::vector<int32_t> stored;
    std::string pending;
    if (HasStore()) {
      stored = Store().AllTradingDays();
      pending = Store().Meta(kPendingNote);
    }
    // Start of the span: --from if given, else the pending note of an interrupted run, else the
    // day after the newest stored day, else 300 weeks (2100 days) before today.
    const int32_t today = o_.today ? o_.today : Today();
    s_.to = o_.to ? o_.to : today;
    if (o_.from) s_.from = o_.from;
    else if (!pending.empty()) s_.from = static_cast<int32_t>(std::stol(pending));  // an interrupted fetch
    else if (!stored.empty()) s_.from = AddDays(stored.back(), 1);
    else s_.from = AddDays(today, -300 * 7);
    // A from later than to is an error only when --from was given; otherwise the span shrinks to
    // the single day to.
    if (s_.from > s_.to) {
      if (o_.from) throw FetchUsageError("--from が --to より後です");
      s_.from = s_.to;  // up to date: the calendar below finds nothing new
    }

    // The business days of the span; a refusal here is the key's.
    Report("営業日を取得中");
    std::vector<CalendarDay> calendar;
    std::string message;
    // The calendar is the first request of a run, so a 403 here is taken as a bad key and stops
    // before any price is written.
    if (!AllPages("/markets/calendar", {{"from", QueryDate(s_.from)}, {"to", QueryDate(s_.to)}}, "営業日カレンダー",
                  &AnswerReader::Calendar, calendar, message))
      throw FetchError("APIキーが受け付けられません (403" + (message.empty() ? "" : ": " + message) +
                       ")。キーが正しいか、J-Quants のダッシュボードで確かめてください。データベースは変わっていません");
    std::set<int32_t> business;
    // Only kinds 1 and 2 count as business days, and dates outside the span are dropped.
    for (const CalendarDay& d : calendar)
      if ((d.kind == 1 || d.kind == 2) && d.date >= s_.from && d.date <= s_.to) business.insert(d.date);
    s_.businessDays = static_cast<int>(business.size());
    const std::set<int32_t> have(stored.begin(), stored.end());
    std::vector<int32_t> todo;
    // With refresh, every business day is asked for again; otherwise only those missing from the
    // store.
    for (int32_t d : business)
      if (o_.refresh || !have.count(d)) todo.push_back(d);
    s_.daysToFetch = static_cast<int>(todo.size());

    if (!todo.empty()) {
      // TOPIX where the plan gives it; its days go into the stocks' own transactions.
      Report("TOPIX を取得中");
      std::vector<IndexRow> index;
      if (AllPages("/indices/bars/daily/topix", {{"from", QueryDate(todo.front())}, {"to", QueryDate(todo.back())}},
                   "TOPIX", &AnswerReader::IndexBars, index, message)) {
        s_.topix = true;
        s_.indexName = "TOPIX";
        for (const IndexRow& r : index)
          if (r.traded && r.high >= r.low && FitsBarFile(r.open) && FitsBarFile(r.high) && FitsBarFile(r.low) &&
              FitsBarFile(r.close))
            topix_[r.date] = r;
      }

      Report("銘柄一覧を取得中");
      std::vector<MasterRow> master;
      // A refused master leaves the stored names as they were; names pass through Utf8ToCp932
      // before storing.
      if (AllPages("/equities/master", {}, "銘柄一覧", &AnswerReader::Master, master, message)) {
        PriceStore& store = Store();
        store.Begin();
        for (const MasterRow& m : master) {
          const int code = import::ParseStockCode(m.code);
          // Codes that do not parse and kIndexAverageCode are skipped.
          if (code == 0 || code == kIndexAverageCode) continue;
          if (!m.name.empty()) {
            store.PutName(code, Utf8ToCp932(m.name));
            ++s_.names;
          }
          if (!m.margin.empty()) {
            store.PutMargin(code, m.margin);
            ++s_.margins;
          }
        }
        store.Commit();
      }
      // Written after the master's transaction, so 1004 gets its name even when the master was
      // refused.
      if (s_.topix) Store().PutName(kIndexAverageCode, s_.indexName);

      FetchDays(todo);
    }
    // Clearing the note marks the span as finished. A cancelled run keeps the note so the next run
    // starts again from the same day.
    if (HasStore() && !s_.cancelled) Store().SetMeta(kPendingNote, "");
    s_.codes = static_cast<int>(seenCodes_.size());
  }

  // Days the plan serves form one span. Its ends are found by halving between a served and a
  // refused day, so a plan that serves two years of a six-year span costs a few refusals, not
  // four years of them.
  void FetchDays(const std::vector<int32_t>& todo) {
    const size_t n = todo.size();
    std::vector<int> state(n, 0);  // 0 not asked, 1 served, 2 refused
    // ask fetches each day at most once and returns whether the plan served it. Cancellation is
    // checked only before a new day, so the day in hand finishes.
    auto ask = [&](size_t i) {
      if (state[i] == 0) {
        if (o_.cancelled && o_.cancelled()) throw Cancelled{};
        Report(DateText(todo[i]) + " を取得中");
        state[i] = FetchDay(todo[i]) == Outcome::Refused ? 2 : 1;
        Report(DateText(todo[i]) + " を取得しました");
      }
      return state[i] == 1;
    };
    try {
      // Both ends come first: when both are served, no search is needed and the loop below fetches
      // every day.
      const bool lastServed = ask(n - 1);
      const bool firstServed = ask(0);
      size_t served = lastServed ? n - 1 : 0;
      if (!lastServed && !firstServed) {
        // Look inside, newer first: plans end at a fixed delay before today.
        bool found = false;
        // With n = 9 and both ends refused, this probes index 4, then 6, then 2; the first served
        // index seeds the searches.
        for (const double at : {0.5, 0.75, 0.25}) {
          const size_t i = static_cast<size_t>(static_cast<double>(n - 1) * at);
          if (i > 0 && i < n - 1 && ask(i)) {
            served = i;
            found = true;
            break;
          }
        }
        if (!found) return;  // the plan serves none of these days
      }
      size_t first = 0, last = n - 1;
      // Binary search between a refused and a served index for the first served one: with refused
      // 0 and served 4 it asks 2, then 1 or 3. The result holds only if the served days form one
      // span.
      if (!firstServed) {
        size_t refused = 0;
        first = served;
        while (first - refused > 1) {
          const size_t mid = refused + (first - refused) / 2;
          (ask(mid) ? first : refused) = mid;
        }
      }
      // The same search toward the end, between the served index and the refused last day.
      if (!lastServed) {
        size_t refused = n - 1;
        last = served;
        while (refused - last > 1) {
          const size_t mid = last + (refused - last) / 2;
          (ask(mid) ? last : refused) = mid;
        }
      }
      // Every day between the two ends is then fetched. Days outside them are asked only if a
      // probe already asked them.
      s_.servedFirst = todo[first];
      s_.servedLast = todo[last];
      for (size_t i = first; i <= last; ++i) ask(i);
    } catch (const Cancelled&) {
      // A stop keeps whatever was stored; the lists are still sorted below.
      s_.cancelled = true;
    }
    // Days are stored in probe order, not date order, so the summary lists are sorted here.
    std::sort(s_.storedDays.begin(), s_.storedDays.end());
    std::sort(s_.emptyDays.begin(), s_.emptyDays.end());
    std::sort(s_.refusedDays.begin(), s_.refusedDays.end());
  }

  bool StoreHasDays() { return HasStore() && !Store().AllTradingDays().empty(); }
  // RunFetch closes the store before the import reads it.
  void CloseStore() { store_.reset(); }

 private:
  const FetchOptions& o_;
  FetchSummary& s_;
  HttpClient client_;
  Pacer pacer_;
  AnswerReader reader_;
  std::unique_ptr<PriceStore> store_;
  // A buffer reused for each day's rows.
  std::vector<DailyRow> rows_;
  std::map<int32_t, IndexRow> topix_;
  std::set<int> seenCodes_;
  std::set<int> listed_;  // the store's code list
  int done_ = 0;
  long dayRequests_ = 0;
  double start_ = 0;
};

}  // namespace

// The day's prices, splits, 1004 bar, trading day, new codes and pending note are all written
// between one Begin and one Commit.
std::vector<int> StoreDay(PriceStore& store, int32_t day, const std::vector<DailyRow>& rows, const IndexRow* topix,
                          std::set<int>& listed, FetchSummary& s) {
  store.Begin();
  double volume = 0;
  bool traded = false;
  std::vector<int> codes;
  for (const DailyRow& r : rows) {
    const int code = import::ParseStockCode(r.code);
    auto refuse = [&](const std::string& why) { s.refusedRows.push_back(DateText(day) + " " + r.code + ": " + why); };
    // Codes that do not parse, and the index code, are counted by their text in skippedCodes
    // instead of being listed as refused rows.
    if (code == 0 || code == kIndexAverageCode) {
      ++s.skippedCodes[r.code];
      continue;
    }
    if (r.date != day) {
      refuse("別の日の行: " + DateText(r.date));
      continue;
    }
    if (r.partial) {
      refuse("価格が欠けている");
      continue;
    }
    if (!r.traded) {
      // A day without trades matters only for a split it carries.
      if (r.factor > 0 && r.factor != 1.0) {
        // A factor of 0 or 1 means no split. Any other positive factor is stored although the day
        // had no trades, and the code counts as stored.
        store.PutSplit(code, day, r.factor);
        codes.push_back(code);
        ++s.rowsStored;
      }
      continue;
    }
    if (r.open < 0 || r.high < 0 || r.low < 0 || r.close < 0 || r.volume < 0) {
      refuse("負の価格または出来高");
      continue;
    }
    if (r.high < r.low) {
      refuse("高値が安値より低い");
      continue;
    }
    if (!FitsBarFile(r.open) || !FitsBarFile(r.high) || !FitsBarFile(r.low) || !FitsBarFile(r.close)) {
      refuse("記録できない価格 (単精度の範囲外)");
      continue;
    }
    store.PutPrice(code, day, true, r.open, r.high, r.low, r.close, r.volume, r.factor);
    codes.push_back(code);
    // Volume is summed over stored rows only; it becomes the 1004 bar's volume.
    volume += r.volume;
    traded = true;
    ++s.rowsStored;
  }
  // TOPIX carries no volume; the market's own turnover stands in for the volume lines.
  if (topix && traded) {
    store.PutPrice(kIndexAverageCode, day, true, topix->open, topix->high, topix->low, topix->close, volume, 0);
    codes.push_back(kIndexAverageCode);
  }
  // Only a day with at least one traded row becomes a trading day. A day of split rows alone is
  // not added, so it is asked for again on the next run.
  if (traded) store.PutTradingDays({day});
  std::vector<int> fresh;
  // listed.insert reports which codes are new to the store's list. Only those go to PutCodes, and
  // listed stays current for the next day.
  for (int c : codes)
    if (listed.insert(c).second) fresh.push_back(c);
  store.PutCodes(fresh);
  store.NoteChangedFrom(day);
  // Set only while empty, so the start of an earlier interrupted run survives later days.
  if (store.Meta(kPendingNote).empty()) store.SetMeta(kPendingNote, std::to_string(s.from));
  store.Commit();
  return codes;
}

std::string ServiceUrl(const std::string& given) {
  std::string url = given;
  if (url.empty()) {
    const char* v = std::getenv(kUrlVariable);
    // An empty environment variable counts as unset.
    url = v && *v ? v : kServiceUrl;
  }
  try {
    CheckServiceUrl(url);
  } catch (const UrlError& e) {
    throw FetchUsageError(e.what());
  }
  return url;
}

// Accepts only real calendar dates from 1970 through 2069: 20230229 fails ymd.ok() and yields 0.
int32_t ParseFetchDate(const std::string& text) {
  const int32_t d = import::ParseDate(text);
  if (d == 0 || d < 19700101 || d > 20691231) return 0;
  const std::chrono::year_month_day ymd(std::chrono::year(d / 10000), std::chrono::month(static_cast<unsigned>(d / 100 % 100)),
                                        std::chrono::day(static_cast<unsigned>(d % 100)));
  return ymd.ok() ? d : 0;
}

FetchSummary RunFetch(const FetchOptions& given) {
  FetchOptions o = given;
  if (o.apiKey.empty())
    throw FetchUsageError(std::string("APIキーがありません: 環境変数 ") + kKeyVariable + " か --api-key-file で渡してください");
  // The negated test also refuses a NaN rate.
  if (!(o.rate > 0) || o.rate > 10000) throw FetchUsageError("--rate は 1 分あたりのリクエスト数 (正の数) です");
  // Defaults are a steady clock in seconds and a real sleep; tests supply both.
  if (!o.now)
    o.now = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  if (!o.sleep) o.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };

  FetchSummary s;
  bool write = false;
  {
    // The Fetcher lives only in this block, so its client and store are gone before the import
    // runs.
    Fetcher f(o, s);
    try {
      f.Run();
    } catch (const Cancelled&) {
      s.cancelled = true;
    } catch (const import::StoreError& e) {
      throw FetchError(std::string("履歴ファイル: ") + e.what());
    }
    // The database follows the store unless the user stopped the fetch.
    write = !s.cancelled && f.StoreHasDays();
    f.CloseStore();
  }
  if (write) {
    import::ImportOptions io;
    io.workDir = o.workDir;
    io.storeOnly = true;
    io.today = o.today;
    if (o.progress)
      io.progress = [&](double fraction, const std::string& stage) {
        FetchProgress p;
        p.daysDone = p.daysTotal = s.daysToFetch;
        p.secondsLeft = -1;
        p.stage = stage + " " + std::to_string(static_cast<int>(fraction * 100)) + "%";
        o.progress(p);
      };
    try {
      s.database = import::RunImport(io);
    } catch (const import::ImportError& e) {
      // The fetched prices stay in the store even when the database cannot be written.
      throw FetchError(std::string("取得した株価は履歴に保存しましたが、") + e.what());
    }
    s.databaseWritten = true;
  }
  return s;
}

std::string FetchSummaryText(const FetchSummary& s) {
  // Lists at most five dates, then a word for the rest.
  auto list = [](const std::vector<int32_t>& days) {
    std::string t;
    for (size_t i = 0; i < days.size() && i < 5; ++i) t += (i ? " " : "") + DateText(days[i]);
    return t + (days.size() > 5 ? " ほか" : "");
  };
  std::string t;
  t += "期間: " + DateText(s.from) + " 〜 " + DateText(s.to) + " (営業日 " + std::to_string(s.businessDays) + "日, 未取得 " +
       std::to_string(s.daysToFetch) + "日)\n";
  t += "取得した日: " + std::to_string(s.storedDays.size()) + "日";
  if (!s.storedDays.empty()) t += " (" + DateText(s.storedDays.front()) + " 〜 " + DateText(s.storedDays.back()) + ")";
  t += "\n";
  if (!s.emptyDays.empty())
    t += "データがまだない日: " + std::to_string(s.emptyDays.size()) + "日 (" + list(s.emptyDays) + ")。次の取得で再び問い合わせます\n";
  if (!s.refusedDays.empty()) {
    const std::string why = "プランの範囲外 (403" + (s.planMessage.empty() ? "" : ": " + s.planMessage) + ")";
    // servedFirst stays 0 when the search found no served day.
    if (s.servedFirst == 0) {
      t += "取得できた日はありません: " + std::to_string(s.refusedDays.size()) + "日とも" + why +
           "。無料プランは約2年前から12週間前までです\n";
    } else {
      // Refused days are counted as before servedFirst or after servedLast, and each side gets its
      // own line.
      long before = 0, after = 0;
      for (int32_t d : s.refusedDays) {
        if (d < s.servedFirst) ++before;
        else if (d > s.servedLast) ++after;
      }
      t += "プランで取得できる期間: " + DateText(s.servedFirst) + " 〜 " + DateText(s.servedLast) + "\n";
      if (before) t += "  それより前の営業日は" + why + "のため取得していません\n";
      if (after) t += "  それより後の営業日は" + why + "のため取得していません (無料プランは12週間遅れです)\n";
    }
  }
  t += "登録行数: " + std::to_string(s.rowsStored) + "\n";
  t += "銘柄数: " + std::to_string(s.codes) + "\n";
  if (s.names) t += "銘柄名: " + std::to_string(s.names) + "銘柄" + (s.margins ? " (貸借区分 " + std::to_string(s.margins) + "銘柄)" : "") + "\n";
  if (s.topix)
    t += "指数 1004: " + s.indexName + "\n";
  else if (s.daysToFetch > 0)
    t += "指数 1004: TOPIX を取得できないプランのため、取得した銘柄の単純平均（連鎖）で作成しました\n";
  t += import::SkippedCodesText(s.skippedCodes);
  if (!s.refusedRows.empty()) {
    t += "取り込めない行: " + std::to_string(s.refusedRows.size()) + "\n";
    // At most 50 refused rows are printed, then a count of the rest.
    for (size_t i = 0; i < s.refusedRows.size() && i < 50; ++i) t += "  " + s.refusedRows[i] + "\n";
    if (s.refusedRows.size() > 50) t += "  ほか " + std::to_string(s.refusedRows.size() - 50) + "行\n";
  }
  t += "リクエスト: " + std::to_string(s.requests) + "回\n";
  if (s.cancelled) t += "中止しました。保存した日は履歴に残り、次の取得はその続きからです\n";
  if (s.databaseWritten) {
    const import::ImportSummary& d = s.database;
    t += "データベース: " + d.dataRoot.string() + "/ (" + std::to_string(d.databaseCodes) + "銘柄, 日足 " +
         DateText(d.calendarFirst) + " 〜 " + DateText(d.calendarLast) + ")\n";
  }
  return t;
}

}  // namespace quelbo::fetch
