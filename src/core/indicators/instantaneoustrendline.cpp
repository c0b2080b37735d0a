/*
 * Seeds a second-order recursion from the first 22 prices, emits bar 22 as the first output, then
 * advances bar by bar through the same step. The state carries the last two trendline values, so
 * bars must be fed once each and in order.
 */
#include "indicators/instantaneoustrendline.hpp"

#include "fault.hpp"
#include "indicators/homodyne_calculation.hpp"

namespace orvik::indicators::instantaneoustrendline {

namespace {

// An unselected output is an empty span, so its test must come before the indexing.
void write(const Lines& lines, std::size_t i, const Bar<double>& v) {
  lines[0][i] = v.trendline;
  if (!lines[1].empty()) lines[1][i] = v.trigger;
  if (!lines[2].empty()) lines[2][i] = v.dc_period;
  if (!lines[3].empty()) lines[3][i] = v.alpha;
}

}  // namespace

State State::init_state(std::span<const double> prices, const Lines& lines) {
  ORVIK_ASSERT(prices.size() >= kWarmUp, "the trendline warm-up needs 23 prices");
  State s{};
  s.hd = hd::State::init_state(prices);
  // The trendline starts from two four-bar averages of the seeding's last prices.
  const double p21 = prices[21], p20 = prices[20], p19 = prices[19], p18 = prices[18];
  // Weights 1, 2, 1 over 4: prices 18, 19, 20, 21 at bars 18 to 21 give 19 here and 20 below.
  s.it_prev2 = (((p19 + p19) + p20) + p18) * 0.25;
  s.it_prev = (((p20 + p20) + p21) + p19) * 0.25;
  // Both averages must be set by now, because the step reads them and then shifts it_prev into
  // it_prev2.
  write(lines, 0, instantaneoustrendline::step<double>(s, prices[hd::kWarmUp], hd::LibmAtan{}));
  return s;
}

void cycle(std::span<const double> prices, State& s, const Lines& lines) {
  for (std::size_t i = 0; i < prices.size(); ++i) write(lines, i, instantaneoustrendline::step<double>(s, prices[i], hd::LibmAtan{}));
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return homodyne_calculation::batch<IndicatorState, 4, 1, cycle>(*this, inputs, flags);
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs flags) {
  return homodyne_calculation::indicator<IndicatorState, 4, 1, cycle>(inputs, flags);
}

}  // namespace orvik::indicators::instantaneoustrendline
