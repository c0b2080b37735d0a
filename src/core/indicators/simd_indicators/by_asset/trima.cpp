#include "indicators/simd_indicators/by_asset/trima.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/trima_simd.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trima {

namespace core = indicators::trima;
using types::IndicatorError;

template <std::size_t K>
void TrimaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the lookback p - 1, so lane 0's window gives the run for all.
  const std::size_t window = inputs[0][0].size();
  const std::size_t bars = window >= weights.period ? window - (weights.period - 1) : 0;
  std::array<const core::Weights*, K> w;
  w.fill(&weights);
  trima_simd::advance<K>(states, window_lanes::windows(inputs, 0), w, window_lanes::lines(outputs), bars);
}

#define ORVIK_TRIMA_KERNEL(K)                                                                                 \
  template void TrimaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,              \
                                         road_train::LaneStates<core::State, K>,                             \
                                         road_train::LaneParams<road_train::NoParams, K>) const;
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
  using Settings = core::Weights;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, core::min_data(p)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would count as period 0: no window at all.
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return core::Weights::of(p);
  }

  static frames::Layout<1> layout(const Settings& w, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = w.period - 1, .lookback = w.period - 1, .lengths = {length - w.period + 1}};
  }

  static LaneState seed(const Settings& w, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return LaneState::init_state(in[0], w.period);
  }

  static TrimaDriver driver(const Settings& w, indicator_types::OptionalOutputs) { return {w}; }

  static IndicatorState state(const Settings& w, const indicator_types::Inputs<1>& in, LaneState&& final) {
    return IndicatorState::make(in[0], final, w.period, w.multiplier);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_TRIMA_BY_ASSETS(N)                                                                            \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_TRIMA_BY_ASSETS(2)
ORVIK_TRIMA_BY_ASSETS(4)
ORVIK_TRIMA_BY_ASSETS(8)
ORVIK_TRIMA_BY_ASSETS(16)
#undef ORVIK_TRIMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::trima
