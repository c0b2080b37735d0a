#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/rsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::rsi {

namespace core = indicators::rsi;
using Lane = rsi_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<ema_simd::Params, K>) const {
    rsi_simd::run<K>(in, out, states);
  }
};

struct Frame : relative_strength_frames::PeriodOptions<core::min_length> {
  static constexpr std::size_t outputs = 1;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.period + 1, .lookback = 0, .lengths = {length - p.period - 1}};
  }
  static Lane seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return rsi_simd::lane(core::State::init_state(in[0], p.period), p.multipliers);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, Lane&& s) {
    return {rsi_simd::state(s), p.multipliers};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::rsi
