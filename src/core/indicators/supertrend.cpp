/*
 * Seeds a SuperTrend from the first p bars, then steps it over the bars that follow, whether they
 * come in the same call or in later batches. The seed leaves a state as of bar p − 1; the bar loop
 * unpacks it into running values, steps them in bar order and packs them back. Batches must
 * therefore arrive in series order, each starting right after the last bar stepped.
 */
#include "indicators/supertrend.hpp"

#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/tr.hpp"
#include "indicators/true_range_bands.hpp"
#include "indicators/wilders.hpp"

namespace orvik::indicators::supertrend {

namespace bands = true_range_bands;

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                        double step, std::uint64_t p, std::span<double> tr_out, std::span<double> medprice_out) {
  ORVIK_ASSERT(medprice_out.empty() || medprice_out.size() >= p, "mid-price destination shorter than the warm-up");
  State s;
  s.atr_state = atr::State::init_state(high, low, close, p, tr_out, false);
  if (!medprice_out.empty())
    for (std::uint64_t j = 0; j < p; ++j) medprice_out[j] = (high[j] + low[j]) * 0.5;
  const double off = step * s.atr_state.atr;
  const double mid = (high[p - 1] + low[p - 1]) * 0.5;
  const double ub = mid + off;
  const double lb = mid - off;
  // A zero state's bands are 0: the first band in use may not cross it.
  s.trend = close[p - 1] > 0.0;
  // With a last bar of high 12, low 8, close 11, an average range of 2 and a step of 3, the bands
  // are 4 and 16 and the stop starts at 4. A step of 6 would put the lower band at −2, so the stop
  // starts at 0.
  if (s.trend) {
    s.prev_st = s.prev_lb = lb > 0.0 ? lb : 0.0;
    s.prev_ub = ub;
  } else {
    // Reached when the close is zero, negative or NaN; the upper band is then held at or below 0.
    s.prev_st = s.prev_ub = ub < 0.0 ? ub : 0.0;
    s.prev_lb = lb;
  }
  return s;
}

Running<double, bool> State::running() const {
  // Filled by position, so this order must match the fields of Running: two swapped doubles would
  // still compile.
  return {atr_state.atr, atr_state.prev_close, prev_st, prev_ub, prev_lb, trend};
}

void State::store(const Running<double, bool>& r) {
  atr_state = {r.atr, r.prev_close};
  prev_st = r.prev_st;
  prev_ub = r.prev_ub;
  prev_lb = r.prev_lb;
  trend = r.trend;
}

std::array<std::size_t, kOutputs> lengths(std::uint64_t p, std::size_t n, indicator_types::OptionalOutputs flags) {
  using indicator_types::selected;
  // Needs p <= n, or the unsigned n − p wraps. For n = 10 and p = 3 with all lines selected: 7, 7,
  // 9, 10.
  return {n - p, selected(flags, 0) ? n - p : 0, selected(flags, 1) ? n - 1 : 0, selected(flags, 2) ? n : 0};
}

namespace {

// The bar step over the bars, line k of bar i into out[k][i] where out[k] is not empty.
void cycle(const indicator_types::Inputs<3>& bars, const std::array<std::span<double>, kOutputs>& out, State& s,
           const Multipliers& m, double width) {
  Running<double, bool> r = s.running();
  const auto [t, a] = m;
  bands::each_bar(bars, out, [&](double h, double l, double c) { return r.step(h, l, c, t, a, width); });
  s.store(r);
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return bands::calculate<IndicatorState>(inputs, options, flags, lengths,
                                          [&](std::uint64_t p, indicator_types::Outputs& lines) {
    const double width = options[1];
    State s = State::init_state(inputs[0], inputs[1], inputs[2], width, p, lines[2], lines[3]);
    const Multipliers m = wilders::multipliers(p);
    // The seed has already filled the front of the longer lines: with n = 10 and p = 3, 2 cells of
    // tr and 3 of medprice, leaving 7 in each for the 7 bars stepped here.
    cycle(tr::from_bar(inputs, p), bands::tails<kOutputs>(lines, inputs[0].size() - p), s, m, width);
    // Built after the loop, so it holds the last bar's state; the width is kept because later
    // batches take no options.
    return IndicatorState{s, m, width};
  });
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return bands::advance<1, kOutputs>(inputs, flags, [&](const auto& bars, const auto& lines) {
    cycle(bars, lines, state, multipliers, step);
  });
}

}  // namespace orvik::indicators::supertrend
