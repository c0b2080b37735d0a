#pragma once
// The third candle closes exactly at its low.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::four_bar::concealingbabyswallow {

inline bool calc(const Bars& b) {
  return b.c(3) == b.l(3);
}

}  // namespace orvik::candle_indicators::candle_patterns::four_bar::concealingbabyswallow
