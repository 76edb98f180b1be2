// The fetch against a stand-in of the data service on the loopback address: what is stored, how
// the plan's span is found, how failures are paced, retried and reported.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixture/ServiceScenario.h"
#include "fixture/ServiceStandIn.h"
#include "data/Cp932.h"
#include "fetch/Fetch.h"
#include "fetch/HttpClient.h"
#include "import/Import.h"
#include "import/PriceStore.h"
#include "import/SafeReplace.h"

namespace quelbo::fetch {
namespace {

namespace fs = std::filesystem;
using testing::kKey;
using testing::Scenario;
using testing::ServiceStandIn;

// Each test runs in a fresh temporary folder on a simulated clock. The fetch reads the time
// through clock_ and waits through sleep, which only advances clock_ and adds to waited_, so
// pacing and retry delays are measured in seconds without the test ever blocking.
class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quelbo-fetch-XXXXXX";
    work_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(work_); }

  // Every test starts from these options: a fixed span and today, the service's own address, and a
  // rate of 6000 a minute. That rate puts only 60 / 6000 = 0.01 s between requests, so the waits
  // under test dominate waited_. The one-second stall limit keeps the stalled-transfer case short.
  // The now and sleep lambdas capture this fixture, so the options must not outlive it.
  FetchOptions Options(const ServiceStandIn& service) {
    FetchOptions o;
    o.workDir = work_;
    o.apiKey = kKey;
    o.baseUrl = service.url();
    o.today = 20240131;
    o.from = 20240104;
    o.to = 20240110;
    o.rate = 6000;
    o.limits.stallSeconds = 1;
    o.now = [this] { return clock_; };
    o.sleep = [this](double s) {
      clock_ += s;
      waited_ += s;
    };
    return o;
  }

  // Opens the store the fetch wrote in the work folder and lists the dates kept for one code, in
  // the order History gives them.
  std::vector<int32_t> StoredDays(int code) {
    import::PriceStore store((work_ / import::kStoreFileName).string());
    std::vector<int32_t> days;
    for (const import::StoredDay& d : store.History(code)) days.push_back(d.date);
    return days;
  }

  fs::path work_;
  // waited_ sums every sleep of the fetch; tests that run several fetches reset it between them.
  double clock_ = 1000, waited_ = 0;
};

TEST_F(FetchTest, StoresEveryDayAsTradedWithSplitsNamesAndMarginCodes) {
  ServiceStandIn service(Scenario());
  ASSERT_NE(service.port(), 0);
  const FetchSummary s = RunFetch(Options(service));

  EXPECT_EQ(s.storedDays, (std::vector<int32_t>{20240104, 20240105, 20240109, 20240110}));
  EXPECT_EQ(s.businessDays, 4);  // the half-day session counts, the holiday does not
  EXPECT_EQ(s.skippedCodes, (std::map<std::string, long>{{"130A0", 1}}));
  EXPECT_FALSE(s.topix);
  EXPECT_EQ(s.names, 3);
  EXPECT_EQ(s.margins, 2);
  EXPECT_TRUE(s.databaseWritten);
  EXPECT_TRUE(s.database.builtIndex);
  EXPECT_EQ(s.database.databaseCodes, 4);
  // Count tallies the service log entries that hold the text: the second page of a paged answer is
  // asked for exactly once, and no request is answered as having a bad key.
  EXPECT_EQ(service.Count("\"pagination_key\": \"p2\""), 1);
  EXPECT_EQ(service.Count("\"key_ok\": false"), 0);

  import::PriceStore store((work_ / import::kStoreFileName).string());
  const std::vector<import::StoredDay> toyota = store.History(7203);
  ASSERT_EQ(toyota.size(), 4u);
  EXPECT_EQ(toyota[2].date, 20240109);
  EXPECT_EQ(toyota[2].split, 0.5);  // as traded, the split from AdjFactor
  // The open is kept as traded, 1300, not scaled by the 0.5 split.
  EXPECT_EQ(toyota[2].open, 1300);
  EXPECT_EQ(toyota[1].split, 1.0);
  // The null row is a day without trades: nothing stored for it.
  std::vector<int32_t> softbank;
  for (const auto& d : store.History(9984)) softbank.push_back(d.date);
  EXPECT_EQ(softbank, (std::vector<int32_t>{20240104, 20240109, 20240110}));
  EXPECT_EQ(store.History(1301).front().date, 20240109);  // the late listing
  EXPECT_EQ(store.Names().at(7203), Utf8ToCp932("トヨタ自動車"));
  EXPECT_EQ(store.Margins(), (std::map<int, std::string>{{7203, "2"}, {9984, "1"}}));
  EXPECT_EQ(store.ChangedFrom(), 0);  // the database holds every stored day
  EXPECT_NE(FetchSummaryText(s).find("単純平均"), std::string::npos);
}

