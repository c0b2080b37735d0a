#include "indicators/simd_indicators/by_asset/cmo.hpp"

#include "indicators/simd_indicators/cmo_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cmo {

namespace core = indicators::cmo;

// One period for every lane.
struct CmoDriver {
  std::uint64_t period;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    cmo_simd::advance<K>(inputs, outputs, states, [&](std::size_t) { return period; });
  }
};

namespace {

struct Frame : cmo_simd::Lane {
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    return period_checks::assets_then_period(assets, options[0], 2);
  }

  // All N assets in one lane-parallel pass.
  template <std::size_t N>
  static std::array<core::State, N> seed_lanes(Settings period, const frames::Assets<1, N>& assets,
                                               const std::array<frames::Lines<1>, N>&) {
    std::array<std::span<const double>, N> series;
    for (std::size_t i = 0; i < N; ++i) series[i] = assets[i][0];
    std::array<core::State, N> seeds;
    std::array<core::State*, N> to;
    for (std::size_t i = 0; i < N; ++i) to[i] = &seeds[i];
    cmo_simd::SimdState<N>::init_state(series, period).write_states(to);
    return seeds;
  }

  static CmoDriver driver(Settings period, indicator_types::OptionalOutputs) { return {period}; }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_CMO_BY_ASSETS(N)                                                                             \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>(   \
      const std::array<indicator_types::Inputs<core::kInputs>, N>&, const std::array<double, 1>&,           \
      indicator_types::OptionalOutputs);
ORVIK_CMO_BY_ASSETS(2)
ORVIK_CMO_BY_ASSETS(4)
ORVIK_CMO_BY_ASSETS(8)
ORVIK_CMO_BY_ASSETS(16)
#undef ORVIK_CMO_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::cmo
