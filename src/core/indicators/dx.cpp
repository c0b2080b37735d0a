/*
 * Produces the directional movement index by handing the directional indicator's shared driver a
 * last step of its own, both for a full series and for streamed bars.
 */
#include "indicators/dx.hpp"

namespace orvik::indicators::dx {

namespace {
// Both entry points pass this one function, so a streamed bar ends in the same formula as a bar of
// the first call.
constexpr auto kLast = [](const di::Sums<double>& s) { return std::array<double, 1>{index(s)}; };
}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return di::calculate<IndicatorState, 1>(inputs, options[0], flags, kLast);
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return di::advance<1>(state, multipliers, inputs, flags, kLast);
}

}  // namespace orvik::indicators::dx
