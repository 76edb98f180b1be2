/*
 * Tests the CSV import reader. ParseStockCode and ParseDate are tested on their own, then ReadCsv
 * (text) and ReadCsvFile (a path) feed a Recorder sink. Every CsvRequest starts from Today, so the
 * future-date check has a fixed day. Tests add fileName, fixedCode or wantKind and kind where the
 * reader needs them to take a code or a kind of file. Each test checks both the rows handed to the
 * sink and the CsvInfo returned, and whole files the reader cannot map must throw CsvError before
 * any row reaches the sink.
 */
#include "import/CsvReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Cp932.h"

namespace {

using namespace quelbo::import;

// Test files are named by appending to this prefix, which already ends in a slash, so kData +
// "long.csv" is a full path.
const std::string kData = QUELBO_TEST_DATA "/import/";

// Sink that only records: each callback appends to its own vector, so tests can check the order
// and count of calls, e.g. refused[i].first is the line number the reader reported for the i-th
// refusal.
struct Recorder : CsvSink {
  std::vector<PriceRow> prices;
  std::vector<NameRow> names;
  std::vector<SplitRow> splits;
  std::vector<std::pair<long, std::string>> refused;
  // Codes the reader passed over, kept as the text it gave, e.g. "130A0" or "130A" in the tests
  // below.
  std::vector<std::string> skipped;
  void Price(const PriceRow& r) override { prices.push_back(r); }
  void Name(const NameRow& r) override { names.push_back(r); }
  void Split(const SplitRow& r) override { splits.push_back(r); }
  void Refused(long line, const std::string& reason) override { refused.emplace_back(line, reason); }
  void SkippedCode(std::string_view code) override { skipped.emplace_back(code); }
};

// The default day, 20240131, is later than the dates in the shared data files.
// RowsTheDatabaseCannotHoldAreRefused passes 20991231 so that its dates up to 2069 are not refused
// as future.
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
  // The streamed text labels which case failed; gtest builds it only on failure.
  for (const auto& c : cases) EXPECT_EQ(ParseStockCode(c.text), c.code) << c.text;
}

// Separators -, / and . or none are accepted, as are single-digit months and days. A time after
// the date is ignored. Impossible days give 0: 2023-02-29 (not a leap year), month 13 or 0, a
// two-digit year, a missing day, or nine digits.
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

// rows is 8 while only 7 prices arrive: the eighth data row is the skipped "130A0", so rows counts
// every data row read, skipped ones included.
TEST(ReadCsv, LongFileWithCheckDigitsFactorsAndDaysWithoutTrades) {
  Recorder r;
  const CsvInfo info = ReadCsvFile(kData + "long.csv", Today(), r);
  EXPECT_EQ(info.kind, CsvKind::Prices);
  // rows counts data rows, not the header line.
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

// Each file holds the same two days in a different layout. The reader must detect the encoding and
// the delimiter itself, and find the code either in a column or in the file name.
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
    // Files without a code column take the code from this name, e.g. "6758.T.csv" gives 6758.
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
    // None of these files gives a factor, and the reader reports 0 for that, unlike the 1.0 read
    // from long.csv.
    EXPECT_EQ(r.prices[0].factor, 0);
    // refused[0] is only read when the check fails, that is, when refused has an element.
    EXPECT_TRUE(r.refused.empty()) << r.refused[0].second;
  }
}

