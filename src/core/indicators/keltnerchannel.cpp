/*
 * Computes a moving average of the close with bands a multiple of the average true range away.
 * Seeding covers bars 0 to p − 1, and the bar loop continues from bar p on the same state. Later
 * batches resume from the saved state, factors and width, so they need no options and no warm-up.
 */
#include "indicators/keltnerchannel.hpp"

#include <utility>
#include <vector>

#include "indicators/tr.hpp"
#include "indicators/true_range_bands.hpp"
#include "indicators/wilders.hpp"

namespace orvik::indicators::keltnerchannel {

namespace bands = true_range_bands;

Multipliers multipliers(std::uint64_t p) { return {wilders::multipliers(p), ema::multipliers(p)}; }

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                        double a, double b, std::uint64_t p, std::span<double> tr_out) {
  return {atr::State::init_state(high, low, close, p, tr_out, false), ema::warm_up(close, p, {a, b})};
}

std::array<std::size_t, kOutputs> lengths(std::uint64_t p, std::size_t n, indicator_types::OptionalOutputs flags) {
  using indicator_types::selected;
  // The subtractions are unsigned, so n must be at least p and at least 1. With n = 10 and p = 3
  // the bands get 7 cells and a selected tr gets 9.
  return {n - p, n - p, n - p, selected(flags, 0) ? n - p : 0, selected(flags, 1) ? n - 1 : 0};
}

namespace {

// The bar step over the bars, line k of bar i into out[k][i] where out[k] is not empty.
void cycle(const indicator_types::Inputs<3>& bars, const std::array<std::span<double>, kOutputs>& out, State& s,
           const Multipliers& m, double width) {
  Running<double> r = s.running();
  const auto [wilder, exponential] = m;
  const auto [t, u] = wilder;
  const auto [a, b] = exponential;
  bands::each_bar(bars, out, [&](double h, double l, double c) { return r.step(h, l, c, t, u, a, b, width); });
  // Without this write-back the next batch would resume from the values before these bars.
  s.store(r);
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return bands::calculate<IndicatorState>(inputs, options, flags, lengths,
                                          [&](std::uint64_t p, indicator_types::Outputs& lines) {
    const Multipliers m = multipliers(p);
    const auto [a, b] = m.second;
    State s = State::init_state(inputs[0], inputs[1], inputs[2], a, b, p, lines[4]);
    // Seeding has already filled the first p − 1 cells of a selected tr line, so the loop writes
    // only the last n − p of each line. With n = 10 and p = 3, seeding fills tr cells 0 and 1, and
    // bars 3 to 9 fill the other seven.
    cycle(tr::from_bar(inputs, p), bands::tails<kOutputs>(lines, inputs[0].size() - p), s, m, options[1]);
    return IndicatorState{m, s, options[1]};
  });
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return bands::advance<3, kOutputs>(inputs, flags, [&](const auto& bars, const auto& lines) {
    cycle(bars, lines, state, multipliers, step);
  });
}

}  // namespace orvik::indicators::keltnerchannel
