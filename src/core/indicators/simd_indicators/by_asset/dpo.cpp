#include "indicators/dpo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/dpo_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dpo {

namespace core = indicators::dpo;
using Lane = dpo_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  dpo_simd::Params params;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    dpo_simd::run<K>(in, out, states, [&](std::size_t) -> const dpo_simd::Params& { return params; });
  }
};

struct Frame : dpo_simd::Lines {
  using Settings = dpo_simd::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const auto period = period_checks::assets_then_period(assets, options[0], 1);
    if (!period) return types::fail(period.error());
    return Settings::of(*period);
  }
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s}; }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::dpo
