#include "indicators/cmo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cmo_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cmo {

namespace core = indicators::cmo;
using Lane = cmo_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    cmo_simd::run<K>(in, out, states, [&](std::size_t) { return period; });
  }
};

struct Frame : cmo_simd::Lines {
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    return period_checks::assets_then_period(assets, options[0], 2);
  }
  static Driver driver(Settings period, indicator_types::OptionalOutputs) { return {period}; }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::cmo
