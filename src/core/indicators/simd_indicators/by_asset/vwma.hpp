#pragma once
// Volume-weighted moving average of 2, 4, 8 or 16 assets under one period,
// the assets advanced together in lanes. Every asset's outputs and state are
// bit for bit those of the one-series calculation over that asset.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/vwma.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vwma {

// Shared by every lane.
struct VwmaDriver {
  std::uint64_t period;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::vwma::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's lengths are checked before the period, unlike the one-series
// call; a NaN period is InvalidOptions.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::vwma::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<2>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

extern template types::Result<indicator_types::BatchCalculation<indicators::vwma::IndicatorState>>
indicator_by_assets<2>(const std::array<indicator_types::Inputs<2>, 2>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::vwma::IndicatorState>>
indicator_by_assets<4>(const std::array<indicator_types::Inputs<2>, 4>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::vwma::IndicatorState>>
indicator_by_assets<8>(const std::array<indicator_types::Inputs<2>, 8>&, const std::array<double, 1>&,
                       indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::vwma::IndicatorState>>
indicator_by_assets<16>(const std::array<indicator_types::Inputs<2>, 16>&, const std::array<double, 1>&,
                        indicator_types::OptionalOutputs);

}  // namespace orvik::indicators::simd_indicators::by_asset::vwma
