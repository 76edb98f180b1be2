#pragma once
// Two stocks whose gauge reaches the high zone at the top of their climbs: a database small enough
// for a window's back-test to run in a moment, with candidates that win and lose.

#include <vector>

#include "fixture/FixtureDb.h"

namespace quelbo {

struct ClimbDb {
  ClimbDb() {
    db.writeDriver();
    db.writeStandardCalendars();
    std::vector<testing::Bar> index;
    for (int i = 1; i <= 300; ++i) index.push_back(testing::Flat(10000 + 10.0f * static_cast<float>(i)));
    db.writeBars(1004, 'w', index);
    db.writeIndex(1301, "A");
    db.writeBarsAt(1301, 'w', 1, testing::Climb(150, 40));
    db.writeIndex(1302, "B");
    db.writeBarsAt(1302, 'w', 1, testing::Climb(170, 30, 300));
    db.writeCodeList({1004, 1301, 1302});
  }
  testing::FixtureDb db;
};

}  // namespace quelbo