// Names read from CP932 reach the sink as CP932 bytes, and UTF-8 names are converted to CP932, so
// both kinds of input end in one encoding.
TEST(ReadCsv, NamesInCp932AreKeptAsBytesAndSplitsReadTheirRatio) {
  Recorder r;
  ReadCsvFile(kData + "names-cp932.csv", Today(), r);
  ASSERT_EQ(r.names.size(), 2u);
  EXPECT_EQ(r.names[0].code, 7203);
  // The name holds CP932 bytes, so it is converted back to UTF-8 before comparing with the
  // literal.
  EXPECT_EQ(quelbo::Cp932ToUtf8(r.names[0].name), "トヨタ自動車株式会社の長い名前");
  // Here the skipped code has no fifth digit; it is handed on as written.
  EXPECT_EQ(r.skipped, std::vector<std::string>{"130A"});

  // The same names in UTF-8 are converted.
  Recorder u;
  // ReadCsv takes the file's text directly, with no path.
  ReadCsv("Code,CompanyName\n7203,トヨタ自動車\n", Today(), u);
  ASSERT_EQ(u.names.size(), 1u);
  EXPECT_EQ(u.names[0].name, quelbo::Utf8ToCp932("トヨタ自動車"));

  Recorder s;
  ReadCsvFile(kData + "splits.csv", Today(), s);
  ASSERT_EQ(s.splits.size(), 2u);
  EXPECT_EQ(s.splits[0].factor, 0.5);  // 1:2
  EXPECT_EQ(s.splits[1].factor, 10);   // 10:1, a reverse split

  // The ratio forms give a factor of old shares over new shares. A single number is new shares per
  // old, so "2" gives 1/2, and "1:3" gives 1/3. A Factor column is taken as it stands, and
  // Japanese headers with "1:1.5" give 1/1.5.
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
    // EXPECT_DOUBLE_EQ because 1/3 and 1/1.5 have no exact double.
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
  // The float limits decide these cases. 1e39 and 3.5e38 are above the largest float and 1e-40 is
  // below the smallest normal float, so all are refused, while 3.4e38 and 1e-37 fit. Dates must
  // fall within 1970 to 2069: 1969-12-31 is refused, 1970-01-01 is kept, and a 1950 row is refused
  // even with empty prices.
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
  // The file name supplies the code 7203, since these rows have no code column.
  for (const auto& c : cases) {
    Recorder r;
    // Today 20991231 keeps every date here from being refused as future, so only the limits above
    // decide.
    CsvRequest request = Today(20991231);
    request.fileName = "7203.csv";
    ReadCsv(std::string("Date,Open,High,Low,Close,Volume\n") + c.row + "\n", request, r);
    // An empty reason string marks a row that must be accepted.
    if (*c.reason == '\0') {
      EXPECT_EQ(r.prices.size(), 1u) << c.row;
      EXPECT_TRUE(r.refused.empty()) << c.row;
    } else {
      EXPECT_TRUE(r.prices.empty()) << c.row;
      ASSERT_EQ(r.refused.size(), 1u) << c.row;
      EXPECT_NE(r.refused[0].second.find(c.reason), std::string::npos) << c.row << ": " << r.refused[0].second;
    }
  }
  // Split rows are held to the same year range: a 1960 split is refused, not passed on.
  Recorder splits;
  ReadCsv("code,date,ratio\n7203,1960-04-01,2\n", Today(), splits);
  EXPECT_TRUE(splits.splits.empty());
  EXPECT_EQ(splits.refused.size(), 1u);
}

// Quoted fields may hold commas, doubled quotes and a newline, lines end in CRLF, and a blank line
// yields no row. Three names must come out, with the last still code 9984.
TEST(ReadCsv, QuotedFieldsAndLineEndsDoNotShiftLines) {
  Recorder r;
  ReadCsv("Code,Name\r\n7203,\"Toyota, \"\"Motor\"\"\"\r\n8306,\"two\nlines\"\r\n\r\n9984,SoftBank\r\n", Today(), r);
  ASSERT_EQ(r.names.size(), 3u);
  // The enclosing quotes are dropped but each doubled quote stays as two characters in the name.
  EXPECT_EQ(r.names[0].name, "Toyota, \"\"Motor\"\"");
  EXPECT_EQ(r.names[2].code, 9984);
}

// A file that maps to no known layout throws CsvError. Its message quotes the headers found and
// lists the accepted names, e.g. the Japanese name for the open.
TEST(ReadCsv, UnmappableFileListsTheHeadersFoundAndTheNamesAccepted) {
  Recorder r;
  try {
    ReadCsvFile(kData + "unmappable.csv", Today(), r);
    FAIL() << "no error";
  } catch (const CsvError& e) {
    const std::string what = e.what();
    // The found headers appear joined by ", " as they stood in the file.
    EXPECT_NE(what.find("Symbol, Price, When"), std::string::npos) << what;
    EXPECT_NE(what.find("始値"), std::string::npos) << what;
  }
  // A price file given where names are expected is refused too.
  CsvRequest req = Today();
  // With wantKind set, the file must be read as kind, so a price file throws instead of being
  // taken as prices.
  req.wantKind = true;
  req.kind = CsvKind::Names;
  EXPECT_THROW(ReadCsvFile(kData + "long.csv", req, r), CsvError);
  // Without a code column the name must start with the code.
  CsvRequest named = Today();
  named.fileName = "prices.csv";
  // No code column, and "prices.csv" gives no code, so the whole file is refused.
  EXPECT_THROW(ReadCsv("Date,Open,High,Low,Close\n2024-01-04,1,1,1,1\n", named, r), CsvError);
}

