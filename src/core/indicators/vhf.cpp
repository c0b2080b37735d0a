#include "indicators/vhf.hpp"

#include <cmath>
#include <type_traits>
#include <vector>

#include "common.hpp"
#include "fault.hpp"

namespace orvik::indicators::vhf {

using types::IndicatorError;

namespace {

template <class F>
void with_width(std::size_t width, F&& f) {
  switch (width) {
    case 1: return f(std::integral_constant<std::size_t, 1>{});
    case 4: return f(std::integral_constant<std::size_t, 4>{});
    default: return f(std::integral_constant<std::size_t, 8>{});
  }
}

// Bars p + 1 .. of x, bar t writing out[t - p - 1].
template <std::size_t W>
void cycle(std::span<const double> x, std::uint64_t p, State& state, std::span<double> out) {
  if (x.size() <= p + 1) return;
  // Piece by piece, both extremes over the piece (the highest into `out`,
  // which then takes the values in place), the sum carried in a local.
  const std::size_t bars = x.size() - p - 1;
  if (bars < p) {
    // A few bars (a streaming call): the trackers' own steps, with the same
    // results and nothing allocated.
    double sum = state.sum;
    for (std::size_t i = 0; i < bars; ++i) {
      const std::size_t t = i + p + 1;
      state.min_state.update<W>(x.subspan(t + 1 - p, p));
      state.max_state.update<W>(x.subspan(t + 1 - p, p));
      sum = advance_sum(sum, x[t], x[t - 1], x[t - p] - x[t - p - 1]);
      out[i] = value(state.max_state.max, state.min_state.min, sum);
    }
    state.sum = sum;
    return;
  }
  const std::size_t piece = std::min(bars, rolling_extreme::cached_piece_bars(p));
  std::vector<double> lowest(piece);
  rolling_extreme::Scratch lows, highs;
  double sum = state.sum;
  for (std::size_t at = 0; at < bars; at += piece) {
    const std::size_t len = std::min(piece, bars - at);
    const std::span<double> highest = out.subspan(at, len);
    rolling_extreme::run<rolling_extreme::Lowest, W>(x.subspan(2 + at), p, state.min_state,
                                                     std::span(lowest).first(len), {}, lows);
    rolling_extreme::run<rolling_extreme::Highest, W>(x.subspan(2 + at), p, state.max_state, highest, {}, highs);
    for (std::size_t i = 0; i < len; ++i) {
      const std::size_t t = at + i + p + 1;
      sum = advance_sum(sum, x[t], x[t - 1], x[t - p] - x[t - p - 1]);
      highest[i] = value(highest[i], lowest[i], sum);
    }
  }
  state.sum = sum;
}

}  // namespace

State init_state(std::span<const double> real, std::uint64_t p, std::span<double> output) {
  ORVIK_ASSERT(p >= 1 && real.size() > p && !output.empty(), "vhf seeding without p + 1 values");
  State s;
  for (std::size_t i = 1; i <= p; ++i) s.sum += std::abs(real[i] - real[i - 1]);
  const std::span<const double> window = real.subspan(1, p);
  const std::size_t width = batch_width(p);
  const auto [qn, mn] = min::find_min(window, width);
  const auto [qx, mx] = max::find_max(window, width);
  s.min_state = {mn, p - 1 - qn};
  s.max_state = {mx, p - 1 - qx};
  output[0] = value(s.max_state.max, s.min_state.min, s.sum);
  return s;
}

IndicatorState IndicatorState::make(const State& state, std::span<const double> real, std::uint64_t p) {
  ORVIK_ASSERT(real.size() > p, "vhf state from a series shorter than period + 1");
  IndicatorState r;
  r.state = state;
  r.real.assign(real.end() - static_cast<std::ptrdiff_t>(p + 1), real.end());
  r.period = p;
  return r;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                       const std::array<double, 1>& options,
                                                                       indicator_types::OptionalOutputs) {
  // valid_period also refuses NaN, which would count as a period of 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Line out(x.size() - p);
  State state = init_state(x, p, out);
  with_width(indicator_width(p), [&](auto w) { cycle<decltype(w)::value>(x, p, state, std::span(out).subspan(1)); });

  indicator_types::Calculation<IndicatorState> result;
  result.state = IndicatorState::make(state, x, p);
  result.outputs.push_back(std::move(out));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  real.insert(real.end(), inputs[0].begin(), inputs[0].end());
  indicator_types::Line out(m);
  with_width(batch_width(period), [&](auto w) { cycle<decltype(w)::value>(real, period, state, out); });
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (real.empty() || real.size() - 1 != period)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` + 1";
  if (auto m = state.min_state.check_trail(period)) return "invalid state: " + *m;
  if (auto m = state.max_state.check_trail(period)) return "invalid state: " + *m;
  return std::nullopt;
}

}  // namespace orvik::indicators::vhf
