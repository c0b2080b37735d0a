/*
 * Computes volatility over several periods of one series. Frame seeds a core::State per period,
 * Driver advances the lanes, and the final state is stored with the multiplier of its window. The
 * parameters are a stddev_simd::Window, which carries the period and that multiplier.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/volatility.hpp"

#include "indicators/simd_indicators/deviation_frames.hpp"
#include "indicators/simd_indicators/volatility_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::volatility {

namespace core = indicators::volatility;

namespace {

using Params = stddev_simd::Window;

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<Params, K> params) const {
    // The parameters go to the kernel whole instead of through a lookup by lane, so it can see the
    // periods of the group together.
    volatility_simd::run_options<K>(inputs, outputs, states, params);
  }
};

// A NaN period, which would count as 0 (a ring without slots), is refused
// with the periods below 1.
struct Frame : deviation_frames::PeriodSets<2> {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return deviation_frames::returns_layout(p.period, length);
  }

  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    // The output lines are ignored: seeding builds the state and writes no value.
    return LaneState::init_state(in[0], p.period);
  }

  static Driver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& final) {
    // The multiplier is taken from the same Window that the lane ran with, so a continued run
    // scales its values alike.
    return {std::move(final), p.multiplier};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::volatility
