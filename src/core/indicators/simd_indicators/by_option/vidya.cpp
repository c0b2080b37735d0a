#include "indicators/simd_indicators/by_option/vidya.hpp"

#include <algorithm>

#include "common.hpp"
#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_option::vidya {

namespace core = indicators::vidya;

template <std::size_t K>
void VidyaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<Params, K> params) const {
  // Options differ from lane to lane; the vidya window is the run.
  const vidya_simd::Wanted want{want_optional, {want_short_sma, want_long_sma, want_short_stddev, want_long_stddev}};
  vidya_simd::advance<K>(states, inputs, outputs, window_lanes::params(params), want, outputs[0][0].size());
}

#define ORVIK_VIDYA_KERNEL(K)                                                                           \
  template void VidyaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,    \
                                   road_train::LaneStates<core::State, K>, road_train::LaneParams<Params, K>) const;
ORVIK_VIDYA_KERNEL(1)
ORVIK_VIDYA_KERNEL(2)
ORVIK_VIDYA_KERNEL(4)
ORVIK_VIDYA_KERNEL(8)
ORVIK_VIDYA_KERNEL(16)
#undef ORVIK_VIDYA_KERNEL

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 3>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  // The series must serve the longest set before any option is judged.
  const std::span<const double> x = inputs[0];
  std::uint64_t need = 0;
  for (const auto& set : options) need = std::max(need, common::to_count(set[1]));
  if (auto ok = common::validate_inputs({x}, need); !ok) return types::fail(ok.error());
  for (const auto& set : options)
    if (auto ok = core::check_options(set); !ok) return types::fail(ok.error());

  std::array<Params, N> params;
  for (std::size_t i = 0; i < N; ++i) params[i] = vidya_simd::params_of(options[i]);
  std::vector<adaptive_frames::Lane<core::State, Params>> lanes;
  lanes.reserve(N);
  for (std::size_t i = 0; i < N; ++i) lanes.push_back(vidya_simd::seed(params[i], x, optional_outputs, &params[i]));
  const vidya_simd::Wanted want = vidya_simd::Wanted::of(optional_outputs);
  const VidyaDriver driver{want.any, want.line[0], want.line[1], want.line[2], want.line[3]};
  return adaptive_frames::drive<core::IndicatorState, core::State, Params, N>(
      adaptive_frames::same_series<N>(x), lanes, driver, [&](std::size_t i, core::State&& s) {
        const Params& p = params[i];
        return core::IndicatorState::make(x, s, p.periods.first, p.periods.second, p.multipliers.first,
                                          p.multipliers.second, p.alpha);
      });
}

#define ORVIK_VIDYA_BY_OPTIONS(N)                                                                                  \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>( \
      const indicator_types::Inputs<1>&, const std::array<std::array<double, 3>, N>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_VIDYA_BY_OPTIONS(2)
ORVIK_VIDYA_BY_OPTIONS(4)
ORVIK_VIDYA_BY_OPTIONS(8)
ORVIK_VIDYA_BY_OPTIONS(16)
#undef ORVIK_VIDYA_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::vidya
