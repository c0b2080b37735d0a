#include "indicators/simd_indicators/by_asset/zlema.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"
#include "indicators/simd_indicators/zlema_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::zlema {

namespace core = indicators::zlema;
using types::IndicatorError;

template <std::size_t K>
void ZlemaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the lookback, so lane 0's window gives the run for all.
  const std::size_t window = inputs[0][0].size();
  std::array<std::uint64_t, K> lookbacks;
  lookbacks.fill(lag);
  zlema_simd::advance<K>(states, inputs, lookbacks, window_lanes::lines(outputs), window > lag ? window - lag : 0);
}

#define ORVIK_ZLEMA_KERNEL(K)                                                                               \
  template void ZlemaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,            \
                                         road_train::LaneStates<core::State, K>,                           \
                                         road_train::LaneParams<road_train::NoParams, K>) const;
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
  struct Settings {
    std::uint64_t period;
    std::uint64_t lag;  // the lookback
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, core::min_length(p)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return Settings{p, core::lookback(p)};
  }

  static frames::Layout<1> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = s.lag, .lookback = s.lag, .lengths = {length - s.lag}};
  }

  static LaneState seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return LaneState::init_state(in[0], s.period);
  }

  static ZlemaDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.lag}; }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, LaneState&& final) {
    return IndicatorState::make(in[0], final, s.lag);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_ZLEMA_BY_ASSETS(N)                                                                            \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_ZLEMA_BY_ASSETS(2)
ORVIK_ZLEMA_BY_ASSETS(4)
ORVIK_ZLEMA_BY_ASSETS(8)
ORVIK_ZLEMA_BY_ASSETS(16)
#undef ORVIK_ZLEMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::zlema
