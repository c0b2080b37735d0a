#pragma once
// The last close falls within the first body.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::three_bar::twocrows {

inline bool calc(const Bars& b) {
  return Inside(b, b.c(3), 1);
}

}  // namespace orvik::candle_indicators::candle_patterns::three_bar::twocrows
