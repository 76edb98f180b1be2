// "driver": bytes as the file, read as the program reads it at start-up; and every folder name
// the reader gives back must survive the line the demo writer would make of it.

#include <cstdint>
#include <string>

#include "FuzzFolder.h"
#include "data/DataError.h"
#include "data/DataStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const std::string folder = DriverFolderName(text, problem);
  if (folder.empty() == problem.empty()) __builtin_trap();  // exactly one of the two
  if (!folder.empty()) {
    const std::string line = DriverLine(folder);
    if (!line.empty() && DriverFolderName(line + "\r\n", problem) != folder) __builtin_trap();
  }
  fuzz::WriteFile(fuzz::Folder() / "driver", data, size);
  try {
    const std::string root = ReadDataRoot(fuzz::Folder());
    if (root.empty() || root.back() != '/') __builtin_trap();
  } catch (const DataError&) {
  }
  return 0;
}
