/*
 * Forwards both the whole-series call and the streaming batch to the shared volume index code,
 * fixing the same move rule and the same index field for each.
 */
#include "indicators/pvi.hpp"

namespace orvik::indicators::pvi {

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs) {
  return volume_index::indicator<kMoves, &IndicatorState::pvi, IndicatorState>(inputs);
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // Passes the state itself, whereas the whole-series call names only its type and starts from the
  // inputs.
  return volume_index::batch<kMoves, &IndicatorState::pvi>(*this, inputs);
}

}  // namespace orvik::indicators::pvi
