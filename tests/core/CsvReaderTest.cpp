#include "import/CsvReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Cp932.h"

namespace {

using namespace quelbo::import;

const std::string kData = QUELBO_TEST_DATA "/import/";

struct Recorder : CsvSink {
  std::vector<PriceRow> prices;
  std::vector<NameRow> names;
  std::vector<SplitRow> splits;
  std::vector<std::pair<long, std::string>> refused;
  std::vector<std::string> skipped;
  void Price(const PriceRow& r) override { prices.push_back(r); }
  void Name(const NameRow& r) override { names.push_back(r); }
  void Split(const SplitRow& r) override { splits.push_back(r); }
  void Refused(long line, const std::string& reason) override { refused.emplace_back(line, reason); }
  void SkippedCode(std::string_view code) override { skipped.emplace_back(code); }
};

CsvRequest Today(int32_t today = 20240131) {
  CsvRequest r;
  r.today = today;
  return r;
}

TEST(ParseStockCode, SourcesWriteCodesManyWays) {
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"7203", 7203}, {"72030", 7203}, {" 7203 ", 7203}, {"7203.T", 7203}, {"7203.JP", 7203}, {"1001", 1001},
      {"9999", 9999}, {"130A", 0},     {"130A0", 0},     {"1000", 0},      {"10000", 0},       {"72031", 0},
      {"999", 0},     {"", 0},         {"-7203", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStockCode(c.text), c.code) << c.text;
}

