#pragma once
// Rate of change ratio: each bar divided by the bar `period` places before it.
// A series of exactly `period` values is accepted and gives no value.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/lagged_difference.hpp"

namespace orvik::indicators::rocr {

struct Rule {
  static constexpr std::size_t outputs = 1;
  static constexpr bool divides = true;
  static constexpr std::uint64_t extra = 0;
  template <class T>
  static std::array<T, 1> step(T current, T base) {
    return {current / lagged_difference::eps_floor(base)};
  }
};

using IndicatorState = lagged_difference::IndicatorState<Rule>;

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

constexpr std::uint64_t min_data(std::uint64_t period) { return period; }

}  // namespace orvik::indicators::rocr

namespace orvik::indicators::lagged_difference {
extern template struct IndicatorState<rocr::Rule>;
}
