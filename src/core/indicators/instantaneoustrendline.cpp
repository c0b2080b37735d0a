#include "indicators/instantaneoustrendline.hpp"

#include <vector>

#include "fault.hpp"

namespace orvik::indicators::instantaneoustrendline {

using types::IndicatorError;

namespace {

void write(const Lines& lines, std::size_t i, const Bar<double>& v) {
  lines[0][i] = v.trendline;
  if (!lines[1].empty()) lines[1][i] = v.trigger;
  if (!lines[2].empty()) lines[2][i] = v.dc_period;
  if (!lines[3].empty()) lines[3][i] = v.alpha;
}

Lines lines_of(indicator_types::Outputs& out) {
  return {std::span<double>(out[0]), std::span<double>(out[1]), std::span<double>(out[2]),
          std::span<double>(out[3])};
}

// The four lines of `length` cells, an unselected optional one empty.
indicator_types::Outputs allocate(std::size_t length, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(4);
  out[0].resize(length);
  for (std::size_t k = 0; k < 3; ++k)
    if (indicator_types::selected(flags, k)) out[k + 1].resize(length);
  return out;
}

}  // namespace

State State::init_state(std::span<const double> prices, const Lines& lines) {
  ORVIK_ASSERT(prices.size() >= kWarmUp, "the trendline warm-up needs 23 prices");
  State s{};
  s.hd = hd::State::init_state(prices);
  // The trendline starts from two four-bar averages of the seeding's last prices.
  const double p21 = prices[21], p20 = prices[20], p19 = prices[19], p18 = prices[18];
  s.it_prev2 = (((p19 + p19) + p20) + p18) * 0.25;
  s.it_prev = (((p20 + p20) + p21) + p19) * 0.25;
  write(lines, 0, instantaneoustrendline::step<double>(s, prices[hd::kWarmUp], hd::LibmAtan{}));
  return s;
}

void cycle(std::span<const double> prices, State& s, const Lines& lines) {
  for (std::size_t i = 0; i < prices.size(); ++i) write(lines, i, instantaneoustrendline::step<double>(s, prices[i], hd::LibmAtan{}));
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs out = allocate(inputs[0].size(), flags);
  cycle(inputs[0], state, lines_of(out));
  return out;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs flags) {
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data()) return types::fail(IndicatorError::NotEnoughData);
  indicator_types::Calculation<IndicatorState> result;
  result.outputs = allocate(x.size() - hd::kWarmUp, flags);
  const Lines lines = lines_of(result.outputs);
  result.state.state = State::init_state(x, lines);
  Lines rest;
  for (std::size_t k = 0; k < 4; ++k) rest[k] = lines[k].empty() ? lines[k] : lines[k].subspan(1);
  cycle(x.subspan(kWarmUp), result.state.state, rest);
  return result;
}

}  // namespace orvik::indicators::instantaneoustrendline
