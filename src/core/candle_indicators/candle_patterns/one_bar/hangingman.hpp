#pragma once
// The body stands above the fast close average.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::one_bar::hangingman {

inline bool calc(const Bars& b) {
  return b.c(1) > b.E && b.o(1) > b.E;
}

}  // namespace orvik::candle_indicators::candle_patterns::one_bar::hangingman
