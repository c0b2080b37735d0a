#pragma once
// Each open lies within 5 % of the previous body's bottom.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::three_bar::identicalthreecrows {

inline bool calc(const Bars& b) {
  return std::fabs(P(b, b.o(2), 1)) <= 5.0 && std::fabs(P(b, b.o(3), 2)) <= 5.0;
}

}  // namespace orvik::candle_indicators::candle_patterns::three_bar::identicalthreecrows
