#pragma once
// Floats do not trap, so the engine checks where the original arithmetic would have stopped:
// a division by zero, or a result that is not a finite float. A routine that meets one throws
// ArithmeticFault and stops at that slot; everything it wrote before stays.
//
// Routines never catch their own faults (unless their contract says they skip a slot). A fault
// travels up to whoever runs the routine as a step, which goes on with its next step through
// RunStep. Callers outside the engine run each routine through RunStep too.

#include <cmath>

namespace quelbo {

struct ArithmeticFault {};

// Quotient of two floats, as a float.
inline float Div(float a, float b) {
  if (b == 0) throw ArithmeticFault{};
  return a / b;
}

// Quotient of two doubles.
inline double Div(double a, double b) {
  if (b == 0) throw ArithmeticFault{};
  return a / b;
}

// A value stored into a single-precision variable: overflow (or an infinite or NaN operand) faults.
inline float Store(double v) {
  float f = static_cast<float>(v);
  if (!std::isfinite(f)) throw ArithmeticFault{};
  return f;
}

inline double StoreDouble(double v) {
  if (!std::isfinite(v)) throw ArithmeticFault{};
  return v;
}

// Runs one step; a fault ends that step only. Returns false when it faulted.
template <class F>
bool RunStep(F&& step) {
  try {
    step();
    return true;
  } catch (const ArithmeticFault&) {
    return false;
  }
}

}  // namespace quelbo
