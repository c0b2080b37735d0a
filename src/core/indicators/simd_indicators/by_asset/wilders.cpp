/*
 * Smooths several assets under one period by joining a single-average exponential frame to the EMA
 * lane kernel. The frame seeds each asset's lane with the mean of its first values, then the
 * driver advances the lanes.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wilders.hpp"

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wilders {

namespace core = indicators::wilders;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<ema_simd::Stage<double>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    ema_simd::run_single<K>(in, out, states);
  }
};

struct Frame : exponential_frames::SingleAssetsFrame<core::IndicatorState, core::multipliers, true, Driver> {
  static LaneState seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    // The settings go into the lane beside the mean because the driver's run receives no
    // parameters and works from the lane states alone.
    return lane(p, core::mean(in[0], p, +0.0));  // summed from +0.0, unlike the one-series seed
  }
};

}  // namespace

using WildersDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::wilders
