#include "indicators/stochrsi.hpp"

#include <algorithm>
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
  const std::size_t n = x.size();
  if (n == 0) return;
  const std::size_t p = s.buffer.capacity;
  ORVIK_ASSERT(p >= 1 && s.buffer.count == p, "stochastic RSI over a window that is not full");
  const double flat = flat_range(p);
  // Moved into a local for the run (its rings move, nothing is copied), so
  // the averages stay in registers instead of being stored and reloaded
  // through `s` around every output written.
  State r = std::move(s);
  const Multipliers f = m;
  if (n < p) {
    // Too few bars to repay copying the window out: the step itself, bar by
    // bar, with the same results.
    double rsi = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      out[t] = r.step<W>(x[t], f, flat, rsi);
      if (!rsi_out.empty()) rsi_out[t] = rsi;
    }
    s = std::move(r);
    return;
  }
  // Piece by piece: the averages of the piece's bars (the only chain), their
  // RSI four bars at a time after the window's p - 1 newest values in one
  // line, each pushed into the window as the step does; then each side's
  // extremes over that line's windows, then the values four bars at a time.
  using L = numeric::Lanes<4>;
  const std::size_t piece = std::min(n, rolling_extreme::piece_bars(p));
  std::vector<double> line(p - 1 + piece), lowest(piece), highest(piece);
  // The averages wait in the extremes' lines, read before the runs fill them.
  std::vector<double>& ups = lowest;
  std::vector<double>& downs = highest;
  rolling_extreme::Scratch lows, highs;
  rsi::State& a = r.rsi_state;
  for (std::size_t at = 0; at < n; at += piece) {
    const std::size_t len = std::min(piece, n - at);
    const std::span<const double> w = r.window();
    std::copy(w.end() - static_cast<std::ptrdiff_t>(p - 1), w.end(), line.begin());
    double up = a.up_sum, down = a.down_sum, prev = a.prev_real;
    for (std::size_t i = 0; i < len; ++i) {
      // rsi::step's averages, its quotient left to the packed pass below.
      const double d = x[at + i] - prev;
      up = ema::smooth(up, f.first, rsi::gain(d), f.second);
      down = ema::smooth(down, f.first, rsi::loss(d), f.second);
      prev = x[at + i];
      ups[i] = up;
      downs[i] = down;
    }
    a.up_sum = up;
    a.down_sum = down;
    a.prev_real = prev;
    double* rsi = line.data() + (p - 1);
    std::size_t i = 0;
    for (; i + 4 <= len; i += 4) {
      const L u = L::load(&ups[i]);
      ((u / (L::load(&downs[i]) + u)) * 100.0).store(rsi + i);
    }
    for (; i < len; ++i) rsi[i] = (ups[i] / (downs[i] + ups[i])) * 100.0;
    // Into the (full) window only the values that stay: the earlier ones
    // would be overwritten, so the position just moves past them.
    const std::size_t kept = std::min<std::size_t>(len, p);
    r.buffer.index = (r.buffer.index + (len - kept)) % p;
    for (i = len - kept; i < len; ++i) r.buffer.push_mirrored(rsi[i]);
    if (!rsi_out.empty()) std::copy(rsi, rsi + len, rsi_out.begin() + static_cast<std::ptrdiff_t>(at));
    const std::span<const double> values = std::span(line).first(p - 1 + len);
    rolling_extreme::run<rolling_extreme::Lowest, W>(values, p, r.min_state, std::span(lowest).first(len), {}, lows);
    rolling_extreme::run<rolling_extreme::Highest, W>(values, p, r.max_state, std::span(highest).first(len), {},
                                                      highs);
    double* o = out.data() + at;
    for (i = 0; i + 4 <= len; i += 4)
      stochastic(L::load(rsi + i), L::load(&lowest[i]), L::load(&highest[i]), L::splat(flat)).store(o + i);
    for (; i < len; ++i) o[i] = stochastic(rsi[i], lowest[i], highest[i], flat);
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
  rolling_extreme::with_width(kScans.width(period),
                              [&](auto w) { cycle_stochrsi<decltype(w)::value>(x, m, s, out, rsi_out); });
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
