#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/roofingfilter_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::roofingfilter {

namespace core = indicators::roofingfilter;
using Lane = roofingfilter_simd::Lane<double>;

namespace {

// One option set, converted once per call.
struct Set {
  std::uint64_t ss_period;
  std::uint64_t hp_period;
  core::Multipliers multipliers;
};

// Every lane carries its set's multipliers; all read lane 0's series, since
// every set stands at the same bar of it.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Set, K>) const {
    roofingfilter_simd::run<K>(in, out, states, true);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = Set;

  // The larger period decides, a NaN one ignored.
  static std::uint64_t min_length(const std::array<double, 2>& set) {
    return common::sat_add(core::larger_count(set[0], set[1]), 1);
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!common::valid_period(set[0]) || !common::valid_period(set[1]))
      return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) {
    const std::uint64_t n_ss = common::to_count(set[0]), n_hp = common::to_count(set[1]);
    return {n_ss, n_hp, core::multipliers(n_ss, n_hp)};
  }
  // The high-pass line is longer than the roofing line by W − n_hp cells,
  // which the seeding writes; the lanes write the rest.
  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::uint64_t w = core::warm_up(p.ss_period, p.hp_period);
    return {.warm_up = w,
            .lookback = 0,
            .lengths = {length - w, indicator_types::selected(flags, 0) ? length - p.hp_period : 0}};
  }
  static Lane seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return roofingfilter_simd::lane_of(
        core::State::init_state(in[0], p.ss_period, p.hp_period, p.multipliers, lines[1]), p.multipliers);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, Lane&& lane) {
    return {p.multipliers, roofingfilter_simd::state_of(lane)};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::roofingfilter
