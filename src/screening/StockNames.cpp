/*
 * Caches the index files in memory so that stock names can be looked up per code without reopening
 * a file each time. The constructor reads each distinct index file named by the codes once, and
 * Lookup cuts a fixed 20-byte record for a code out of those cached bytes.
 */
#include "screening/StockNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/DataStore.h"

namespace quelbo {

namespace {

constexpr int kIndexRecord = 20;

// What can be read of the file; a missing file or a read error ends it there.
std::string ReadAsFarAsPossible(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

StockNames::StockNames(const std::string& dataRoot, const std::vector<float>& codes) : dataRoot_(dataRoot) {
  for (float code : codes) {
    IndexLocation where;
    // Codes without an index location are skipped, and a path already read is not read again.
    if (!IndexLocationOf(dataRoot, code, where) || files_.count(where.path)) continue;
    files_.emplace(where.path, ReadAsFarAsPossible(where.path));
  }
}

bool StockNames::Lookup(float code, std::string& name) const {
  IndexLocation where;
  const auto file = IndexLocationOf(dataRoot_, code, where) ? files_.find(where.path) : files_.end();
  if (file == files_.end()) {
    name.clear();
    return false;
  }
  unsigned char rec[kIndexRecord] = {};
  const std::string& bytes = file->second;
  // Records are numbered from 1, so record 3 starts at byte 40; a record cut short by the file's
  // end keeps zeros in its missing bytes.
  const size_t offset = static_cast<size_t>(where.record - 1) * kIndexRecord;
  if (offset < bytes.size()) std::memcpy(rec, bytes.data() + offset, std::min<size_t>(kIndexRecord, bytes.size() - offset));
  // Bytes 4..19 are the name and bytes 0..3 the stored code, which must equal the float asked for
  // exactly.
  name.assign(reinterpret_cast<const char*>(rec + 4), 16);
  float stored;
  std::memcpy(&stored, rec, sizeof stored);
  return stored == code;
}

}  // namespace quelbo
