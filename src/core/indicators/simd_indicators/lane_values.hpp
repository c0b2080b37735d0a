#pragma once
// A step's line values as the lane walks take them (std::array<T, N>),
// copied into the array vector by vector. Copied as whole Lanes objects,
// every value the step also reads itself (a mean squared, the two averages
// of a difference) gets a dead copy on the stack each bar under GCC 12:
// five stores per two bars in the standard deviation's loop, none this way.
#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

#include "indicators/simd_indicators/lanes.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::simd_indicators {

template <class T, class... V>
[[gnu::always_inline]] inline std::array<T, sizeof...(V)> line_values(const V&... v) {
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, numeric::Quad>) {
    return {v...};  // one register a value: no copy to keep apart
  } else {
    std::array<T, sizeof...(V)> out;
    std::size_t k = 0;
    ((std::copy_n(v.p, T::P, out[k++].p)), ...);
    return out;
  }
}

}  // namespace orvik::indicators::simd_indicators