// The database must be the very one the CSV import writes from the same prices.
TEST_F(FetchTest, WritesTheDatabaseTheImportWritesFromTheSamePrices) {
  // Fetches into the work folder, then imports a CSV of the same prices into a second folder and
  // compares the two database trees byte for byte.
  ServiceStandIn service(Scenario());
  RunFetch(Options(service));

  const fs::path csv = work_ / "csv", other = work_ / "imported";
  fs::create_directories(csv);
  // Five-digit codes and an adjustment factor, as the service's rows give them: an empty row for
  // code 99840 on the second day, and 0.5 on the split day.
  std::ofstream(csv / "prices.csv") << "Date,Code,Open,High,Low,Close,Volume,AdjustmentFactor\n"
                                       "2024-01-04,72030,2500,2550,2480,2530,1000000,1\n"
                                       "2024-01-04,99840,6000,6100,5900,6050,50000,1\n"
                                       "2024-01-05,72030,2530,2600,2520,2590,900000,1\n"
                                       "2024-01-05,99840,,,,,,1\n"
                                       "2024-01-09,72030,1300,1320,1290,1310,2000000,0.5\n"
                                       "2024-01-09,99840,6050,6200,6000,6150,60000,1\n"
                                       "2024-01-09,13010,4000,4050,3980,4020,3000,1\n"
                                       "2024-01-10,72030,1310,1330,1300,1320,1500000,1\n"
                                       "2024-01-10,99840,6150,6180,6100,6120,40000,1\n"
                                       "2024-01-10,13010,4020,4100,4000,4090,2500,1\n";
  std::ofstream(csv / "names.txt") << "コード,銘柄名\n7203,トヨタ自動車\n9984,ソフトバンクグループ\n1301,極洋\n";
  import::ImportOptions io;
  io.workDir = other;
  io.inputs = {csv / "prices.csv"};
  io.names = csv / "names.txt";
  io.today = 20240131;
  import::RunImport(io);

  // At least eleven files must match, so an import that wrote little or nothing cannot pass by
  // comparing an empty tree.
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(other / "data")) {
    // The writer's mark names the store that wrote each database: the one thing that differs.
    if (!e.is_regular_file() || e.path().filename() == import::kMarkFileName) continue;
    const fs::path mine = work_ / "data" / fs::relative(e.path(), other / "data");
    std::ifstream a(e.path(), std::ios::binary), b(mine, std::ios::binary);
    // A file the fetch did not write opens as a failed stream and reads as empty, so it shows up
    // as a mismatch rather than being skipped.
    const std::string ta((std::istreambuf_iterator<char>(a)), {}), tb((std::istreambuf_iterator<char>(b)), {});
    EXPECT_EQ(ta, tb) << mine;
    ++files;
  }
  EXPECT_GT(files, 10u);
}

