// The import's CSV files: bytes as a file through ReadCsvFile, as the import reads prices, names
// and splits. The first byte picks the file name (the code of a per-stock file), what the import
// asks for, and a header put in front (bracketed, Japanese in CP932 or UTF-8 with BOM), so that
// every shape is reached without the fuzzer having to find its header first.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "FuzzFolder.h"
#include "data/Cp932.h"
#include "import/CsvReader.h"
#include "import/DatabaseWriter.h"
#include "import/StoreToDatabase.h"

namespace {

using namespace quelbo::import;

bool ValidDate(int32_t d, int32_t today) {
  const int y = d / 10000, m = d / 100 % 100, day = d % 100;
  return y >= 1970 && m >= 1 && m <= 12 && day >= 1 && day <= 31 && d <= today;
}

// What the import stores must be what the database can hold: a code with a record, prices a
// bar file's floats carry.
bool Holdable(double price) {
  const float f = static_cast<float>(price);
  return std::isfinite(f) && f >= FLT_MIN;
}

class CheckingSink : public CsvSink {
 public:
  int fixedCode = 0;
  int32_t today = 0;
  void Price(const PriceRow& r) override {
    if (!PriceCode(r.code) || !ValidDate(r.date, today)) __builtin_trap();
    if (!std::isfinite(r.factor) || r.factor < 0) __builtin_trap();
    if (r.factor != 0 && r.factor != 1 && !SplitFitsBarFile(r.factor)) __builtin_trap();
    if (!std::isfinite(r.volume) || r.volume < 0 || r.volume > kMaxVolume) __builtin_trap();
    if (!r.traded) return;
    for (double v : {r.open, r.high, r.low, r.close})
      if (!Holdable(v)) __builtin_trap();
    if (r.high < r.low) __builtin_trap();
  }
  void Name(const NameRow& r) override {
    if (!Code(r.code)) __builtin_trap();
    const std::string cut = quelbo::CutCp932(r.name, 16);
    if (cut.size() > 16 || r.name.compare(0, cut.size(), cut) != 0) __builtin_trap();
  }
  void Split(const SplitRow& r) override {
    if (!Code(r.code) || !ValidDate(r.date, today)) __builtin_trap();
    if (!std::isfinite(r.factor) || !(r.factor > 0) || !SplitFitsBarFile(r.factor)) __builtin_trap();
  }
  void Refused(long line, const std::string& reason) override {
    if (line < 1 || reason.empty() || reason.size() > 400) __builtin_trap();
    for (char c : reason)
      if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();  // echoed to a terminal
  }
  void SkippedCode(std::string_view) override {}

 private:
  bool Code(int c) const { return (c >= 1001 && c <= 9999) || (fixedCode != 0 && c == fixedCode); }
  // Prices of the index average's code only where the import asks for them.
  bool PriceCode(int c) const { return c == fixedCode || (Code(c) && c != 1004); }
};

const char* const kFileNames[8] = {"prices.csv", "7203.csv", "7203.T.csv", "7203.jp.txt",
                                   "130A.csv",   "72030.csv", "data.txt",   "1004.csv"};
const char* const kHeaders[4] = {
    "",
    "<TICKER>,<PER>,<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>\n",
    // 日付,銘柄コード,始値,高値,安値,終値,出来高 in CP932
    ("\x93\xfa\x95\x74,\x96\xc1\x95\x95\x83\x52\x81\x5b\x83\x68,\x8e\x6e\x92\x6c,\x8d\x82\x92\x6c,"
    "\x88\xc0\x92\x6c,\x8f\x49\x92\x6c,\x8f\x6f\x97\x88\x8d\x82\n"),
    "\xEF\xBB\xBF日付,始値,高値,安値,終値,出来高\n",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  ++data;
  --size;
  CsvRequest request;
  request.fileName = kFileNames[pick & 7];
  const int want = (pick >> 3) & 3;
  request.wantKind = want != 0;
  request.kind = want == 1 ? CsvKind::Prices : want == 2 ? CsvKind::Names : CsvKind::Splits;
  request.fixedCode = (pick & 0x20) != 0 && want <= 1 ? 1004 : 0;
  request.today = 20301231;
  std::string bytes = kHeaders[pick >> 6];
  bytes.append(reinterpret_cast<const char*>(data), size);
  const auto path = quelbo::fuzz::Folder() / request.fileName;
  quelbo::fuzz::WriteFile(path, bytes);

  CheckingSink sink;
  sink.fixedCode = request.fixedCode;
  sink.today = request.today;
  try {
    const CsvInfo info = ReadCsvFile(path.string(), request, sink);
    if (request.wantKind && info.kind != request.kind) __builtin_trap();
  } catch (const CsvError& e) {
    if (*e.what() == '\0') __builtin_trap();
  }
  return 0;
}
