#pragma once
// The last close rises above the middle of the first body.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::three_bar::morningdojistar {

inline bool calc(const Bars& b) {
  return P(b, b.c(3), 1) > 50.0;
}

}  // namespace orvik::candle_indicators::candle_patterns::three_bar::morningdojistar
