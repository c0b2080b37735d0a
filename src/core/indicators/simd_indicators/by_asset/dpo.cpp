#include "indicators/simd_indicators/by_asset/dpo.hpp"

#include "indicators/simd_indicators/dpo_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dpo {

namespace core = indicators::dpo;

// One period for every lane. Whether `sma` is written follows from its
// output line, which the frame leaves empty when it is not selected.
struct DpoDriver {
  dpo_simd::Params params;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<double, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    dpo_simd::advance<K>(inputs, outputs, states, [&](std::size_t) -> const dpo_simd::Params& { return params; });
  }
};

namespace {

struct Frame : dpo_simd::Lane {
  using Settings = dpo_simd::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const auto period = period_checks::assets_then_period(assets, options[0], 1);
    if (!period) return types::fail(period.error());
    return Settings::of(*period);
  }

  static DpoDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s}; }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_DPO_BY_ASSETS(N)                                                                             \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>(   \
      const std::array<indicator_types::Inputs<core::kInputs>, N>&, const std::array<double, 1>&,           \
      indicator_types::OptionalOutputs);
ORVIK_DPO_BY_ASSETS(2)
ORVIK_DPO_BY_ASSETS(4)
ORVIK_DPO_BY_ASSETS(8)
ORVIK_DPO_BY_ASSETS(16)
#undef ORVIK_DPO_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::dpo
