#pragma once
// Linear regression over a sliding window: the least-squares line through the
// last p values placed at x = 1 (oldest) .. p (newest). The fit is carried as
// running sums that every bar updates in constant time, taken afresh from the
// window only where everything it holds has fallen far below the largest
// value the sums took in (window_watch.hpp). The time series forecast and the
// forecast oscillator
// hold the same sums and advance them with the same step, written once here
// over doubles and lane vectors; what differs between the three is a small
// description of their lines (LinregLines, tsf::TsfLines, fosc::FoscLines).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "common.hpp"
#include "fault.hpp"
#include "indicator_types.hpp"
#include "numeric/fma_chain.hpp"
#include "numeric/lane_pairs.hpp"
#include "numeric/lanes.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::linreg {

// Between bars the sums describe the last p − 1 values at x = 1 .. p − 1,
// ready to take the next value at x = p.
struct State {
  double sum_x = 0.0;   // Σx over 1 .. p; fixed at the seed
  double sum_y = 0.0;   // the last p − 1 values
  double sum_xy = 0.0;  // Σ x·y over them, the oldest at x = 1
  double per = 0.0;     // 1 / (p·Σx² − (Σx)²); fixed at the seed, +inf for p = 1 (unguarded)
  window_watch::Watch watch;  // what sum_y and sum_xy took in since they were taken from their window

  ORVIK_JSON_RECORD(State, sum_x, sum_y, sum_xy, per, watch)
};

// The sums over series[1 .. p), plain products and sums in increasing x;
// series[0] never enters a window. Needs p >= 1 and p values. The watch is
// left unset: the warm-ups set it (watch_of), a refresh keeps the run's.
inline State seed(std::span<const double> series, std::uint64_t period) {
  ORVIK_ASSERT(period >= 1 && series.size() >= period, "regression seed over too short a series");
  double sx = 0.0, sx2 = 0.0, sy = 0.0, sxy = 0.0;
  for (std::uint64_t k = 1; k < period; ++k) {
    const double x = static_cast<double>(k);
    const double y = series[k];
    sx = sx + x;
    sx2 = x * x + sx2;
    sy = y + sy;
    sxy = y * x + sxy;
  }
  const double p = static_cast<double>(period);
  sx = sx + p;
  // p·p as an integer product, exact for every period a series can hold.
  sx2 = static_cast<double>(period * period) + sx2;
  return {.sum_x = sx, .sum_y = sy, .sum_xy = sxy, .per = 1.0 / (sx2 * p - sx * sx), .watch = {}};
}

// The values a window's sums hold between bars: p − 1.
constexpr std::uint64_t span(std::uint64_t period) { return period - 1; }

// The watch of sums just taken from `window`, the p − 1 values they hold.
window_watch::Watch watch_of(std::span<const double> window);

// `seed` with the watch of its window: a warm-up's state.
State seed_watched(std::span<const double> series, std::uint64_t period);

// a·b + c. The one-series path rounds the product first; the lane kernels
// fuse it (one std::fma per lane) at the four places of the window step that
// use mul_add, so lanes and one series may differ in the last bits while the
// lanes agree with each other whatever the group size. The forecast is fused
// on both paths and calls fma itself.
template <bool Fused, class T>
inline T mul_add(const T& a, const T& b, const T& c) {
  if constexpr (Fused) {
    using numeric::fma;
    return fma(a, b, c);
  } else {
    return a * b + c;
  }
}

template <class T>
struct Line {
  T slope;
  T intercept;  // the line's value at x = 0
};

// y enters at x = p (w = p as a double); returns the line over the full window.
template <bool Fused, class S, class T>
inline Line<T> enter(S& s, const T& y, const T& w) {
  s.sum_xy = mul_add<Fused>(y, w, s.sum_xy);
  s.sum_y = s.sum_y + y;
  const T slope = mul_add<Fused>(s.sum_x, -s.sum_y, w * s.sum_xy) * s.per;
  // A true division: multiplying by 1 / p would round differently.
  const T intercept = mul_add<Fused>(slope, -s.sum_x, s.sum_y) / w;
  return {slope, intercept};
}

