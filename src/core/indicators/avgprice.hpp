#pragma once
// Average price: the mean of a bar's open, high, low and close.
// No window, no options, no running state.
#include <array>
#include <optional>

#include "indicators/price_transform.hpp"

namespace orvik::indicators::avgprice {

struct Member {
  static constexpr std::size_t kInputs = 4;  // open, high, low, close
  static constexpr bool kFourAtATime = true;
  // Each operation in the order written: nothing is reassociated.
  template <class T>
  static T value(const T& open, const T& high, const T& low, const T& close) {
    return (((open + high) + low) + close) * 0.25;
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

}  // namespace orvik::indicators::avgprice
