#include "indicators/simd_indicators/by_option/sma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::sma {

namespace core = indicators::sma;
using types::IndicatorError;

template <std::size_t K>
void SmaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<double, K> states, road_train::LaneParams<Params, K> params) const {
  // Lookbacks differ from lane to lane; the output window is the run.
  const std::size_t run = outputs[0][0].size();
  std::array<const double*, K> newest, leaving;
  std::array<double*, K> out;
  std::array<double, K> multipliers, sums;
  for (std::size_t j = 0; j < K; ++j) {
    leaving[j] = inputs[j][0].data();
    newest[j] = leaving[j] + params[j]->period;
    out[j] = outputs[j][0].data();
    multipliers[j] = params[j]->multiplier;
    sums[j] = *states[j];
  }
  sma_simd::advance<K>(newest.data(), leaving.data(), out.data(), multipliers.data(), sums.data(), run);
  for (std::size_t j = 0; j < K; ++j) *states[j] = sums[j];
}

#define ORVIK_SMA_KERNEL(K)                                                                            \
  template void SmaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,         \
                                       road_train::LaneStates<double, K>, road_train::LaneParams<Params, K>) const;
ORVIK_SMA_KERNEL(1)
ORVIK_SMA_KERNEL(2)
ORVIK_SMA_KERNEL(4)
ORVIK_SMA_KERNEL(8)
ORVIK_SMA_KERNEL(16)
#undef ORVIK_SMA_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = double;
  using IndicatorState = core::IndicatorState;
  using Params = sma::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }

  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, 1.0 / static_cast<double>(p)};
  }

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.period, .lookback = p.period, .lengths = {length - p.period}};
  }

  static double seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return core::seed_sum(in[0], p.period);
  }

  static SmaDriver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, double&& sum) {
    return IndicatorState::make(in[0], p.period, sum, p.multiplier);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_options<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_SMA_BY_OPTIONS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_SMA_BY_OPTIONS(2)
ORVIK_SMA_BY_OPTIONS(4)
ORVIK_SMA_BY_OPTIONS(8)
ORVIK_SMA_BY_OPTIONS(16)
#undef ORVIK_SMA_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::sma
