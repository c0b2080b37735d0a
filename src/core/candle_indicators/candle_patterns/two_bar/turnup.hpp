#pragma once
// The fast close average lies between the first high and open and under the second open.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::turnup {

inline bool calc(const Bars& b) {
  return b.h(1) > b.E && b.E > b.o(1) && b.o(2) > b.E;
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::turnup
