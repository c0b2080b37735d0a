#pragma once
// The doji lies wholly under the fast close average.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::one_bar::southerndoji {

inline bool calc(const Bars& b) {
  return b.E >= b.h(1);
}

}  // namespace orvik::candle_indicators::candle_patterns::one_bar::southerndoji