// `enter` up to its division: the slope and, in `intercept`, the intercept
// times w, for a caller that divides two bars' intercepts at once. The steps
// and their rounding are enter's own.
template <bool Fused, class S, class T>
inline Line<T> enter_undivided(S& s, const T& y, const T& w) {
  s.sum_xy = mul_add<Fused>(y, w, s.sum_xy);
  s.sum_y = s.sum_y + y;
  const T slope = mul_add<Fused>(s.sum_x, -s.sum_y, w * s.sum_xy) * s.per;
  return {slope, mul_add<Fused>(slope, -s.sum_x, s.sum_y)};
}

// Subtracting the full-window sum lowers every x by one and drops the oldest
// value's term (its x was 1); then the oldest value leaves the plain sum.
template <class S, class T>
inline void slide(S& s, const T& oldest) {
  s.sum_xy = s.sum_xy - s.sum_y;
  s.sum_y = s.sum_y - oldest;
}

// The regression sums of a running state (State, or a record holding them as
// `linreg_state`, as fosc's), one series or a lane.
template <class S>
inline auto& sums_of(S& s) {
  if constexpr (requires { s.linreg_state; }) return s.linreg_state;
  else return s;
}

// The sums of a running state taken afresh after a bar, from the p − 1
// values after `oldest`, the value that left at that bar, as `seed` takes
// them (window_watch.hpp: nothing the window holds is near the largest value
// they took in).
// Of one series (`oldest` a pointer) or of a pair of lanes (a pointer of
// each, lane_walk::PairTap), lane by lane: the two sums as `seed` forms them,
// without the fixed ones.
template <class S, class P>
inline void take_afresh(S& s, const P& oldest, std::uint64_t p) {
  using T = std::remove_cvref_t<decltype(oldest[0])>;
  T sy = numeric::splat<T>(0.0), sxy = numeric::splat<T>(0.0);
  window_watch::afresh_each(1, p, [&](std::uint64_t k) {
    const T x = numeric::splat<T>(static_cast<double>(k));
    const T y = oldest[static_cast<std::ptrdiff_t>(k)];
    sy = y + sy;
    sxy = y * x + sxy;
  });
  sums_of(s).sum_y = sy;
  sums_of(s).sum_xy = sxy;
}

// Output lines as cells to write; an empty line is not wanted.
template <std::size_t O>
using Cells = std::array<std::span<double>, O>;

// ---- the family's shared record and calculation --------------------------
//
// A description L of one indicator of the family:
//   using RunningState;                     // linreg::State, or fosc::State around one
//   static constexpr std::size_t outputs;   // main line, then the optional lines
//   static constexpr std::uint64_t lead;    // bars before the main line: its first value is bar p + lead − 1
//   static RunningState warm_up(std::span<const double> series, std::uint64_t p,
//                               const Cells<outputs>& lines);  // lines at full length, ending with the series
//   template <bool Fused, class S, class T>
//   static std::array<T, outputs> bar(S&, const T& y, const T& oldest, const T& w, const T& w1);
//   // optional: the main line alone written without testing the others'
//   // pointers on every bar (see cycle_main)
//   static constexpr bool main_alone = true;
//   // optional: cycle_tested's loop finds the scale of the values entering
//   // as it runs (1 or 4 at a time), where the decision would read them
//   // again after it
//   static constexpr std::size_t scale_step = 4;
//   // optional: two bars at once, each rounded as `bar` rounds it alone
//   static std::array<std::array<double, outputs>, 2> two_bars(RunningState&, const double* y,
//                                                              const double* oldest, double w, double w1);
// `bar` takes y at x = p, lets `oldest` leave and returns every line's value
// at that bar; w is p and w1 is p + 1, as doubles.

// The resumable record: the running state, the values that still have to
// leave the window (the last p − 1 inputs, oldest first) and the period.
template <class L>
struct Record {
  typename L::RunningState state{};
  std::vector<double> real;
  std::uint64_t period = 0;

