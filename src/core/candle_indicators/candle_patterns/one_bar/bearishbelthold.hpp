#pragma once
// The lower shadow stays under a quarter of the body.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::one_bar::bearishbelthold {

inline bool calc(const Bars& b) {
  return !Out(b, b.l(1), 1, 0.25000001);
}

}  // namespace orvik::candle_indicators::candle_patterns::one_bar::bearishbelthold
