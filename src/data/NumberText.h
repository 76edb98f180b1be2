#pragma once
// Numbers as text: the shortest decimal that reads back to the same value, never in exponent form.

#include <string>

namespace quelbo {

std::string ShortestText(float v);
std::string ShortestText(double v);

}  // namespace quelbo
