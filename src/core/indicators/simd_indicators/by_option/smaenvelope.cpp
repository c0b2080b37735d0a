/*
 * Computes three equally long lines of one series under several option sets in lanes. Frame turns
 * each raw set into SetParams, sizes the lines and seeds a Lane from the first bars; Driver then
 * advances K lanes together, and the sum and watch left in each Lane go into the core's
 * IndicatorState.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/smaenvelope.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/smaenvelope_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::smaenvelope {

namespace core = indicators::smaenvelope;
using Lane = smaenvelope_simd::Lane<double>;

namespace {

struct SetParams {
  std::uint64_t period;
  core::Multipliers multipliers;
};

struct Driver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<SetParams, K> params) const {
    // Only the period is looked up per lane here; the multipliers already sit in each Lane, where
    // seed put them.
    smaenvelope_simd::run<K>(in, out, states, [&](std::size_t j) { return params[j]->period; });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 3;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = SetParams;

  // Receives sets that check has not yet passed, because the series length is judged before any
  // option.
  static std::uint64_t min_length(const std::array<double, 2>& set) { return core::min_length(set); }
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    // The multipliers are built from the converted count, not the raw double, so both fields rest
    // on the same period.
    return {p, core::multipliers(p, set[1])};
  }
  static frames::Layout<3> layout(const Params& s, std::size_t length, indicator_types::OptionalOutputs) {
    // Needs length to be at least the period, as the unsigned subtraction would wrap. With 10 bars
    // and period 3, each line gets 7 cells after a 3-bar warm-up.
    const std::size_t cells = length - s.period;
    return {.warm_up = s.period, .lookback = s.period, .lengths = {cells, cells, cells}};
  }
  static Lane seed(const Params& s, const indicator_types::Inputs<1>& in, const frames::Lines<3>&) {
    // The sum and the watch must cover the same first period bars, since the run continues from
    // both.
    return {indicators::sma::seed_sum(in[0], s.period), s.multipliers.first, s.multipliers.second, s.period,
            indicators::sma::seeded_watch(in[0].first(s.period))};
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& s, const indicator_types::Inputs<1>& in, Lane&& lane) {
    // The sum and watch come from the lane as the run left them; period and multipliers never
    // change, so they come from the parameters.
    return IndicatorState::make(in[0], s.period, lane.sum, s.multipliers, lane.watch);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::smaenvelope