// One bad record costs its own line, never the rows after it, and nothing echoed is long or raw.
TEST(ReadCsv, BoundedLinesFieldsAndQuotesCostOnlyTheirLine) {
  const std::string header = "Date,Code,Open,High,Low,Close,Volume\n";
  const std::string good3 = "2024-01-05,7203,1,1,1,1,1\n", good4 = "2024-01-09,7203,1,1,1,1,1\n";
  const struct {
    std::string row2;
    const char* reason;
  } cases[] = {
      {"2024-01-04,7203,\"1,1,1,1,1\n", "引用符"},                      // never closed
      {"2024-01-04,7203,\"" + std::string(5000, '1') + "\",1,1,1,1\n", "引用符"},  // closed too late
      {"2024-01-04,7203," + std::string(5000, '1') + ",1,1,1,1\n", "項目が長すぎます"},
      {"2024-01-04,7203,1,1,1,1," + std::string(70000, ',') + "\n", "行が長すぎます"},
      {std::string("\x1b[2J\0", 5) + std::string(1000, 'x') + ",7203,1,1,1,1,1\n", "日付が読めない"},
  };
  for (const auto& c : cases) {
    Recorder r;
    const CsvInfo info = ReadCsv(header + c.row2 + good3 + good4, Today(), r);
    ASSERT_EQ(r.refused.size(), 1u) << c.reason;
    EXPECT_EQ(r.refused[0].first, 2) << c.reason;
    const std::string& why = r.refused[0].second;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_LT(why.size(), 200u) << why;
    // The explicit length 3 keeps the NUL inside the set of bytes searched for.
    EXPECT_EQ(why.find_first_of(std::string("\x1b\0\n", 3)), std::string::npos) << why;
    ASSERT_EQ(r.prices.size(), 2u) << c.reason;
    EXPECT_EQ(r.prices[0].line, 3);
    EXPECT_EQ(r.prices[1].date, 20240109);
    // rows is 3: the refused line counts as a row read, along with the two good ones.
    EXPECT_EQ(info.rows, 3);
  }
  // A header beyond the bound is refused as a whole, with a short excerpt.
  Recorder r;
  try {
    // A 100000-character header cannot be read as a header, so the whole file is refused. The
    // message must still stay under 300 bytes.
    ReadCsv(std::string(100000, 'A') + "\n" + good3, Today(), r);
    FAIL() << "no error";
  } catch (const CsvError& e) {
    EXPECT_NE(std::string(e.what()).find("見出しの行"), std::string::npos) << e.what();
    EXPECT_LT(std::string(e.what()).size(), 300u);
  }
}

TEST(ReadCsv, LineEndsOfEveryKindNumberTheSameLines) {
  for (const char* end : {"\n", "\r\n", "\r"}) {
    const std::string e = end;
    Recorder r;
    ReadCsv("Date,Code,Open,High,Low,Close" + e + "2024-01-04,7203,1,1,1,1" + e + "2024-01-05,7203,1,0,1,1" + e +
                "2024-01-09,7203,2,2,2,2" + e,
            Today(), r);
    // The line end is printed as a number since CR and LF do not show.
    ASSERT_EQ(r.prices.size(), 2u) << int(end[0]);
    EXPECT_EQ(r.prices[1].line, 4);
    EXPECT_EQ(r.prices[1].close, 2);
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_EQ(r.refused[0].first, 3);
  }
}

