#pragma once
// True range of 2, 4, 8 or 16 assets: the one-series calculation once per
// asset (a bar needs nothing but itself and the previous close, so lanes
// would gain nothing). Assets may differ in length; the first failing asset,
// in the caller's order, decides the error and no partial result is returned.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/tr.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::tr {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::tr::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 0>& options = {},
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_TR_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::tr::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 0>&, \
                         indicator_types::OptionalOutputs);
ORVIK_TR_BY_ASSETS(2)
ORVIK_TR_BY_ASSETS(4)
ORVIK_TR_BY_ASSETS(8)
ORVIK_TR_BY_ASSETS(16)
#undef ORVIK_TR_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::tr