TEST_F(FetchTest, TopixWhereThePlanGivesItIsTheIndexAverageNamedAsSuch) {
  // An extra rule answers the TOPIX path with four daily bars; with it, the fetch stores those
  // bars under code 1004 and builds no index of its own.
  const std::string topix = R"({"path":"/v2/indices/bars/daily/topix","json":{"data":[
      {"Date":"2024-01-04","O":2400,"H":2420,"L":2390,"C":2410},{"Date":"2024-01-05","O":2410,"H":2430,"L":2400,"C":2420},
      {"Date":"2024-01-09","O":2420,"H":2440,"L":2410,"C":2430},{"Date":"2024-01-10","O":2430,"H":2450,"L":2420,"C":2440}]}})";
  ServiceStandIn service(Scenario(topix));
  const FetchSummary s = RunFetch(Options(service));
  EXPECT_TRUE(s.topix);
  EXPECT_FALSE(s.database.builtIndex);
  import::PriceStore store((work_ / import::kStoreFileName).string());
  EXPECT_EQ(store.Names().at(1004), "TOPIX");
  const std::vector<import::StoredDay> index = store.History(1004);
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0].close, 2410);
  // 1050000 = 1000000 for code 7203 plus 50000 for code 9984 on the first day, the same volumes
  // the CSV test above uses.
  EXPECT_EQ(index[0].volume, 1050000);  // the day's stock volume; 130A0 is not stored
  EXPECT_NE(FetchSummaryText(s).find("指数 1004: TOPIX"), std::string::npos);
}

