#pragma once
// Chaikin money flow of 2, 4, 8 or 16 assets under one period, advanced
// together in lanes. Every asset's outputs and state (its ring's slot order
// included) are bit for bit those of the one-series calculation over that
// asset.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::chaikinmf {

// Nothing is shared among the lanes: every lane's period is its ring's length.
struct ChaikinMfDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::chaikinmf::IndicatorState, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// The data is checked before the period, unlike the one-series call: each
// asset in the caller's order, a high series not longer than the period
// NotEnoughData, then a series of another length InvalidInputs; then the
// period.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::chaikinmf::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<4>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_CHAIKINMF_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::chaikinmf::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<4>, N>&, const std::array<double, 1>&,        \
                         indicator_types::OptionalOutputs);
ORVIK_CHAIKINMF_BY_ASSETS(2)
ORVIK_CHAIKINMF_BY_ASSETS(4)
ORVIK_CHAIKINMF_BY_ASSETS(8)
ORVIK_CHAIKINMF_BY_ASSETS(16)
#undef ORVIK_CHAIKINMF_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::chaikinmf
