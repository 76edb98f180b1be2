#pragma once
// Reading the data service's answers. An answer that is not whole, well-formed JSON of the shape
// asked for is refused as a whole, so nothing of a cut or garbled answer is ever stored. Keys the
// reader does not use are ignored: plans differ in what they add.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelbo::fetch {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DailyRow {
  std::string code;  // as sent: five characters, the fifth a check digit ("72030", "130A0")
  int32_t date = 0;  // yyyymmdd
  bool traded = false;      // false: a business day without trades (every price null)
  bool partial = false;     // some prices null, others not
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  double factor = 0;  // AdjFactor: the price factor from this day on (0.5 for 1:2); 0 when absent
};

struct MasterRow {
  std::string code, name;  // name in UTF-8
  std::string margin;      // Mrgn, "" when the plan does not give it
};

struct CalendarDay {
  int32_t date = 0;
  int kind = 0;  // HolDiv: 1 business day, 2 half-day session, 0 closed, 3 derivatives only
};

struct IndexRow {
  int32_t date = 0;
  bool traded = false;
  double open = 0, high = 0, low = 0, close = 0;
};

template <typename Row>
struct Page {
  std::vector<Row> rows;
  std::string paginationKey;  // "" on the last page
};

// One reader per thread of work: it keeps its buffers from answer to answer.
class AnswerReader {
 public:
  AnswerReader();
  ~AnswerReader();
  AnswerReader(const AnswerReader&) = delete;
  AnswerReader& operator=(const AnswerReader&) = delete;

  // Each throws JsonError for anything but {"data": [rows...]} with the fields each row needs.
  void DailyBars(std::string_view body, Page<DailyRow>& page);
  void Master(std::string_view body, Page<MasterRow>& page);
  void Calendar(std::string_view body, Page<CalendarDay>& page);
  void IndexBars(std::string_view body, Page<IndexRow>& page);
  // The "message" of an error answer, "" when there is none or the body is not JSON.
  std::string Message(std::string_view body);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quelbo::fetch
