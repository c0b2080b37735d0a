#pragma once
// The floor that ease of movement, the market facilitation index and the
// money flow index put under their divisors: the value when it is greater
// than the machine epsilon of doubles, the epsilon otherwise, and a NaN kept.
// The value is the second operand of the processor's max, so zero, negative
// and −∞ values give the epsilon, +∞ stays, and a NaN (a missing bar, not a
// bar without volume) stays NaN instead of becoming a huge finite quotient;
// one instruction in lanes, where a select is a blend.
#include "common.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::epsilon_floor {

using common::kEpsilon;

template <class T>
inline T floor_keeping_nan(const T& x) {
  return numeric::max_or_second(numeric::splat<T>(kEpsilon), x);
}

}  // namespace orvik::indicators::epsilon_floor
