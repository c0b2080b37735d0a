#include "indicators/adaptivemsw.hpp"

#include <vector>

#include "fault.hpp"

namespace orvik::indicators::adaptivemsw {

using types::IndicatorError;

namespace {

// Advances `s` by price x and writes its values to cell i of every
// non-empty line (dc_period: the smoothed period after the bar).
void advance(State& s, double x, const Lines& lines, std::size_t i) {
  const msw::Bar b = adaptivemsw::step(s, x);
  lines[0][i] = b.sine;
  lines[1][i] = b.lead;
  if (!lines[2].empty()) lines[2][i] = s.hd.smooth_period;
}

Lines lines_of(indicator_types::Outputs& out) {
  return {std::span<double>(out[0]), std::span<double>(out[1]), std::span<double>(out[2])};
}

indicator_types::Outputs allocate(std::size_t length, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(3);
  out[0].resize(length);
  out[1].resize(length);
  if (indicator_types::selected(flags, 0)) out[2].resize(length);
  return out;
}

}  // namespace

State State::init_state(std::span<const double> prices, const Lines& lines) {
  ORVIK_ASSERT(prices.size() >= kWarmUp, "the adaptive sine wave's warm-up needs 23 prices");
  State s{};
  s.hd = hd::State::init_state(prices);
  for (std::size_t i = 0; i < hd::kWarmUp; ++i) s.price_buf.push(prices[i]);
  advance(s, prices[hd::kWarmUp], lines, 0);
  return s;
}

std::optional<std::string> State::validate() const {
  if (auto m = price_buf.validate()) return "invalid state: " + *m;
  if (price_buf.count < kWarmUp)
    return "invalid state: `price_buf` count " + std::to_string(price_buf.count) +
           " is below 23 (a saved state is past its 23-bar warm-up)";
  return std::nullopt;
}

void cycle(std::span<const double> prices, State& s, const Lines& lines) {
  for (std::size_t i = 0; i < prices.size(); ++i) advance(s, prices[i], lines, i);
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
  for (std::size_t k = 0; k < 3; ++k) rest[k] = lines[k].empty() ? lines[k] : lines[k].subspan(1);
  cycle(x.subspan(kWarmUp), result.state.state, rest);
  return result;
}

}  // namespace orvik::indicators::adaptivemsw
