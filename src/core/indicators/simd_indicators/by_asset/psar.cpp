#include "indicators/psar.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/psar_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::psar {

namespace core = indicators::psar;

namespace {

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
  static psar_simd::Driver<road_train::NoParams> driver(const Settings&, indicator_types::OptionalOutputs) {
    return {};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::psar
