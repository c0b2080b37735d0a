/*
 * Instantiates apo's pair templates for the percentage formula, matching the header's extern
 * declarations, and forwards the calculation to apo's shared code with that formula.
 */
#include "indicators/ppo.hpp"

#include "indicators/apo_impl.hpp"

namespace orvik::indicators {

template struct apo::PairState<ppo::Percentage>;
template struct apo::PairIndicatorState<ppo::Percentage>;

types::Result<indicator_types::Calculation<ppo::IndicatorState>> ppo::indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs flags) {
  return apo::calculate<Percentage>(inputs, options, flags);
}

}  // namespace orvik::indicators
