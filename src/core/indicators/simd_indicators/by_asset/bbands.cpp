#include "indicators/simd_indicators/by_asset/bbands.hpp"

#include "indicators/simd_indicators/deviation_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::bbands {

namespace core = indicators::bbands;
template <std::size_t K>
void BbandsDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                            road_train::LaneStates<indicators::stddev::State, K> states,
                            road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the lookback, so lane 0's window gives the run for all.
  const std::size_t size = inputs[0][0].size();
  const std::size_t bars = size > params.period ? size - params.period : 0;
  bbands_simd::run_bands<K>(inputs, outputs, states, bars, [&](std::size_t) -> const auto& { return params; });
}

#define ORVIK_BBANDS_KERNEL(K)                                                                         \
  template void BbandsDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,      \
                                          road_train::LaneStates<indicators::stddev::State, K>,       \
                                          road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_BBANDS_KERNEL(1)
ORVIK_BBANDS_KERNEL(2)
ORVIK_BBANDS_KERNEL(4)
ORVIK_BBANDS_KERNEL(8)
ORVIK_BBANDS_KERNEL(16)
#undef ORVIK_BBANDS_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 3;
  using LaneState = indicators::stddev::State;
  using IndicatorState = core::IndicatorState;
  using Settings = bbands_simd::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    auto w = deviation_frames::check_assets<1>(assets, options[0], core::valid_options(options[0], options[1]));
    if (!w) return types::fail(w.error());
    return Settings{w->multiplier, w->period, options[1]};
  }

  static frames::Layout<3> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return deviation_frames::window_layout<3>(s.period, length, {true, true, true});
  }

  template <std::size_t N>
  static std::array<LaneState, N> seed_lanes(const Settings& s, const frames::Assets<1, N>& assets,
                                             const std::array<frames::Lines<3>, N>&) {
    return stddev_simd::seed_assets<N>(assets, s.period);
  }

  static BbandsDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s}; }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, LaneState&& final) {
    return IndicatorState::make(in[0], s.period, final, s.multiplier, s.std_dev);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_BBANDS_BY_ASSETS(N)                                                                           \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 2>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_BBANDS_BY_ASSETS(2)
ORVIK_BBANDS_BY_ASSETS(4)
ORVIK_BBANDS_BY_ASSETS(8)
ORVIK_BBANDS_BY_ASSETS(16)
#undef ORVIK_BBANDS_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::bbands
