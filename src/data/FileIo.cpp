#include "data/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "data/Cp932.h"
#include "data/DataError.h"

namespace quelbo {

namespace {

// Closes on every path out, keeping errno of the failure being reported.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string NotRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return SystemReason(EISDIR);
  if (S_ISFIFO(mode)) return "名前付きパイプで、通常のファイルではありません";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "デバイスで、通常のファイルではありません";
  if (S_ISSOCK(mode)) return "ソケットで、通常のファイルではありません";
  return "通常のファイルではありません";
}

bool IsSeparator(char c) {
  return c == '\r' || c == '\n' || c == ',' || c == ' ' || c == '\t' || c == '\x1a';
}

}  // namespace

std::string SystemReason(int err) {
  switch (err) {
    case ENOENT: return "ファイルまたはフォルダがありません";
    case EACCES:
    case EPERM: return "アクセス権がありません";
    case EISDIR: return "フォルダです";
    case ENOTDIR: return "途中の名前がフォルダではありません";
    case ENOSPC: return "ディスクの空きがありません";
    case EDQUOT: return "ディスクの使用量の上限を超えました";
    case EROFS: return "読み取り専用のファイルシステムです";
    case EFBIG: return "ファイルが大きすぎます";
    case ELOOP: return "シンボリックリンクです";
    case EIO: return "入出力エラーです";
    case ENAMETOOLONG: return "名前が長すぎます";
    default: return std::strerror(err);
  }
}

bool TryReadFile(const std::string& path, size_t limit, std::string& bytes, ReadProblem& problem) {
  bytes.clear();
  // O_NONBLOCK: a FIFO in place of a file must not hang the open.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    problem = {errno, SystemReason(errno)};
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    problem = {errno, SystemReason(errno)};
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    problem = {S_ISDIR(st.st_mode) ? EISDIR : 0, NotRegularReason(st.st_mode)};
    return false;
  }
  const auto tooLarge = [&] {
    bytes.clear();
    problem = {0, "大きすぎます（" + std::to_string(limit) + " バイトまで）"};
    return false;
  };
  if (static_cast<unsigned long long>(st.st_size) > limit) return tooLarge();
  const size_t most = limit < SIZE_MAX ? limit + 1 : limit;  // one byte past shows a file too large
  bytes.reserve(std::min(static_cast<size_t>(st.st_size) + (size_t{1} << 16), most));
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // Past the size seen, to notice a file that grew beyond the limit meanwhile; growing by steps
  // rather than by one byte keeps a large file from being copied once more.
  while (true) {
    if (got == bytes.size()) {
      if (got > limit) return tooLarge();
      bytes.resize(std::min(got + (size_t{1} << 16), most));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = {errno, SystemReason(errno)};
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  if (got > limit) return tooLarge();
  return true;
}

std::string ReadFileWhole(const std::string& path, size_t limit, const std::string& what) {
  std::string bytes;
  ReadProblem problem;
  if (!TryReadFile(path, limit, bytes, problem))
    throw DataError(path, "cannot read the " + what + ": " + problem.reason);
  return bytes;
}

void ReadAtZeroPadded(const std::string& path, long offset, unsigned char* buf, size_t size) {
  std::memset(buf, 0, size);
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd.get(), buf + got, size - got, offset + static_cast<long>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
}

std::vector<std::string_view> ListItems(std::string_view text) {
  std::vector<std::string_view> items;
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    items.push_back(text.substr(start, i - start));
  }
  return items;
}

std::string QuotedExcerpt(std::string_view text, size_t max) { return "\"" + ShownExcerpt(text, max) + "\""; }

std::string ShownExcerpt(std::string_view text, size_t max) {
  // Cut long before decoding: a value may be megabytes long.
  std::string s(text.substr(0, max + 4));
  if (s.size() < text.size()) {
    // Cut where a UTF-8 character may end, so that a cut one does not read as CP932.
    size_t k = s.size();
    while (k > 0 && s.size() - k < 3 && (static_cast<unsigned char>(s[k - 1]) & 0xC0) == 0x80) --k;
    if (k > 0 && static_cast<unsigned char>(s[k - 1]) >= 0xC0) s.resize(k - 1);
  }
  // Control bytes first: a NUL would end the decoded text, a line break the message.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
  if (!IsValidUtf8(s)) s = Cp932ToUtf8(s);
  if (s.size() <= max && text.size() <= max + 4) return s;
  size_t cut = std::min(max, s.size());
  while (cut > 0 && cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut) + "...";
}

void ReplaceFileAtomically(const std::string& path, const std::string& bytes, const std::string& what) {
  const auto fail = [&](int err) -> void {
    throw DataError(path, "cannot write the " + what + ": " + SystemReason(err));
  };
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

  // Keep the permissions of the file being replaced; a new file gets the usual ones. A link in
  // its place is replaced by the file, never written through: its target stays as it was.
  struct stat old {};
  mode_t mode;
  if (::lstat(path.c_str(), &old) == 0 && !S_ISLNK(old.st_mode)) {
    if (S_ISDIR(old.st_mode)) fail(EISDIR);
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  std::string tmp = folder + "." + base + ".XXXXXX";
  Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.get() < 0) fail(errno);
  const auto failAndRemove = [&](int err) {
    ::unlink(tmp.c_str());
    fail(err);
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failAndRemove(errno);
    if (n == 0) failAndRemove(EIO);
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd.get(), mode) != 0) failAndRemove(errno);
  if (::fsync(fd.get()) != 0) failAndRemove(errno);
  if (::close(fd.release()) != 0) failAndRemove(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) failAndRemove(errno);
}

}  // namespace quelbo
