#pragma once
// The last close stays above the first.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::three_bar::upsidetasukigap {

inline bool calc(const Bars& b) {
  return b.c(3) > b.c(1);
}

}  // namespace orvik::candle_indicators::candle_patterns::three_bar::upsidetasukigap
