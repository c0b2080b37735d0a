#pragma once
// Weighted close price: a bar's high, low and twice its close, averaged.
// 2 * close + (high + low) is formed exactly and rounded once, so a close near
// the top of the double range does not overflow before the sum brings it back.
// No window, no options, no running state.
#include <array>
#include <cmath>
#include <optional>

#include "indicators/price_transform.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::wcprice {

struct Member {
  static constexpr std::size_t kInputs = 3;  // high, low, close
  static constexpr bool kFused = true;
  static constexpr bool kFourAtATime = true;
  // Each operation in the order written: nothing is reassociated.
  template <class T>
  static T value(const T& high, const T& low, const T& close) {
    return numeric::fma(close, numeric::splat<T>(2.0), high + low) * 0.25;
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

// The checks and the calculation without a state: what indicator() and the
// streaming step both return.
inline types::Result<indicator_types::Outputs> process(const indicator_types::Inputs<kInputs>& inputs) {
  return price_transform::process<Member>(inputs);
}

}  // namespace orvik::indicators::wcprice
