/*
 * Runs one set of input series under several periods. Frame checks a period, derives its
 * parameters, lays out the three lines and seeds a State; Driver advances the seeded lanes, and
 * state joins each final State to its multipliers.
 */
#include "indicators/simd_indicators/by_option/trvi.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/trvi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::trvi {

namespace core = indicators::trvi;
using core::State;
using trvi_simd::Params;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<State, K> states,
                road_train::LaneParams<Params, K> params) const {
    trvi_simd::run_options<K>(in, out, states, params);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 3;
  using LaneState = State;
  using IndicatorState = core::IndicatorState;
  using Params = trvi_simd::Params;

  static std::uint64_t min_length(const std::array<double, options>& set) { return core::min_length(set); }
  // valid_period also turns NaN away, which would count as a ring of 0 slots.
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, options>& set) {
    // The count and its smoothing factors are derived together, so layout, seed, the kernel and
    // the final state all work from the same period.
    const std::uint64_t p = common::to_count(set[0]);
    return {p, ema::multipliers(p)};
  }
  // As over assets: at p = 1 the spare leading cell of ema takes bar 1.
  static frames::Layout<3> layout(const Params& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    // The warm-up spans two windows that share one bar: p = 14 gives 27 and p = 1 gives 1. A
    // period of 0 would wrap below zero, which check prevents by refusing it.
    return {.warm_up = 2 * s.period - 1, .lengths = core::lengths(length, s.period, flags)};
  }
  static State seed(const Params& s, const indicator_types::Inputs<inputs>& in, const frames::Lines<3>& lines) {
    // Only the tr and ema lines go to the seed; the remaining output line is not passed to it.
    return State::init_state(in, s.period, lines[core::kTr], lines[core::kEma]);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& s, const indicator_types::Inputs<inputs>&, State&& final) {
    // The lane's State is moved out and must not be read afterwards. The multipliers come from the
    // parameters, since the seed is built from the period alone.
    return {std::move(final), s.multipliers};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::trvi
