/*
 * Computes the median price of several assets by forwarding to the shared price transform, which
 * is told through the Member argument which indicator to run. It is a template defined in the
 * header, so it is instantiated where it is called.
 */
#pragma once
// Median price of 2, 4, 8 or 16 assets, one asset after the other.
#include <array>
#include <cstddef>

#include "indicators/medprice.hpp"
#include "indicators/simd_indicators/by_asset/price_transform.hpp"

namespace orvik::indicators::simd_indicators::by_asset::medprice {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::medprice::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<indicators::medprice::kInputs>, N>& inputs,
    const std::array<double, 0>& options, indicator_types::OptionalOutputs optional_outputs = std::nullopt) {
  return price_transform::indicator_by_assets<indicators::medprice::Member, N>(inputs, options, optional_outputs);
}

}  // namespace orvik::indicators::simd_indicators::by_asset::medprice
