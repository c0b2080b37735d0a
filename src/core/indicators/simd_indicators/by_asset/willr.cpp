#include "indicators/simd_indicators/by_asset/willr.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/willr_frames.hpp"
#include "indicators/simd_indicators/willr_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::willr {

namespace core = indicators::willr;

template <std::size_t K>
void WillrDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<road_train::NoParams, K>) const {
  ORVIK_ASSERT(!inputs[0].empty(), "willr lane without input series");
  // All lanes share the lookback, so lane 0's window gives the run for all.
  const std::size_t window = inputs[0][willr_simd::kHigh].size();
  const std::size_t run = window > period ? window - period : 0;
  const willr_simd::Selection selection{has_optional, has_min, has_max};
  willr_simd::advance<K>(inputs, outputs, states, run, Counts<K>::splat(period - 1), selection, [&](std::size_t i) {
    willr_simd::Bar<K> bar;
    for (std::size_t s = 0; s < 3; ++s)
      bar[s] = Lanes<K>::gather([&](std::size_t l) { return inputs[l][s][period + i]; });
    return bar;
  });
}

#define ORVIK_WILLR_KERNEL(K)                                                                   \
  template void WillrDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                         road_train::LaneStates<core::State, K>,                \
                                         road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_WILLR_KERNEL(1)
ORVIK_WILLR_KERNEL(2)
ORVIK_WILLR_KERNEL(4)
ORVIK_WILLR_KERNEL(8)
ORVIK_WILLR_KERNEL(16)
#undef ORVIK_WILLR_KERNEL

namespace {

struct Frame : willr_frames::Description {
  using Settings = std::uint64_t;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<3, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = core::period_of(options);
    if (auto ok = frames::each_valid(assets, core::min_length(p)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }

  static WillrDriver driver(const Settings& p, indicator_types::OptionalOutputs flags) {
    const willr_simd::Selection s = willr_simd::Selection::from(flags);
    return {p, s.has_optional, s.has_min, s.has_max};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_WILLR_BY_ASSETS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 1>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_WILLR_BY_ASSETS(2)
ORVIK_WILLR_BY_ASSETS(4)
ORVIK_WILLR_BY_ASSETS(8)
ORVIK_WILLR_BY_ASSETS(16)
#undef ORVIK_WILLR_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::willr
