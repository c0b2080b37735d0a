/*
 * Binds the shared volume_index templates to this indicator's kMoves rule and its nvi state field.
 * Both entry points pass the same pair, so a continued state follows the rule it was started with;
 * the output flags are ignored.
 */
#include "indicators/nvi.hpp"

namespace orvik::indicators::nvi {

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs) {
  return volume_index::indicator<kMoves, &IndicatorState::nvi, IndicatorState>(inputs);
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  return volume_index::batch<kMoves, &IndicatorState::nvi>(*this, inputs);
}

}  // namespace orvik::indicators::nvi
