#pragma once
// The same covering rule as the bearish three-line strike.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"
#include "candle_indicators/candle_patterns/four_bar/bearishthreelinestrike.hpp"

namespace orvik::candle_indicators::candle_patterns::four_bar::bullishthreelinestrike {

inline bool calc(const Bars& b) {
  return bearishthreelinestrike::calc(b);
}

}  // namespace orvik::candle_indicators::candle_patterns::four_bar::bullishthreelinestrike
