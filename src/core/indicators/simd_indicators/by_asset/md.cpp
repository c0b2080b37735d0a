#include "indicators/simd_indicators/by_asset/md.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/md_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::md {

namespace core = indicators::md;
using Lane = md_simd::Lane<double>;

namespace {

struct Driver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    md_simd::run<K>(in, out, states, period);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
  static frames::Layout<2> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t cells = length - p;
    return {.warm_up = p, .lookback = p, .lengths = {cells, indicator_types::selected(flags, 0) ? cells : 0}};
  }
  static Lane seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return {indicators::sma::seed_sum(in[0], p), 1.0 / static_cast<double>(p)};
  }
  static Driver driver(Settings p, indicator_types::OptionalOutputs) { return {p}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>& in, Lane&& s) {
    return IndicatorState::make(in[0], p, s.sum, s.multiplier);
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::md
