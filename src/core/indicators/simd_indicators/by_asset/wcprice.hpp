/*
 * Computes the weighted close of several assets by passing the whole call to the shared
 * price-transform routine, with the wcprice Member type selecting the formula.
 */
#pragma once
// Weighted close price of 2, 4, 8 or 16 assets, one asset after the other.
#include <array>
#include <cstddef>

#include "indicators/wcprice.hpp"
#include "indicators/simd_indicators/by_asset/price_transform.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wcprice {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::wcprice::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<indicators::wcprice::kInputs>, N>& inputs,
    const std::array<double, 0>& options, indicator_types::OptionalOutputs optional_outputs = std::nullopt) {
  // The empty options array is passed along only so the signature matches; every check and error
  // comes from the price_transform call.
  return price_transform::indicator_by_assets<indicators::wcprice::Member, N>(inputs, options, optional_outputs);
}

}  // namespace orvik::indicators::simd_indicators::by_asset::wcprice
