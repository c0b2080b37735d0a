#pragma once
// Typical price: the mean of a bar's high, low and close, taken as a product
// with the double nearest one third (a division by 3 rounds differently for
// some sums, e.g. 0.1 + 0.2 + 0.3).
// No window, no options, no running state.
#include <array>
#include <optional>

#include "indicators/price_transform.hpp"

namespace orvik::indicators::typprice {

struct Member {
  static constexpr std::size_t kInputs = 3;  // high, low, close
  static constexpr bool kFourAtATime = true;
  // Each operation in the order written: nothing is reassociated. A
  // template so that lane kernels (vwap's) round each lane the same way.
  template <class T>
  static T value(const T& high, const T& low, const T& close) {
    return ((high + low) + close) * 0.3333333333333333;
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

}  // namespace orvik::indicators::typprice
