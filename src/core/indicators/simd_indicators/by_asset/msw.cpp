#include "indicators/msw.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/msw_simd.hpp"
#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::msw {

namespace core = indicators::msw;
using msw_simd::Nothing;

// The factors are the same for every run of the call: built once, here.
struct MswDriver {
  core::Twiddles twiddles;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Nothing, K>,
                road_train::LaneParams<road_train::NoParams, K>) const {
    msw_simd::window_run<K>(in, out, twiddles);
  }
};

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Nothing;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t period;
    double inv_period;
  };

  // Every asset's length first, then the period.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return Settings{p, 1.0 / static_cast<double>(p)};
  }
  static frames::Layout<2> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = s.period, .lookback = s.period, .lengths = {length - s.period, length - s.period}};
  }
  static Nothing seed(const Settings&, const indicator_types::Inputs<1>&, const frames::Lines<2>&) { return {}; }
  static MswDriver driver(const Settings& s, indicator_types::OptionalOutputs) {
    return {core::precompute_twiddles(s.period, s.inv_period)};
  }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, Nothing&&) {
    return IndicatorState::make(in[0], s.period, s.inv_period);
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

namespace {

// The longest period whose assets take the lanes: a lane sums its window
// afresh at every bar, P fused steps a part, where the one-series call
// slides its sums at the same cost whatever the period. Without the wide
// vectors a lane's steps cost about half again as much, and the one-series
// call overtakes the lanes sooner.
#ifdef __AVX__
constexpr std::uint64_t kLanesUpTo = 128;
#else
constexpr std::uint64_t kLanesUpTo = 80;
#endif

bool lanes(const std::array<double, 1>& options) {
  return !common::valid_period(options[0]) || common::to_count(options[0]) <= kLanesUpTo;
}

}  // namespace

// The lanes up to kLanesUpTo, each asset's one-series call beyond; the
// checks in the frame's order.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_lanes_or_one_series)
ORVIK_DEFINE_LANES_OR_EACH_BY_ASSETS_AS(core, Frame, indicator_by_assets_lanes_or_one_series, lanes(options))

}  // namespace orvik::indicators::simd_indicators::by_asset::msw
