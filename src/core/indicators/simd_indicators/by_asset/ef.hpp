#pragma once
// Efficiency ratio of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's lengths are checked before the
// period. The lanes carry the path in their own order, so ratios and sums may
// differ from the one-series calculation in the last bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/ef.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ef {

// Shared by every lane; the lane state is the carried path.
struct EfDriver {
  std::uint64_t period;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<double, K> states, road_train::LaneParams<road_train::NoParams, K> params) const;
};

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::ef::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

extern template types::Result<indicator_types::BatchCalculation<indicators::ef::IndicatorState>>
indicator_by_assets<2>(const std::array<indicator_types::Inputs<1>, 2>&, const std::array<double, 1>&,
                         indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::ef::IndicatorState>>
indicator_by_assets<4>(const std::array<indicator_types::Inputs<1>, 4>&, const std::array<double, 1>&,
                         indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::ef::IndicatorState>>
indicator_by_assets<8>(const std::array<indicator_types::Inputs<1>, 8>&, const std::array<double, 1>&,
                         indicator_types::OptionalOutputs);
extern template types::Result<indicator_types::BatchCalculation<indicators::ef::IndicatorState>>
indicator_by_assets<16>(const std::array<indicator_types::Inputs<1>, 16>&, const std::array<double, 1>&,
                         indicator_types::OptionalOutputs);

}  // namespace orvik::indicators::simd_indicators::by_asset::ef
