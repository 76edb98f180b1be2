// Reading the data service's answers: what is taken, what is ignored, what refuses the answer.

#include "fetch/ServiceJson.h"

#include <gtest/gtest.h>

namespace quelbo::fetch {
namespace {

// Four daily rows on one page: prices as JSON numbers, as strings, as nulls, and with a compact
// date. The date text becomes the integer 20240109, numbers sent as strings are read as numbers,
// and fields the reader does not use, even nested objects, are passed over.
TEST(ServiceJsonTest, DailyBarsTakeTheUsedFieldsAndIgnoreTheRest) {
  AnswerReader reader;
  Page<DailyRow> page;
  reader.DailyBars(R"({"data":[
      {"Date":"2024-01-09","Code":"72030","O":1300,"H":1320.5,"L":1290,"C":1310,"UL":"0","LL":"0","Vo":2000000,
       "Va":2.6e9,"AdjFactor":0.5,"AdjO":1300,"MO":1,"Unknown":{"x":[1]}},
      {"Date":"2024-01-09","Code":"130A0","O":"500","H":"510","L":"490","C":"505","Vo":"100"},
      {"Date":"2024-01-09","Code":"99840","O":null,"H":null,"L":null,"C":null,"Vo":null,"AdjFactor":1.0},
      {"Date":"20240109","Code":"13010","O":1,"H":null,"L":1,"C":1,"Vo":0}],
    "pagination_key":"abc=="})",
                   page);
  // All four rows are kept, so the unused and unknown fields drop no row.
  ASSERT_EQ(page.rows.size(), 4u);
  EXPECT_EQ(page.paginationKey, "abc==");
  const DailyRow& r = page.rows[0];
  EXPECT_EQ(r.code, "72030");
  EXPECT_EQ(r.date, 20240109);
  EXPECT_TRUE(r.traded);
  EXPECT_EQ(r.high, 1320.5);
  EXPECT_EQ(r.volume, 2000000);
  EXPECT_EQ(r.factor, 0.5);
  EXPECT_EQ(page.rows[1].close, 505);  // numbers sent as strings
  EXPECT_EQ(page.rows[1].factor, 0);   // not given
  // A row whose prices are all null reads as not traded and not partial. A row with only its high
  // null, as in row 3, is marked partial instead.
  EXPECT_FALSE(page.rows[2].traded);
  EXPECT_FALSE(page.rows[2].partial);
  EXPECT_TRUE(page.rows[3].partial);
}

// Each body below throws JsonError for the whole answer, and no bad row is skipped. The cases are:
// empty text, a cut body, a trailing comma, no data field, data that is not an array, an element
// that is not an object, a missing Vo, an unreadable date, a code sent as a number, the price
// "1x", an AdjFactor of 0, a non-text pagination key, and a top-level array.
TEST(ServiceJsonTest, AnswersOfTheWrongShapeAreRefusedWhole) {
  const char* bad[] = {
      "",
      R"({"data":[{"Date":"2024-01-09","Code":"72030","O":1,"H":1,"L":1,"C":1,"Vo":1}])",  // cut
      R"({"data":[{"Date":"2024-01-09","Code":"72030","O":1,"H":1,"L":1,"C":1,"Vo":1},]})",
      R"({"message":"ok"})",                                                              // no data
      R"({"data":{}})",
      R"({"data":[1]})",
      R"({"data":[{"Date":"2024-01-09","Code":"72030","O":1,"H":1,"L":1,"C":1}]})",       // no Vo
      R"({"data":[{"Date":"someday","Code":"72030","O":1,"H":1,"L":1,"C":1,"Vo":1}]})",
      R"({"data":[{"Date":"2024-01-09","Code":72030,"O":1,"H":1,"L":1,"C":1,"Vo":1}]})",  // code not text
      R"({"data":[{"Date":"2024-01-09","Code":"72030","O":"1x","H":1,"L":1,"C":1,"Vo":1}]})",
      R"({"data":[{"Date":"2024-01-09","Code":"72030","O":1,"H":1,"L":1,"C":1,"Vo":1,"AdjFactor":0}]})",
      R"({"data":[],"pagination_key":5})",
      "[]",
  };
  AnswerReader reader;
  for (const char* body : bad) {
    // A fresh page for each body, so rows left by an earlier throw cannot carry over.
    Page<DailyRow> page;
    EXPECT_THROW(reader.DailyBars(body, page), JsonError) << body;
  }
  // An empty data array is accepted and gives no rows, unlike a missing data field.
  Page<DailyRow> empty;
  reader.DailyBars(R"({"data":[]})", empty);
  EXPECT_TRUE(empty.rows.empty());
}

TEST(ServiceJsonTest, MasterCalendarIndexAndMessage) {
  AnswerReader reader;
  Page<MasterRow> master;
  reader.Master(R"({"data":[{"Code":"72030","CoName":"トヨタ自動車","Mrgn":"2"},{"Code":"13010","CoName":"極洋","S17":"1"}]})",
                master);
  ASSERT_EQ(master.rows.size(), 2u);
  EXPECT_EQ(master.rows[0].name, "トヨタ自動車");
  EXPECT_EQ(master.rows[0].margin, "2");
  // A missing Mrgn field reads as an empty string, not an error.
  EXPECT_EQ(master.rows[1].margin, "");  // plans without margin codes

  Page<CalendarDay> calendar;
  // HolDiv is taken as a string or as a number, and a day without it refuses the calendar.
  reader.Calendar(R"({"data":[{"Date":"2024-01-04","HolDiv":"1"},{"Date":"2024-01-06","HolDiv":0}]})", calendar);
  ASSERT_EQ(calendar.rows.size(), 2u);
  EXPECT_EQ(calendar.rows[0].kind, 1);
  EXPECT_EQ(calendar.rows[1].kind, 0);
  EXPECT_THROW(reader.Calendar(R"({"data":[{"Date":"2024-01-04"}]})", calendar), JsonError);

  Page<IndexRow> index;
  reader.IndexBars(R"({"data":[{"Date":"2024-01-04","O":2400,"H":2420,"L":2390,"C":2410}]})", index);
  ASSERT_EQ(index.rows.size(), 1u);
  // Index rows carry no volume yet count as traded.
  EXPECT_TRUE(index.rows[0].traded);
  EXPECT_EQ(index.rows[0].low, 2390);

  EXPECT_EQ(reader.Message(R"({"message":"The incoming api key is invalid or expired."})"),
            "The incoming api key is invalid or expired.");
  // Text that is not JSON, or is empty, gives an empty message rather than a throw.
  EXPECT_EQ(reader.Message("<html>"), "");
  EXPECT_EQ(reader.Message(""), "");
}

}  // namespace
}  // namespace quelbo::fetch
