#include "data/NumberText.h"

#include <charconv>

namespace quelbo {

namespace {
template <class T>
std::string Shortest(T v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (s == "-0") s = "0";
  return s;
}
}  // namespace

std::string ShortestText(float v) { return Shortest(v); }
std::string ShortestText(double v) { return Shortest(v); }

}  // namespace quelbo
