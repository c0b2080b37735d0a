/*
 * Forwards a batch of assets to the shared price-transform path, with the balance of power's
 * Member as the template argument that selects the indicator.
 */
#pragma once
// Balance of power of 2, 4, 8 or 16 assets, one asset after the other.
#include <array>
#include <cstddef>

#include "indicators/bop.hpp"
#include "indicators/simd_indicators/by_asset/price_transform.hpp"

namespace orvik::indicators::simd_indicators::by_asset::bop {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::bop::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<indicators::bop::kInputs>, N>& inputs,
    const std::array<double, 0>& options, indicator_types::OptionalOutputs optional_outputs = std::nullopt) {
  // N is the caller's asset count; options is an empty array, and errors come back as the shared
  // call reports them.
  return price_transform::indicator_by_assets<indicators::bop::Member, N>(inputs, options, optional_outputs);
}

}  // namespace orvik::indicators::simd_indicators::by_asset::bop
