#pragma once
// The rolling maximum: for every complete window of `period` bars its largest
// value. The tracker and its scans are in rolling_extreme_state.hpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/max_state.hpp"
#include "indicators/rolling_extreme.hpp"

namespace orvik::indicators::max {

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

struct Side {
  using State = max::State;
};

using IndicatorState = rolling_extreme::IndicatorState<Side>;

inline types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt) {
  return rolling_extreme::indicator<Side>(inputs, options, flags);
}

// The smallest accepted input length: the period itself.
constexpr std::uint64_t min_data(std::uint64_t period) { return period; }

}  // namespace orvik::indicators::max

namespace orvik::indicators::rolling_extreme {
extern template struct IndicatorState<max::Side>;
extern template types::Result<indicator_types::Calculation<IndicatorState<max::Side>>> indicator<max::Side>(
    const indicator_types::Inputs<1>&, const std::array<double, 1>&, indicator_types::OptionalOutputs);
}  // namespace orvik::indicators::rolling_extreme