  // The batch frames' constructor: `real` becomes the last p − 1 values of
  // `series` (which holds at least that many), p >= 1.
  static Record make(const typename L::RunningState& state, std::span<const double> series, std::uint64_t period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: the streaming step pairs each new bar
  // with the value p − 1 places before it in `real` and divides by p.
  std::optional<std::string> validate() const;
  // A state saved without a watch: its window's, the sums taken afresh.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, state, real, period)
};

// The smallest accepted input length, p + lead, saturating: a period counted
// at the largest count asks for more values than any series holds.
template <class L>
constexpr std::uint64_t min_length(std::uint64_t period) {
  return common::sat_add(period, L::lead);
}

// Every line of one call: the main line `main` cells, each selected optional
// line `optional` cells, the others empty.
template <class L>
indicator_types::Outputs allocate(std::size_t main, std::size_t optional, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(L::outputs);
  out[0].resize(main);
  for (std::size_t k = 1; k < L::outputs; ++k)
    if (indicator_types::selected(flags, k - 1)) out[k].resize(optional);
  return out;
}

template <std::size_t O>
Cells<O> cells(indicator_types::Outputs& out) {
  Cells<O> c;
  for (std::size_t k = 0; k < O; ++k) c[k] = out[k];
  return c;
}

// How many values entering L's loop adds to their scale at a time as it
// runs (see cycle_tested); 0 where it leaves the scale to the decision.
template <class L>
constexpr std::size_t scale_step() {
  if constexpr (requires { L::scale_step; }) return L::scale_step;
  else return 0;
}

// Whether L writes its main line alone without a test per bar (see cycle_main).
template <class L>
constexpr bool main_alone() {
  if constexpr (requires { L::main_alone; }) return L::main_alone;
  else return false;
}

// What a bar changes of a running state: the two sums that slide, and the
// forecast carried to the next bar where the state has one (fosc). The loops
// carry these alone, as scalars: the whole state carried through a loop
// would be packed into one vector at every group of bars and taken apart
// again, on the sums' chain of additions.
template <class S>
struct Carry {
  double sum_y, sum_xy;
};
template <class S>
  requires requires(const S& s) { s.tsf; }
struct Carry<S> {
  double sum_y, sum_xy, tsf;
};

template <class S>
[[gnu::always_inline]] inline Carry<S> carry_of(const S& s) {
  Carry<S> c{};
  c.sum_y = sums_of(s).sum_y;
  c.sum_xy = sums_of(s).sum_xy;
  if constexpr (requires { s.tsf; }) c.tsf = s.tsf;
  return c;
}

// `base` (its constant factors and watch) with the carried values `c`.
template <class S>
[[gnu::always_inline]] inline S with(S base, const Carry<S>& c) {
  sums_of(base).sum_y = c.sum_y;
  sums_of(base).sum_xy = c.sum_xy;
  if constexpr (requires { base.tsf; }) base.tsf = c.tsf;
  return base;
}

// f(period), the period a constant where its window between bars is short
// (a span of at most window_watch::kShort: periods 1 to 4), else the count:
// window_watch::by_span keyed by the period would leave the window of three
// values (period 4) to a loop, which ran the oscillator's lanes of that
// period half as fast again as its pairs of lanes.
template <class F>
[[gnu::always_inline]] inline decltype(auto) by_period(std::uint64_t period, F&& f) {
  static_assert(window_watch::kShort == 3);
  switch (period) {
    case 1: return f(std::integral_constant<std::uint64_t, 1>{});
    case 2: return f(std::integral_constant<std::uint64_t, 2>{});
    case 3: return f(std::integral_constant<std::uint64_t, 3>{});
    case 4: return f(std::integral_constant<std::uint64_t, 4>{});
    default: return f(period);
  }
}

// Bars [0, bars) of a description L from `r`, through window_watch::run
// over the values entering (newest[i] at bar i): `plain(r, from, to)` runs
// bars [from, to) as they always ran, and `plain(r, from, to, scaling)`,
// where the loop takes one, the same, adding the magnitude of each value
// entering to `scaling` (a window_watch::Scaling) as it reads it; `one(r, i)` runs bar i alone, after
// which the sums are taken afresh (take_afresh); `two(i, lines)` writes the
// lines of bars i and i + 1, as pairs of lanes, where two such bars run
// together. The loops carry the Carry alone, the rest of the state captured
// as `base`. Fused: the lanes' rounding (mul_add) in those pairs, for a lane
// that runs alone through this walk.
template <class L, bool Fused = false, class Plain, class One, class Two>
[[gnu::always_inline]] inline typename L::RunningState watched(typename L::RunningState r, const double* newest,
                                                               const double* oldest, const std::uint64_t p,
                                                               const std::size_t bars, const Plain plain,
                                                               const One one, const Two two) {
  using S = typename L::RunningState;
  const S base = r;
  window_watch::Watch watch = sums_of(r).watch;
  const Carry<S> c = window_watch::run<window_watch::Order::after>(
      carry_of(r), watch, span(p), bars, window_watch::Values{newest},
      [=]<class... Seen>(Carry<S> k, std::size_t from, std::size_t to, Seen&... seen) {
        // The stretch flattened on its own, so that its steps are inlined
        // wherever the watch calls it from. Where the decision asks for the
        // scale of what the stretch takes in, the loop finds it as it reads
        // each value: beside a bar that waits on its sums that costs
        // nothing, where the decision's own look reads the chunk again.
        Carry<S> out;
        if constexpr (sizeof...(Seen) != 0 &&
                      std::is_invocable_v<const Plain&, S, std::size_t, std::size_t, window_watch::Scaling&>) {
          // Its type depends on Seen, so that no compiler forms the call
          // for a loop that takes no scaling before the condition is known.
          std::conditional_t<sizeof...(Seen) != 0, window_watch::Scaling, void*> scaling;
          numeric::fma_chain::flattened([&] { out = carry_of(plain(with(base, k), from, to, scaling)); });
          (seen.set(0, scaling.scale()), ...);
        } else {
          numeric::fma_chain::flattened([&] { out = carry_of(plain(with(base, k), from, to)); });
        }
        return out;
      },
      // Bars whose sums are taken afresh come as stretches (a window of
      // three or fewer values is at every bar), the period a constant where
      // it is short (by_period), so that take_afresh sums the window in
      // straight-line code; compiled for the FMA instructions too, as the
      // plain stretches are. The scale of the values it takes in is left to
      // the decision, whose look at the chunk costs the forecast oscillator
      // less than finding it bar by bar in the stretch.
      [=](Carry<S> k, std::size_t from, std::size_t to) {
        numeric::fma_chain::flattened([&] {
          by_period(p, [&](const auto period) __attribute__((always_inline)) {
            std::size_t t = from;
            if constexpr (!requires { k.tsf; } && !std::is_integral_v<decltype(period)>) {
              // Two bars at once, each bar's sums a lane (the second's the
              // window after the first bar, taken afresh), so that one
              // instruction forms both bars' lines, their divisions too:
              // each lane is rounded as its bar alone.
              using Lanes2 = numeric::Lanes<2>;
              struct Sums2 {
                Lanes2 sum_x, sum_y, sum_xy, per;
              };
              const Lanes2 w = Lanes2::splat(static_cast<double>(p)), w1 = Lanes2::splat(static_cast<double>(p + 1));
              namespace pairs = numeric::lane_pairs;
              for (; t + 2 <= to; t += 2) {
                S second = base;
                take_afresh(second, oldest + t, period);
                Sums2 lanes{Lanes2::splat(sums_of(base).sum_x), pairs::pair<2>(k.sum_y, sums_of(second).sum_y),
                            pairs::pair<2>(k.sum_xy, sums_of(second).sum_xy), Lanes2::splat(sums_of(base).per)};
                two(t, L::template bar<Fused>(lanes, Lanes2::load(newest + t), Lanes2::load(oldest + t), w, w1));
                S after = base;
                take_afresh(after, oldest + t + 1, period);
                k = carry_of(after);
              }
            }
            if constexpr (requires { k.tsf; }) {
              // The oscillator's bars two at once alike: the second bar's
              // oscillator waits on the first's forecast, but its sums do
              // not (taken afresh), so both bars' lines, slopes and
              // intercepts are a pair of lanes, and so are both
              // oscillators, each lane rounded as its bar alone: two
              // divisions for two bars, where the stretch was bound by the
              // divider at two a bar.
              using Lanes2 = numeric::Lanes<2>;
              struct Sums2 {
                Lanes2 sum_x, sum_y, sum_xy, per;
              };
              const Lanes2 w = Lanes2::splat(static_cast<double>(p)), w1 = Lanes2::splat(static_cast<double>(p + 1));
              namespace pairs = numeric::lane_pairs;
              // The windows after both bars, taken afresh as a pair of
              // lanes (each lane the window's own sums, as take_afresh
              // forms them): one load and two operations a value for both.
              struct Both {
                const double* at;
                Lanes2 operator[](std::ptrdiff_t j) const { return Lanes2::load(at + j); }
              };
              for (; t + 2 <= to; t += 2) {
                Sums2 after{};
                take_afresh(after, Both{oldest + t}, period);
                Sums2 lanes{Lanes2::splat(sums_of(base).sum_x), pairs::pair<2>(k.sum_y, after.sum_y.p[0][0]),
                            pairs::pair<2>(k.sum_xy, after.sum_xy.p[0][0]), Lanes2::splat(sums_of(base).per)};
                const Lanes2 y = Lanes2::load(newest + t);
                const Line<Lanes2> l = enter<Fused>(lanes, y, w);
                using numeric::fma;
                const Lanes2 forecast = fma(l.slope, w1, l.intercept);
                const Lanes2 before = pairs::pair<2>(k.tsf, forecast.p[0][0]);
                const Lanes2 oscillator = ((y - before) * 100.0) / y;
                two(t, {oscillator, forecast, mul_add<Fused>(l.slope, w, l.intercept), l.slope, l.intercept});
                k.sum_y = after.sum_y.p[0][1];
                k.sum_xy = after.sum_xy.p[0][1];
                k.tsf = forecast.p[0][1];
              }
            }
            for (; t < to; ++t) {
              S s = with(base, k);
              one(s, t);
              take_afresh(s, oldest + t, period);
              k = carry_of(s);
            }
          });
        });
        return k;
      });
  r = with(base, c);
  sums_of(r).watch = watch;
  return r;
}

// Bar i of cycle_tested's loop: its lines into cell i of each line wanted.
template <class L, bool Every>
[[gnu::always_inline]] inline void bar_into(typename L::RunningState& s, const double* newest, const double* oldest,
                                            const std::array<double*, L::outputs>& dst, const double w,
                                            const double w1, const std::size_t i) {
  const std::array<double, L::outputs> v = L::template bar<false>(s, newest[i], oldest[i], w, w1);
#pragma GCC unroll 8
  for (std::size_t k = 0; k < L::outputs; ++k)
    if (Every || dst[k] != nullptr) dst[k][i] = v[k];
}

// The loops of cycle. The state, the pointers, the weights and the bar
// count go by value, as parameters (a closure's captures live in memory):
// through references every output store might alias them, and the sums
// would make a round trip through memory on every bar. Which lines are
// written is decided once per call.
//
// Every line, or each line's pointer tested on every bar.
template <class L>
void cycle_tested(typename L::RunningState& s, const double* newest, const double* oldest,
                  const std::array<double*, L::outputs>& out, const std::uint64_t p, const double w,
                  const double w1, const std::size_t bars) {
  using S = typename L::RunningState;
  const auto pass = []<bool Every>(S r, const double* newest, const double* oldest,
                                   const std::array<double*, L::outputs> dst, const std::uint64_t p, const double w,
                                   const double w1, const std::size_t bars) {
    return watched<L>(
        r, newest, oldest, p, bars,
        [=]<class... Scaling>(S q, std::size_t from, std::size_t to, Scaling&... scaling)
          requires(sizeof...(Scaling) == 0 || scale_step<L>() != 0)
        {
          const auto bar = [&](std::size_t i) __attribute__((always_inline)) {
            bar_into<L, Every>(q, newest, oldest, dst, w, w1, i);
            window_watch::apart(sums_of(q).sum_y, sums_of(q).sum_xy);
          };
          std::size_t i = from;
          // The scale four values at a time, an operation a bar: a value
          // at a time the loop, full beside its chain of sums, ran slower
          // than the decision's own look at the chunk. The forecast's and
          // the oscillator's loops, with a line or two more, ran slower so
          // too (their sums went through memory), and leave it to the
          // decision.
          if constexpr (sizeof...(Scaling) != 0 && scale_step<L>() == 4)
            for (; i + 4 <= to; i += 4) {
              (scaling.add(numeric::abs(numeric::Quad::load(newest + i))), ...);
              bar(i);
              bar(i + 1);
              bar(i + 2);
              bar(i + 3);
            }
          for (; i < to; ++i) {
            (scaling.add(std::fabs(newest[i])), ...);
            bar(i);
          }
          return q;
        },
        [=](S& q, std::size_t i) { bar_into<L, Every>(q, newest, oldest, dst, w, w1, i); },
        [=](std::size_t i, const std::array<numeric::Lanes<2>, L::outputs>& v) {
#pragma GCC unroll 8
          for (std::size_t k = 0; k < L::outputs; ++k)
            if (Every || dst[k] != nullptr) v[k].store(dst[k] + i);
        });
  };
  // Flattened (fma_chain), its steps inlined.
  numeric::fma_chain::flattened([&] {
    if (std::ranges::none_of(out, [](const double* o) { return o == nullptr; }))
      s = pass.template operator()<true>(s, newest, oldest, out, p, w, w1, bars);
    else
      s = pass.template operator()<false>(s, newest, oldest, out, p, w, w1, bars);
  });
}

// The main line alone (the usual call) without a test per bar, two bars a
// step where the member has two_bars; for the members that choose it
// (main_alone). The regression line keeps cycle_tested: its loop waits on
// its carried sums, so the tests cost it nothing and this loop gains it
// nothing, where the forecast gains by leaving them out. With every line,
// cycle_tested is the faster too.
template <class L>
void cycle_main(typename L::RunningState& s, const double* newest, const double* oldest, double* const main,
                const std::uint64_t p, const double w, const double w1, const std::size_t bars) {
  using S = typename L::RunningState;
  const auto pass = [](S r, const double* newest, const double* oldest, double* const dst, const std::uint64_t p,
                       const double w, const double w1, const std::size_t bars) {
    return watched<L>(
        r, newest, oldest, p, bars,
        [=](S q, std::size_t from, std::size_t to) {
          std::size_t i = from;
          if constexpr (requires { L::two_bars(q, newest, oldest, w, w1); }) {
            for (; i + 2 <= to; i += 2) {
              const auto v = L::two_bars(q, newest + i, oldest + i, w, w1);
              dst[i] = v[0][0];
              dst[i + 1] = v[1][0];
              window_watch::apart(sums_of(q).sum_y, sums_of(q).sum_xy);
            }
          }
          for (; i < to; ++i) {
            dst[i] = L::template bar<false>(q, newest[i], oldest[i], w, w1)[0];
            window_watch::apart(sums_of(q).sum_y, sums_of(q).sum_xy);
          }
          return q;
        },
        [=](S& q, std::size_t i) { dst[i] = L::template bar<false>(q, newest[i], oldest[i], w, w1)[0]; },
        [=](std::size_t i, const std::array<numeric::Lanes<2>, L::outputs>& v) { v[0].store(dst + i); });
  };
  // As in cycle_tested, compiled for the FMA instructions too.
  numeric::fma_chain::flattened([&] { s = pass(s, newest, oldest, main, p, w, w1, bars); });
}

// The one-series loop: one bar per value from values[p − 1] on, the bar at
// values[p − 1 + i] letting values[i] leave and writing cell i of every
// wanted line. The state must describe values[0 .. p − 1).
template <class L>
void cycle(std::span<const double> values, typename L::RunningState& s, std::uint64_t p,
           const Cells<L::outputs>& lines) {
  ORVIK_ASSERT(p >= 1, "regression window of period 0");
  if (values.size() < p) return;
  const std::size_t bars = values.size() - (p - 1);
  for (const std::span<double>& line : lines)
    ORVIK_ASSERT(line.empty() || line.size() >= bars, "regression output line shorter than its bars");
  const double w = static_cast<double>(p);
  const double w1 = static_cast<double>(p + 1);
  std::array<double*, L::outputs> out;
  for (std::size_t k = 0; k < L::outputs; ++k) out[k] = lines[k].empty() ? nullptr : lines[k].data();
  const double* newest = values.data() + (p - 1);
  if constexpr (main_alone<L>()) {
    if (out[0] != nullptr && std::ranges::count(out, nullptr) == static_cast<std::ptrdiff_t>(L::outputs) - 1)
      return cycle_main<L>(s, newest, values.data(), out[0], p, w, w1, bars);
  }
  cycle_tested<L>(s, newest, values.data(), out, p, w, w1, bars);
}

template <class L>
types::Result<indicator_types::Calculation<Record<L>>> calculate(const indicator_types::Inputs<1>& inputs,
                                                                 const std::array<double, 1>& options,
                                                                 indicator_types::OptionalOutputs flags) {
  // valid_period also refuses NaN, whose count of 0 has no window.
  if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_length<L>(p)) return types::fail(types::IndicatorError::NotEnoughData);

