#pragma once
// The doji lies wholly over the fast close average.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::one_bar::northerndoji {

inline bool calc(const Bars& b) {
  return b.l(1) >= b.E;
}

}  // namespace orvik::candle_indicators::candle_patterns::one_bar::northerndoji