// Failures of one day's request: each either passes after waiting and asking again, or stops the
// fetch naming the day, with the days stored before kept.
TEST_F(FetchTest, FailingRequestsAreRetriedPacedOrStopTheFetchNamingTheDay) {
  // Matches only the daily-bars request for the second day, so every rule below fails that one day
  // and leaves the other days to the default answers.
  const std::string day = R"("path":"/v2/equities/bars/daily","query":{"date":"20240105"})";
  // Each case gives a rule for that request, whether the fetch must still store all four days, the
  // window its total waiting must fall in, and a text its stop message must hold. Each maxWait is
  // minWait plus one second, which leaves room for the 0.01 s pacing gaps.
  struct Case {
    const char* name;
    std::string rule;
    bool passes;
    double minWait, maxWait;  // seconds waited in all
    const char* message;
  } cases[] = {
      {"500 then success", "{" + day + R"(,"status":500,"json":{"message":"boom"},"times":1})", true, 5, 6, ""},
      {"dropped connection", "{" + day + R"(,"action":"drop","times":2})", true, 25, 26, ""},
      {"stalled transfer", "{" + day + R"(,"action":"stall","json":{"data":[]},"times":1})", true, 5, 6, ""},
      {"429 with Retry-After", "{" + day + R"(,"status":429,"headers":{"Retry-After":"7"},"times":1})", true, 7, 8, ""},
      {"429 without Retry-After", "{" + day + R"(,"status":429,"body":"","times":1})", true, 60, 61, ""},
      {"500 four times", "{" + day + R"(,"status":500,"json":{"message":"boom"}})", false, 85, 86, "サーバーのエラー 500: boom"},
      {"truncated JSON", "{" + day + R"(,"action":"truncate","json":{"data":[{"Date":"2024-01-05","Code":"72030"}]}})",
       false, 25, 26, "JSON"},
      {"malformed JSON", "{" + day + R"(,"body":"{\"data\": [1, 2,]}"})", false, 25, 26, "JSON"},
      {"a row without prices", "{" + day + R"(,"json":{"data":[{"Date":"2024-01-05","Code":"72030"}]}})", false, 25,
       26, "Vo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with an empty folder and a zero wait sum; otherwise the days a previous
    // case stored would change what is asked for, and its waits would be counted again.
    fs::remove_all(work_);
    fs::create_directories(work_);
    waited_ = 0;
    ServiceStandIn service(Scenario(c.rule));
    if (c.passes) {
      const FetchSummary s = RunFetch(Options(service));
      EXPECT_EQ(s.storedDays.size(), 4u);
    } else {
      try {
        RunFetch(Options(service));
        ADD_FAILURE() << "no stop";
      } catch (const FetchError& e) {
        const std::string m = e.what();
        // The stop message must name the failing day, the cause the case gives, and the text 続き.
        EXPECT_NE(m.find("2024-01-05"), std::string::npos) << m;
        EXPECT_NE(m.find(c.message), std::string::npos) << m;
        EXPECT_NE(m.find("続き"), std::string::npos) << m;
      }
      // Asked newest first, then oldest: those two stay stored, nothing of the failing day.
      EXPECT_EQ(StoredDays(7203), (std::vector<int32_t>{20240104, 20240110}));
      EXPECT_FALSE(fs::exists(work_ / "data"));
    }
    EXPECT_GE(waited_, c.minWait);
    EXPECT_LT(waited_, c.maxWait);
  }
}

// A first run fails on the third day with 503 and keeps the other three days; the next run, with
// the default span, must ask only for that missing day.
TEST_F(FetchTest, AnInterruptedFetchIsContinuedByTheNextFromWhereItStopped) {
  {
    ServiceStandIn broken(Scenario(R"({"path":"/v2/equities/bars/daily","query":{"date":"20240109"},"status":503})"));
    FetchOptions o = Options(broken);
    EXPECT_THROW(RunFetch(o), FetchError);
  }
  EXPECT_EQ(StoredDays(7203), (std::vector<int32_t>{20240104, 20240105, 20240110}));
  ServiceStandIn service(Scenario());
  FetchOptions o = Options(service);
  o.from = 0;  // the default span: where the last fetch began, though a later day is stored
  o.to = 0;
  const FetchSummary s = RunFetch(o);
  EXPECT_EQ(s.storedDays, (std::vector<int32_t>{20240109}));
  EXPECT_EQ(service.Count("/v2/equities/bars/daily"), 1);
  EXPECT_TRUE(s.databaseWritten);
  EXPECT_EQ(StoredDays(7203), (std::vector<int32_t>{20240104, 20240105, 20240109, 20240110}));

  // And the fetch after that asks only for what is new.
  ServiceStandIn later(Scenario());
  FetchOptions again = Options(later);
  again.from = again.to = 0;
  // A third run finds nothing new: it stores no day and sends no daily request.
  EXPECT_TRUE(RunFetch(again).storedDays.empty());
  EXPECT_EQ(later.Count("/v2/equities/bars/daily"), 0);
}

TEST_F(FetchTest, AnEmptyAnswerStoresNothingAndTheDayIsAskedAgainNextTime) {
  // The last day gets an empty data array: the day is listed as empty in the summary, and nothing
  // is stored for it.
  ServiceStandIn service(Scenario(R"({"path":"/v2/equities/bars/daily","query":{"date":"20240110"},"json":{"data":[]}})"));
  const FetchSummary s = RunFetch(Options(service));
  EXPECT_EQ(s.emptyDays, (std::vector<int32_t>{20240110}));
  EXPECT_EQ(StoredDays(7203), (std::vector<int32_t>{20240104, 20240105, 20240109}));
  EXPECT_NE(FetchSummaryText(s).find("データがまだない日: 1日"), std::string::npos);
}

// Sixty business days, of which the plan serves the middle twenty: the refused days are found by
// halving, so few of them are asked for.
TEST_F(FetchTest, ThePlansSpanIsFoundByHalvingAndNamedInTheSummary) {
  // Builds sixty calendar days by jumping from the 29th of each month to the 1st of the next, each
  // entry marked 1. That gives 28 days in each of the first two months and 4 in the third.
  std::string calendar;
  std::vector<int32_t> days;
  for (int32_t d = 20240101; days.size() < 60; ++d) {
    if (d % 100 > 28) d = (d / 100 + 1) * 100 + 1;
    days.push_back(d);
    calendar += (calendar.empty() ? "" : ",") + std::string("[\"") + std::to_string(d) + "\",1]";
  }
  // The plan serves days[25] through days[44], twenty days, so the forty days outside it are
  // refused with 403.
  const std::string scenario = std::string(R"({"key":")") + kKey + R"(","generate":true,"plan":[")" +
                               std::to_string(days[25]) + R"(",")" + std::to_string(days[44]) + R"("],"calendar":[)" +
                               calendar + "]}";
  ServiceStandIn service(scenario);
  FetchOptions o = Options(service);
  o.from = days.front();
  o.to = days.back();
  const FetchSummary s = RunFetch(o);
  EXPECT_EQ(s.servedFirst, days[25]);
  EXPECT_EQ(s.servedLast, days[44]);
  EXPECT_EQ(s.storedDays.size(), 20u);
  // Halving must leave at most 16 of the 40 refused days actually asked for.
  EXPECT_LE(s.refusedDays.size(), 16u);
  EXPECT_TRUE(s.databaseWritten);
  const std::string text = FetchSummaryText(s);
  EXPECT_NE(text.find("プランで取得できる期間"), std::string::npos) << text;
  EXPECT_NE(text.find("(403: Your subscription covers"), std::string::npos) << text;
}

