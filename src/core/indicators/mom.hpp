#pragma once
// Momentum: each bar less the bar `period` places before it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/lagged_difference.hpp"

namespace orvik::indicators::mom {

struct Rule {
  static constexpr std::size_t outputs = 1;
  static constexpr bool divides = false;
  static constexpr std::uint64_t extra = 1;
  template <class T>
  static std::array<T, 1> step(T current, T base) {
    return {current - base};
  }
};

using IndicatorState = lagged_difference::IndicatorState<Rule>;

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// period + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::mom

namespace orvik::indicators::lagged_difference {
extern template struct IndicatorState<mom::Rule>;
}
