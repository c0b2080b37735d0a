#include "indicators/simd_indicators/by_asset/max.hpp"

#include "indicators/simd_indicators/extreme_frames.hpp"
#include "indicators/simd_indicators/max_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::max {

namespace core = indicators::max;

template <std::size_t K>
void MaxDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<core::State, K> states,
                         road_train::LaneParams<road_train::NoParams, K>) const {
  extreme_simd::advance_assets<max_simd::Side, K>(periods.second, inputs, outputs, states);
}

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<extreme_frames::ByAssets<core::Side, MaxDriver>, N>(inputs, options, optional_outputs);
}

#define ORVIK_MAX_BY_ASSETS(N)                                                                        \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                   \
      indicator_types::OptionalOutputs);
ORVIK_MAX_BY_ASSETS(2)
ORVIK_MAX_BY_ASSETS(4)
ORVIK_MAX_BY_ASSETS(8)
ORVIK_MAX_BY_ASSETS(16)
#undef ORVIK_MAX_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::max
