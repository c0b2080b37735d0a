#pragma once
// Rolling standard deviation (and on request the window mean) of 2, 4, 8 or
// 16 assets under one period, the assets advanced together in lanes. The
// seeds add rounded squares (all assets in one pass), where the one-series
// calculation fuses them, so deviations can differ from it in the last bits;
// the per-bar step is the one-series step.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/stddev.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stddev {

struct StddevDriver {
  stddev_simd::Window window;  // shared by every lane
  bool with_sma;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::stddev::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's length is checked before the period: an asset of no more
// values than the period is NotEnoughData even under a period below 1.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::stddev::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_STDDEV_BY_ASSETS(N)                                                                              \
  extern template types::Result<indicator_types::BatchCalculation<indicators::stddev::IndicatorState>>         \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,      \
                         indicator_types::OptionalOutputs);
ORVIK_STDDEV_BY_ASSETS(2)
ORVIK_STDDEV_BY_ASSETS(4)
ORVIK_STDDEV_BY_ASSETS(8)
ORVIK_STDDEV_BY_ASSETS(16)
#undef ORVIK_STDDEV_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::stddev
