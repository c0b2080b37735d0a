#include "indicators/simd_indicators/by_option/supersmoother.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/supersmoother_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::supersmoother {

namespace core = indicators::supersmoother;
using Lane = supersmoother_simd::Lane<double>;

namespace {

// One option set, converted once per call.
struct Set {
  std::uint64_t period;
  core::Multipliers multipliers;
};

// Every lane carries its set's multipliers; all read lane 0's series, since
// every set stands at the same bar of it.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Set, K>) const {
    supersmoother_simd::run<K>(in, out, states, true);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = Set;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t n = common::to_count(set[0]);
    return {n, core::multipliers(n)};
  }
  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.period, .lookback = 0, .lengths = {length - p.period}};
  }
  static Lane seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    core::State st;
    st.warm_up(in[0].first(p.period), p.multipliers);
    return supersmoother_simd::lane_of(st, p.multipliers);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, Lane&& lane) {
    return {p.multipliers, supersmoother_simd::state_of(lane)};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::supersmoother
