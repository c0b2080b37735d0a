#include "indicators/stochrsi.hpp"

#include <vector>

#include "fault.hpp"

namespace orvik::indicators::stochrsi {

using types::IndicatorError;

State State::init_state(std::span<const double> real, std::uint64_t period, std::span<double> rsi_out) {
  ORVIK_ASSERT(period >= 1, "stochastic RSI seeded with a period of 0");
  State s;
  s.rsi_state = rsi::State::init_state(real, period);
  const double r0 = (s.rsi_state.up_sum / (s.rsi_state.up_sum + s.rsi_state.down_sum)) * 100.0;
  s.buffer = Window::new_mirror(period);
  s.buffer.push_mirrored(r0);
  // Trails at period − 1 make the next step rescan both extremes, whatever
  // it brings, while keeping every trail inside the window.
  s.min_state = {r0, period - 1};
  s.max_state = {r0, period - 1};

  const Multipliers m = rsi::multipliers(period);
  const double flat = flat_range(period);
  const std::size_t skipped = real.size() - rsi_out.size();  // bars before rsi_out's first cell
  double rsi = 0.0;
  for (std::uint64_t j = period + 1; s.buffer.count < period; ++j) {
    s.step<1>(real[j], m, flat, rsi);
    if (j >= skipped && !rsi_out.empty()) rsi_out[j - skipped] = rsi;
  }
  return s;
}

std::optional<std::string> State::validate() const {
  if (!buffer.is_valid_mirror())
    return "invalid state: `buffer` holds " + std::to_string(buffer.vals.size()) +
           " values, expected twice its capacity " + std::to_string(buffer.capacity);
  if (buffer.count != buffer.capacity)
    return "invalid state: `buffer` holds " + std::to_string(buffer.count) + " values, expected a full window of " +
           std::to_string(buffer.capacity);
  return std::nullopt;
}

template <std::size_t W>
void cycle_stochrsi(std::span<const double> x, const Multipliers& m, State& s, std::span<double> out,
                    std::span<double> rsi_out) {
  const double flat = flat_range(s.buffer.capacity);
  double rsi = 0.0;
  // Moved into a local for the run (its rings move, nothing is copied), so
  // the averages stay in registers instead of being stored and reloaded
  // through `s` around every output written.
  State r = std::move(s);
  const Multipliers f = m;
  for (std::size_t t = 0; t < x.size(); ++t) {
    out[t] = r.step<W>(x[t], f, flat, rsi);
    if (!rsi_out.empty()) rsi_out[t] = rsi;
  }
  s = std::move(r);
}

template void cycle_stochrsi<1>(std::span<const double>, const Multipliers&, State&, std::span<double>,
                                std::span<double>);
template void cycle_stochrsi<4>(std::span<const double>, const Multipliers&, State&, std::span<double>,
                                std::span<double>);
template void cycle_stochrsi<8>(std::span<const double>, const Multipliers&, State&, std::span<double>,
                                std::span<double>);

namespace {

void cycle(std::uint64_t period, std::span<const double> x, const Multipliers& m, State& s, std::span<double> out,
           std::span<double> rsi_out) {
  switch (scan_width(period)) {
    case 1: return cycle_stochrsi<1>(x, m, s, out, rsi_out);
    case 4: return cycle_stochrsi<4>(x, m, s, out, rsi_out);
    default: return cycle_stochrsi<8>(x, m, s, out, rsi_out);
  }
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_length(p)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t n = x.size();
  indicator_types::Line out(n - 2 * p);
  indicator_types::Line rsi_line(indicator_types::selected(flags, 0) ? n - p - 1 : 0);
  State s = State::init_state(x, p, rsi_line);
  const Multipliers m = rsi::multipliers(p);
  // The seed wrote the RSI of bars p + 1 .. 2p − 1; bar 2p is cell p − 1.
  cycle(p, x.subspan(2 * p), m, s, out, rsi_line.empty() ? std::span<double>() : std::span(rsi_line).subspan(p - 1));

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.outputs.push_back(std::move(rsi_line));
  result.state = {p, m, std::move(s)};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t k = inputs[0].size();
  indicator_types::Line out(k);
  indicator_types::Line rsi_line(indicator_types::selected(flags, 0) ? k : 0);
  cycle(period, inputs[0], multipliers, state, out, rsi_line);
  indicator_types::Outputs outputs;
  outputs.reserve(2);
  outputs.push_back(std::move(out));
  outputs.push_back(std::move(rsi_line));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period != state.buffer.capacity)
    return "invalid state: `period` " + std::to_string(period) + " differs from the window's capacity " +
           std::to_string(state.buffer.capacity);
  if (auto message = state.min_state.check_trail(period)) return "invalid state: " + *message;
  if (auto message = state.max_state.check_trail(period)) return "invalid state: " + *message;
  return std::nullopt;
}

}  // namespace orvik::indicators::stochrsi