TEST(ParseDate, AcceptsTheUsualFormsAndRefusesImpossibleDays) {
  const struct {
    const char* text;
    int32_t date;
  } cases[] = {
      {"2024-01-04", 20240104}, {"2024/01/04", 20240104}, {"20240104", 20240104}, {"2024/1/4", 20240104},
      {"2024.01.04", 20240104}, {"2024-01-04 00:00:00", 20240104}, {"2024-01-04T15:00", 20240104},
      {"2024-02-29", 20240229}, {"2023-02-29", 0}, {"2024-13-01", 0}, {"2024-00-10", 0}, {"24/01/04", 0},
      {"2024-01", 0}, {"", 0}, {"abc", 0}, {"202401041", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDate(c.text), c.date) << c.text;
}

TEST(ReadCsv, LongFileWithCheckDigitsFactorsAndDaysWithoutTrades) {
  Recorder r;
  const CsvInfo info = ReadCsvFile(kData + "long.csv", Today(), r);
  EXPECT_EQ(info.kind, CsvKind::Prices);
  EXPECT_EQ(info.rows, 8);
  ASSERT_EQ(r.prices.size(), 7u);
  EXPECT_EQ(r.prices[0].code, 7203);
  EXPECT_EQ(r.prices[0].date, 20240104);
  EXPECT_EQ(r.prices[0].close, 2530);
  EXPECT_EQ(r.prices[0].volume, 1000000);
  EXPECT_EQ(r.prices[0].factor, 1.0);
  EXPECT_EQ(r.prices[3].factor, 0.5);  // 7203 on 2024-01-09: the split day
  EXPECT_FALSE(r.prices[4].traded);    // 8306 on 2024-01-09: empty prices, volume 0
  EXPECT_EQ(r.skipped, std::vector<std::string>{"130A0"});
  EXPECT_TRUE(r.refused.empty());
}

TEST(ReadCsv, EverySourceShapeGivesTheSameRows) {
  const struct {
    const char* file;
    int code;
    double open, close, volume;
    bool cp932;
    char delimiter;
  } cases[] = {
      {"6758.T.csv", 6758, 3000, 3040, 12000, false, ','},    // one file per stock, Adj Close ignored
      {"bracketed.txt", 9984, 8000, 8050, 500000, false, ','},  // <TICKER> 9984.JP, 20240104
      {"broker-bom.txt", 4755, 1234, 1240, 1500000, false, '\t'},  // UTF-8 BOM, tabs, "1,234"
      {"broker-cp932.csv", 2914, 3700, 3710, 800000, true, ','},  // CP932 headers, コード first
      {"1321.csv", 1321, 33000, 33100, 1200, false, ';'},      // UTF-8 without BOM, semicolons
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Recorder r;
    CsvRequest req = Today();
    req.fileName = c.file;
    const CsvInfo info = ReadCsvFile(kData + c.file, req, r);
    EXPECT_EQ(info.kind, CsvKind::Prices);
    EXPECT_EQ(info.cp932, c.cp932);
    EXPECT_EQ(info.delimiter, c.delimiter);
    ASSERT_EQ(r.prices.size(), 2u);
    EXPECT_EQ(r.prices[0].code, c.code);
    EXPECT_EQ(r.prices[0].date, 20240104);
    EXPECT_EQ(r.prices[1].date, 20240105);
    EXPECT_EQ(r.prices[0].open, c.open);
    EXPECT_EQ(r.prices[0].close, c.close);
    EXPECT_EQ(r.prices[0].volume, c.volume);
    EXPECT_EQ(r.prices[0].factor, 0);
    EXPECT_TRUE(r.refused.empty()) << r.refused[0].second;
  }
}

TEST(ReadCsv, NamesInCp932AreKeptAsBytesAndSplitsReadTheirRatio) {
  Recorder r;
  ReadCsvFile(kData + "names-cp932.csv", Today(), r);
  ASSERT_EQ(r.names.size(), 2u);
  EXPECT_EQ(r.names[0].code, 7203);
  EXPECT_EQ(quelbo::Cp932ToUtf8(r.names[0].name), "トヨタ自動車株式会社の長い名前");
  EXPECT_EQ(r.skipped, std::vector<std::string>{"130A"});

  // The same names in UTF-8 are converted.
  Recorder u;
  ReadCsv("Code,CompanyName\n7203,トヨタ自動車\n", Today(), u);
  ASSERT_EQ(u.names.size(), 1u);
  EXPECT_EQ(u.names[0].name, quelbo::Utf8ToCp932("トヨタ自動車"));

  Recorder s;
  ReadCsvFile(kData + "splits.csv", Today(), s);
  ASSERT_EQ(s.splits.size(), 2u);
  EXPECT_EQ(s.splits[0].factor, 0.5);  // 1:2
  EXPECT_EQ(s.splits[1].factor, 10);   // 10:1, a reverse split

  const struct {
    const char* csv;
    double factor;
  } forms[] = {
      {"Code,Date,Ratio\n7203,2024-01-04,2\n", 0.5},   // new shares per old
      {"Code,Date,Ratio\n7203,2024-01-04,1:3\n", 1.0 / 3},
      {"Code,Date,Factor\n7203,2024-01-04,0.5\n", 0.5},  // the price factor itself
      {"コード,日付,分割比率\n7203,2024/01/04,1:1.5\n", 1 / 1.5},
  };
  for (const auto& f : forms) {
    Recorder x;
    ReadCsv(f.csv, Today(), x);
    ASSERT_EQ(x.splits.size(), 1u) << f.csv;
    EXPECT_DOUBLE_EQ(x.splits[0].factor, f.factor) << f.csv;
  }
}

TEST(ReadCsv, RefusedRowsNameTheirLineAndTheRestIsRead) {
  Recorder r;
  ReadCsvFile(kData + "refused.csv", Today(), r);
  ASSERT_EQ(r.prices.size(), 1u);
  EXPECT_EQ(r.prices[0].code, 4011);
  const std::vector<long> lines = {2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(r.refused.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(r.refused[i].first, lines[i]) << r.refused[i].second;
  EXPECT_NE(r.refused[0].second.find("高値が安値より低い"), std::string::npos);
  EXPECT_NE(r.refused[3].second.find("未来の日付"), std::string::npos);
}

// A bar file holds single-precision prices and a calendar yymmdd: what they cannot hold would come
// back as infinity, as an empty bar or in another century.
TEST(ReadCsv, RowsTheDatabaseCannotHoldAreRefused) {
  const struct {
    const char* row;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"2024-01-04,1e39,1e39,1,1,1", "単精度"},
      {"2024-01-04,1,3.5e38,1,1,1", "単精度"},
      {"2024-01-04,1e-40,1e-40,1e-40,1e-40,1", "単精度"},
      {"2024-01-04,1,3.4e38,1e-37,1,1", ""},
      {"1969-12-31,1,1,1,1,1", "1970年から2069年"},
      {"1970-01-01,1,1,1,1,1", ""},
      {"1950-06-01,,,,,0", "1970年から2069年"},
  };
  for (const auto& c : cases) {
    Recorder r;
    CsvRequest request = Today(20991231);
    request.fileName = "7203.csv";
    ReadCsv(std::string("Date,Open,High,Low,Close,Volume\n") + c.row + "\n", request, r);
    if (*c.reason == '\0') {
      EXPECT_EQ(r.prices.size(), 1u) << c.row;
      EXPECT_TRUE(r.refused.empty()) << c.row;
    } else {
      EXPECT_TRUE(r.prices.empty()) << c.row;
      ASSERT_EQ(r.refused.size(), 1u) << c.row;
      EXPECT_NE(r.refused[0].second.find(c.reason), std::string::npos) << c.row << ": " << r.refused[0].second;
    }
  }
  Recorder splits;
  ReadCsv("code,date,ratio\n7203,1960-04-01,2\n", Today(), splits);
  EXPECT_TRUE(splits.splits.empty());
  EXPECT_EQ(splits.refused.size(), 1u);
}

TEST(ReadCsv, QuotedFieldsAndLineEndsDoNotShiftLines) {
  Recorder r;
  ReadCsv("Code,Name\r\n7203,\"Toyota, \"\"Motor\"\"\"\r\n8306,\"two\nlines\"\r\n\r\n9984,SoftBank\r\n", Today(), r);
  ASSERT_EQ(r.names.size(), 3u);
  EXPECT_EQ(r.names[0].name, "Toyota, \"\"Motor\"\"");
  EXPECT_EQ(r.names[2].code, 9984);
}

TEST(ReadCsv, UnmappableFileListsTheHeadersFoundAndTheNamesAccepted) {
  Recorder r;
  try {
    ReadCsvFile(kData + "unmappable.csv", Today(), r);
    FAIL() << "no error";
  } catch (const CsvError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("Symbol, Price, When"), std::string::npos) << what;
    EXPECT_NE(what.find("始値"), std::string::npos) << what;
  }
  // A price file given where names are expected is refused too.
  CsvRequest req = Today();
  req.wantKind = true;
  req.kind = CsvKind::Names;
  EXPECT_THROW(ReadCsvFile(kData + "long.csv", req, r), CsvError);
  // Without a code column the name must start with the code.
  CsvRequest named = Today();
  named.fileName = "prices.csv";
  EXPECT_THROW(ReadCsv("Date,Open,High,Low,Close\n2024-01-04,1,1,1,1\n", named, r), CsvError);
}

}  // namespace
