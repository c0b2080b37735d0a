#include "indicators/simd_indicators/by_asset/sma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::sma {

namespace core = indicators::sma;
using types::IndicatorError;

template <std::size_t K>
void SmaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                         road_train::LaneStates<double, K> states,
                         road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the lookback, so lane 0's window gives the run for all.
  const std::size_t window = inputs[0][0].size();
  const std::size_t run = window > period ? window - period : 0;
  std::array<const double*, K> newest, leaving;
  std::array<double*, K> out;
  std::array<double, K> multipliers, sums;
  for (std::size_t j = 0; j < K; ++j) {
    leaving[j] = inputs[j][0].data();
    newest[j] = leaving[j] + period;
    out[j] = outputs[j][0].data();
    multipliers[j] = inv_period;
    sums[j] = *states[j];
  }
  sma_simd::advance<K>(newest.data(), leaving.data(), out.data(), multipliers.data(), sums.data(), run);
  for (std::size_t j = 0; j < K; ++j) *states[j] = sums[j];
}

#define ORVIK_SMA_KERNEL(K)                                                                            \
  template void SmaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,         \
                                       road_train::LaneStates<double, K>, road_train::LaneParams<road_train::NoParams, K>) const;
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
  struct Settings {
    std::uint64_t period;
    double multiplier;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return Settings{p, 1.0 / static_cast<double>(p)};
  }

  static frames::Layout<1> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = s.period, .lookback = s.period, .lengths = {length - s.period}};
  }

  static double seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return core::seed_sum(in[0], s.period);
  }

  static SmaDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.multiplier, s.period}; }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>& in, double&& sum) {
    return IndicatorState::make(in[0], s.period, sum, s.multiplier);
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_SMA_BY_ASSETS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_SMA_BY_ASSETS(2)
ORVIK_SMA_BY_ASSETS(4)
ORVIK_SMA_BY_ASSETS(8)
ORVIK_SMA_BY_ASSETS(16)
#undef ORVIK_SMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::sma
