#pragma once
// The fast close average lies between the first low and open and above the second open.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::turndown {

inline bool calc(const Bars& b) {
  return b.E > b.l(1) && b.o(1) > b.E && b.E > b.o(2);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::turndown
