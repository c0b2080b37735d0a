#include "indicators/simd_indicators/by_option/trima.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/trima_simd.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_option::trima {

namespace core = indicators::trima;
using types::IndicatorError;

template <std::size_t K>
void TrimaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<Params, K> params) const {
  // Lookbacks differ from lane to lane; the output window is the run.
  trima_simd::advance<K>(states, window_lanes::windows(inputs, 0), window_lanes::params(params),
                         window_lanes::lines(outputs), outputs[0][0].size());
}

#define ORVIK_TRIMA_KERNEL(K)                                                                    \
  template void TrimaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                         road_train::LaneStates<core::State, K>,                \
                                         road_train::LaneParams<Params, K>) const;
ORVIK_TRIMA_KERNEL(1)
ORVIK_TRIMA_KERNEL(2)
ORVIK_TRIMA_KERNEL(4)
ORVIK_TRIMA_KERNEL(8)
ORVIK_TRIMA_KERNEL(16)
#undef ORVIK_TRIMA_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = trima::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return core::min_data(common::to_count(set[0]));
  }

  // valid_period also turns NaN away, which would count as period 0: no window at all.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) { return Params::of(common::to_count(set[0])); }

  static frames::Layout<1> layout(const Params& w, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = w.period - 1, .lookback = w.period - 1, .lengths = {length - w.period + 1}};
  }

  static LaneState seed(const Params& w, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return LaneState::init_state(in[0], w.period);
  }

  static TrimaDriver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& w, const indicator_types::Inputs<1>& in, LaneState&& final) {
    return IndicatorState::make(in[0], final, w.period, w.multiplier);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_TRIMA_BY_OPTIONS(N)                                                                            \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_TRIMA_BY_OPTIONS(2)
ORVIK_TRIMA_BY_OPTIONS(4)
ORVIK_TRIMA_BY_OPTIONS(8)
ORVIK_TRIMA_BY_OPTIONS(16)
#undef ORVIK_TRIMA_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::trima
