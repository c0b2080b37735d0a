#pragma once
// Ease of movement of 2, 4, 8 or 16 assets, one asset after the other:
// the one-series calculation already takes two bars per vector step, which
// lanes across assets could not beat. The first failing asset, in the
// caller's order, decides the error and no partial result is returned.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/emv.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::emv {

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::emv::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 0>& options = {},
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_EMV_BY_ASSETS(N)                                                                           \
  extern template types::Result<indicator_types::BatchCalculation<indicators::emv::IndicatorState>>      \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 0>&, \
                         indicator_types::OptionalOutputs);
ORVIK_EMV_BY_ASSETS(2)
ORVIK_EMV_BY_ASSETS(4)
ORVIK_EMV_BY_ASSETS(8)
ORVIK_EMV_BY_ASSETS(16)
#undef ORVIK_EMV_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::emv
