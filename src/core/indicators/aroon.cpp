/*
 * Supplies the extremes seed and the trail check of the shared Aroon state, and instantiates the
 * record and calculation for the two-line indicator. That indicator starts from an expired state
 * instead of init_state, while check runs when a record is validated.
 */
#include "indicators/aroon.hpp"

#include "indicators/aroon_impl.hpp"

namespace orvik::indicators::aroon {

State State::init_state(std::span<const double> high, std::span<const double> low, std::uint64_t n) {
  ORVIK_ASSERT(n >= 1 && high.size() >= n && low.size() >= n, "aroon seed over too short a series");
  // A tracker of window n seeded at bar n - 1 scans bars 0 .. n - 1 with the
  // width a period of n uses.
  return {min::State::init_state(low, n, n - 1, {}), max::State::init_state(high, n, n - 1, {})};
}

std::optional<std::string> State::check(std::uint64_t period) const {
  // An age equal to the period is still inside the window of period + 1 bars: with period 14, 14
  // passes and 15 is refused.
  if (min_state.trail > period)
    return "invalid state: `min_state.trail` " + std::to_string(min_state.trail) + " exceeds `period` " +
           std::to_string(period);
  if (max_state.trail > period)
    return "invalid state: `max_state.trail` " + std::to_string(max_state.trail) + " exceeds `period` " +
           std::to_string(period);
  return std::nullopt;
}

// The header declares this instantiation extern, so the members are emitted here.
template struct Record<AroonLines>;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return calculate<AroonLines>(inputs, options, flags);
}

}  // namespace orvik::indicators::aroon
