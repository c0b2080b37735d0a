#include "indicators/hma.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "fault.hpp"

namespace orvik::indicators::hma {

using types::IndicatorError;

namespace {

// A weighted window's sums, as a loop carries them.
struct Window {
  double sum, weighted_sum;
};

// What the loops carry from bar to bar, by value: through a reference every
// output store might alias it, and it would make a round trip through memory
// on every bar. `index` is the ring's oldest slot.
struct Inner {
  Window full, half;
};
struct OuterSums {
  double wss, ss;
  std::uint64_t index;
};

// The bars a stretch's differences are kept for, before the outer sums take
// them in: few enough that they stay in the cache between the two loops.
constexpr std::size_t kStretch = 2048;

// Bars [a, b), the outer sums of each taken afresh: each bar's window read
// where its differences stand, s - 1 of them in front of bar 0 (the ring's
// newest), oldest first as the ring holds them; the ring then holds the
// last s, and the sums are left as the loop keeps them between bars (the
// oldest difference out of `ss`).
OuterSums outer_bars(OuterSums r, const double* d, double* o, double* vals, std::uint64_t s,
                     const Constants<double>& c, std::size_t a, std::size_t b) {
  const double* const oldest = d - (s - 1);
  const Outer last = outer_stretch(oldest, s, c, o, a, b);
  r.wss = last.wss;
  r.ss = last.sum - oldest[b - 1];
  // The ring's slots turn with every bar, the ones overwritten later too.
  const std::size_t kept = std::min<std::size_t>(s, b - a);
  r.index = (r.index + (b - a - kept)) % s;
  for (std::size_t i = b - kept; i < b; ++i) {
    vals[r.index] = d[i];
    if (++r.index == s) r.index = 0;
  }
  return r;
}

// Both inner windows and the outer one sliding, a bar's difference going
// straight into the outer sums: the inner chain and the outer chain then
// overlap, where apart each walk waits on its own.
struct Fused {
  Window full, half;
  double wss, ss;
};

// Bars [0, n) of a piece in which no window takes its sums afresh: d and o
// from bar 0 of the piece, d holding the ring's newest s - 1 differences in
// front of it. Out of line, the sums in and out by value (see Inner), and
// kept as scalars: packed into vectors, each bar would take them apart again.
#if defined(__clang__)
#define ORVIK_HMA_UNPACKED
#else
#define ORVIK_HMA_UNPACKED __attribute__((optimize("no-tree-slp-vectorize")))
#endif
[[gnu::noinline]] ORVIK_HMA_UNPACKED Fused fused_bars(Fused r, const double* y, const double* x, const double* xh,
                                                      double* d, double* o, std::uint64_t s,
                                                      const Constants<double> c, std::size_t n) {
  const double* const leaving = d + 1 - static_cast<std::ptrdiff_t>(s);
  // The ring's part of bar i, from its two averages.
  const auto outer = [&](std::size_t i, double a1, double a2) __attribute__((always_inline)) {
    const double di = (a2 + a2) - a1;
    d[i] = di;
    r.wss = r.wss + di * c.s;
    r.ss = r.ss + di;
    o[i] = r.wss;
    r.wss = r.wss - r.ss;
    r.ss = r.ss - leaving[i];
  };
  std::size_t i = 0;
  for (; i < n; ++i) {
    const auto [a1, a2] = numeric::divide_pair(wma::cycle_sums(r.full, y[i], x[i], c.weight1), c.divisor1,
                                               wma::cycle_sums(r.half, y[i], xh[i], c.weight2), c.divisor2);
    outer(i, a1, a2);
  }
  // The outputs' divisions after the loop, four at a time: inside it, two a
  // bar (the averages' pair and the output) would bound it by the divider.
  i = 0;
  for (; i + 4 <= n; i += 4) (numeric::Quad::load(o + i) / numeric::Quad::splat(c.ds)).store(o + i);
  for (; i < n; ++i) o[i] = o[i] / c.ds;
  return r;
}
#undef ORVIK_HMA_UNPACKED

// Bars from i on, while a bar is left after them, four at a time (a lane
// each), both windows taken afresh after each bar from the values after the
// one that left (Full and Half of them), as wma::State::sums_of sums them:
// the differences only, the sums being the last bar's. Returns the first
// bar not taken.
template <std::uint64_t Full, std::uint64_t Half>
std::size_t afresh_four(const double* x, const double* xh, double* d, const Constants<double>& c,
                        std::integral_constant<std::uint64_t, Full>, std::integral_constant<std::uint64_t, Half>,
                        std::size_t i, std::size_t b) {
  using numeric::Quad;
  const auto weighted = [](const double* first, auto count) __attribute__((always_inline)) {
    Quad sum = Quad::splat(0.0), w = Quad::splat(0.0);
    window_watch::each_index<decltype(count)::value>([&](auto j) __attribute__((always_inline)) {
      const double weight = static_cast<double>(j()) + 1.0;
      const Quad v = Quad::load(first + j());
      sum = sum + v;
      w = w + v * weight;
    });
    return w;
  };
  for (; i + 4 < b; i += 4) {
    const Quad a1 = weighted(x + i + 1, std::integral_constant<std::uint64_t, Full>{}) / Quad::splat(c.divisor1);
    const Quad a2 = weighted(xh + i + 1, std::integral_constant<std::uint64_t, Half>{}) / Quad::splat(c.divisor2);
    ((a2 + a2) - a1).store(d + i);
  }
  return i;
}

// Whether the rule, from `decision`, takes no sums afresh over bars [0, n)
// of `source` (the decision then past them): at once from their scale or
// range where it settles them, else bar by bar.
bool slides(window_watch::Decision& decision, const window_watch::Source& source, const window_watch::Scale& scale,
            std::int64_t n) {
  using Verdict = window_watch::Decision::Verdict;
  const Verdict v = decision.settle(scale, n);
  if (v == Verdict::yes) return true;
  if (v == Verdict::unsure && decision.settle(source.range(source.context, 0, n), n)) return true;
  return decision.advance(source, 0, n) == n;
}

// The bars a fused piece takes at most: a piece the outer rule does not
// settle runs again through both walks, so it costs at most this many bars
// of a fused loop.
constexpr std::size_t kPiece = 512;

}  // namespace

// Stretch by stretch: the inner windows' differences first, as their
// watches have them, then the outer sums over those differences, as the
// outer window's watch has them (the two are apart: a difference does not
// depend on the outer sums). The ring's newest differences before a
// stretch stand in front of it, where the outer watch reads the window
// before a bar.
void run(State& state, std::span<const double> window, std::uint64_t period, std::uint64_t period2,
         const Multipliers& m, std::span<double> out) {
  const Constants<double> c = Constants<double>::from(m);
  Buffer<double>& ring = state.prev_diff;
  double* const vals = ring.vals.data();
  const std::uint64_t s = ring.capacity;
  const std::size_t n = out.size();
  if (n == 0) return;
  const std::size_t stretch = std::min(n, kStretch);
  std::vector<double> diffs(s - 1 + stretch);
  double* const d = diffs.data() + (s - 1);
  for (std::uint64_t k = 1; k < s; ++k) *(d - k) = vals[ring.index >= k ? ring.index - k : ring.index + (s - k)];
  Inner inner{{state.state1.sum, state.state1.weighted_sum}, {state.state2.sum, state.state2.weighted_sum}};
  OuterSums outer{state.weighted_sumsqrt, state.sumsqrt, ring.index};
  // Every window slides: none is summed afresh at every bar.
  const bool fusing = period2 > window_watch::kShort && s > window_watch::kShort;
  for (std::size_t from = 0; from < n; from += stretch) {
    const std::size_t bars = std::min(stretch, n - from);
    const double* const prices = window.data() + period + from;
    const double* const left_full = window.data() + from;
    const double* const left_half = window.data() + (period - period2) + from;
    double* const outputs = out.data() + from;
    // Bars [t, u) of the stretch through both walks, each with its own rule.
    const auto careful = [&](std::size_t t, std::size_t u) {
      const std::size_t count = u - t;
      const double* const y = window.data() + period + from + t;
      const double* const x = window.data() + from + t;
      const double* const xh = window.data() + (period - period2) + from + t;
      double* const o = out.data() + from + t;
      double* const d = diffs.data() + (s - 1) + t;
      inner = window_watch::run<2>(
          inner, {&state.state1.watch, &state.state2.watch}, {period, period2}, count,
          std::array<window_watch::Values, 2>{window_watch::Values{y}, window_watch::Values{y}},
          [=](Inner r, std::size_t a, std::size_t b) {
            for (std::size_t i = a; i < b; ++i) {
              const auto [a1, a2] = numeric::divide_pair(wma::cycle_sums(r.full, y[i], x[i], c.weight1), c.divisor1,
                                                         wma::cycle_sums(r.half, y[i], xh[i], c.weight2), c.divisor2);
              d[i] = (a2 + a2) - a1;
            }
            return r;
          },
          [=](Inner r, std::size_t a, std::size_t b, unsigned fresh) {
            std::size_t i = a;
            // Both windows afresh at every bar (periods 2 and 3): no bar waits
            // on another, so all but the last go four at a time.
            if (fresh == 3u) {
              if (period == 2) i = afresh_four(x, xh, d, c, std::integral_constant<std::uint64_t, 2>{},
                                               std::integral_constant<std::uint64_t, 1>{}, i, b);
              else if (period == 3) i = afresh_four(x, xh, d, c, std::integral_constant<std::uint64_t, 3>{},
                                                    std::integral_constant<std::uint64_t, 1>{}, i, b);
            }
            // The half window alone afresh at every bar (periods 4 to 7): its
            // count a constant, its sums straight-line code.
            if (fresh == 2u)
              window_watch::by_span(period2, [&](auto h) __attribute__((always_inline)) {
                for (; i < b; ++i) {
                  const double w1 = wma::cycle_sums(r.full, y[i], x[i], c.weight1);
                  const wma::Sums<double> f = wma::sums_over(xh + i + 1, h);
                  r.half = {f.sum, f.weighted_sum};
                  const auto [a1, a2] = numeric::divide_pair(w1, c.divisor1, f.weighted_sum, c.divisor2);
                  d[i] = (a2 + a2) - a1;
                }
              });
            for (; i < b; ++i) {
              // A window's weighted sum after bar i: taken afresh from the
              // values after the one that left, or moved by the cycle.
              const auto sums = [&](auto& w, bool afresh, const double* leaving, std::uint64_t p, double weight) {
                if (!afresh) return wma::cycle_sums(w, y[i], leaving[i], weight);
                const wma::State f = wma::State::sums_of({leaving + i + 1, p});
                w = {f.sum, f.weighted_sum};
                return f.weighted_sum;
              };
              const double w1 = sums(r.full, (fresh & 1u) != 0, x, period, c.weight1);
              const double w2 = sums(r.half, (fresh & 2u) != 0, xh, period2, c.weight2);
              const auto [a1, a2] = numeric::divide_pair(w1, c.divisor1, w2, c.divisor2);
              d[i] = (a2 + a2) - a1;
            }
            return r;
          });
      // The ring's part of a bar: the difference pushed, the oldest leaving
      // the outer sum.
      const auto bar = [=](OuterSums& r, std::size_t i) __attribute__((always_inline)) {
        r.wss = r.wss + d[i] * c.s;
        r.ss = r.ss + d[i];
        o[i] = r.wss / c.ds;
        r.wss = r.wss - r.ss;
        vals[r.index] = d[i];
        if (++r.index == s) r.index = 0;
        r.ss = r.ss - vals[r.index];
      };
      outer = window_watch::run(
          outer, state.watch, s, count,
          window_watch::of([](const auto& x) { return difference_magnitude(x[0]); }, d),
          [=](OuterSums r, std::size_t a, std::size_t b) {
            for (std::size_t i = a; i < b; ++i) bar(r, i);
            return r;
          },
          [=](OuterSums r, std::size_t a, std::size_t b) { return outer_bars(r, d, o, vals, s, c, a, b); });
    };
    // Where every window slides, a piece whose inner windows the rule leaves
    // sliding runs both in one loop, and stands where the outer rule, over
    // the differences it gave, leaves the outer sums sliding too; a piece
    // that does not runs again through both walks. A piece ends before the
    // first bar at which a window's sums are due for their drift.
    std::size_t t = fusing ? 0 : bars;
    if (!fusing) careful(0, bars);
    while (t < bars) {
      std::size_t u = std::min(bars, t + kPiece);
      window_watch::Decision full(state.state1.watch, period), half(state.state2.watch, period2),
          ring_rule(state.watch, s);
      const std::int64_t due = std::min({full.due(), half.due(), ring_rule.due()});
      if (static_cast<std::int64_t>(u - t) > due) u = t + static_cast<std::size_t>(std::max<std::int64_t>(due, 1));
      const auto len = static_cast<std::int64_t>(u - t);
      const window_watch::Source entering = window_watch::Source::of_values(prices + t);
      const window_watch::Scale scale = entering.scale(entering.context, 0, len);
      if (due < len || !slides(full, entering, scale, len) || !slides(half, entering, scale, len)) {
        careful(t, u);
        t = u;
        continue;
      }
      const Fused f = fused_bars({inner.full, inner.half, outer.wss, outer.ss}, prices + t, left_full + t,
                                 left_half + t, d + t, outputs + t, s, c, u - t);
      const auto magnitudes = window_watch::of([](const auto& v) { return difference_magnitude(v[0]); }, d + t);
      const window_watch::Source differences = window_watch::source_of(magnitudes);
      if (!slides(ring_rule, differences, differences.scale(differences.context, 0, len), len)) {
        careful(t, u);
        t = u;
        continue;
      }
      inner = {f.full, f.half};
      outer.wss = f.wss;
      outer.ss = f.ss;
      state.state1.watch = full.stop(u - t);
      state.state2.watch = half.stop(u - t);
      state.watch = ring_rule.stop(u - t);
      // The ring's slots turn with every bar, the ones overwritten later too.
      const std::size_t kept = std::min<std::size_t>(s, u - t);
      outer.index = (outer.index + (u - t - kept)) % s;
      for (std::size_t i = u - kept; i < u; ++i) {
        vals[outer.index] = d[i];
        if (++outer.index == s) outer.index = 0;
      }
      t = u;
    }
    std::copy(d + bars - (s - 1), d + bars, diffs.data());
  }
  state.state1.sum = inner.full.sum;
  state.state1.weighted_sum = inner.full.weighted_sum;
  state.state2.sum = inner.half.sum;
  state.state2.weighted_sum = inner.half.weighted_sum;
  state.weighted_sumsqrt = outer.wss;
  state.sumsqrt = outer.ss;
  ring.resume_at(outer.index);
  ring.count = std::min<std::uint64_t>(s, ring.count + n);
}

Outer outer_stretch(const double* oldest, std::uint64_t s, const Constants<double>& c, double* o, std::size_t from,
                    std::size_t to) {
  const auto bars = [&]<std::uint64_t S>(std::integral_constant<std::uint64_t, S>) {
    const std::uint64_t span = S == 0 ? s : S;
    // Bar i on, a bar a lane of V: four at a time (one division where the
    // build has AVX, whose divider takes four in the time of two), then two.
    const auto side = [&]<class V>(std::type_identity<V>, std::size_t i) __attribute__((always_inline)) {
      V w = V::splat(0.0), sum = V::splat(0.0);
      for (std::uint64_t k = 0; k < span; ++k) {
        const V v = V::load(oldest + i + k);
        w = w + v * c.s;
        sum = sum + v;
        if (k + 1 < span) w = w - sum;
      }
      (w / V::splat(c.ds)).store(o + i);
    };
    std::size_t i = from;
    for (; i + 4 < to; i += 4) side(std::type_identity<numeric::Quad>{}, i);
    for (; i + 2 < to; i += 2) side(std::type_identity<numeric::Lanes<2>>{}, i);
    for (; i + 1 < to; ++i) o[i] = outer_sums([&](std::uint64_t k) { return oldest[i + k]; }, span, c).output;
  };
  // The window's length known to the loop where it is short.
  switch (s) {
    case 1: bars(std::integral_constant<std::uint64_t, 1>{}); break;
    case 2: bars(std::integral_constant<std::uint64_t, 2>{}); break;
    case 3: bars(std::integral_constant<std::uint64_t, 3>{}); break;
    default: bars(std::integral_constant<std::uint64_t, 0>{});
  }
  const Outer last = outer_sums([&](std::uint64_t k) { return oldest[to - 1 + k]; }, s, c);
  o[to - 1] = last.output;
  return last;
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
  using window_watch::read_check::any_nan, window_watch::read_check::complete, window_watch::read_check::Nan;
  State own = state;
  own.watch_windows(real, period);
  // The sums of each window, where they predate their watches, taken
  // afresh as the seed takes them.
  const auto window = [&](wma::State& s, const wma::State& o, std::uint64_t span) {
    if (complete(s.watch, o.watch, any_nan(s.sum, s.weighted_sum), Nan::stays)) {
      const wma::State f = wma::State::sums_of(std::span(real).last(span));
      s.sum = f.sum;
      s.weighted_sum = f.weighted_sum;
    }
  };
  window(state.state1, own.state1, period);
  window(state.state2, own.state2, period2);
  if (complete(state.watch, own.watch, any_nan(state.weighted_sumsqrt, state.sumsqrt), Nan::stays)) {
    // The outer sums over the ring's differences, oldest first, as they
    // stand between bars: the weighted sum less the sum, the sum less the
    // oldest difference.
    const std::vector<double> d = state.prev_diff.to_ordered_vec();
    const Outer f = outer_sums([&](std::uint64_t k) { return d[k]; }, d.size(), Constants<double>::from(multipliers));
    state.weighted_sumsqrt = f.wss;
    state.sumsqrt = f.sum - d[0];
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
  using window_watch::read_check::any_nan, window_watch::read_check::check, window_watch::read_check::Nan;
  State own = state;
  own.watch_windows(real, period);
  if (auto m = check(state.state1.watch, own.state1.watch, any_nan(state.state1.sum, state.state1.weighted_sum),
                     Nan::stays, "state.state1.watch"))
    return m;
  if (auto m = check(state.state2.watch, own.state2.watch, any_nan(state.state2.sum, state.state2.weighted_sum),
                     Nan::stays, "state.state2.watch"))
    return m;
  return check(state.watch, own.watch, any_nan(state.weighted_sumsqrt, state.sumsqrt), Nan::stays, "state.watch");
}

}  // namespace orvik::indicators::hma
