#pragma once
// Neither later body exceeds the first, the third candle lies wholly below the
// first, and the later closes and opens agree within 5 % of the range average.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::three_bar::bearsidebysidewhitelines {

inline bool calc(const Bars& b) {
  const double tol = b.EL * 0.05;
  const double first = std::fabs(b.o(1) - b.c(1));
  if (std::fabs(b.o(2) - b.c(2)) > first || std::fabs(b.o(3) - b.c(3)) > first) return false;
  if (!(b.l(1) > b.h(3))) return false;
  if (std::fabs(b.c(2) - b.c(3)) > tol) return false;
  return !(std::fabs(b.o(2) - b.o(3)) > tol);
}

}  // namespace orvik::candle_indicators::candle_patterns::three_bar::bearsidebysidewhitelines
