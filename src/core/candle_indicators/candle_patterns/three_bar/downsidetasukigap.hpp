#pragma once
// The last close stays below the first.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::three_bar::downsidetasukigap {

inline bool calc(const Bars& b) {
  return b.c(1) > b.c(3);
}

}  // namespace orvik::candle_indicators::candle_patterns::three_bar::downsidetasukigap
