#include "indicators/simd_indicators/by_asset/supersmoother.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/supersmoother_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::supersmoother {

namespace core = indicators::supersmoother;
using Lane = supersmoother_simd::Lane<double>;

namespace {

// Every lane carries its multipliers; each reads its own series.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    supersmoother_simd::run<K>(in, out, states, false);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t period;
    core::Multipliers multipliers;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t n = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(n, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return Settings{n, core::multipliers(n)};
  }
  static frames::Layout<1> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = s.period, .lookback = 0, .lengths = {length - s.period}};
  }
  static Lane seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    core::State st;
    st.warm_up(in[0].first(s.period), s.multipliers);
    return supersmoother_simd::lane_of(st, s.multipliers);
  }
  static Driver driver(const Settings&, indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, Lane&& lane) {
    return {s.multipliers, supersmoother_simd::state_of(lane)};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::supersmoother
