/*
 * Slides a sine-wave transform over one series for several periods, a period per lane. The frame
 * sums each set's first window into a lane, the driver slides those sums bar by bar to write both
 * lines, and the returned state is rebuilt from the series instead of from the lane.
 */
#include "indicators/msw.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/msw_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::msw {

namespace core = indicators::msw;
using Lane = msw_simd::Lane<double>;

struct SetParams {
  std::uint64_t period;
  double inv_period;
};

struct MswDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<SetParams, K> params) const {
    msw_simd::slide_run<K>(in, out, states, [&](std::size_t j) { return params[j]->period; });
  }
};

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = SetParams;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    // One value beyond the window is needed: period 5 takes 6 prices. The saturating add keeps a
    // huge count from wrapping to a small length that would pass the test.
    return common::sat_add(common::to_count(set[0]), 1);
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    // Relies on the period check having run first, since a count of 0 would make the inverse
    // infinite.
    return {p, 1.0 / static_cast<double>(p)};
  }
  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    // With period 5 and 20 prices, the seed takes bars 0 to 4 and writes nothing; the lanes write
    // 15 cells per line, for bars 5 to 19.
    return {.warm_up = p.period, .lookback = p.period, .lengths = {length - p.period, length - p.period}};
  }
  // The first window as one blocked sum: below 8 prices a single chain,
  // without the one-series seed's four leading products.
  static Lane seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    const core::Twiddles t = core::precompute_twiddles(p.period, p.inv_period);
    const core::Sums s = core::blocked_sums(t.cos.data(), t.sin.data(), in[0].data(), p.period);
    const core::State r = core::rotation(p.inv_period);
    return {s.re, s.im, r.wr, r.wi, p.period, core::IndicatorState::watch_of(in[0].first(p.period))};
  }
  static MswDriver driver(indicator_types::OptionalOutputs) { return {}; }
  // The lane's final sums are dropped, so rounding gathered while sliding does not reach the state
  // a caller continues from.
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, Lane&&) {
    return IndicatorState::make(in[0], p.period, p.inv_period);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::msw
