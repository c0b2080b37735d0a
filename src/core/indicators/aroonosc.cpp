/*
 * Instantiates the shared Aroon record and calculation with the oscillator's lines, which choose
 * the seed and what is written per bar.
 */
#include "indicators/aroonosc.hpp"

#include "indicators/aroon_impl.hpp"

namespace orvik::indicators::aroon {
// An explicit instantiation must stand in a namespace enclosing its template.
template struct Record<aroonosc::OscLines>;
}

namespace orvik::indicators::aroonosc {

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<aroon::kInputs>& inputs, const std::array<double, aroon::kOptions>& options,
    indicator_types::OptionalOutputs flags) {
  return aroon::calculate<OscLines>(inputs, options, flags);
}

}  // namespace orvik::indicators::aroonosc
