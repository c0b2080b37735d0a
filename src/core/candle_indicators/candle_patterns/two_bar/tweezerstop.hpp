/*
 * Checks the highs of bars 1 and 2, which needs k >= 2 to satisfy the index assertion in Bars.
 */
#pragma once
// Equal highs, exactly.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::tweezerstop {

inline bool calc(const Bars& b) {
  return b.h(2) == b.h(1);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::tweezerstop
