/*
 * Computes the forecast by handing the one-series call to linreg's shared calculation, with
 * TsfLines supplying the seed and bar step.
 */
#include "indicators/tsf.hpp"

namespace orvik::indicators::linreg {
// The header's extern declaration suppresses implicit instantiation, so users of the record's
// non-inline members link against this one.
template struct Record<tsf::TsfLines>;
}

namespace orvik::indicators::tsf {

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return linreg::calculate<TsfLines>(inputs, options, flags);
}

}  // namespace orvik::indicators::tsf
