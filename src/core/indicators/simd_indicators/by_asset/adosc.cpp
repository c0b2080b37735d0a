#include "indicators/simd_indicators/by_asset/adosc.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/adosc_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adosc {

namespace core = indicators::adosc;

template <std::size_t K>
void AdoscDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                           road_train::LaneStates<core::State, K> states,
                           road_train::LaneParams<road_train::NoParams, K>) const {
  ORVIK_ASSERT(!inputs[0].empty(), "adosc lane without input series");
  // No lookback: every lane's windows hold exactly the run's bars.
  const std::size_t run = inputs[0][0].size();
  std::array<ad_simd::LaneBars, K> bars;
  std::array<const core::Multipliers*, K> m;
  for (std::size_t j = 0; j < K; ++j) {
    for (std::size_t s = 0; s < 4; ++s) bars[j][s] = inputs[j][s].data();
    m[j] = &multipliers;
  }
  const std::array<adosc_simd::LaneLines, K> lines = adosc_simd::lane_lines<K>(outputs);
  constexpr std::size_t G = std::min(K, adosc_simd::kPass);
  for (std::size_t j = 0; j < K; j += G) {
    const ad_simd::LaneBars* b = bars.data() + j;
    adosc_simd::advance_pass<G>(states.data() + j, m.data() + j, lines.data() + j, run,
                                [b](std::size_t t, const Lanes<G>& line) {
                                  return indicators::ad::accumulate_unfused(
                                      line, ad_simd::at<G>(b, ad_simd::kHigh, t), ad_simd::at<G>(b, ad_simd::kLow, t),
                                      ad_simd::at<G>(b, ad_simd::kClose, t), ad_simd::at<G>(b, ad_simd::kVolume, t));
                                });
  }
}

#define ORVIK_ADOSC_KERNEL(K)                                                                   \
  template void AdoscDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                         road_train::LaneStates<core::State, K>,                \
                                         road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_ADOSC_KERNEL(1)
ORVIK_ADOSC_KERNEL(2)
ORVIK_ADOSC_KERNEL(4)
ORVIK_ADOSC_KERNEL(8)
ORVIK_ADOSC_KERNEL(16)
#undef ORVIK_ADOSC_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 4, options = 2, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t short_count;
    std::uint64_t long_count;
    core::Multipliers multipliers;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<4, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t L = common::to_count(options[1]);
    if (auto ok = frames::each_valid(assets, L); !ok) return types::fail(ok.error());
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    const std::uint64_t S = common::to_count(options[0]);
    return Settings{S, L, core::multipliers(S, L)};
  }

  static frames::Layout<4> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    return adosc_simd::layout(s.short_count, s.long_count, length, flags);
  }

  static LaneState seed(const Settings& s, const indicator_types::Inputs<4>& in, const frames::Lines<4>& lines) {
    return adosc_simd::seed(s.short_count, s.long_count, in, lines);
  }

  static AdoscDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.multipliers}; }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<4>&, LaneState&& lane) {
    return {s.multipliers, lane};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<4>, N>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_ADOSC_BY_ASSETS(N)                                                                           \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<4>, N>&, const std::array<double, 2>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_ADOSC_BY_ASSETS(2)
ORVIK_ADOSC_BY_ASSETS(4)
ORVIK_ADOSC_BY_ASSETS(8)
ORVIK_ADOSC_BY_ASSETS(16)
#undef ORVIK_ADOSC_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::adosc
