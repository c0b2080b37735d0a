#include "indicators/simd_indicators/by_option/cci.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::cci {

namespace core = indicators::cci;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<core::kInputs>& inputs, const std::array<std::array<double, core::kOptions>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return one_series_frames::by_options<core::indicator>(inputs, options, optional_outputs, core::min_length,
                                                        core::valid_options);
}

#define ORVIK_CCI_BY_OPTIONS(N)                                                                           \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>(  \
      const indicator_types::Inputs<core::kInputs>&, const std::array<std::array<double, core::kOptions>, N>&, \
      indicator_types::OptionalOutputs);
ORVIK_CCI_BY_OPTIONS(2)
ORVIK_CCI_BY_OPTIONS(4)
ORVIK_CCI_BY_OPTIONS(8)
ORVIK_CCI_BY_OPTIONS(16)
#undef ORVIK_CCI_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::cci
