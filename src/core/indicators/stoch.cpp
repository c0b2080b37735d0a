#include "indicators/stoch.hpp"

#include <algorithm>
#include <limits>

#include "fault.hpp"

namespace orvik::indicators::stoch {

using indicator_types::Inputs;
using types::IndicatorError;

namespace {

// The window of `period` values ending at index `last` of `series`.
std::span<const double> window(std::span<const double> series, std::size_t last, std::uint64_t period) {
  return series.subspan(last + 1 - period, period);
}

}  // namespace

Periods Periods::from(const std::array<double, kOptions>& options) {
  Periods p;
  p.k_period = common::to_count(options[0]);
  p.k_slow = common::to_count(options[1]);
  p.d_period = common::to_count(options[2]);
  p.multipliers = {1.0 / static_cast<double>(p.k_slow), 1.0 / static_cast<double>(p.d_period)};
  return p;
}

bool valid_options(const std::array<double, kOptions>& options) {
  return common::valid_period(options[0]) && common::valid_period(options[1]) && common::valid_period(options[2]);
}

std::uint64_t min_data(const std::array<double, kOptions>& options) {
  return common::sat_add(common::to_count(options[0] + options[1] + options[2]), 1);
}

std::pair<std::uint64_t, std::uint64_t> output_length(std::uint64_t length, const Periods& p) {
  const std::uint64_t k = length - p.k_period - p.k_slow;
  return {k, k - p.d_period};
}

State State::make(std::uint64_t min_trail, std::uint64_t max_trail, std::uint64_t k_slow, std::uint64_t d_period,
                  double min_seed, double max_seed) {
  State s;
  s.prev_k = Ring::new_ring(k_slow);
  s.prev_d = Ring::new_ring(d_period);
  s.min_state = {min_seed, min_trail};
  s.max_state = {max_seed, max_trail};
  return s;
}

State::Seeded State::init_state(const Inputs<kInputs>& inputs, const Periods& p, std::span<double> stoch_k_out) {
  const auto& [high, low, close] = inputs;
  const std::uint64_t kp = p.k_period;
  const std::uint64_t end = p.warm_up();
  ORVIK_ASSERT(kp >= 1 && p.k_slow >= 1 && p.d_period >= 1, "stoch warm-up with a period below 1");
  ORVIK_ASSERT(high.size() >= end && low.size() >= end && close.size() >= end, "stoch warm-up past the series");
  ORVIK_ASSERT(stoch_k_out.size() >= p.d_period, "stoch warm-up output too short");

  // Trails of k_period make the first bar rescan: the seeds never reach an output.
  Seeded seeded{make(kp, kp, p.k_slow, p.d_period, low[0], high[0]), 0, end};
  State& s = seeded.state;
  const double k_multiplier = 1.0 / static_cast<double>(p.k_slow);
  rolling_extreme::with_width(kScans.width(kp), [&](auto width) {
    rolling_extreme::PairPass pass(kp, end > kp + 1 ? end - kp - 1 : 0);
    for (std::uint64_t t = kp + 1; t < end; ++t) {
      const std::span<const double> highs = window(high, t, kp), lows = window(low, t, kp);
      double raw = s.extremes_raw<decltype(width)::value>(highs, lows, close[t], pass);
      const auto span = static_cast<std::ptrdiff_t>(kp);
      if (missing_bars::next_nan(highs.data(), 0, span) < span || missing_bars::next_nan(lows.data(), 0, span) < span)
        raw = std::numeric_limits<double>::quiet_NaN();
      // (sum + raw) - leaving: the warm-up's own rounding, unlike the step's.
      s.k_sum = s.k_sum + raw;
      if (s.prev_k.is_full()) {
        const double leaving = s.prev_k.vals[s.prev_k.index];
        s.prev_k.push(raw);
        s.k_sum = recovered(s.prev_k, s.k_sum - leaving);
      } else {
        s.prev_k.push(raw);
        if (!s.prev_k.is_full()) continue;
      }
      const double k = missing_bars::within(k_multiplier * s.k_sum, 0.0, 100.0);
      stoch_k_out[seeded.written++] = k;
      s.prev_d.push(k);
      s.d_sum = s.d_sum + k;
    }
  });
  return seeded;
}

std::optional<std::string> State::check(std::uint64_t k_period) const {
  if (!prev_k.is_valid_ring() || !prev_k.is_full())
    return "invalid state: `prev_k` must be a full ring of `capacity` slots";
  if (!prev_d.is_valid_ring() || !prev_d.is_full())
    return "invalid state: `prev_d` must be a full ring of `capacity` slots";
  if (auto m = min_state.check_trail(k_period)) return "invalid state: " + *m;
  if (auto m = max_state.check_trail(k_period)) return "invalid state: " + *m;
  return std::nullopt;
}

namespace {

// Bars a piece of the means: its histories and raw values stay in the
// first-level cache.
constexpr std::size_t kMeansPiece = 1024;

// A full ring's values, oldest first, into `to`.
void ordered(const Ring& ring, double* to) {
  for (std::uint64_t k = 0; k < ring.capacity; ++k) to[k] = ring.vals[(ring.index + k) % ring.capacity];
}

// A full ring as `pushes` pushes leave it, its values the last `capacity`
// of them, oldest first, from `newest_values`.
void write_back(Ring& ring, std::size_t pushes, const double* newest_values) {
  const std::uint64_t cap = ring.capacity;
  ring.move_on(pushes);
  ring.count = cap;
  for (std::uint64_t k = 0; k < cap; ++k) ring.vals[(ring.index + k) % cap] = newest_values[k];
}

// Both means over a run, bar j's lowest low in k[j] and highest high in d[j]
// (a NaN lowest low where the window holds a missing bar), each overwritten
// by bar j's stoch_k and stoch_d. The rings are linear histories for the
// run (each window's values one after another, the leaving value `capacity`
// places back), a piece at a time, and the raw values four bars at a time;
// the rings are put back as the run's pushes leave them.
void means(State& state, std::span<const double> close, std::span<double> k, std::span<double> d,
           const Multipliers& m) {
  const std::size_t bars = close.size();
  if (bars == 0) return;
  const std::size_t ks = state.prev_k.capacity, dp = state.prev_d.capacity;
  const std::size_t piece = std::min(bars, kMeansPiece);
  std::vector<double> raws(ks + piece), ks_made(dp + piece);
  ordered(state.prev_k, raws.data());
  ordered(state.prev_d, ks_made.data());
  double* const raw = raws.data();
  double* const kh = ks_made.data();
  // The sums in locals for the run, never stored through `state` per bar.
  double k_sum = state.k_sum, d_sum = state.d_sum;
  for (std::size_t at = 0; at < bars; at += piece) {
    const std::size_t len = std::min(piece, bars - at);
    using L = numeric::Lanes<4>;
    std::size_t j = 0;
    for (; j + 4 <= len; j += 4)
      raw_k(L::load(close.data() + at + j), L::load(k.data() + at + j), L::load(d.data() + at + j))
          .store(raw + ks + j);
    for (; j < len; ++j) raw[ks + j] = raw_k(close[at + j], k[at + j], d[at + j]);
    for (j = 0; j < len; ++j) {
      const double kv = average(k_sum, raw[ks + j], raw[j], m.first, ks,
                                [&](std::uint64_t q) { return raw[j + 1 + q]; });
      kh[dp + j] = kv;
      k[at + j] = kv;
      d[at + j] = average(d_sum, kv, kh[j], m.second, dp, [&](std::uint64_t q) { return kh[j + 1 + q]; });
    }
    // The windows' last values lead the next piece.
    std::copy(raw + len, raw + len + ks, raw);
    std::copy(kh + len, kh + len + dp, kh);
  }
  state.k_sum = k_sum;
  state.d_sum = d_sum;
  write_back(state.prev_k, bars, raw);
  write_back(state.prev_d, bars, kh);
}

}  // namespace

template <std::size_t W>
void cycle(const Inputs<kInputs>& inputs, std::uint64_t k_period, std::uint64_t first, State& state,
           std::span<double> stoch_k_out, std::span<double> stoch_d_out, const Multipliers& multipliers) {
  const auto& [high, low, close] = inputs;
  const std::size_t n = close.size();
  if (first >= n) return;
  ORVIK_ASSERT(high.size() == low.size() && low.size() >= n, "stoch high and low must match and cover close");
  const std::size_t offset = low.size() - n;
  ORVIK_ASSERT(k_period >= 1 && first + offset + 1 >= k_period, "stoch window before the start of the series");
  ORVIK_ASSERT(stoch_k_out.size() >= n - first && stoch_d_out.size() >= n - first, "stoch outputs too short");
  // Each side's extremes over the whole run first (the lowest into
  // stoch_k's cells, the highest into stoch_d's, each read before it is
  // overwritten), then the means.
  const std::size_t bars = n - first;
  const std::size_t from = first + offset + 1 - k_period;
  rolling_extreme::Scratch lows, highs;
  lows.wants_gaps = highs.wants_gaps = true;
  rolling_extreme::run<rolling_extreme::Lowest, W>(low.subspan(from), k_period, state.min_state,
                                                   stoch_k_out.first(bars), {}, lows);
  rolling_extreme::run<rolling_extreme::Highest, W>(high.subspan(from), k_period, state.max_state,
                                                    stoch_d_out.first(bars), {}, highs);
  // A window holding a NaN gives a NaN raw %K: its lowest low NaN, where the
  // runs found one.
  highs.gaps.blank(stoch_k_out.data());
  lows.gaps.blank(stoch_k_out.data());
  means(state, close.subspan(first, bars), stoch_k_out.first(bars), stoch_d_out.first(bars), multipliers);
}

template void cycle<1>(const Inputs<kInputs>&, std::uint64_t, std::uint64_t, State&, std::span<double>,
                       std::span<double>, const Multipliers&);
template void cycle<4>(const Inputs<kInputs>&, std::uint64_t, std::uint64_t, State&, std::span<double>,
                       std::span<double>, const Multipliers&);
template void cycle<8>(const Inputs<kInputs>&, std::uint64_t, std::uint64_t, State&, std::span<double>,
                       std::span<double>, const Multipliers&);

IndicatorState IndicatorState::make(State state, std::span<const double> high, std::span<const double> low,
                                    const Multipliers& multipliers, std::uint64_t k_period) {
  ORVIK_ASSERT(high.size() >= k_period && low.size() >= k_period, "stoch state from a series shorter than k_period");
  IndicatorState s;
  s.state = std::move(state);
  s.high.assign(high.end() - static_cast<std::ptrdiff_t>(k_period), high.end());
  s.low.assign(low.end() - static_cast<std::ptrdiff_t>(k_period), low.end());
  s.multipliers = multipliers;
  s.k_period = k_period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const Inputs<kInputs>& inputs,
                                                                       const std::array<double, kOptions>& options,
                                                                       indicator_types::OptionalOutputs) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_data(options)); !ok)
    return types::fail(ok.error());

  const Periods p = Periods::from(options);
  const auto [k_len, d_len] = output_length(inputs[0].size(), p);
  indicator_types::Line stoch_k(k_len), stoch_d(d_len);
  State::Seeded seeded = State::init_state(inputs, p, stoch_k);
  rolling_extreme::with_width(kScans.width(p.k_period), [&](auto width) {
    cycle<decltype(width)::value>(inputs, p.k_period, seeded.next_bar, seeded.state, std::span(stoch_k).subspan(seeded.written),
                   stoch_d, p.multipliers);
  });

  indicator_types::Calculation<IndicatorState> result;
  result.state = IndicatorState::make(std::move(seeded.state), inputs[0], inputs[1], p.multipliers, p.k_period);
  result.outputs.push_back(std::move(stoch_k));
  result.outputs.push_back(std::move(stoch_d));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  high.insert(high.end(), inputs[0].begin(), inputs[0].end());
  low.insert(low.end(), inputs[1].begin(), inputs[1].end());
  indicator_types::Line stoch_k(m), stoch_d(m);
  // The k_period - 1 kept values complete the first new bars' windows.
  rolling_extreme::with_width(kScans.width(k_period), [&](auto width) {
    cycle<decltype(width)::value>({high, low, inputs[2]}, k_period, 0, state, stoch_k, stoch_d, multipliers);
  });
  high.erase(high.begin(), high.begin() + static_cast<std::ptrdiff_t>(m));
  low.erase(low.begin(), low.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.reserve(2);
  outputs.push_back(std::move(stoch_k));
  outputs.push_back(std::move(stoch_d));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (k_period == 0) return "invalid state: `k_period` must be at least 1";
  if (high.size() != k_period)
    return "invalid state: `high` holds " + std::to_string(high.size()) + " values, expected `k_period` = " +
           std::to_string(k_period);
  if (low.size() != k_period)
    return "invalid state: `low` holds " + std::to_string(low.size()) + " values, expected `k_period` = " +
           std::to_string(k_period);
  return state.check(k_period);
}

}  // namespace orvik::indicators::stoch
