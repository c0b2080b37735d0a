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
  // One division, not a product with a reciprocal; the range is not checked
  // for sign. A template so that a lane kernel rounds each lane the same way.
  template <class T>
  static T value(const T& high, const T& low, const T& volume) {
    return (high - low) / epsilon_floor::floor_keeping_nan(volume);
  }
#ifdef __AVX__
  // Four bars to an instruction, value's operations (the one-series loop,
  // price_transform.cpp): it is bound by the divisions, which pairs of lanes
  // do not make faster.
  typedef double Quad __attribute__((vector_size(32)));
  static Quad four(const Quad& high, const Quad& low, const Quad& volume) {
    const Quad eps = Quad{} + epsilon_floor::kEpsilon;
    return (high - low) / (volume <= eps ? eps : volume);
  }
#endif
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
