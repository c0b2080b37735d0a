#pragma once
// Stochastic oscillator of 2, 4, 8 or 16 assets under one option set, the
// assets advanced together in lanes. On data without NaN every asset's
// outputs and state are those of the one-series calculation over that asset,
// bit for bit (its rings laid out as the one-series call leaves them).
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/stoch.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stoch {

// Shared by every lane: the periods and their multipliers.
struct StochDriver {
  indicators::stoch::Periods periods;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::stoch::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's lengths (in the caller's order) before the options: a
// period below 1 or NaN is InvalidOptions only when every asset is long
// enough for the truncated sum of the options plus one.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::stoch::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 3>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_STOCH_BY_ASSETS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::stoch::IndicatorState>>   \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 3>&, \
                         indicator_types::OptionalOutputs);
ORVIK_STOCH_BY_ASSETS(2)
ORVIK_STOCH_BY_ASSETS(4)
ORVIK_STOCH_BY_ASSETS(8)
ORVIK_STOCH_BY_ASSETS(16)
#undef ORVIK_STOCH_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::stoch
