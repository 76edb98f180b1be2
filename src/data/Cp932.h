#pragma once
// Names and text files are CP932 bytes on disk; these convert at the display edge only.

#include <cstddef>
#include <string>
#include <string_view>

namespace quelbo {

// The first byte of a double-byte character.
constexpr bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string CutCp932(const std::string& s, size_t limit);

// For display: trailing blanks and NULs dropped, a lead byte dangling at the end dropped,
// undecodable bytes shown as U+FFFD. Returns UTF-8.
std::string Cp932ToUtf8(const std::string& bytes);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
// With `cutOff`, `bytes` is the start of a longer text: a character the end cuts short counts
// when its bytes so far are right.
bool IsValidUtf8(std::string_view bytes, bool cutOff = false);

// UTF-8 to CP932; characters CP932 lacks become '?'.
std::string Utf8ToCp932(const std::string& utf8);

}  // namespace quelbo
