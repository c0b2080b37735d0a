#pragma once
// The second open does not exceed the first close.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::invertedhammer {

inline bool calc(const Bars& b) {
  return !(b.o(2) > b.c(1));
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::invertedhammer
