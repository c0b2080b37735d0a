#pragma once
// A lower shadow of at least three bodies, the body under the fast close average.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::one_bar::takuriline {

inline bool calc(const Bars& b) {
  return Out(b, b.l(1), 1, 3.0) && b.o(1) < b.E && b.c(1) < b.E;
}

}  // namespace orvik::candle_indicators::candle_patterns::one_bar::takuriline
