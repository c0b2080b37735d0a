/*
 * Instantiates the pair oscillator for the plain difference and forwards the entry point to it.
 */
#include "indicators/apo.hpp"

#include "indicators/apo_impl.hpp"

namespace orvik::indicators::apo {

// The header declares both extern, so files including it link against these.
template struct PairState<Absolute>;
template struct PairIndicatorState<Absolute>;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // With a long count of 26, Absolute first gives a value at bar 25.
  return calculate<Absolute>(inputs, options, flags);
}

}  // namespace orvik::indicators::apo
