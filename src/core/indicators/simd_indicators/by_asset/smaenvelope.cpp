/*
 * Computes the SMA envelope of several assets in lanes under one period and one pair of
 * multipliers. Frame checks and converts the options once, seeds each lane with the sum of its
 * first window, and rebuilds the core's state from the finished lane; Driver advances the lanes in
 * between.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/smaenvelope.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/smaenvelope_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::smaenvelope {

namespace core = indicators::smaenvelope;
using Lane = smaenvelope_simd::Lane<double>;

namespace {

// The options after checking, shared by layout, seed, driver and state so that none of them
// converts again.
struct Converted {
  std::uint64_t period;
  core::Multipliers multipliers;
};

struct Driver {
  static constexpr bool by_pairs = true;
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // The callback is asked for a period by lane index; all lanes share one here, so the index is
    // ignored.
    smaenvelope_simd::run<K>(in, out, states, [&](std::size_t) { return period; });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 3;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Settings = Converted;  // the options as converted

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_long_enough(assets, core::min_length(options)); !ok) return types::fail(ok.error());
    // Comes after the lengths, so an asset that is too short decides the error even when the
    // options are bad too.
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    const std::uint64_t p = common::to_count(options[0]);
    return Settings{p, core::multipliers(p, options[1])};
  }
  static frames::Layout<3> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    // The first period values only fill the window: 100 values under period 20 give 80 cells in
    // each of the three lines. The subtraction relies on check having refused shorter assets.
    const std::size_t cells = length - s.period;
    return {.warm_up = s.period, .lookback = s.period, .lengths = {cells, cells, cells}};
  }
  static Lane seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<3>&) {
    // The sum and the watch must cover the same first period values, as the lane carries them on
    // together.
    return {indicators::sma::seed_sum(in[0], s.period), s.multipliers.first, s.multipliers.second, s.period,
            indicators::sma::seeded_watch(in[0].first(s.period))};
  }
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.period}; }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, Lane&& lane) {
    // The sum and the watch are taken from the lane as they stand, not computed again from the
    // series.
    return IndicatorState::make(in[0], s.period, lane.sum, s.multipliers, lane.watch);
  }
};

}  // namespace

using SmaEnvelopeDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::smaenvelope
