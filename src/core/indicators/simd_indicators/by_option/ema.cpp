/*
 * Runs the exponential moving average of one series under several periods. Frame takes its checks
 * and layout from the shared exponential frame and adds the seed; Driver then steps the seeded
 * lanes together.
 */
#include "indicators/ema.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::ema {

namespace core = indicators::ema;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<ema_simd::Stage<double>, K> states,
                road_train::LaneParams<std::uint64_t, K>) const {
    ema_simd::run_single<K>(in, out, states);
  }
};

struct Frame : exponential_frames::SingleOptionsFrame<core::IndicatorState, core::multipliers, false, Driver> {
  static LaneState seed(Params p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    // The scalar warm-up gives the lane its starting average, and the same period goes into the
    // lane so that later steps need no parameters.
    return lane(p, core::warm_up(in[0], p, core::multipliers(p)));
  }
};

}  // namespace

using EmaDriver = frames::OptionsDriverOf<Frame>;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::ema
