#include "indicators/simd_indicators/by_option/rsi.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/rsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::rsi {

namespace core = indicators::rsi;

template <std::size_t K>
void RsiDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<core::State, K> states, road_train::LaneParams<Params, K> params) const {
  const auto [e, a] = ema_simd::multiplier_lanes(params);
  auto s = rsi_simd::SimdState<K>::gather(states);
  ema_simd::lane_loop<K, 1, ema_simd::Input::Shared>(
      inputs, outputs, [&](const Lanes<K>& x) { return std::array<Lanes<K>, 1>{s.step(x, e, a)}; });
  s.write_states(states);
}

ORVIK_RELATIVE_STRENGTH_KERNELS(RsiDriver, core::State, Params)

namespace {

struct Frame : relative_strength_frames::PeriodOptions<core::min_length> {
  static constexpr std::size_t outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.period + 1, .lookback = 0, .lengths = {length - p.period - 1}};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return LaneState::init_state(in[0], p.period);
  }
  static RsiDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {s, p.multipliers};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_RSI_BY_OPTIONS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_RSI_BY_OPTIONS(2)
ORVIK_RSI_BY_OPTIONS(4)
ORVIK_RSI_BY_OPTIONS(8)
ORVIK_RSI_BY_OPTIONS(16)
#undef ORVIK_RSI_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::rsi
