#pragma once
// The text of a printed PDF as `pdftotext -fixed 5` lays it out: one column per 5 pt (the width of
// a half-width character at 10 pt), so that a character printed at position p lands in column
// p + a constant offset (the printable area's left margin). Each character of any width takes one
// column of the text; after a run of full-width characters the next word is placed by its x again.
// Leading empty lines of a page are not reproduced. No Qt here: the command line tests use it too.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quelbo::testing {

inline std::u32string U32(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && i + static_cast<size_t>(k) < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    out += cp;
    i += static_cast<size_t>(n);
  }
  return out;
}

inline std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

using PdfPage = std::vector<std::u32string>;

// The pages of `pdf`, each as its lines. Empty when pdftotext fails.
inline std::vector<PdfPage> PdfPages(const std::string& pdf) {
  std::vector<PdfPage> pages;
  const std::string cmd = "pdftotext -fixed 5 '" + pdf + "' - 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return pages;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  if (pclose(p) != 0) return pages;
  // Every page ends with a form feed.
  size_t start = 0;
  for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
    PdfPage page;
    const std::string body = text.substr(start, ff - start);
    size_t from = 0;
    for (size_t nl; (nl = body.find('\n', from)) != std::string::npos; from = nl + 1)
      page.push_back(U32(body.substr(from, nl - from)));
    if (from < body.size()) page.push_back(U32(body.substr(from)));
    pages.push_back(page);
  }
  return pages;
}

// All lines of all pages.
inline std::vector<std::u32string> PdfLines(const std::string& pdf) {
  std::vector<std::u32string> lines;
  for (const PdfPage& page : PdfPages(pdf)) lines.insert(lines.end(), page.begin(), page.end());
  return lines;
}

// The printed text of a line, blanks at either end dropped.
inline std::string Trimmed(const std::u32string& line) {
  const size_t a = line.find_first_not_of(U' ');
  if (a == std::u32string::npos) return {};
  return Utf8(line.substr(a, line.find_last_not_of(U' ') - a + 1));
}

// The words of a line (or of a title) with single blanks between them; an ideographic blank counts
// as a blank. For comparing texts whose spacing pdftotext does not keep.
inline std::string Squeezed(const std::string& utf8) {
  std::u32string out;
  for (char32_t c : U32(utf8)) {
    if (c == U'\u3000') c = U' ';
    if (c == U' ' && (out.empty() || out.back() == U' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == U' ') out.pop_back();
  return Utf8(out);
}
inline std::string Squeezed(const std::u32string& line) { return Squeezed(Utf8(line)); }

// Offset of position 0 in a line of column heads ("No." stands at position 6).
inline int HeadsOffset(const std::u32string& headsLine) {
  const size_t at = headsLine.find(U"No.");
  return at == std::u32string::npos ? -1000 : static_cast<int>(at) - 6;
}

// `utf8` printed from column `column`, not glued to a character before it. Blanks in `utf8`
// (the left of a right-aligned field) must be blank in the line too.
inline ::testing::AssertionResult TextAt(const std::u32string& line, int column, const std::string& utf8) {
  const std::u32string want = U32(utf8);
  const bool fits = column >= 0 && static_cast<size_t>(column) + want.size() <= line.size();
  if (fits && line.compare(static_cast<size_t>(column), want.size(), want) == 0 &&
      (column == 0 || line[static_cast<size_t>(column) - 1] == U' '))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << utf8 << "\" not at column " << column << " of \"" << Utf8(line)
                                       << "\"";
}

}  // namespace quelbo::testing
