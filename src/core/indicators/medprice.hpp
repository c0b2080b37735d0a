#pragma once
// Median price: the midpoint of a bar's high and low.
// No window, no options, no running state.
#include <array>
#include <optional>

#include "indicators/price_transform.hpp"

namespace orvik::indicators::medprice {

struct Member {
  static constexpr std::size_t kInputs = 2;  // high, low
  static constexpr bool kFourAtATime = true;
  // Each operation in the order written: nothing is reassociated. A
  // template so that vector steps (emv's two bars at a time) round each lane
  // the same way.
  template <class T>
  static T value(const T& high, const T& low) {
    return (high + low) * 0.5;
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

}  // namespace orvik::indicators::medprice
