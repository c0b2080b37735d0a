#pragma once
// Accumulation/distribution line of 2, 4, 8 or 16 assets, advanced together
// in lanes. Every lane starts at 0.0 at its asset's first bar and takes the
// one-series range guard, but rounds the product of multiplier and volume
// before adding it (ad::accumulate_unfused), so its values may differ from
// the one-series line in the last bits. The states continue on the
// one-series step.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/ad.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ad {

// Nothing is shared among the lanes: the lane state is the bare line.
struct AdDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<double, K> states, road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Each asset in the caller's order: an empty high series is NotEnoughData,
// then a series of another length InvalidInputs; the first failure decides.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::ad::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<4>, N>& inputs, const std::array<double, 0>& options = {},
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_AD_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::ad::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<4>, N>&, const std::array<double, 0>&, \
                         indicator_types::OptionalOutputs);
ORVIK_AD_BY_ASSETS(2)
ORVIK_AD_BY_ASSETS(4)
ORVIK_AD_BY_ASSETS(8)
ORVIK_AD_BY_ASSETS(16)
#undef ORVIK_AD_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::ad
