#pragma once
// The floor that ease of movement and the market facilitation index put under
// their divisors: the value when it is greater than the machine epsilon of
// doubles, the epsilon otherwise, and a NaN kept. The value is the left
// operand of `<=`, so zero, negative and −∞ values give the epsilon, +∞
// stays, and a NaN (a missing bar, not a bar without volume) fails the test
// and stays NaN instead of becoming a huge finite quotient.
#include "common.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::epsilon_floor {

using common::kEpsilon;

template <class T>
inline T floor_keeping_nan(const T& x) {
  const T eps = numeric::splat<T>(kEpsilon);
  return numeric::select(x <= eps, eps, x);
}

}  // namespace orvik::indicators::epsilon_floor
