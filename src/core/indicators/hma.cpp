#include "indicators/hma.hpp"

#include <algorithm>
#include <vector>

#include "fault.hpp"

namespace orvik::indicators::hma {

using types::IndicatorError;

namespace {

// A weighted window's sums, as a loop carries them.
struct Window {
  double sum, weighted_sum;
};

// What a loop carries from bar to bar, by value: through a reference every
// output store might alias it, and it would make a round trip through memory
// on every bar. `index` is the ring's oldest slot.
struct Carry {
  Window full, half;
  double wss, ss;
  std::uint64_t index;
};

// The ring's part of bar t for the difference d, as the step takes it (the
// difference pushed, the oldest leaving the outer sum), and where the ring's
// watch says so after it, the outer sums taken afresh from the ring.
[[gnu::always_inline]] inline double ring_bar(Carry& k, window_watch::Tracker& ring, double d, std::size_t t,
                                              double* vals, std::uint64_t s, const Constants<double>& c) {
  k.wss = k.wss + d * c.s;
  k.ss = k.ss + d;
  double output = k.wss / c.ds;
  k.wss = k.wss - k.ss;
  vals[k.index] = d;
  if (++k.index == s) k.index = 0;
  k.ss = k.ss - vals[k.index];
  const auto bar = static_cast<std::int64_t>(t);
  if (ring.enter(std::fabs(d), bar)) [[unlikely]] {
    output = outer_afresh(vals, s, k.index, c, k.wss, k.ss);
    const std::uint64_t oldest = k.index;
    ring.restart(bar, [=](std::int64_t j) {
      const std::uint64_t slot = oldest + static_cast<std::uint64_t>(j);
      return std::fabs(vals[slot >= s ? slot - s : slot]);
    });
  }
  return output;
}

// Four bars' ring parts one at a time (ring_bar), where the ring's watch
// could not settle them at once. Out of line, so that the loop keeps what it
// carries in registers (the watch, which the loop only reads but for its
// newest large value once every four bars, may live in memory).
[[gnu::noinline, gnu::flatten]] Carry ring_bars(Carry k, window_watch::Tracker* ring, std::array<double, 4> d,
                                            std::size_t i, double* vals, std::uint64_t s, Constants<double> c,
                                            double* out) {
  for (std::size_t j = 0; j < 4; ++j) out[i + j] = ring_bar(k, *ring, d[j], i + j, vals, s, c);
  return k;
}

}  // namespace

// Four bars at a time where the
// inner windows' watches settle them (window_watch::walk): their differences
// first, then the ring's part of the four, its watch testing their
// differences at once.
void run(State& state, std::span<const double> window, std::uint64_t period, std::uint64_t period2,
         const Multipliers& m, std::span<double> out) {
  const Constants<double> c = Constants<double>::from(m);
  Buffer<double>& ring = state.prev_diff;
  double* const vals = ring.vals.data();
  const std::uint64_t s = ring.capacity;
  const std::size_t n = out.size();
  const double* const y = window.data() + period;
  const double* const x = window.data();
  const double* const xh = window.data() + (period - period2);
  double* const o = out.data();
  std::array<window_watch::Tracker, 2> inner{window_watch::Tracker::start(state.state1.watch, period),
                                             window_watch::Tracker::start(state.state2.watch, period2)};
  Carry k{{state.state1.sum, state.state1.weighted_sum},
          {state.state2.sum, state.state2.weighted_sum},
          state.weighted_sumsqrt,
          state.sumsqrt,
          ring.index};
  window_watch::Tracker outer = window_watch::Tracker::start(state.watch, s);
  window_watch::Tracker* const watch = &outer;
  // The differences of a series at or crossing 0 hold small values in most
  // groups of four: after one, groups go without the branch on them.
  window_watch::Groups groups;
  k = window_watch::walk(
      k, inner, n,
      [&](std::size_t i) __attribute__((always_inline)) {
        const numeric::Quad q = numeric::abs(numeric::Quad::load(y + i));
        return std::array<numeric::Quad, 2>{q, q};
      },
      [&](std::ptrdiff_t i) __attribute__((always_inline)) {
        const double a = std::fabs(y[i]);
        return std::array<double, 2>{a, a};
      },
      [&](Carry r, std::size_t i) __attribute__((always_inline)) {
        const Constants<double> cc = c;
        std::array<double, 4> d;
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) {
          const std::size_t b = i + j;
          const auto [a1, a2] =
              numeric::divide_pair(wma::cycle_sums(r.full, y[b], x[b], cc.weight1), cc.divisor1,
                                   wma::cycle_sums(r.half, y[b], xh[b], cc.weight2), cc.divisor2);
          d[j] = (a2 + a2) - a1;
        }
        // The four differences' magnitudes in registers (through memory the
        // test would wait on four stores); one test where they are neither
        // small nor above the peak (window_watch::Groups).
        const numeric::Quad m = numeric::abs(numeric::quad_of<2>(numeric::Lanes<2>{{numeric::v2d{d[0], d[1]}}},
                                                                  numeric::Lanes<2>{{numeric::v2d{d[2], d[3]}}}));
        if (groups.troubled(*watch, m, static_cast<std::int64_t>(i))) [[unlikely]]
          return ring_bars(r, watch, d, i, vals, s, cc, o);
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) {
          r.wss = r.wss + d[j] * cc.s;
          r.ss = r.ss + d[j];
          o[i + j] = r.wss / cc.ds;
          r.wss = r.wss - r.ss;
          vals[r.index] = d[j];
          if (++r.index == s) r.index = 0;
          r.ss = r.ss - vals[r.index];
        }
        return r;
      },
      [=](Carry r, std::size_t b, unsigned fresh) {
        double w1, w2;
        if (fresh & 1u) {
          const wma::State f = wma::State::sums_of({x + b + 1, period});
          r.full = {f.sum, f.weighted_sum};
          w1 = f.weighted_sum;
        } else {
          w1 = wma::cycle_sums(r.full, y[b], x[b], c.weight1);
        }
        if (fresh & 2u) {
          const wma::State f = wma::State::sums_of({xh + b + 1, period2});
          r.half = {f.sum, f.weighted_sum};
          w2 = f.weighted_sum;
        } else {
          w2 = wma::cycle_sums(r.half, y[b], xh[b], c.weight2);
        }
        const auto [a1, a2] = numeric::divide_pair(w1, c.divisor1, w2, c.divisor2);
        o[b] = ring_bar(r, *watch, (a2 + a2) - a1, b, vals, s, c);
        return r;
      });
  state.state1 = {k.full.sum, k.full.weighted_sum, inner[0].stop(n)};
  state.state2 = {k.half.sum, k.half.weighted_sum, inner[1].stop(n)};
  state.weighted_sumsqrt = k.wss;
  state.sumsqrt = k.ss;
  state.watch = outer.stop(n);
  ring.resume_at(k.index);
  ring.count = std::min<std::uint64_t>(s, ring.count + n);
}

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
  state.watch = {0.0, 0};  // the outer sums have taken in nothing yet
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

void State::watch_windows(std::span<const double> series, std::uint64_t period) {
  const std::uint64_t period2 = period >> 1;
  state1.watch = wma::State::watch_of(series.last(period));
  state2.watch = wma::State::watch_of(series.last(period2));
  const std::vector<double> ring = prev_diff.to_ordered_vec();
  watch = window_watch::seeded(ring.size(), [&](std::int64_t k) { return std::fabs(ring[k]); });
}

void IndicatorState::json_complete() {
  if (state.state1.watch.unset() || state.state2.watch.unset() || state.watch.unset()) {
    State derived = state;
    derived.watch_windows(real, period);
    if (state.state1.watch.unset()) state.state1.watch = derived.state1.watch;
    if (state.state2.watch.unset()) state.state2.watch = derived.state2.watch;
    if (state.watch.unset()) state.watch = derived.watch;
  }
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
