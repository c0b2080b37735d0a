/*
 * Runs the roofing filter over several assets in lanes under one pair of periods. Frame checks the
 * input, sizes the two output lines and seeds a lane per asset with the one-series warm-up; Driver
 * then advances the lanes, and state turns a finished lane back into the core's state. The seeding
 * also writes output, so layout and seed have to agree on where the lanes take over.
 */
#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/roofingfilter_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::roofingfilter {

namespace core = indicators::roofingfilter;
using Lane = roofingfilter_simd::Lane<double>;

namespace {

// Every lane carries its multipliers; each reads its own series.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    roofingfilter_simd::run<K>(in, out, states, false);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t ss_period;
    std::uint64_t hp_period;
    core::Multipliers multipliers;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t w = core::larger_count(options[0], options[1]);
    // One value more than the larger period is needed: periods 10 and 48 ask for 49. The addition
    // saturates, so a huge period cannot wrap round to a small length.
    if (auto ok = frames::each_long_enough(assets, common::sat_add(w, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    if (!common::valid_period(options[1])) return types::fail(types::IndicatorError::InvalidOptions);
    const std::uint64_t n_ss = common::to_count(options[0]), n_hp = common::to_count(options[1]);
    // Reached only after both periods have passed, so the multipliers are not built from a
    // rejected one.
    return Settings{n_ss, n_hp, core::multipliers(n_ss, n_hp)};
  }
  // The high-pass line is longer than the roofing line by W − n_hp cells,
  // which the seeding writes; the lanes write the rest.
  static frames::Layout<2> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::uint64_t w = core::warm_up(s.ss_period, s.hp_period);
    return {.warm_up = w,
            .lookback = 0,
            .lengths = {length - w, indicator_types::selected(flags, 0) ? length - s.hp_period : 0}};
  }
  static Lane seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return roofingfilter_simd::lane_of(
        core::State::init_state(in[0], s.ss_period, s.hp_period, s.multipliers, lines[1]), s.multipliers);
  }
  static Driver driver(const Settings&, indicator_types::OptionalOutputs) { return {}; }
  // The multipliers come from the settings, the same ones seed put into the lane; only the running
  // filter values are read back from it.
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, Lane&& lane) {
    return {s.multipliers, roofingfilter_simd::state_of(lane)};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::roofingfilter
