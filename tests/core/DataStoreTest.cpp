#include <gtest/gtest.h>

#include "data/DataStore.h"

namespace quelbo {
namespace {

TEST(CenturyDate, SplitsAt700000) {
  EXPECT_EQ(CenturyDate(991231), 19991231);
  EXPECT_EQ(CenturyDate(700000), 20700000);
  EXPECT_EQ(CenturyDate(700001), 19700001);
  EXPECT_EQ(CenturyDate(0), 20000000);
}

}  // namespace
}  // namespace quelbo
