/*
 * Forwards a batch of assets to the shared price-transform path, with the average price's Member
 * as the template argument that selects the indicator.
 */
#pragma once
// Average price of 2, 4, 8 or 16 assets, one asset after the other.
#include <array>
#include <cstddef>

#include "indicators/avgprice.hpp"
#include "indicators/simd_indicators/by_asset/price_transform.hpp"

namespace orvik::indicators::simd_indicators::by_asset::avgprice {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::avgprice::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<indicators::avgprice::kInputs>, N>& inputs,
    const std::array<double, 0>& options, indicator_types::OptionalOutputs optional_outputs = std::nullopt) {
  // The options array has no elements, so no option can be invalid here; the shared call's result,
  // error or not, is returned unchanged.
  return price_transform::indicator_by_assets<indicators::avgprice::Member, N>(inputs, options, optional_outputs);
}

}  // namespace orvik::indicators::simd_indicators::by_asset::avgprice
