#include "indicators/simd_indicators/by_option/ef.hpp"

#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/ef_simd.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_option::ef {

namespace core = indicators::ef;

template <std::size_t K>
void EfDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                        road_train::LaneStates<double, K> states,
                        road_train::LaneParams<std::uint64_t, K> params) const {
  // Periods differ from lane to lane; the output window is the run.
  std::array<std::uint64_t, K> periods;
  const auto lane_params = window_lanes::params(params);
  for (std::size_t k = 0; k < K; ++k) periods[k] = *lane_params[k];
  ef_simd::advance<K>(states, inputs, outputs, periods, outputs[0][0].size());
}

#define ORVIK_EF_KERNEL(K)                                                                            \
  template void EfDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,     \
                                   road_train::LaneStates<double, K>, road_train::LaneParams<std::uint64_t, K>) const;
ORVIK_EF_KERNEL(1)
ORVIK_EF_KERNEL(2)
ORVIK_EF_KERNEL(4)
ORVIK_EF_KERNEL(8)
ORVIK_EF_KERNEL(16)
#undef ORVIK_EF_KERNEL

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs) {
  const std::span<const double> x = inputs[0];
  const auto periods = adaptive_frames::periods_over_sets<N>(x, options);
  if (!periods) return types::fail(periods.error());
  const std::array<std::uint64_t, N>& p = *periods;

  std::vector<adaptive_frames::Lane<double, std::uint64_t>> lanes(N);
  for (std::size_t i = 0; i < N; ++i) {
    auto& lane = lanes[i];
    lane.lines.emplace_back(x.size() - p[i]);
    lane.state = core::init(x, p[i], lane.lines[0]);
    lane.windows = {adaptive_frames::tail(lane.lines[0], 1)};
    lane.warm_up = p[i] + 1;
    lane.params = &p[i];
  }
  return adaptive_frames::drive<core::IndicatorState, double, std::uint64_t, N>(
      adaptive_frames::same_series<N>(x), lanes, EfDriver{},
      [&](std::size_t i, double path) { return core::IndicatorState::make(x, p[i], path); });
}

#define ORVIK_EF_BY_OPTIONS(N)                                                                                  \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,                  \
      indicator_types::OptionalOutputs);
ORVIK_EF_BY_OPTIONS(2)
ORVIK_EF_BY_OPTIONS(4)
ORVIK_EF_BY_OPTIONS(8)
ORVIK_EF_BY_OPTIONS(16)
#undef ORVIK_EF_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::ef
