#include "indicators/simd_indicators/by_asset/ad.hpp"

#include "fault.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ad {

namespace core = indicators::ad;

template <std::size_t K>
void AdDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                        road_train::LaneStates<double, K> states,
                        road_train::LaneParams<road_train::NoParams, K>) const {
  ORVIK_ASSERT(!inputs[0].empty(), "ad lane without input series");
  // No lookback: every lane's windows hold exactly the run's bars.
  const std::size_t run = inputs[0][0].size();
  std::array<ad_simd::LaneBars, K> bars;
  std::array<double*, K> out;
  std::array<double, K> lines;
  for (std::size_t j = 0; j < K; ++j) {
    for (std::size_t s = 0; s < 4; ++s) bars[j][s] = inputs[j][s].data();
    out[j] = outputs[j][0].data();
    lines[j] = *states[j];
  }
  ad_simd::advance<K>(bars.data(), out.data(), lines.data(), run);
  for (std::size_t j = 0; j < K; ++j) *states[j] = lines[j];
}

#define ORVIK_AD_KERNEL(K)                                                                   \
  template void AdDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                      road_train::LaneStates<double, K>,                     \
                                      road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_AD_KERNEL(1)
ORVIK_AD_KERNEL(2)
ORVIK_AD_KERNEL(4)
ORVIK_AD_KERNEL(8)
ORVIK_AD_KERNEL(16)
#undef ORVIK_AD_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 4, options = 0, outputs = 1;
  using LaneState = double;
  using IndicatorState = core::IndicatorState;
  struct Settings {};

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<4, N>& assets, const std::array<double, 0>&,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_data()); !ok) return types::fail(ok.error());
    return Settings{};
  }

  static frames::Layout<1> layout(const Settings&, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = 0, .lookback = 0, .lengths = {length}};
  }

  static double seed(const Settings&, const indicator_types::Inputs<4>&, const frames::Lines<1>&) { return 0.0; }

  static AdDriver driver(const Settings&, indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Settings&, const indicator_types::Inputs<4>&, double&& line) { return {line}; }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<4>, N>& inputs, const std::array<double, 0>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_AD_BY_ASSETS(N)                                                                              \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<4>, N>&, const std::array<double, 0>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_AD_BY_ASSETS(2)
ORVIK_AD_BY_ASSETS(4)
ORVIK_AD_BY_ASSETS(8)
ORVIK_AD_BY_ASSETS(16)
#undef ORVIK_AD_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::ad
