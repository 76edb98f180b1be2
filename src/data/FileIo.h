#pragma once
// Plain POSIX file access for every file the program reads or replaces. Reads never block on a
// FIFO or device, never take more than the format can hold, and refuse what is not a regular file.
// Replacing goes through a temporary file in the same folder, so a failure never leaves the old
// file half-written.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelbo {

// The system's reason for `err`: the common ones in Japanese, the system's own text for the rest.
std::string SystemReason(int err);

// A failed read: `err` is the errno value, or 0 when the file is not a regular file or too large;
// `reason` says which in the user's words.
struct ReadProblem {
  int err = 0;
  std::string reason;
};

// Reads the regular file `path` whole into `bytes`, at most `limit` bytes. False (and `problem`
// filled, `bytes` empty) when it cannot be opened or read, is a folder or another non-regular file,
// or is larger.
bool TryReadFile(const std::string& path, size_t limit, std::string& bytes, ReadProblem& problem);
// The same, throwing DataError(path, "cannot read the <what>: <reason>").
std::string ReadFileWhole(const std::string& path, size_t limit, const std::string& what);

// Reads `size` bytes of the regular file `path` from `offset`; what the file does not hold (or a
// missing, unreadable or non-regular file) reads as zeros.
void ReadAtZeroPadded(const std::string& path, long offset, unsigned char* buf, size_t size);

// Items of a text list (calendar, code list): runs of bytes between CR, LF, comma, blank, tab and
// the end-of-file mark Ctrl-Z that old editors write.
std::vector<std::string_view> ListItems(std::string_view text);

// The text shown for a value read from a file: control bytes as '?', CP932 decoded, at most `max`
// bytes of it with "..." after a cut.
std::string ShownExcerpt(std::string_view text, size_t max = 40);
// The same in quotes.
std::string QuotedExcerpt(std::string_view text, size_t max = 40);

// Replaces `path` whole with `bytes` through a temporary file in its folder (mkstemp, fsync,
// rename), keeping the old file's permissions; a new file gets 0666 less the umask. A symbolic
// link at `path` is replaced by the file, and its target is left alone. DataError(path, "cannot write the <what>: <reason>")
// when it cannot; the old file then stays as it was and no temporary file is left.
void ReplaceFileAtomically(const std::string& path, const std::string& bytes, const std::string& what);

}  // namespace quelbo
