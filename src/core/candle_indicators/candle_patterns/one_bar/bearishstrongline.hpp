#pragma once
// A long body: the LongWhite type already has one; any other must exceed three body averages.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::one_bar::bearishstrongline {

inline bool calc(const Bars& b) {
  if (b.W(1).mandatory & (1u << registry::type::LongWhite)) return true;
  return std::fabs(b.o(1) - b.c(1)) > b.EB * 3.0;
}

}  // namespace orvik::candle_indicators::candle_patterns::one_bar::bearishstrongline
