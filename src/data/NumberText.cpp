/*
 * Converts numbers to and from text with <charconv>, so the C locale never affects the result.
 * Shortest and ParseTrimmed are templates shared by the float and double entry points.
 * SevenDigitText first rounds a float to seven significant digits and then places the point
 * itself.
 */
#include "data/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quelbo {

namespace {
template <class T>
std::string Shortest(T v) {
  char buf[400];
  // Fixed format without a precision gives the shortest digits that read back exactly, never an
  // exponent; the buffer has room for the longest double written this way.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (s == "-0") s = "0";
  return s;
}
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

template <class T>
std::optional<T> ParseTrimmed(std::string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (first != last && *first == '+') ++first;
  // from_chars takes no '+' but a '-'; a sign after a '+' is not a number.
  if (first == last || (first != t.data() && *first == '-')) return std::nullopt;
  T v{};
  auto r = std::from_chars(first, last, v, std::chars_format::general);
  // from_chars reads "inf" and "nan", which the finiteness test refuses; an out-of-range value
  // sets ec.
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return std::nullopt;
  return v;
}
}  // namespace

std::optional<double> ParseNumberText(const std::string& text) { return ParseTrimmed<double>(text); }
std::optional<float> ParseNumberTextF(const std::string& text) { return ParseTrimmed<float>(text); }

std::string ShortestText(float v) { return Shortest(v); }
std::string ShortestText(double v) { return Shortest(v); }

std::string SevenDigitText(float v) {
  const double d = v;
  if (!std::isfinite(d)) return Shortest(v);
  char buf[400];
  if (d == std::trunc(d)) {
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
    std::string s(buf, r.ptr);
    return s == "-0" ? "0" : s;
  }
  // "-d.dddddde+xx": the seven digits rounded exactly, then placed around the point.
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 6);
  const std::string sci(buf, r.ptr);
  const bool negative = sci[0] == '-';
  const size_t first = negative ? 1 : 0;
  const size_t e = sci.find('e');
  // For 919.3f the text is "9.193000e+02": digits "9193000" are trimmed to "9193", and exponent 2
  // puts three digits before the point, giving "919.3".
  std::string digits = sci.substr(first, 1) + sci.substr(first + 2, e - first - 2);
  const int exponent = std::atoi(sci.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    const size_t whole = static_cast<size_t>(exponent) + 1;
    // Rounding can make a non-integer whole: 1234567.375f gives digits "1234567" with exponent 6
    // and is written "1234567".
    if (digits.size() <= whole) {
      out += digits + std::string(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  }
  return out;
}

}  // namespace quelbo
