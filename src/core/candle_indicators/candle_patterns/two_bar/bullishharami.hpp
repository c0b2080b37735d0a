#pragma once
// Equal lows fail; a doji of types Doji to GravestoneDoji fails when its high
// and low both lie within the first body. Those two relations are taken from
// the prices here, never from the window's cache, so that the answer does
// not depend on which definitions decided relation bits before.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::bullishharami {

inline bool calc(const Bars& b) {
  if (b.l(1) == b.l(2)) return false;
  constexpr std::uint32_t dojis = (1u << registry::type::Doji) | (1u << registry::type::LongLeggedDoji) |
                                  (1u << registry::type::DragonflyDoji) | (1u << registry::type::GravestoneDoji);
  if ((b.W(2).mandatory & dojis) == 0) return true;
  const double bottom = b.bottom(1), top = b.top(1);
  const bool high_in_body = bottom <= b.h(2) && b.h(2) <= top;
  const bool low_in_body = bottom <= b.l(2) && b.l(2) <= top;
  return !(high_in_body && low_in_body);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::bullishharami
