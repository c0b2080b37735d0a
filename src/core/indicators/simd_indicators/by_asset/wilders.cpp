#include "indicators/simd_indicators/by_asset/wilders.hpp"

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wilders {

namespace core = indicators::wilders;

template <std::size_t K>
void WildersDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                             road_train::LaneStates<double, K> states,
                             road_train::LaneParams<road_train::NoParams, K>) const {
  ema_simd::run_single<K, ema_simd::Input::PerLane>(inputs, outputs, states, Lanes<K>::splat(multipliers.first),
                                                    Lanes<K>::splat(multipliers.second));
}

namespace {

struct Frame : exponential_frames::SingleAssetsFrame<core::IndicatorState, core::multipliers, WildersDriver> {
  // Summed from +0.0, unlike the one-series seed.
  static double seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return core::mean(in[0], p, +0.0);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_WILDERS_BY_ASSETS(N)                                                                          \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_WILDERS_BY_ASSETS(2)
ORVIK_WILDERS_BY_ASSETS(4)
ORVIK_WILDERS_BY_ASSETS(8)
ORVIK_WILDERS_BY_ASSETS(16)
#undef ORVIK_WILDERS_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::wilders