  const std::size_t n = x.size();
  indicator_types::Calculation<Record<L>> result;
  result.outputs = allocate<L>(n - p - (L::lead - 1), n - p, flags);
  Cells<L::outputs> lines = cells<L::outputs>(result.outputs);
  typename L::RunningState s = L::warm_up(x, p, lines);
  // The warm-up wrote the optional lines' first lead − 1 cells; the loop
  // continues behind them, in step with the main line.
  for (std::size_t k = 1; k < L::outputs; ++k)
    if (!lines[k].empty()) lines[k] = lines[k].subspan(L::lead - 1);
  cycle<L>(x.subspan(L::lead), s, p, lines);
  result.state = Record<L>::make(s, x, p);
  return result;
}

template <class L>
Record<L> Record<L>::make(const typename L::RunningState& state, std::span<const double> series,
                          std::uint64_t period) {
  ORVIK_ASSERT(period >= 1 && series.size() >= period - 1, "regression record over too short a series");
  Record r;
  r.state = state;
  r.real.assign(series.end() - static_cast<std::ptrdiff_t>(period - 1), series.end());
  r.period = period;
  return r;
}

template <class L>
types::Result<indicator_types::Outputs> Record<L>::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                   indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs out = allocate<L>(m, m, flags);
  real.insert(real.end(), y.begin(), y.end());
  cycle<L>(real, state, period, cells<L::outputs>(out));
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

