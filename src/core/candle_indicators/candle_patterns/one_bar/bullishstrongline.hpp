#pragma once
// The same long-body rule as the bearish strong line.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"
#include "candle_indicators/candle_patterns/one_bar/bearishstrongline.hpp"

namespace orvik::candle_indicators::candle_patterns::one_bar::bullishstrongline {

inline bool calc(const Bars& b) {
  return bearishstrongline::calc(b);
}

}  // namespace orvik::candle_indicators::candle_patterns::one_bar::bullishstrongline
