#include "indicators/simd_indicators/by_option/chaikinmf.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/chaikinmf_simd/options.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::chaikinmf {

namespace core = indicators::chaikinmf;

template <std::size_t K>
void ChaikinMfDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                               road_train::LaneStates<core::IndicatorState, K> states,
                               road_train::LaneParams<Params, K> params) const {
  ORVIK_ASSERT(inputs[0].size() == 4, "chaikinmf lane without its four input series");
  // Every set stands at the same bar of the one series: lane 0's bars serve all.
  const std::size_t run = outputs[0][0].size();
  ad_simd::LaneBars series;
  for (std::size_t s = 0; s < 4; ++s) series[s] = inputs[0][s].data();
  std::array<std::uint64_t, K> periods;
  std::array<double*, K> out;
  for (std::size_t j = 0; j < K; ++j) {
    ORVIK_ASSERT(params[j] != nullptr, "chaikinmf lane without its option set");
    periods[j] = params[j]->period;
    out[j] = outputs[j][0].data();
  }
  chaikinmf_simd::options::advance<K>(states.data(), periods.data(), series, out.data(), run);
}

#define ORVIK_CHAIKINMF_KERNEL(K)                                                                   \
  template void ChaikinMfDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                             road_train::LaneStates<core::IndicatorState, K>,       \
                                             road_train::LaneParams<Params, K>) const;
ORVIK_CHAIKINMF_KERNEL(1)
ORVIK_CHAIKINMF_KERNEL(2)
ORVIK_CHAIKINMF_KERNEL(4)
ORVIK_CHAIKINMF_KERNEL(8)
ORVIK_CHAIKINMF_KERNEL(16)
#undef ORVIK_CHAIKINMF_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 4, options = 1, outputs = 1;
  using LaneState = core::IndicatorState;
  using IndicatorState = core::IndicatorState;
  using Params = chaikinmf::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return core::min_length(set); }

  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) { return {common::to_count(set[0])}; }

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.period, .lookback = 0, .lengths = {length - p.period}};
  }

  static LaneState seed(const Params& p, const indicator_types::Inputs<4>& in, const frames::Lines<1>&) {
    return core::IndicatorState::init_state(in, p.period);
  }

  static ChaikinMfDriver driver(indicator_types::OptionalOutputs) { return {}; }

  // The lanes kept every ring in the one-series layout.
  static IndicatorState state(const Params&, const indicator_types::Inputs<4>&, LaneState&& lane) {
    return std::move(lane);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<4>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_CHAIKINMF_BY_OPTIONS(N)                                                                       \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<4>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_CHAIKINMF_BY_OPTIONS(2)
ORVIK_CHAIKINMF_BY_OPTIONS(4)
ORVIK_CHAIKINMF_BY_OPTIONS(8)
ORVIK_CHAIKINMF_BY_OPTIONS(16)
#undef ORVIK_CHAIKINMF_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::chaikinmf
