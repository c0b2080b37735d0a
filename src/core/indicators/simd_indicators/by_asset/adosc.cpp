/*
 * Computes the Chaikin oscillator of several assets under one pair of periods, in lanes. The check
 * yields the two periods as counts, and layout and seed both take that same pair, so line lengths
 * and lane states agree. The driver then advances the seeded states, which are turned back into
 * indicator states at the end.
 */
#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/adosc_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adosc {

namespace core = indicators::adosc;
using Lane = adosc_simd::LaneState;

namespace {

// Holds no periods: what the kernel needs of them must already be in the lane states that seed
// builds.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    adosc_simd::run<K, false>(in, out, states);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 4, options = 2, outputs = 4;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t short_count;
    std::uint64_t long_count;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<4, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    // The long period sets the length needed: with periods 3 and 10, a 9-bar series fails here,
    // before the options are judged.
    if (auto ok = frames::each_valid(assets, common::to_count(options[1])); !ok) return types::fail(ok.error());
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    return Settings{common::to_count(options[0]), common::to_count(options[1])};
  }
  static frames::Layout<4> layout(Settings s, std::size_t length, indicator_types::OptionalOutputs flags) {
    return adosc_simd::layout(s.short_count, s.long_count, length, flags);
  }
  static Lane seed(Settings s, const indicator_types::Inputs<4>& in, const frames::Lines<4>& lines) {
    return adosc_simd::seed(s.short_count, s.long_count, in, lines);
  }
  static Driver driver(Settings, indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Settings, const indicator_types::Inputs<4>&, Lane&& s) { return adosc_simd::state(s); }
};

}  // namespace

using AdoscDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::adosc
