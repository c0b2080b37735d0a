#include "indicators/simd_indicators/by_asset/ef.hpp"

#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/ef_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ef {

namespace core = indicators::ef;

template <std::size_t K>
void EfDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                        road_train::LaneStates<double, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the period, so lane 0's window gives the run for all.
  const std::size_t window = inputs[0][0].size();
  std::array<std::uint64_t, K> periods;
  periods.fill(period);
  ef_simd::advance<K>(states, inputs, outputs, periods, window > period + 1 ? window - period - 1 : 0);
}

#define ORVIK_EF_KERNEL(K)                                                                            \
  template void EfDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,     \
                                   road_train::LaneStates<double, K>, road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_EF_KERNEL(1)
ORVIK_EF_KERNEL(2)
ORVIK_EF_KERNEL(4)
ORVIK_EF_KERNEL(8)
ORVIK_EF_KERNEL(16)
#undef ORVIK_EF_KERNEL

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs) {
  const auto period = adaptive_frames::period_over_assets<N>(inputs, options[0]);
  if (!period) return types::fail(period.error());
  const std::uint64_t p = *period;

  const auto series = adaptive_frames::first_series<N>(inputs);
  std::vector<adaptive_frames::Lane<double>> lanes(N);
  for (std::size_t i = 0; i < N; ++i) {
    adaptive_frames::Lane<double>& lane = lanes[i];
    lane.lines.emplace_back(series[i].size() - p);
    lane.state = core::init(series[i], p, lane.lines[0]);
    lane.windows = {adaptive_frames::tail(lane.lines[0], 1)};
    lane.warm_up = p + 1;
  }
  return adaptive_frames::drive<core::IndicatorState, double, road_train::NoParams, N>(
      series, lanes, EfDriver{p},
      [&](std::size_t i, double path) { return core::IndicatorState::make(series[i], p, path); });
}

#define ORVIK_EF_BY_ASSETS(N)                                                                                 \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,                   \
      indicator_types::OptionalOutputs);
ORVIK_EF_BY_ASSETS(2)
ORVIK_EF_BY_ASSETS(4)
ORVIK_EF_BY_ASSETS(8)
ORVIK_EF_BY_ASSETS(16)
#undef ORVIK_EF_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::ef
