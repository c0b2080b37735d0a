#pragma once
// Market facilitation index: a bar's range per unit of its volume, the volume
// floored at the machine epsilon (a NaN volume stays NaN: a missing volume is
// not a bar without volume). Each bar stands alone: no window, no
// options, no running state, so it is one of the stateless price transforms
// (its state is written and read as null).
#include <array>
#include <cstddef>
#include <optional>

#include "indicators/epsilon_floor.hpp"
#include "indicators/price_transform.hpp"

namespace orvik::indicators::marketfi {

struct Member {
  static constexpr std::size_t kInputs = 3;  // high, low, volume
  static constexpr bool kFourAtATime = true;
  // One division, not a product with a reciprocal; the range is not checked
  // for sign.
  template <class T>
  static T value(const T& high, const T& low, const T& volume) {
    return (high - low) / epsilon_floor::floor_keeping_nan(volume);
  }
};

constexpr std::size_t kInputs = Member::kInputs;
constexpr std::size_t kOptions = 0;
constexpr std::size_t kMinData = 1;

using IndicatorState = price_transform::IndicatorState<Member>;

inline types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options = {},
    indicator_types::OptionalOutputs flags = std::nullopt) {
  return price_transform::indicator<Member>(inputs, options, flags);
}

}  // namespace orvik::indicators::marketfi
