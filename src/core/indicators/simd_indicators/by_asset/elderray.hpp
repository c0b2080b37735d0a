#pragma once
// Elder-ray of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. Every asset's lines and state are bit for bit those of
// the one-series calculation over that asset.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/elderray.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::elderray {

// One factor pair for every lane.
struct ElderRayDriver {
  indicators::ema::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<double, K> states, road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Each asset [high, low, close] in turn: its high against p + 1
// (NotEnoughData), then its other lengths (InvalidInputs); only then a
// period below 1 or NaN is InvalidOptions. Lines [bull, bear, ema].
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::elderray::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_ELDERRAY_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::elderray::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 1>&,     \
                         indicator_types::OptionalOutputs);
ORVIK_ELDERRAY_BY_ASSETS(2)
ORVIK_ELDERRAY_BY_ASSETS(4)
ORVIK_ELDERRAY_BY_ASSETS(8)
ORVIK_ELDERRAY_BY_ASSETS(16)
#undef ORVIK_ELDERRAY_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::elderray
