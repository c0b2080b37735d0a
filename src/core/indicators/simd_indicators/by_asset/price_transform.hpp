#pragma once
// The multi-asset frame of the price transforms: the one-series calculation
// once per asset (a bar's value needs nothing but that bar, so lanes would
// gain nothing). Assets may differ in length; the first failing asset, in the
// caller's order, decides the error and no partial result is returned.
#include <array>
#include <cstddef>

#include "indicators/price_transform.hpp"
#include "indicators/simd_indicators/each_lane.hpp"

namespace orvik::indicators::simd_indicators::by_asset::price_transform {

namespace core = indicators::price_transform;

template <class Member, std::size_t N>
  requires(N == 2 || N == 4 || N == 8 || N == 16)
types::Result<indicator_types::BatchCalculation<core::IndicatorState<Member>>> indicator_by_assets(
    const std::array<indicator_types::Inputs<Member::kInputs>, N>& inputs, const std::array<double, 0>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::each_asset(inputs, [&](const indicator_types::Inputs<Member::kInputs>& asset) {
    return core::indicator<Member>(asset, options, optional_outputs);
  });
}

}  // namespace orvik::indicators::simd_indicators::by_asset::price_transform
