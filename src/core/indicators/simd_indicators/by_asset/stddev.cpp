#include "indicators/simd_indicators/by_asset/stddev.hpp"

#include "indicators/simd_indicators/deviation_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stddev {

namespace core = indicators::stddev;
template <std::size_t K>
void StddevDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                            road_train::LaneStates<core::State, K> states,
                            road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the lookback, so lane 0's window gives the run for all.
  const std::size_t size = inputs[0][0].size();
  const std::size_t bars = size > window.period ? size - window.period : 0;
  stddev_simd::run_stddev<K>(inputs, outputs, states, bars, [&](std::size_t) { return window; }, with_sma);
}

#define ORVIK_STDDEV_KERNEL(K)                                                                         \
  template void StddevDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,      \
                                          road_train::LaneStates<core::State, K>,                     \
                                          road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_STDDEV_KERNEL(1)
ORVIK_STDDEV_KERNEL(2)
ORVIK_STDDEV_KERNEL(4)
ORVIK_STDDEV_KERNEL(8)
ORVIK_STDDEV_KERNEL(16)
#undef ORVIK_STDDEV_KERNEL

namespace {

struct Frame : deviation_frames::PeriodAssets<1> {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    return deviation_frames::window_layout<2>(s.period, length, {true, indicator_types::selected(flags, 0)});
  }

  template <std::size_t N>
  static std::array<core::State, N> seed_lanes(const Settings& s, const frames::Assets<1, N>& assets,
                                               const std::array<frames::Lines<2>, N>&) {
    return stddev_simd::seed_assets<N>(assets, s.period);
  }

  static StddevDriver driver(const Settings& s, indicator_types::OptionalOutputs flags) {
    return {s, indicator_types::selected(flags, 0)};
  }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, core::State&& final) {
    return IndicatorState::make(in[0], s.period, final, s.multiplier);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_STDDEV_BY_ASSETS(N)                                                                           \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_STDDEV_BY_ASSETS(2)
ORVIK_STDDEV_BY_ASSETS(4)
ORVIK_STDDEV_BY_ASSETS(8)
ORVIK_STDDEV_BY_ASSETS(16)
#undef ORVIK_STDDEV_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::stddev
