#include "indicators/simd_indicators/by_asset/vwma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/vwma_simd.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vwma {

namespace core = indicators::vwma;
using types::IndicatorError;

template <std::size_t K>
void VwmaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                          road_train::LaneStates<core::State, K> states,
                          road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the lookback, so lane 0's window gives the run for all.
  const std::size_t window = inputs[0][0].size();
  std::array<std::uint64_t, K> periods;
  periods.fill(period);
  vwma_simd::advance<K>(states, inputs, periods, window_lanes::lines(outputs), window > period ? window - period : 0);
}

#define ORVIK_VWMA_KERNEL(K)                                                                                \
  template void VwmaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,             \
                                        road_train::LaneStates<core::State, K>,                            \
                                        road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_VWMA_KERNEL(1)
ORVIK_VWMA_KERNEL(2)
ORVIK_VWMA_KERNEL(4)
ORVIK_VWMA_KERNEL(8)
ORVIK_VWMA_KERNEL(16)
#undef ORVIK_VWMA_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Settings = std::uint64_t;  // the period

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<2, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_valid(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would count as an empty window.
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return p;
  }

  static frames::Layout<1> layout(const Settings& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p, .lookback = p, .lengths = {length - p}};
  }

  static LaneState seed(const Settings& p, const indicator_types::Inputs<2>& in, const frames::Lines<1>&) {
    return LaneState::init_state(in[0], in[1], p);
  }

  static VwmaDriver driver(const Settings& p, indicator_types::OptionalOutputs) { return {p}; }

  static IndicatorState state(const Settings& p, const indicator_types::Inputs<2>& in, LaneState&& final) {
    return IndicatorState::make(in[0], in[1], p, final);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<2>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_VWMA_BY_ASSETS(N)                                                                             \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<2>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_VWMA_BY_ASSETS(2)
ORVIK_VWMA_BY_ASSETS(4)
ORVIK_VWMA_BY_ASSETS(8)
ORVIK_VWMA_BY_ASSETS(16)
#undef ORVIK_VWMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::vwma
