#pragma once
// Kaufman's adaptive moving average of 2, 4, 8 or 16 assets under one period,
// the assets advanced together in lanes. Every asset's length is checked
// before the period. The lanes carry the path in their own order, so values
// and states may differ from the one-series calculation in the last bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/kama.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::kama {

// Shared by every lane.
struct KamaDriver {
  std::pair<double, double> multipliers;  // (fast, slow)
  std::uint64_t period;
  bool ef_output;  // write the ratios

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::kama::State, K> states, road_train::LaneParams<road_train::NoParams, K> params) const;
};

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

extern template types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>>
indicator_by_assets<2>(const std::array<indicator_types::Inputs<1>, 2>&, const std::array<double, 1>&,
                         indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>>
indicator_by_assets<4>(const std::array<indicator_types::Inputs<1>, 4>&, const std::array<double, 1>&,
                         indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>>
indicator_by_assets<8>(const std::array<indicator_types::Inputs<1>, 8>&, const std::array<double, 1>&,
                         indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::kama::IndicatorState>>
indicator_by_assets<16>(const std::array<indicator_types::Inputs<1>, 16>&, const std::array<double, 1>&,
                         indicator_types::OptionalOutputs);

}  // namespace orvik::indicators::simd_indicators::by_asset::kama
