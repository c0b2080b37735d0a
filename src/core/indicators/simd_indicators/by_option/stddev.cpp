#include "indicators/simd_indicators/by_option/stddev.hpp"

#include "indicators/simd_indicators/deviation_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::stddev {

namespace core = indicators::stddev;
template <std::size_t K>
void StddevDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                            road_train::LaneStates<core::State, K> states,
                            road_train::LaneParams<Params, K> params) const {
  // Lookbacks differ from lane to lane; the output window is the run.
  stddev_simd::run_stddev<K>(inputs, outputs, states, outputs[0][0].size(),
                             [&](std::size_t k) { return *params[k]; }, with_sma);
}

#define ORVIK_STDDEV_KERNEL(K)                                                                         \
  template void StddevDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,      \
                                          road_train::LaneStates<core::State, K>,                     \
                                          road_train::LaneParams<Params, K>) const;
ORVIK_STDDEV_KERNEL(1)
ORVIK_STDDEV_KERNEL(2)
ORVIK_STDDEV_KERNEL(4)
ORVIK_STDDEV_KERNEL(8)
ORVIK_STDDEV_KERNEL(16)
#undef ORVIK_STDDEV_KERNEL

namespace {

struct Frame : deviation_frames::PeriodSets<1> {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return deviation_frames::window_layout<2>(p.period, length, {true, indicator_types::selected(flags, 0)});
  }

  static core::State seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return core::State::init_state(in[0].first(p.period));
  }

  static StddevDriver driver(indicator_types::OptionalOutputs flags) { return {indicator_types::selected(flags, 0)}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, core::State&& final) {
    return IndicatorState::make(in[0], p.period, final, p.multiplier);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_STDDEV_BY_OPTIONS(N)                                                                           \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_STDDEV_BY_OPTIONS(2)
ORVIK_STDDEV_BY_OPTIONS(4)
ORVIK_STDDEV_BY_OPTIONS(8)
ORVIK_STDDEV_BY_OPTIONS(16)
#undef ORVIK_STDDEV_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::stddev
