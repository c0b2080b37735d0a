/*
 * Runs Elder-ray under several periods on top of the single EMA frame. Frame keeps that frame's
 * checks and lane type but replaces its layout, seed and final state, because three series go in
 * and three lines come out. Each lane is seeded by the scalar EMA warm-up, then stepped by Driver.
 */
#include "indicators/elderray.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/elderray_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::elderray {

namespace core = indicators::elderray;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<ema_simd::Stage<double>, K> states,
                road_train::LaneParams<std::uint64_t, K>) const {
    // The periods go unused: each lane's state was already built for its period by seed.
    elderray_simd::run<K>(in, out, states);
  }
};

// The EMA frame's checks and factor pairs, with Elder-ray's three series and lines.
struct Frame
    : exponential_frames::SingleOptionsFrame<core::IndicatorState, indicators::ema::multipliers, false, Driver> {
  static constexpr std::size_t inputs = 3, outputs = 3;

  static frames::Layout<3> layout(Params p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return elderray_simd::layout(p, length, flags);
  }
  static LaneState seed(Params p, const indicator_types::Inputs<3>& in, const frames::Lines<3>&) {
    // Only the close, in[2], feeds the average; high and low play no part in the seed.
    return lane(p, indicators::ema::warm_up(in[2], p, indicators::ema::multipliers(p)));
  }
  static IndicatorState state(Params p, const indicator_types::Inputs<3>&, LaneState&& s) {
    return {indicators::ema::multipliers(p), s.value};
  }
};

}  // namespace

using EmaDriver = frames::OptionsDriverOf<Frame>;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::elderray