// Missing columns come first in the message, then what the file has, then what is accepted.
TEST(ReadCsv, MissingColumnsAreNamedBeforeTheNamesAccepted) {
  // Every message starts with the file name and what is missing, then lists the columns found,
  // then the names accepted. With semicolons and no known header the message says nothing maps at
  // all. The last case is a split file missing only its date.
  const struct {
    const char* csv;
    const char* first;  // what the message says right after the file name
  } cases[] = {
      {"Date,Code,Close,Volume\n2024-01-04,7203,1,1\n", "始値/Open, 高値/High, 安値/Low がありません"},
      {"Item;Price;When\n7203;2500;2024-01-04\n", "対応付けられる列がありません"},
      {"Symbol;Price;When\n7203;2500;2024-01-04\n", "日付/Date, 始値/Open, 高値/High, 安値/Low, 終値/Close がありません"},
      {"Code,Date,Comment\n7203,2024-01-04,x\n", "始値/Open, 高値/High, 安値/Low, 終値/Close がありません"},
      {"Code,Ratio\n7203,2\n", "日付/Date がありません"},
  };
  for (const auto& c : cases) {
    Recorder r;
    CsvRequest request = Today();
    request.fileName = "in.csv";
    try {
      ReadCsv(c.csv, request, r);
      ADD_FAILURE() << c.csv;
    } catch (const CsvError& e) {
      const std::string what = e.what();
      // rfind(x, 0) == 0 tests that the message starts with x.
      EXPECT_EQ(what.rfind(std::string("in.csv: ") + c.first + "。見つかった列: ", 0), 0u) << what;
      // The found columns must come before the list of accepted names.
      EXPECT_LT(what.find("見つかった列"), what.find("受け付ける列名: 日付/Date (date, 日付")) << what;
    }
    // A file refused as a whole passes neither rows nor refused lines to the sink.
    EXPECT_TRUE(r.prices.empty() && r.refused.empty());
  }
}

// The data service's current names: prices as traded, the split by AdjFactor, a day without
// trades as nulls; its master names the company CoName and may give the margin code.
TEST(ReadCsv, ReadsTheDataServiceColumnNames) {
  // Prices are read from O, H, L and C as traded, not from the Adj columns: open 2500, not 1250.
  // The second row has empty prices and counts as a day without trades that still carries
  // AdjFactor 0.5 as its factor. The third row's code 130A0 is skipped.
  Recorder r;
  ReadCsv("Date,Code,O,H,L,C,UL,LL,Vo,Va,AdjFactor,AdjO,AdjH,AdjL,AdjC,AdjVo\n"
          "2024-01-04,72030,2500,2550,2480,2530,0,0,1000000,2.5e9,1.0,1250,1275,1240,1265,2000000\n"
          "2024-01-05,72030,,,,,0,0,,,0.5,,,,,\n"
          "2024-01-09,130A0,10,10,10,10,0,0,5,50,1.0,10,10,10,10,5\n",
          Today(), r);
  ASSERT_EQ(r.prices.size(), 2u);
  EXPECT_EQ(r.prices[0].code, 7203);
  EXPECT_EQ(r.prices[0].open, 2500);
  EXPECT_EQ(r.prices[0].close, 2530);
  EXPECT_EQ(r.prices[0].volume, 1000000);
  EXPECT_FALSE(r.prices[1].traded);
  EXPECT_EQ(r.prices[1].factor, 0.5);
  EXPECT_EQ(r.skipped, std::vector<std::string>{"130A0"});

  // A margin code may come from Mrgn, from MarginCode, or from a Japanese column holding the text
  // 貸借, which gives 2. An empty or absent column gives 0, and 9 refuses the row with a reason
  // naming the column.
  const struct {
    const char* csv;
    int margin;  // of 7203; -1: the row is refused
  } masters[] = {
      {"Date,Code,CoName,CoNameEn,S17,Mkt,Mrgn,MrgnNm\n2024-01-04,72030,トヨタ自動車,TOYOTA,6,0111,2,貸借\n", 2},
      {"Code,CoName,MarginCode\n7203,トヨタ自動車,1\n", 1},
      {"コード,銘柄名,貸借区分\n7203,トヨタ自動車,貸借\n", 2},
      {"Code,CoName,Mrgn\n7203,トヨタ自動車,\n", 0},
      {"Code,CoName\n7203,トヨタ自動車\n", 0},
      {"Code,CoName,Mrgn\n7203,トヨタ自動車,9\n", -1},
  };
  for (const auto& m : masters) {
    Recorder n;
    CsvRequest request = Today();
    // The kind is forced to Names for every form, including the first, which also has a Date
    // column.
    request.wantKind = true;
    request.kind = CsvKind::Names;
    ReadCsv(m.csv, request, n);
    if (m.margin < 0) {
      EXPECT_TRUE(n.names.empty()) << m.csv;
      ASSERT_EQ(n.refused.size(), 1u) << m.csv;
      EXPECT_NE(n.refused[0].second.find("貸借区分"), std::string::npos);
      continue;
    }
    ASSERT_EQ(n.names.size(), 1u) << m.csv;
    EXPECT_EQ(n.names[0].code, 7203);
    EXPECT_EQ(n.names[0].name, quelbo::Utf8ToCp932("トヨタ自動車"));
    EXPECT_EQ(n.names[0].margin, m.margin) << m.csv;
    // shortable() is true only for margin code 2.
    EXPECT_EQ(n.names[0].shortable(), m.margin == 2);
  }
}

