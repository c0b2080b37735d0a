/*
 * Runs Bollinger Bands over several assets in lanes, building on the standard deviation's window
 * sums. Frame checks the assets and options, sizes the three lines, seeds one lane per asset and
 * turns each final lane back into a one-series state; the group driver steps the lanes in between.
 */
#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/bbands_simd.hpp"
#include "indicators/simd_indicators/deviation_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::bbands {

namespace core = indicators::bbands;
using Lane = bbands_simd::Lane<double>;

namespace {

using Driver = frames::GroupDriver<bbands_simd::Kernel<true>>;

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 3;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Settings = bbands_simd::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    // The options are judged here but passed on only as a flag, so that a too short asset can
    // still be reported before invalid options.
    auto w = deviation_frames::check_assets<1>(assets, options[0], core::valid_options(options[0], options[1]));
    if (!w) return types::fail(w.error());
    return Settings{w->multiplier, w->period, options[1]};
  }
  static frames::Layout<3> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    // The three bands are all mandatory, so the flags are ignored and each line is selected.
    return deviation_frames::window_layout<3>(s.period, length, {true, true, true});
  }
  // Each square rounded before it is added, from +0.0; every asset in one
  // pass, the lanes side by side.
  template <std::size_t N>
  static std::array<Lane, N> seed_lanes(const Settings& s, const frames::Assets<1, N>& assets) {
    return stddev_simd::seed_lanes(assets, s.period, [&](const indicators::stddev::State& sums) {
      return bbands_simd::lane(sums, s);
    });
  }
  // The driver carries only the period; the multiplier and deviation factor are handed to the
  // lanes in seed_lanes, through s.
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {{s.period}}; }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, Lane&& final) {
    return IndicatorState::make(in[0], s.period, stddev_simd::state(final), s.multiplier, s.std_dev);
  }
};

}  // namespace

using BbandsDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::bbands
