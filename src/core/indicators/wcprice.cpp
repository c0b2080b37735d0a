/*
 * Passes the inputs and `value` to the shared price transform; the first calculation and later
 * batches both go through `process`, so they compute a bar the same way.
 */
#include "indicators/wcprice.hpp"

#include "indicators/price_transform.hpp"

namespace orvik::indicators::wcprice {

types::Result<indicator_types::Outputs> process(const indicator_types::Inputs<kInputs>& inputs) {
  return price_transform::compute(inputs, value);
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>&,
                                                                      indicator_types::OptionalOutputs) {
  // The result goes on unexamined, errors included.
  return price_transform::with_state<IndicatorState>(process(inputs));
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // Reads and changes nothing in the state, so the outputs depend on this batch's inputs alone.
  return process(inputs);
}

}  // namespace orvik::indicators::wcprice
