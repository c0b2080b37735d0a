/*
 * Ties the bodies shared with dx to the last step that turns the running sums into +DI and −DI;
 * the one-series and the streaming entry points pass the same `kLast`, so a bar's sums map to its
 * indices in one way.
 */
#include "indicators/di.hpp"

namespace orvik::indicators::di {

namespace {
constexpr auto kLast = [](const Sums<double>& s) { return indices(s); };
}  // namespace

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                        std::uint64_t p, std::span<double> tr_out) {
  return {dm::State::init_state(high, low, p), atr::State::init_state(high, low, close, p, tr_out, true)};
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // The 2 must equal the length of the array `indices` returns; it also puts the optional atr and
  // tr lines at indexes 2 and 3.
  return calculate<IndicatorState, 2>(inputs, options[0], flags, kLast);
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return advance<2>(state, multipliers, inputs, flags, kLast);
}

}  // namespace orvik::indicators::di
