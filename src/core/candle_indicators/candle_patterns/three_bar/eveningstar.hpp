#pragma once
// The last close falls below the middle of the first body.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::three_bar::eveningstar {

inline bool calc(const Bars& b) {
  return 50.0 > P(b, b.c(3), 1);
}

}  // namespace orvik::candle_indicators::candle_patterns::three_bar::eveningstar
