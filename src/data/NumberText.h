#pragma once
// Numbers as text: the shortest decimal that reads back to the same value, never in exponent form,
// and a number field read back.

#include <optional>
#include <string>

namespace quelbo {

std::string ShortestText(float v);
std::string ShortestText(double v);

// A computed single value: rounded to the seven significant digits a single carries, as
// printf("%.7g") rounds it, written positionally with trailing zeros and point dropped (919.3).
// A whole number is written whole. Independent of the C locale.
std::string SevenDigitText(float v);

// A number cell or field: blanks around it allowed, nothing else. Locale-independent.
std::optional<double> ParseNumberText(const std::string& text);
std::optional<float> ParseNumberTextF(const std::string& text);

}  // namespace quelbo
