#pragma once
// Both later candles have more shadow than the first.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::three_bar::advanceblock {

inline bool calc(const Bars& b) {
  return S(b, 2) > S(b, 1) && S(b, 3) > S(b, 1);
}

}  // namespace orvik::candle_indicators::candle_patterns::three_bar::advanceblock
