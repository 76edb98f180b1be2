/*
 * Builds the "driver" line for a database folder with DriverLine, which refuses any name its
 * reader would not give back exactly, and replaces the file atomically.
 */
#include "data/DriverFile.h"

#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/FileIo.h"

namespace quelbo {

namespace fs = std::filesystem;

std::string DriverText(const fs::path& databaseFolder) {
  std::string root = databaseFolder.string();
  // The final "/" matches what ReadDataRoot returns. For example, "/db" becomes "/db/".
  if (root.empty() || root.back() != '/') root += '/';
  const std::string line = DriverLine(root);
  if (line.empty())
    throw DataError(root, "\"driver\" cannot name this folder (a control character, a quote with a comma, or not UTF-8)");
  return line + "\r\n";
}

void WriteDriverFile(const fs::path& workDir, const fs::path& databaseFolder) {
  ReplaceFileAtomically((workDir / "driver").string(), DriverText(databaseFolder), "file \"driver\"");
}

}  // namespace quelbo