template <class L>
void Record<L>::json_complete() {
  auto& s = sums_of(state);
  if (window_watch::read_check::complete(s.watch, watch_of(real), window_watch::read_check::any_nan(s.sum_y, s.sum_xy),
                                         window_watch::read_check::Nan::stays)) {
    // The window as take_afresh reads it after the value that left: real[k - 1] at k.
    struct After {
      const double* window;
      double operator[](std::ptrdiff_t k) const { return window[k - 1]; }
    };
    take_afresh(state, After{real.data()}, period);
  }
}

template <class L>
std::optional<std::string> Record<L>::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (real.size() != period - 1)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` - 1 = " +
           std::to_string(period - 1);
  const auto& s = sums_of(state);
  return window_watch::read_check::check(s.watch, watch_of(real), window_watch::read_check::any_nan(s.sum_y, s.sum_xy),
                                         window_watch::read_check::Nan::stays,
                                         requires { state.linreg_state; } ? "state.linreg_state.watch" : "state.watch");
}

// ---- linear regression ----------------------------------------------------

// Lines: linreg (the line's value at the newest bar), linregslope, linregintercept.
struct LinregLines {
  using RunningState = State;
  static constexpr std::size_t outputs = 3;
  static constexpr std::uint64_t lead = 1;
  static constexpr std::size_t scale_step = 4;

  static State warm_up(std::span<const double> series, std::uint64_t p, const Cells<outputs>&) {
    return seed_watched(series, p);
  }

  template <bool Fused, class S, class T>
  static std::array<T, outputs> bar(S& s, const T& y, const T& oldest, const T& w, const T&) {
    const Line<T> l = enter<Fused>(s, y, w);
    slide(s, oldest);
    return {mul_add<Fused>(l.slope, w, l.intercept), l.slope, l.intercept};
  }
};

using IndicatorState = Record<LinregLines>;
extern template struct Record<LinregLines>;

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// Output order: linreg, linregslope, linregintercept; flag 0 selects the
// slope, flag 1 the intercept. Every line covers the last n − p bars.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1, saturating.
constexpr std::uint64_t min_data(std::uint64_t period) { return min_length<LinregLines>(period); }

}  // namespace orvik::indicators::linreg
