#include "indicators/simd_indicators/by_option/zlema.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"
#include "indicators/simd_indicators/zlema_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::zlema {

namespace core = indicators::zlema;
using types::IndicatorError;

template <std::size_t K>
void ZlemaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<Params, K> params) const {
  // Lookbacks differ from lane to lane; the output window is the run.
  std::array<std::uint64_t, K> lookbacks;
  const auto lane_params = window_lanes::params(params);
  for (std::size_t k = 0; k < K; ++k) lookbacks[k] = lane_params[k]->lag;
  zlema_simd::advance<K>(states, inputs, lookbacks, window_lanes::lines(outputs), outputs[0][0].size());
}

#define ORVIK_ZLEMA_KERNEL(K)                                                                    \
  template void ZlemaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                         road_train::LaneStates<core::State, K>,                \
                                         road_train::LaneParams<Params, K>) const;
ORVIK_ZLEMA_KERNEL(1)
ORVIK_ZLEMA_KERNEL(2)
ORVIK_ZLEMA_KERNEL(4)
ORVIK_ZLEMA_KERNEL(8)
ORVIK_ZLEMA_KERNEL(16)
#undef ORVIK_ZLEMA_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = zlema::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return core::min_length(common::to_count(set[0]));
  }

  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {core::lookback(p), p};
  }

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.lag, .lookback = p.lag, .lengths = {length - p.lag}};
  }

  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return LaneState::init_state(in[0], p.period);
  }

  static ZlemaDriver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, LaneState&& final) {
    return IndicatorState::make(in[0], final, p.lag);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_ZLEMA_BY_OPTIONS(N)                                                                            \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_ZLEMA_BY_OPTIONS(2)
ORVIK_ZLEMA_BY_OPTIONS(4)
ORVIK_ZLEMA_BY_OPTIONS(8)
ORVIK_ZLEMA_BY_OPTIONS(16)
#undef ORVIK_ZLEMA_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::zlema
