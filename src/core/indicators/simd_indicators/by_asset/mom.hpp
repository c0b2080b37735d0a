#pragma once
// Momentum of 2, 4, 8 or 16 assets under one period: the one-series calculation
// once per asset, in the caller's order. The first failing asset decides the
// error, with the core's checks in the core's order, and no partial result
// is returned.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/mom.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::mom {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::mom::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<indicators::mom::kInputs>, N>& inputs,
    const std::array<double, 1>& options, indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_MOM_BY_ASSETS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::mom::IndicatorState>>   \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<indicators::mom::kInputs>, N>&,    \
                         const std::array<double, 1>&, indicator_types::OptionalOutputs);
ORVIK_MOM_BY_ASSETS(2)
ORVIK_MOM_BY_ASSETS(4)
ORVIK_MOM_BY_ASSETS(8)
ORVIK_MOM_BY_ASSETS(16)
#undef ORVIK_MOM_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::mom