// With a bad key, the fetch throws with the service's 403 message, and the work folder stays
// empty.
TEST_F(FetchTest, ARefusedKeyChangesNothing) {
  ServiceStandIn service(Scenario());
  FetchOptions o = Options(service);
  o.apiKey = "wrong-key";
  try {
    RunFetch(o);
    ADD_FAILURE();
  } catch (const FetchError& e) {
    EXPECT_NE(std::string(e.what()).find("(403: The incoming api key is invalid or expired.)"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(FetchTest, RequestsArePacedAtTheRate) {
  ServiceStandIn service(Scenario());
  FetchOptions o = Options(service);
  // At 5 requests a minute, the gap is 60 / 5 = 12 s; the first request does not wait.
  o.rate = 5;
  const FetchSummary s = RunFetch(o);
  // calendar, TOPIX, master, five daily pages: seven waits of 12 s
  EXPECT_EQ(s.requests, 8);
  EXPECT_GE(waited_, 7 * 12.0);
  EXPECT_LT(waited_, 7 * 12.0 + 1);
}

// progress records how many days are done, and cancelled turns true once two are. The fetch keeps
// both stored days, the newest and the oldest, and writes no database.
TEST_F(FetchTest, CancellingStopsAfterTheDayInHandAndKeepsIt) {
  ServiceStandIn service(Scenario());
  FetchOptions o = Options(service);
  int days = 0;
  o.progress = [&](const FetchProgress& p) { days = p.daysDone; };
  o.cancelled = [&] { return days >= 2; };
  const FetchSummary s = RunFetch(o);
  EXPECT_TRUE(s.cancelled);
  EXPECT_FALSE(s.databaseWritten);
  EXPECT_EQ(StoredDays(7203), (std::vector<int32_t>{20240104, 20240110}));
}

TEST(ServiceUrlTest, PlainHttpOnlyToThisComputer) {
  for (const char* ok : {"https://api.jquants.com/v2", "http://127.0.0.1:8080/v2", "http://localhost/v2",
                         "http://[::1]:9/v2", "http://127.1.2.3/"})
    EXPECT_NO_THROW(CheckServiceUrl(ok)) << ok;
  for (const char* bad : {"http://api.jquants.com/v2", "http://192.0.2.1/v2", "http://127.0.0.1.example.com/",
                          "http://1270.0.0.1/", "ftp://127.0.0.1/", "file:///etc/passwd", "not a url"})
    EXPECT_THROW(CheckServiceUrl(bad), UrlError) << bad;
}

// Serves over TLS with a fresh self-signed certificate made by the openssl command. The fetch must
// stop on the failed verification without any retry wait, the service must log no request, and the
// work folder must never be created.
TEST_F(FetchTest, ACertificateThatDoesNotVerifyIsRefusedNotRetried) {
  const fs::path cert = work_ / "cert.pem", key = work_ / "key.pem";
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                          "subjectAltName=IP:127.0.0.1 -keyout '" + key.string() + "' -out '" + cert.string() +
                          "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ServiceStandIn service(Scenario(), cert.string(), key.string());
  ASSERT_NE(service.port(), 0);
  FetchOptions o = Options(service);
  o.baseUrl = service.url("https");
  o.workDir = work_ / "w";
  try {
    RunFetch(o);
    ADD_FAILURE();
  } catch (const FetchError& e) {
    EXPECT_NE(std::string(e.what()).find("証明書"), std::string::npos) << e.what();
  }
  EXPECT_EQ(waited_, 0);
  EXPECT_TRUE(service.Log().empty());
  EXPECT_FALSE(fs::exists(o.workDir));
}

}  // namespace
}  // namespace quelbo::fetch
