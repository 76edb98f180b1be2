/*
 * Turns answer bodies into pages of rows and refuses the whole answer with JsonError at the first
 * thing that does not fit. Each public reader passes Impl::Rows a lambda that reads one row
 * object. Rows parses with the reader's single simdjson parser, walks the top object for data and
 * pagination_key, and fills the page from scratch. NumberOf, TextOf and DateOf check each field's
 * type and throw through Refuse. Views from the parser point into its buffer, so texts are copied
 * into std::string members before the next parse.
 */
#include "fetch/ServiceJson.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>

#include "import/CsvReader.h"

namespace quelbo::fetch {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// noreturn lets callers end a function with Refuse and no return value.
[[noreturn]] void Refuse(const std::string& why) { throw JsonError("応答を読めません: " + why); }

// A number, also when sent as a string; null (or an empty string) leaves `present` false.
double NumberOf(element e, std::string_view key, bool& present) {
  // present starts true, and only null or empty text clears it. Text must be a whole number:
  // "12.5" gives 12.5, while "12.5x" or " 12" is refused. Booleans, arrays and objects are refused
  // too.
  present = true;
  switch (e.type()) {
    case element_type::NULL_VALUE:
      present = false;
      return 0;
    case element_type::INT64:
      return static_cast<double>(int64_t(e));
    case element_type::UINT64:
      return static_cast<double>(uint64_t(e));
    case element_type::DOUBLE:
      return double(e);
    case element_type::STRING: {
      const std::string_view text = std::string_view(e);
      if (text.empty()) {
        present = false;
        return 0;
      }
      double v = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      // end must reach the last character, so trailing text fails. isfinite refuses "inf" and
      // "nan", which from_chars would take.
      if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(v)) return v;
      break;
    }
    default:
      break;
  }
  Refuse(std::string(key) + " が数値ではありません");
}

// The view lasts only until the parser's next parse.
std::string_view TextOf(element e, std::string_view key) {
  if (e.type() != element_type::STRING) Refuse(std::string(key) + " が文字列ではありません");
  return std::string_view(e);
}

int32_t DateOf(element e) {
  // A result of 0 is refused, so every row read here carries a nonzero date.
  const int32_t d = import::ParseDate(TextOf(e, "Date"));
  if (d == 0) Refuse("Date が日付ではありません");
  return d;
}

}  // namespace

// Every call reuses the one parser. A reader serves one parse at a time, and views from an earlier
// parse go stale.
struct AnswerReader::Impl {
  simdjson::dom::parser parser;

  // The rows of {"data": [...], "pagination_key": "..."}; `row` reads each object.
  template <typename Row, typename ReadRow>
  void Rows(std::string_view body, Page<Row>& page, ReadRow readRow) {
    // Cleared first so no rows of an earlier page mix in. A refusal midway leaves the page partly
    // filled, so it must be dropped on JsonError.
    page.rows.clear();
    page.paginationKey.clear();
    element doc;
    // simdjson reports a truncated or malformed body as an error, so a cut body never reaches the
    // row readers.
    if (parser.parse(body.data(), body.size()).get(doc) != simdjson::SUCCESS) Refuse("JSON ではないか途中で切れています");
    object top;
    if (doc.get_object().get(top) != simdjson::SUCCESS) Refuse("オブジェクトではありません");
    bool sawData = false;
    // Keys may come in any order. A repeated data key appends its rows after the first ones, and a
    // repeated pagination_key keeps the last.
    for (const auto field : top) {
      if (field.key == "data") {
        simdjson::dom::array rows;
        if (field.value.get_array().get(rows) != simdjson::SUCCESS) Refuse("data が配列ではありません");
        page.rows.reserve(rows.size());
        for (const element r : rows) {
          object o;
          if (r.get_object().get(o) != simdjson::SUCCESS) Refuse("行がオブジェクトではありません");
          page.rows.push_back(readRow(o));
        }
        sawData = true;
      } else if (field.key == "pagination_key") {
        // A null pagination_key counts as absent: the key stays empty, which marks the last page.
        if (field.value.type() == element_type::STRING) page.paginationKey = std::string_view(field.value);
        else if (field.value.type() != element_type::NULL_VALUE) Refuse("pagination_key が文字列ではありません");
      }
    }
    // An empty data array is accepted. Only a missing one is refused.
    if (!sawData) Refuse("data がありません");
  }
};

AnswerReader::AnswerReader() : impl_(std::make_unique<Impl>()) {}
AnswerReader::~AnswerReader() = default;

