#pragma once
// An upper shadow of at least two and a half bodies.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::twocandleshootingstar {

inline bool calc(const Bars& b) {
  return Out(b, b.h(2), 2, 2.5);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::twocandleshootingstar
