#pragma once
// Stock names from the index files, each file read once per run instead of once per stock.

#include <map>
#include <string>
#include <vector>

namespace quelbo {

class StockNames {
 public:
  // Reads the index files that the codes are listed in.
  StockNames(const std::string& dataRoot, const std::vector<float>& codes);

  // As LookupStockName: the 16 name bytes of the code's record, true when the record holds the
  // code. A file or record that cannot be read reads as zeros.
  bool Lookup(float code, std::string& name) const;

 private:
  std::string dataRoot_;
  std::map<std::string, std::string> files_;  // path -> whole content
};

}  // namespace quelbo
