#pragma once
// Vertical horizontal filter of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. On data without NaN every asset's outputs and state are
// those of the one-series calculation over that asset.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/vhf.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vhf {

struct VhfDriver {
  std::uint64_t period = 0;  // shared by every lane

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::vhf::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's length (period + 1, saturating) before the period: a period
// below 1 (NaN included) is InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::vhf::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::vhf::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&, \
                         indicator_types::OptionalOutputs);
ORVIK_BY_ASSETS(2)
ORVIK_BY_ASSETS(4)
ORVIK_BY_ASSETS(8)
ORVIK_BY_ASSETS(16)
#undef ORVIK_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::vhf