// Date, Code, O, H, L, C and Vo must all appear, though each of the five numbers may be null.
// AdjFactor may be absent or null, leaving 0, but a given value must be positive.
void AnswerReader::DailyBars(std::string_view body, Page<DailyRow>& page) {
  impl_->Rows(body, page, [](object o) {
    DailyRow row;
    // kO + slot maps the slots 0 to 4 of O, H, L, C and Vo to positions 2 to 6 of seen.
    enum { kDate, kCode, kO, kH, kL, kC, kVo, kFields };
    bool seen[kFields] = {};
    bool present[5] = {};
    double* const values[5] = {&row.open, &row.high, &row.low, &row.close, &row.volume};
    for (const auto f : o) {
      const std::string_view k = f.key;
      int slot = -1;
      if (k == "Date") {
        row.date = DateOf(f.value);
        seen[kDate] = true;
      } else if (k == "Code") {
        row.code = TextOf(f.value, k);
        seen[kCode] = true;
      } else if (k == "O") slot = 0;
      else if (k == "H") slot = 1;
      else if (k == "L") slot = 2;
      else if (k == "C") slot = 3;
      else if (k == "Vo") slot = 4;
      else if (k == "AdjFactor") {
        bool given = false;
        row.factor = NumberOf(f.value, k, given);
        if (given && !(row.factor > 0)) Refuse("AdjFactor が正の数ではありません");
      }
      if (slot >= 0) {
        *values[slot] = NumberOf(f.value, k, present[slot]);
        seen[kO + slot] = true;
      }
    }
    for (bool s : seen)
      if (!s) Refuse("株価の行に Date, Code, O, H, L, C, Vo のどれかがありません");
    // Only the four prices count; Vo is not included. All four null gives 0: not traded, not
    // partial. Only O given gives 1, so partial is set.
    const int prices = present[0] + present[1] + present[2] + present[3];
    row.traded = prices == 4;
    row.partial = prices != 0 && prices != 4;
    return row;
  });
}

// Only Code is required. A null or absent CoName leaves name empty. Mrgn may be text or an
// integer, so 2 becomes "2".
void AnswerReader::Master(std::string_view body, Page<MasterRow>& page) {
  impl_->Rows(body, page, [](object o) {
    MasterRow row;
    bool code = false;
    for (const auto f : o) {
      if (f.key == "Code") {
        row.code = TextOf(f.value, f.key);
        code = true;
      } else if (f.key == "CoName" && f.value.type() != element_type::NULL_VALUE) {
        row.name = TextOf(f.value, f.key);
      } else if (f.key == "Mrgn") {
        if (f.value.type() == element_type::STRING) row.margin = std::string_view(f.value);
        else if (f.value.type() == element_type::INT64) row.margin = std::to_string(int64_t(f.value));
        else if (f.value.type() != element_type::NULL_VALUE) Refuse("Mrgn が読めません");
      }
    }
    if (!code) Refuse("銘柄一覧の行に Code がありません");
    return row;
  });
}

// HolDiv must be a whole number from 0 to 9, given as a number or as text: 1 and "1" both give 1,
// while 1.5 or 10 is refused.
void AnswerReader::Calendar(std::string_view body, Page<CalendarDay>& page) {
  impl_->Rows(body, page, [](object o) {
    CalendarDay day;
    bool date = false, kind = false;
    for (const auto f : o) {
      if (f.key == "Date") {
        day.date = DateOf(f.value);
        date = true;
      } else if (f.key == "HolDiv") {
        bool p = false;
        const double v = NumberOf(f.value, f.key, p);
        if (!p || v != std::floor(v) || v < 0 || v > 9) Refuse("HolDiv が読めません");
        day.kind = static_cast<int>(v);
        kind = true;
      }
    }
    if (!date || !kind) Refuse("営業日の行に Date か HolDiv がありません");
    return day;
  });
}

// Only Date is required. A price may be absent or null, and traded needs all four present.
void AnswerReader::IndexBars(std::string_view body, Page<IndexRow>& page) {
  impl_->Rows(body, page, [](object o) {
    IndexRow row;
    bool date = false;
    bool present[4] = {};
    double* const values[4] = {&row.open, &row.high, &row.low, &row.close};
    for (const auto f : o) {
      const std::string_view k = f.key;
      if (k == "Date") {
        row.date = DateOf(f.value);
        date = true;
      }
      for (int i = 0; i < 4; ++i)
        if (k == std::string_view("OHLC" + i, 1)) *values[i] = NumberOf(f.value, k, present[i]);
    }
    if (!date) Refuse("指数の行に Date がありません");
    row.traded = present[0] && present[1] && present[2] && present[3];
    return row;
  });
}

// Never throws. A body that does not parse, is not an object, or has a non-string message gives
// "". It reuses the same parser, so rows already copied out are unaffected.
std::string AnswerReader::Message(std::string_view body) {
  element doc;
  if (impl_->parser.parse(body.data(), body.size()).get(doc) != simdjson::SUCCESS) return {};
  std::string_view text;
  if (doc["message"].get_string().get(text) != simdjson::SUCCESS) return {};
  return std::string(text);
}

}  // namespace quelbo::fetch
