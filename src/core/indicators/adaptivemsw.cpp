/*
 * Runs the adaptive sine wave over one series: init_state seeds the state from the first 23 prices
 * and yields the first output, then cycle steps the remaining bars. Both write through advance,
 * which leaves the lead sine unbounded, so each has to pass its leads to msw::bound afterwards.
 */
#include "indicators/adaptivemsw.hpp"

#include "fault.hpp"
#include "indicators/homodyne_calculation.hpp"

namespace orvik::indicators::adaptivemsw {

namespace {

// Advances `s` by price x and writes its values to cell i of every
// non-empty line (dc_period: the smoothed period after the bar).
void advance(State& s, double x, const Lines& lines, std::size_t i) {
  const msw::Bar b = adaptivemsw::step(s, x);
  lines[0][i] = b.sine;
  lines[1][i] = b.lead;
  // Read after the step, so this is the same period that set the bar's window.
  if (!lines[2].empty()) lines[2][i] = s.hd.smooth_period;
}

}  // namespace

State State::init_state(std::span<const double> prices, const Lines& lines) {
  ORVIK_ASSERT(prices.size() >= kWarmUp, "the adaptive sine wave's warm-up needs 23 prices");
  State s{};
  s.hd = hd::State::init_state(prices);
  // Only the first 22 prices are pushed here; advance pushes price 22 itself, and pushing it here
  // too would record it twice.
  for (std::size_t i = 0; i < hd::kWarmUp; ++i) s.price_buf.push(prices[i]);
  advance(s, prices[hd::kWarmUp], lines, 0);
  msw::bound(lines[1].data(), 1);
  return s;
}

std::optional<std::string> State::validate() const {
  if (auto m = price_buf.validate()) return "invalid state: " + *m;
  // The window is at least 6 long, so with fewer prices `count - w` in sine_wave would wrap and
  // read outside the view.
  if (price_buf.count < kWarmUp)
    return "invalid state: `price_buf` count " + std::to_string(price_buf.count) +
           " is below 23 (a saved state is past its 23-bar warm-up)";
  return std::nullopt;
}

void cycle(std::span<const double> prices, State& s, const Lines& lines) {
  // The leads bounded a block behind the bars, as msw::run bounds them.
  double* const lead = lines[1].data();
  std::size_t bounded = 0;
  for (std::size_t i0 = 0; i0 < prices.size(); i0 += msw::kBandBars) {
    const std::size_t m = std::min(msw::kBandBars, prices.size() - i0);
    for (std::size_t i = i0; i < i0 + m; ++i) advance(s, prices[i], lines, i);
    // Bounds the previous block: nothing on the first pass, block 0 on the second. No step reads a
    // lead back, so the delay cannot alter later bars; the call after the loop covers the last
    // block.
    msw::bound(lead + bounded, i0 - bounded);
    bounded = i0;
  }
  msw::bound(lead + bounded, prices.size() - bounded);
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return homodyne_calculation::batch<IndicatorState, 3, 2, cycle>(*this, inputs, flags);
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs flags) {
  return homodyne_calculation::indicator<IndicatorState, 3, 2, cycle>(inputs, flags);
}

}  // namespace orvik::indicators::adaptivemsw
