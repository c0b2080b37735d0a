/*
 * Evaluates one series under N periods by calling the one-series calculation once per set, with no
 * lanes or shared stepping. Results therefore match single calls by construction, and the cost
 * grows with N.
 */
#include "indicators/simd_indicators/by_option/qstick.hpp"

#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::qstick {

namespace core = indicators::qstick;

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<core::kInputs>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  // The helper walks the sets and gathers their results; the lambda supplies only the calculation
  // for one set.
  return frames::each_option_set(inputs, options,
                                 [&](const indicator_types::Inputs<core::kInputs>& in, const std::array<double, 1>& set) {
                                   // The same optional-output flags go to every set, while the
                                   // core does its own checks on each call.
                                   return core::indicator(in, set, optional_outputs);
                                 });
}

#define ORVIK_QSTICK_BY_OPTIONS(N)                                                                             \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options<N>(   \
      const indicator_types::Inputs<core::kInputs>&, const std::array<std::array<double, 1>, N>&,            \
      indicator_types::OptionalOutputs);
// Only these four sizes have code to link to, since the template body is not in the header; keep
// the list equal to the header's extern declarations.
ORVIK_QSTICK_BY_OPTIONS(2)
ORVIK_QSTICK_BY_OPTIONS(4)
ORVIK_QSTICK_BY_OPTIONS(8)
ORVIK_QSTICK_BY_OPTIONS(16)
#undef ORVIK_QSTICK_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::qstick
