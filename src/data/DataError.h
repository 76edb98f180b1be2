#pragma once
#include <stdexcept>
#include <string>

namespace quelbo {

// A file the program cannot work without is missing or malformed. `path` is the full path tried.
class DataError : public std::runtime_error {
 public:
  DataError(std::string path, const std::string& what)
      : std::runtime_error(path + ": " + what), path_(std::move(path)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quelbo
