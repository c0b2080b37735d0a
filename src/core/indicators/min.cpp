/*
 * Instantiates the shared rolling-extreme state and its one-input, one-option entry point for
 * min::Side, so their template bodies are compiled here.
 */
#include "indicators/min.hpp"

#include "indicators/rolling_extreme_impl.hpp"

namespace orvik::indicators::rolling_extreme {
template struct IndicatorState<min::Side>;
template types::Result<indicator_types::Calculation<IndicatorState<min::Side>>> indicator<min::Side>(
    const indicator_types::Inputs<1>&, const std::array<double, 1>&, indicator_types::OptionalOutputs);
}  // namespace orvik::indicators::rolling_extreme
