#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stochrsi.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/stochrsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::stochrsi {

namespace core = indicators::stochrsi;
using stochrsi_simd::LaneState;
using Params = ema_simd::Params;  // the period and its RSI factors

namespace {

// A period per lane, in its parameter.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<Params, K> params) const {
    stochrsi_simd::run(in, out, states, [&](std::size_t j) { return params[j]->period; });
  }
};

struct Frame : relative_strength_frames::PeriodOptions<core::min_length> {
  static constexpr std::size_t outputs = 2;
  using LaneState = stochrsi_simd::LaneState;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return relative_strength_frames::stochrsi_layout(p.period, length, flags);
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return stochrsi_simd::lane(core::State::init_state(in[0], p.period, lines[stochrsi_simd::kRsi]), p.period,
                               p.multipliers);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p.period, p.multipliers, stochrsi_simd::state(std::move(s))};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::stochrsi
