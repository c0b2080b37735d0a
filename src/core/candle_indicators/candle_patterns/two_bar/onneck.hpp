#pragma once
// The close meets the first low exactly.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::onneck {

inline bool calc(const Bars& b) {
  return b.l(1) == b.c(2);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::onneck
