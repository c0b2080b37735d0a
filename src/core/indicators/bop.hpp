#pragma once
// Balance of power: (close - open) / (high - low), the range floored at the
// machine epsilon (a NaN range kept NaN). Each bar stands alone: no window,
// no options, no running state, so it shares the stateless price transforms'
// frame.
#include <array>
#include <optional>

#include "common.hpp"
#include "indicators/epsilon_floor.hpp"
#include "indicators/price_transform.hpp"

namespace orvik::indicators::bop {

struct Member {
  static constexpr std::size_t kInputs = 4;  // open, high, low, close
  // A zero or negative range falls back to the epsilon; a NaN range (a
  // missing high or low) stays NaN rather than dividing by the epsilon.
  static double value(double open, double high, double low, double close) {
    const double range = high - low;
    return (close - open) / epsilon_floor::floor_keeping_nan(range);
  }
};

constexpr std::size_t kInputs = Member::kInputs;
constexpr std::size_t kOptions = 0;

using IndicatorState = price_transform::IndicatorState<Member>;

inline types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt) {
  return price_transform::indicator<Member>(inputs, options, flags);
}

}  // namespace orvik::indicators::bop
