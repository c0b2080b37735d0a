/*
 * Provides momentum by handing inputs, options and flags unchanged to the shared lagged-difference
 * template under mom::Rule.
 */
#include "indicators/mom.hpp"

#include "indicators/lagged_difference_impl.hpp"

namespace orvik::indicators::lagged_difference {
// Pairs with the extern template declaration in mom.hpp, which stops including units instantiating
// these members themselves; without it they could fail to link.
template struct IndicatorState<mom::Rule>;
}

namespace orvik::indicators::mom {

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return lagged_difference::indicator<Rule>(inputs, options, flags);
}

}  // namespace orvik::indicators::mom
