/*
 * Computes the three bands of one series under several pairs of period and deviation factor. For
 * each set the frame checks the options, derives the window values, lays out the lines and seeds a
 * lane from the first window. The group driver then advances the lanes, and each final lane is
 * turned back into a one-series state.
 */
#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/bbands_simd.hpp"
#include "indicators/simd_indicators/deviation_frames.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::bbands {

namespace core = indicators::bbands;
using Lane = bbands_simd::Lane<double>;
using Params = bbands_simd::Params;

namespace {

using Driver = frames::GroupDriver<bbands_simd::Kernel<false>>;

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 3;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = bbands::Params;

  static std::uint64_t min_length(const std::array<double, 2>& set) {
    // One bar more than the period is needed, so a period of 20 asks for 21 bars. The addition
    // saturates because a wrapped sum would be small and let a huge period pass the length test.
    return common::sat_add(common::to_count(set[0]), 1);
  }
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!core::valid_options(set[0], set[1])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) {
    const stddev_simd::Window w = deviation_frames::window(common::to_count(set[0]));
    return {w.multiplier, w.period, set[1]};
  }
  static frames::Layout<3> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    // All three bands are written whatever the caller selects, so the optional flags are ignored
    // here and in driver.
    return deviation_frames::window_layout<3>(p.period, length, {true, true, true});
  }
  static Lane seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<3>&) {
    // Reads the first period values, which min_length guarantees are there.
    return bbands_simd::lane(indicators::stddev::State::init_state(in[0].first(p.period)), p);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, Lane&& final) {
    // The series is passed again because the saved state is built from it as well as from the
    // lane's final sums.
    return IndicatorState::make(in[0], p.period, stddev_simd::state(final), p.multiplier, p.std_dev);
  }
};

}  // namespace

using BbandsDriver = Driver;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::bbands
