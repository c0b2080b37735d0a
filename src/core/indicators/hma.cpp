#include "indicators/hma.hpp"

#include <algorithm>
#include <vector>

#include "fault.hpp"
#include "indicators/window_look.hpp"

namespace orvik::indicators::hma {

using types::IndicatorError;

namespace {

// Advances `state` over window[period ...]: each bar pairs with the values
// `period` and `period2` places before it.
//
// The bars go in stretches (as window_look::stretches takes them), each run
// as the plain step without a test, the ring laid out straight (line[k] the
// difference leaving at bar k of the stretch, line[s + k] the one it takes
// in), then looked at: where a value leaving either weighted window, or a
// difference leaving the ring, is large beside the newest one
// (window_refresh::next_suspect), the stretch runs again up to that bar,
// which goes through hull_or_refresh.
void run(State& state, std::span<const double> window, std::uint64_t period, std::uint64_t period2,
         const Multipliers& m, std::span<double> out) {
  const Constants<double> c = Constants<double>::from(m);
  Buffer<double>& ring = state.prev_diff;
  double* const vals = ring.vals.data();
  const std::uint64_t s = ring.capacity;
  const std::uint64_t half_back = period - period2;
  const std::size_t n = out.size();
  std::vector<double> straight(s + std::min(n, window_refresh::kStretch));
  double* const line = straight.data();
  // The sums are locals for a stretch: kept in the state, every bar would
  // store and reload them, as the output stores might alias them. The
  // ranges of the values and the differences a stretch takes in are kept
  // for its look (window_look.hpp).
  window_refresh::Range entered, differences;
  const auto plain = [&](Sums sums, std::size_t from, std::size_t to) {
    const Constants<double> k = c;
    wma::State full = sums.full, half = sums.half;
    double wss = sums.wss, ss = sums.ss;
    window_refresh::Range values, made;
    for (std::size_t j = from, b = 0; j < to; ++j, ++b) {
      const double y = window[period + j];
      values.take(y);
      const Hull<double> h = hull_enter<false>(full, half, wss, ss, y, window[j], window[half_back + j], k);
      made.take(h.difference);
      line[s + b] = h.difference;
      ss = ss - line[b + 1];
      out[j] = h.output;
    }
    entered = values;
    differences = made;
    return Sums{full, half, wss, ss};
  };
  // The ring moved on by `pushes` values, as Buffer::push moves it, from
  // line[0 ..] onward.
  const auto put_back = [&](std::size_t pushes) {
    if (pushes == 0) return;
    std::uint64_t slot = (ring.index + pushes) % s;
    ring.index = slot;
    ring.prev_idx = (slot == 0 ? s : slot) - 1;
    ring.count = std::min<std::uint64_t>(s, ring.count + pushes);
    for (std::uint64_t k = 0; k < s; ++k) {
      vals[slot] = line[pushes + k];
      if (++slot == s) slot = 0;
    }
  };
  Sums sums{state.state1, state.state2, state.weighted_sumsqrt, state.sumsqrt};
  const double* const newest = window.data() + period;
  std::size_t stretch = window_refresh::kStretch;
  for (std::size_t i = 0; i < n;) {
    const std::size_t len = std::min(n - i, stretch);
    for (std::uint64_t k = 0, slot = ring.index; k < s; ++k, slot = slot + 1 == s ? 0 : slot + 1) line[k] = vals[slot];
    Sums after = plain(sums, i, i + len);
    // The first bar where a value leaving either weighted window may be
    // large beside the newest (none where the series is calm), or a
    // difference leaving the ring beside the new one.
    // The values before the stretch that leave the half window in it lie
    // anywhere in the full window before it: all of that is looked at.
    std::size_t bars = len;
    if (!window_look::calm(entered, newest + i - period, period, period)) {
      bars = window_refresh::next_suspect(newest + i - period, newest + i, len);
      bars = window_refresh::next_suspect(newest + i - period2, newest + i, bars);
    }
    if (!window_look::calm(differences, line, s, bars)) bars = window_refresh::next_suspect(line, line + s, bars);
    if (bars < len) {
      after = plain(sums, i, i + bars);
      stretch = window_look::kShortStretch;
    } else {
      stretch = std::min(2 * stretch, window_refresh::kStretch);
    }
    sums = after;
    put_back(bars);
    i += bars;
    if (bars == len) continue;
    const Hulled r = hull_or_refresh<false>(sums, vals, s, ring.index, window.data() + i, period, period2, c);
    sums = r.sums;
    out[i] = r.output;
    ring.prev_idx = ring.index;
    if (++ring.index == s) ring.index = 0;
    if (ring.count < s) ++ring.count;
    ++i;
  }
  state.state1 = sums.full;
  state.state2 = sums.half;
  state.weighted_sumsqrt = sums.wss;
  state.sumsqrt = sums.ss;
}

}  // namespace

Multipliers multipliers(std::uint64_t period) {
  const double s = static_cast<double>(sqrt_period(period));
  return {s, ((s + 1.0) * s) * 0.5, wma::multipliers(period), wma::multipliers(period >> 1)};
}

std::pair<std::uint64_t, State> State::init_state(std::span<const double> series, std::uint64_t period) {
  const std::uint64_t s = sqrt_period(period);
  const std::uint64_t period2 = period >> 1;
  ORVIK_ASSERT(s >= 1, "Hull seed for a period without a difference ring");
  ORVIK_ASSERT(series.size() >= common::sat_add(period, s), "Hull seed over a series shorter than its warm-up");
  State state;
  state.state1 = wma::State::init_state(series.first(period));
  state.state2 = wma::State::init_state(series.subspan(period - period2, period2));
  state.prev_diff = Buffer<double>::new_ring(s);
  // The first s differences fill the ring through the ordinary step. While
  // the ring fills, the slot after each push still holds its initial +0.0,
  // and subtracting it changes no value; the last push wraps to slot 0, the
  // first difference, which leaves the sums as they are between bars.
  std::vector<double> discarded(s);
  run(state, series.first(period + s), period, period2, multipliers(period), discarded);
  return {period + s, std::move(state)};
}

IndicatorState IndicatorState::make(std::span<const double> series, State&& state, std::uint64_t period,
                                    std::uint64_t period2, const Multipliers& multipliers) {
  ORVIK_ASSERT(series.size() >= period, "Hull state over a series shorter than its period");
  IndicatorState s;
  s.state = std::move(state);
  s.multipliers = multipliers;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.period = period;
  s.period2 = period2;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  if (!valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data(p)) return types::fail(IndicatorError::NotEnoughData);

  auto [start, state] = State::init_state(x, p);
  const Multipliers m = multipliers(p);
  const std::uint64_t p2 = p >> 1;
  indicator_types::Calculation<IndicatorState> result;
  result.outputs.resize(1);
  result.outputs[0].resize(x.size() - start);
  run(state, x.subspan(start - p), p, p2, m, result.outputs[0]);
  result.state = IndicatorState::make(x, std::move(state), p, p2, m);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs outputs(1);
  outputs[0].resize(m);
  real.insert(real.end(), y.begin(), y.end());
  run(state, real, period, period2, multipliers, outputs[0]);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period < 2) return "invalid state: `period` must be at least 2";
  if (period2 != period >> 1)
    return "invalid state: `period2` is " + std::to_string(period2) + ", expected half of `period` = " +
           std::to_string(period >> 1);
  if (real.size() != period)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` = " +
           std::to_string(period);
  const Buffer<double>& ring = state.prev_diff;
  const std::uint64_t s = sqrt_period(period);
  if (ring.capacity != s)
    return "invalid state: `prev_diff` has capacity " + std::to_string(ring.capacity) +
           ", expected the square root of `period` = " + std::to_string(s);
  // The step takes the slot at `index` as the oldest difference: the ring is full.
  if (!ring.is_valid_ring() || ring.count != ring.capacity)
    return "invalid state: `prev_diff` is not a full ring of " + std::to_string(s) + " slots";
  return std::nullopt;
}

}  // namespace orvik::indicators::hma
