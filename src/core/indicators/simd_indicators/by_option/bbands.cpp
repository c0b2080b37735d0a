#include "indicators/simd_indicators/by_option/bbands.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/deviation_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::bbands {

namespace core = indicators::bbands;
using types::IndicatorError;

template <std::size_t K>
void BbandsDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                            road_train::LaneStates<indicators::stddev::State, K> states,
                            road_train::LaneParams<Params, K> params) const {
  // Lookbacks differ from lane to lane; the output window is the run.
  bbands_simd::run_bands<K>(inputs, outputs, states, outputs[0][0].size(),
                            [&](std::size_t k) -> const Params& { return *params[k]; });
}

#define ORVIK_BBANDS_KERNEL(K)                                                                         \
  template void BbandsDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,      \
                                          road_train::LaneStates<indicators::stddev::State, K>,       \
                                          road_train::LaneParams<Params, K>) const;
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
  using Params = bbands::Params;

  static std::uint64_t min_length(const std::array<double, 2>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }

  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!core::valid_options(set[0], set[1])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 2>& set) {
    const stddev_simd::Window w = deviation_frames::window(common::to_count(set[0]));
    return {w.multiplier, w.period, set[1]};
  }

  static frames::Layout<3> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return deviation_frames::window_layout<3>(p.period, length, {true, true, true});
  }

  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<3>&) {
    return LaneState::init_state(in[0].first(p.period));
  }

  static BbandsDriver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, LaneState&& final) {
    return IndicatorState::make(in[0], p.period, final, p.multiplier, p.std_dev);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 2>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_BBANDS_BY_OPTIONS(N)                                                                           \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 2>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_BBANDS_BY_OPTIONS(2)
ORVIK_BBANDS_BY_OPTIONS(4)
ORVIK_BBANDS_BY_OPTIONS(8)
ORVIK_BBANDS_BY_OPTIONS(16)
#undef ORVIK_BBANDS_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::bbands
