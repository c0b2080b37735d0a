#pragma once
// The close reaches at most 15 % into the first body (a NaN position passes).
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::inneck {

inline bool calc(const Bars& b) {
  return !(P(b, b.c(2), 1) > 15.0);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::inneck
