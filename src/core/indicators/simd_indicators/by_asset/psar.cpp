#include "indicators/psar.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/psar_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::psar {

namespace core = indicators::psar;
using Lane = psar_simd::Lane<double>;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    psar_simd::run<K>(in, out, states);
  }
};

struct Frame : psar_simd::Lines {
  using Settings = core::Options;

  // The options first, as each one-series call tests them, then asset by
  // asset its length and equal series.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<2, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    if (auto ok = frames::each_valid(assets, core::min_data()); !ok) return types::fail(ok.error());
    return Settings{options[0], options[1]};
  }
  static Driver driver(const Settings&, indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::psar
