#include "indicators/simd_indicators/by_asset/vidya.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/vidya_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vidya {

namespace core = indicators::vidya;

template <std::size_t K>
void VidyaDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<road_train::NoParams, K>) const {
  // All lanes share the options, so lane 0's window gives the run for all.
  const vidya_simd::Params shared{multipliers, periods, alpha};
  std::array<const vidya_simd::Params*, K> lanes;
  lanes.fill(&shared);
  const vidya_simd::Wanted want{want_optional, {want_short_sma, want_long_sma, want_short_stddev, want_long_stddev}};
  const std::size_t window = inputs[0][0].size();
  vidya_simd::advance<K>(states, inputs, outputs, lanes, want, window > periods.second ? window - periods.second : 0);
}

#define ORVIK_VIDYA_KERNEL(K)                                                                           \
  template void VidyaDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>,    \
                                   road_train::LaneStates<core::State, K>, road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_VIDYA_KERNEL(1)
ORVIK_VIDYA_KERNEL(2)
ORVIK_VIDYA_KERNEL(4)
ORVIK_VIDYA_KERNEL(8)
ORVIK_VIDYA_KERNEL(16)
#undef ORVIK_VIDYA_KERNEL

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 3>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  // Every asset's length before the options.
  const std::uint64_t l = common::to_count(options[1]);
  for (const indicator_types::Inputs<1>& a : inputs)
    if (a[0].size() < l) return types::fail(types::IndicatorError::NotEnoughData);
  if (auto ok = core::check_options(options); !ok) return types::fail(ok.error());
  const vidya_simd::Params o = vidya_simd::params_of(options);

  const auto series = adaptive_frames::first_series<N>(inputs);
  std::vector<adaptive_frames::Lane<core::State>> lanes;
  lanes.reserve(N);
  for (std::size_t i = 0; i < N; ++i) lanes.push_back(vidya_simd::seed(o, series[i], optional_outputs));
  const vidya_simd::Wanted want = vidya_simd::Wanted::of(optional_outputs);
  const VidyaDriver driver{o.multipliers, o.periods, o.alpha, want.any, want.line[0], want.line[1], want.line[2],
                           want.line[3]};
  return adaptive_frames::drive<core::IndicatorState, core::State, road_train::NoParams, N>(
      series, lanes, driver, [&](std::size_t i, core::State&& s) {
        return core::IndicatorState::make(series[i], s, o.periods.first, o.periods.second, o.multipliers.first,
                                          o.multipliers.second, o.alpha);
      });
}

#define ORVIK_VIDYA_BY_ASSETS(N)                                                                                 \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 3>&,                       \
      indicator_types::OptionalOutputs);
ORVIK_VIDYA_BY_ASSETS(2)
ORVIK_VIDYA_BY_ASSETS(4)
ORVIK_VIDYA_BY_ASSETS(8)
ORVIK_VIDYA_BY_ASSETS(16)
#undef ORVIK_VIDYA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::vidya
