#pragma once
// Names and text files are CP932 bytes on disk; these convert at the display edge only.

#include <string>
#include <string_view>

namespace quelbo {

// For display: trailing blanks and NULs dropped, a lead byte dangling at the end dropped,
// undecodable bytes shown as U+FFFD. Returns UTF-8.
std::string Cp932ToUtf8(const std::string& bytes);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// UTF-8 to CP932; characters CP932 lacks become '?'.
std::string Utf8ToCp932(const std::string& utf8);

}  // namespace quelbo
