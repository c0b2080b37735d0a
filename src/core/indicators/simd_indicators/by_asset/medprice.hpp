#pragma once
// Median price of 2, 4, 8 or 16 assets: the one-series calculation once per asset
// (a bar's value needs nothing but that bar, so lanes would gain nothing).
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/medprice.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::medprice {

// Assets may differ in length; the first failing asset, in the caller's
// order, decides the error and no partial result is returned.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::medprice::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<2>, N>& inputs, const std::array<double, 0>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_MEDPRICE_BY_ASSETS(N)                                                                     \
  extern template types::Result<indicator_types::BatchCalculation<indicators::medprice::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<2>, N>&, const std::array<double, 0>&, \
                         indicator_types::OptionalOutputs);
ORVIK_MEDPRICE_BY_ASSETS(2)
ORVIK_MEDPRICE_BY_ASSETS(4)
ORVIK_MEDPRICE_BY_ASSETS(8)
ORVIK_MEDPRICE_BY_ASSETS(16)
#undef ORVIK_MEDPRICE_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::medprice
