#pragma once
// The floor that ease of movement and the market facilitation index put under
// their divisors: the value when it is greater than the machine epsilon of
// doubles, the epsilon otherwise. The value is the left operand of an ordered
// comparison, so zero, negative, −∞ and NaN values all give the epsilon and
// +∞ stays; a max() that hands back a NaN operand would not do.
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::epsilon_floor {

inline constexpr double kEpsilon = 2.220446049250313e-16;

template <class T>
inline T floor_at_epsilon(const T& x) {
  const T eps = simd_indicators::splat<T>(kEpsilon);
  return simd_indicators::select(x > eps, x, eps);
}

}  // namespace orvik::indicators::epsilon_floor

namespace orvik::indicators::epsilon_floor {

// The floor with a NaN kept (ease of movement, the market facilitation
// index): the value is the left operand of `<=`, so zero, negative and −∞
// values give the epsilon, +∞ stays, and a NaN (a missing bar, not a bar
// without volume) fails the test and stays NaN instead of becoming a huge
// finite quotient.
template <class T>
inline T floor_keeping_nan(const T& x) {
  const T eps = simd_indicators::splat<T>(kEpsilon);
  return simd_indicators::select(x <= eps, eps, x);
}

}  // namespace orvik::indicators::epsilon_floor
