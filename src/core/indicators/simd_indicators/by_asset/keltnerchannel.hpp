#pragma once
// Keltner channel of 2, 4, 8 or 16 assets under one option set: the one-series
// calculation once per asset, in the caller's order.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/keltnerchannel.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel {

// The first asset whose calculation fails decides the error; since the
// calculation tests the options first, bad options are InvalidOptions whatever
// the data. Flags 0, 1 select atr, tr.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::keltnerchannel::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_KELTNERCHANNEL_BY_ASSETS(N)                                                                            \
  extern template types::Result<indicator_types::BatchCalculation<indicators::keltnerchannel::IndicatorState>>       \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 2>&,             \
                         indicator_types::OptionalOutputs);
ORVIK_KELTNERCHANNEL_BY_ASSETS(2)
ORVIK_KELTNERCHANNEL_BY_ASSETS(4)
ORVIK_KELTNERCHANNEL_BY_ASSETS(8)
ORVIK_KELTNERCHANNEL_BY_ASSETS(16)
#undef ORVIK_KELTNERCHANNEL_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel
