#pragma once
// The 3,000-stock demo database the screening benchmarks run over, written once per run into a
// temporary folder and removed at exit.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/DemoDatabase.h"

namespace quelbo::bench {

inline constexpr int kDemoStocks = 3000;

class DemoDb {
 public:
  DemoDb() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quelbo-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    root_ = tmpl;
    demo::WriteDemoDatabase(root_ / "work", demo::DemoOptions{kDemoStocks, 1, 20081226}, {});
  }
  ~DemoDb() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path workDir() const { return root_ / "work"; }

 private:
  std::filesystem::path root_;
};

inline const DemoDb& Db() {
  static const DemoDb db;
  return db;
}

}  // namespace quelbo::bench
