/*
 * Gets the data service's key from an environment variable or from a file only its owner may use,
 * and trims it to the first line without surrounding blanks. KeyFromFile checks the file's type
 * and permissions on the opened descriptor before reading, then zeroes its buffers. WithoutKey
 * blots the key out of outside text, and KeepKeyOutOfDumps turns off core dumps for the process.
 */
#include "fetch/ApiKey.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace quelbo::fetch {

namespace {

// Keeps only the text before the first CR or LF, then strips spaces and tabs from both ends: " abc
// \r\nxyz" becomes "abc".
std::string Trimmed(std::string s) {
  const size_t end = s.find_first_of("\r\n");
  if (end != std::string::npos) s.resize(end);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t start = 0;
  while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
  return s.substr(start);
}

}  // namespace

std::string KeyFromEnvironment() {
  const char* v = std::getenv(kKeyVariable);
  return v ? Trimmed(v) : std::string();
}

std::string KeyFromFile(const std::filesystem::path& file) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
  // from waiting on a FIFO before the regular-file check can refuse it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw KeyError(file.string() + ": キーのファイルを開けません");
  struct stat st {};
  // fstat on the descriptor checks the very file that will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw KeyError(file.string() + ": キーのファイルが通常のファイルではありません");
  }
  // Any group or other bit, read, write or execute, refuses the file; modes 0600 and 0400 pass.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    throw KeyError(file.string() + ": グループや他のユーザーが読めるキーのファイルは使いません (chmod 600 " + file.string() +
                   ")");
  }
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536) text.append(buf, static_cast<size_t>(n));
  // The buffer and the raw text are zeroed so neither keeps the file's contents after the key is
  // taken.
  std::fill(std::begin(buf), std::end(buf), '\0');
  ::close(fd);
  std::string key = Trimmed(text);
  std::fill(text.begin(), text.end(), '\0');
  if (key.empty()) throw KeyError(file.string() + ": キーのファイルが空です");
  return key;
}

std::string WithoutKey(std::string text, const std::string& key) {
  if (key.empty()) return text;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) text.replace(at, key.size(), "****");
  return text;
}

// The return value of prctl is ignored.
void KeepKeyOutOfDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

}  // namespace quelbo::fetch
