/*
 * Turns a number into display text under a '0'/'#' mask, or a text into a right-aligned field
 * under an '@' mask. FormatMask fixes the precision by type (15 significant digits for a double, 7
 * for a float). FormatNumber then either sends an '@' mask to FormatMaskText or gets rounded digit
 * strings from DecimalParts and places them around the mask's literal characters.
 */
#include "data/FormatMask.h"

#include <charconv>
#include <cmath>

#include "data/NumberText.h"

namespace quelbo {

namespace {

bool IsDigitPlaceholder(char c) { return c == '0' || c == '#'; }

// |value| to `significant` decimal digits, split at the point and rounded half away from zero to
// `decimals` places. The integer part has no leading zeros ("" for zero).
void DecimalParts(double magnitude, int significant, int decimals, std::string& whole,
                  std::string& fraction) {
  // to_chars: printf's "%.*e" digits without its locale's decimal point.
  char buf[64];
  // Precision significant-1 yields `significant` digits in d.ddd form, so a stored 2.67499999...
  // at 15 digits becomes "2.67500000000000e+00" before any rounding is done.
  const char* end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                  significant - 1).ptr;
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  int exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  // Put the point after `pointAt` digits, padding with zeros on either side as needed.
  int pointAt = exponent + 1;
  if (pointAt < 0) {
    digits.insert(0, static_cast<size_t>(-pointAt), '0');
    pointAt = 0;
  }
  const size_t keep = static_cast<size_t>(pointAt + decimals);
  if (digits.size() < keep + 1) digits.resize(keep + 1, '0');
  // The first dropped digit decides the rounding: 2.675 with 2 decimals has pointAt 1 and keep 3,
  // so "267" is kept and the following '5' raises it to "268", giving whole "2" and fraction "68".
  const bool roundUp = digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    // A carry through all nines adds a leading digit and moves the point: 9.995 to two decimals
    // becomes "1000" with the point after two digits, so whole "10" and fraction "00".
    if (i == 0) {
      digits.insert(0, 1, '1');
      ++pointAt;
    } else {
      ++digits[i - 1];
    }
  }
  whole = digits.substr(0, static_cast<size_t>(pointAt));
  fraction = digits.substr(static_cast<size_t>(pointAt));
  const size_t firstNonZero = whole.find_first_not_of('0');
  whole = firstNonZero == std::string::npos ? std::string() : whole.substr(firstNonZero);
}

std::string FormatNumber(double value, int significant, std::string_view mask) {
  if (mask.find('@') != std::string_view::npos) {
    // Any '@' makes this a text mask; the number's shortest form, at float precision when called
    // for a float, is what gets right-aligned.
    const std::string text = significant == 7 ? ShortestText(static_cast<float>(value)) : ShortestText(value);
    return FormatMaskText(text, mask);
  }
  if (!std::isfinite(value)) return {};

  const size_t point = mask.find('.');
  const std::string_view intMask = mask.substr(0, point);
  const std::string_view fracMask = point == std::string_view::npos ? std::string_view() : mask.substr(point + 1);
  int decimals = 0;
  for (char c : fracMask)
    if (IsDigitPlaceholder(c)) ++decimals;

  std::string whole, fraction;
  DecimalParts(std::fabs(value), significant, decimals, whole, fraction);

  // Integer section, right to left; the leftmost placeholder takes every digit still left.
  size_t leftmost = std::string_view::npos;
  for (size_t i = 0; i < intMask.size(); ++i)
    if (IsDigitPlaceholder(intMask[i])) {
      leftmost = i;
      break;
    }
  std::string out;
  size_t remaining = whole.size();
  // Placeholders take whole's digits from its right end: for "0000/00/00" and 20050311, the
  // placeholders right of the leftmost take "0050311" one by one and the leftmost takes the
  // remaining "2".
  for (size_t i = intMask.size(); i-- > 0;) {
    const char c = intMask[i];
    if (!IsDigitPlaceholder(c)) {
      out.insert(0, 1, c);
      continue;
    }
    if (i == leftmost) {
      if (remaining > 0) {
        out.insert(0, whole.substr(0, remaining));
        remaining = 0;
      } else if (c == '0') {
        out.insert(0, 1, '0');
      }
    } else if (remaining > 0) {
      out.insert(0, 1, whole[--remaining]);
    } else if (c == '0') {
      out.insert(0, 1, '0');
    }
  }
  if (leftmost == std::string_view::npos && !whole.empty()) out.insert(0, whole);

  if (point != std::string_view::npos) {
    out += '.';
    // '#' decimals are dropped when they are trailing zeros.
    size_t lastShown = 0;  // placeholders up to this count are shown
    int k = 0;
    for (char c : fracMask) {
      if (!IsDigitPlaceholder(c)) continue;
      ++k;
      // lastShown ends as the count of placeholders up to the last '0' or nonzero digit, so under
      // "0.0#" 1.5 (fraction "50") shows as "1.5".
      if (c == '0' || fraction[static_cast<size_t>(k - 1)] != '0') lastShown = static_cast<size_t>(k);
    }
    k = 0;
    for (char c : fracMask) {
      if (!IsDigitPlaceholder(c)) {
        out += c;
        continue;
      }
      if (static_cast<size_t>(k) < lastShown) out += fraction[static_cast<size_t>(k)];
      ++k;
    }
  }

  const bool zero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
  if (value < 0 && !zero) out.insert(0, 1, '-');
  return out;
}

}  // namespace

std::string FormatMask(double value, std::string_view mask) { return FormatNumber(value, 15, mask); }

std::string FormatMask(float value, std::string_view mask) {
  return FormatNumber(static_cast<double>(value), 7, mask);
}

std::string FormatMaskText(std::string_view text, std::string_view mask) {
  size_t width = 0;
  for (char c : mask)
    if (c == '@') ++width;
  std::string out;
  // Only the count of '@' matters, and other mask characters are not copied; a text at least as
  // long as the field gets no padding.
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out += text;
  return out;
}

}  // namespace quelbo
