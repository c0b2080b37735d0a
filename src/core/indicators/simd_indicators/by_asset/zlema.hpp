#pragma once
// Zero-lag exponential moving average of 2, 4, 8 or 16 assets under one
// period, the assets advanced together in lanes. Every asset's outputs and state are
// bit for bit those of the one-series calculation over that asset.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/zlema.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::zlema {

// Shared by every lane.
struct ZlemaDriver {
  std::uint64_t lag;  // the lookback

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::zlema::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's length is checked before the period, unlike the one-series
// call; a period below 1 (NaN too) is InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::zlema::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

extern template types::Result<indicator_types::BatchCalculation<indicators::zlema::IndicatorState>>
indicator_by_assets<2>(const std::array<indicator_types::Inputs<1>, 2>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::zlema::IndicatorState>>
indicator_by_assets<4>(const std::array<indicator_types::Inputs<1>, 4>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::zlema::IndicatorState>>
indicator_by_assets<8>(const std::array<indicator_types::Inputs<1>, 8>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::zlema::IndicatorState>>
indicator_by_assets<16>(const std::array<indicator_types::Inputs<1>, 16>&, const std::array<double, 1>&,
                        indicator_types::OptionalOutputs);

}  // namespace orvik::indicators::simd_indicators::by_asset::zlema