// Values that would be stored as something else are refused with their line and why: the index
// average's code in a stock file, a split beyond the bar file's ratio, a volume no sum can hold.
TEST(ReadCsv, ValuesTheDatabaseWouldChangeAreRefused) {
  // Reasons name the offending value. A factor of 0.001 is reported as 1:1000, while 0.004 (1:250)
  // passes. Ratios pass up to 1:328 but not 1:329, and 100:1 passes but 1000:1 does not. A factor
  // of 1e-300 and a volume of 1.7e308 are refused, while a volume of 2^53 is kept.
  const struct {
    const char* csv;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"Date,Code,Open,High,Low,Close\n2024-01-04,1004,1,1,1,1\n", "1004"},
      {"Date,Code,Open,High,Low,Close,Factor\n2024-01-04,7203,1,1,1,1,0.001\n", "1:1000"},
      {"Date,Code,Open,High,Low,Close,Factor\n2024-01-04,7203,1,1,1,1,0.004\n", ""},  // 1:250
      {"Code,Date,Ratio\n7203,2024-01-04,1:1000\n", "記録できません"},
      {"Code,Date,Ratio\n7203,2024-01-04,1:328\n", ""},
      {"Code,Date,Ratio\n7203,2024-01-04,1:329\n", "記録できません"},
      {"Code,Date,Ratio\n7203,2024-01-04,100:1\n", ""},
      {"Code,Date,Ratio\n7203,2024-01-04,1000:1\n", "1000:1"},
      {"Code,Date,Factor\n7203,2024-01-04,1e-300\n", "記録できません"},
      {"Date,Code,Open,High,Low,Close,Volume\n2024-01-04,7203,1,1,1,1,1.7e308\n", "出来高"},
      {"Date,Code,Open,High,Low,Close,Volume\n2024-01-04,7203,1,1,1,1,9007199254740992\n", ""},
  };
  for (const auto& c : cases) {
    Recorder r;
    ReadCsv(c.csv, Today(), r);
    if (*c.reason == '\0') {
      // refused[0] is streamed only on failure, when a refusal exists.
      EXPECT_TRUE(r.refused.empty()) << c.csv << r.refused[0].second;
      // An accepted row is either a price or a split, so exactly one of the two vectors grows.
      EXPECT_EQ(r.prices.size() + r.splits.size(), 1u) << c.csv;
    } else {
      EXPECT_TRUE(r.prices.empty() && r.splits.empty()) << c.csv;
      ASSERT_EQ(r.refused.size(), 1u) << c.csv;
      EXPECT_EQ(r.refused[0].first, 2);
      EXPECT_NE(r.refused[0].second.find(c.reason), std::string::npos) << r.refused[0].second;
    }
  }
  // A per-stock file named as the index average is refused whole; as the index file it is read.
  Recorder r;
  // The file name alone would make this a per-stock file of code 1004, and such a file is refused
  // whole.
  CsvRequest stock = Today();
  stock.fileName = "csv/1004.csv";
  // It throws before any row reaches r, so r still holds no prices for the check below.
  EXPECT_THROW(ReadCsv("Date,Open,High,Low,Close\n2024-01-04,1,1,1,1\n", stock, r), CsvError);
  CsvRequest index = stock;
  // fixedCode supplies the code outright, so the same text is read as code 1004.
  index.fixedCode = 1004;
  ReadCsv("Date,Open,High,Low,Close\n2024-01-04,1,1,1,1\n", index, r);
  ASSERT_EQ(r.prices.size(), 1u);
  EXPECT_EQ(r.prices[0].code, 1004);
}

}  // namespace
