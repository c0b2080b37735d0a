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
