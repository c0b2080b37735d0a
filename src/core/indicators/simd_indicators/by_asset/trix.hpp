#pragma once
// TRIX of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. Every asset's lines and state are bit
// for bit those of the one-series calculation over that asset.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/trix.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trix {

// One factor pair for every lane.
struct TrixDriver {
  indicators::ema::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::tema::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Lines [trix, tema, dema, ema], flag k selecting optional line k. A NaN
// period is InvalidOptions; a period below 1 is NotEnoughData, its count of
// 0 failing the length rule 3p − 1.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::trix::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_TRIX_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::trix::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,  \
                         indicator_types::OptionalOutputs);
ORVIK_TRIX_BY_ASSETS(2)
ORVIK_TRIX_BY_ASSETS(4)
ORVIK_TRIX_BY_ASSETS(8)
ORVIK_TRIX_BY_ASSETS(16)
#undef ORVIK_TRIX_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::trix
