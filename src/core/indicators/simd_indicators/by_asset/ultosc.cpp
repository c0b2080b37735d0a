#include "indicators/simd_indicators/by_asset/ultosc.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ultosc {

namespace core = indicators::ultosc;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs,
    const std::array<double, core::kOptions>& options, indicator_types::OptionalOutputs optional_outputs) {
  return one_series_frames::by_assets<core::indicator>(inputs, options, optional_outputs, core::min_length,
                                                       core::valid_options);
}

#define ORVIK_ULTOSC_BY_ASSETS(N)                                                                            \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>(   \
      const std::array<indicator_types::Inputs<core::kInputs>, N>&, const std::array<double, core::kOptions>&, \
      indicator_types::OptionalOutputs);
ORVIK_ULTOSC_BY_ASSETS(2)
ORVIK_ULTOSC_BY_ASSETS(4)
ORVIK_ULTOSC_BY_ASSETS(8)
ORVIK_ULTOSC_BY_ASSETS(16)
#undef ORVIK_ULTOSC_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::ultosc
