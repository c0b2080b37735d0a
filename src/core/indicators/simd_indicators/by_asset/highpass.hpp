#pragma once
// High-pass filter of 2, 4, 8 or 16 assets under one option set, the assets
// advanced together in lanes. Every asset's outputs and state are bit for bit
// those of the one-series calculation over that asset.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/highpass.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::highpass {

// The multipliers every lane shares.
struct HighPassDriver {
  indicators::highpass::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::highpass::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's length is checked before the options, unlike the one-series
// call: an empty asset with a period below 1 is NotEnoughData.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::highpass::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

extern template types::Result<indicator_types::BatchCalculation<indicators::highpass::IndicatorState>>
indicator_by_assets<2>(const std::array<indicator_types::Inputs<1>, 2>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::highpass::IndicatorState>>
indicator_by_assets<4>(const std::array<indicator_types::Inputs<1>, 4>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::highpass::IndicatorState>>
indicator_by_assets<8>(const std::array<indicator_types::Inputs<1>, 8>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::highpass::IndicatorState>>
indicator_by_assets<16>(const std::array<indicator_types::Inputs<1>, 16>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);

}  // namespace orvik::indicators::simd_indicators::by_asset::highpass
