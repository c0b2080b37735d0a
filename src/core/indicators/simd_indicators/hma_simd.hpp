#pragma once
// The Hull lanes, in two walks a block at a time: the inner weighted
// windows of every lane first, each bar's difference going to a history of
// the lane's own, then the outer sums over those differences. The
// differences do not depend on the outer sums, so the two walks are apart
// (each four lanes at a time where its windows slide, outer_four, and
// inner_four where the build has AVX; lane_walk::watched, or a lane alone,
// where one is summed afresh at every bar); each watches its own windows
// (window_watch.hpp), the inner ones the series, the outer one the
// differences, and takes its sums afresh at the same bars as the one-series
// path, from the same windows.
// The steps are the one-series bar with the lanes' rounding
// (hma::hull_enter<true>), so a lane's values do not depend on its group.
//
// The ring's oldest difference leaves the outer sum at the end of a bar, as
// in the one-series step: the history holds it s − 1 entries back.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common.hpp"
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/window_watch.hpp"
#include "indicators/wma.hpp"

namespace orvik::indicators::simd_indicators::hma_simd {


// A lane's state: the one-series state and its period.
struct LaneState : hma::State {
  std::uint64_t period = 0;
};

template <class T>
struct Window {
  T sum;
  T weighted_sum;
};

// A lane of the inner walk: both weighted windows, over `period` and
// `period >> 1` values, each with its watch.
template <class T>
struct Inner {
  Window<T> full, half;
  T divisor1, weight1, divisor2, weight2;
  auto fields() {
    return std::tie(full.sum, full.weighted_sum, half.sum, half.weighted_sum, divisor1, weight1, divisor2, weight2);
  }
  std::uint64_t period = 0;
  std::array<window_watch::Watch, 2> watches{};
};

// The lane record of both batch forms over K lanes: the inner walk's
// (Inner above), whose differences the outer walk (Outer below) sums; each
// lane's ring of differences stays in its own state.
namespace assets {
template <std::size_t K>
using SimdState = Inner<orvik::numeric::Lanes<K>>;
}  // namespace assets
namespace options {
template <std::size_t K>
using SimdState = Inner<orvik::numeric::Lanes<K>>;
}  // namespace options

// A lane of the outer walk: the weighted sum and the sum of the ring's
// differences, over `slots` differences.
template <class T>
struct Outer {
  T wss, ss, s, ds;
  auto fields() { return std::tie(wss, ss, s, ds); }
  std::uint64_t slots = 0;
  window_watch::Watch watch;
};

// Both averages' divisions of a bar: over a pair of lanes one division of
// four where the build has AVX (the divider takes four lanes in the time of
// two, and two a bar bound the inner walk by it), as the one-series path
// packs its two; lane by lane the same quotients.
template <class T>
[[gnu::always_inline]] inline numeric::Quotients<T> averages(const T& a, const T& b, const T& c, const T& d) {
#ifdef __AVX__
  if constexpr (std::is_same_v<T, numeric::Lanes<2>>) {
    const numeric::v4d q = numeric::quad_of(a, c).v / numeric::quad_of(b, d).v;
    return {T{{__builtin_shufflevector(q, q, 0, 1)}}, T{{__builtin_shufflevector(q, q, 2, 3)}}};
  }
#endif
  return numeric::divide_pair(a, b, c, d);
}

// The inner walk's windows (lane_walk::watched): both take in the newest
// value (tap 0); taps 1 and 2 are the values leaving them. Windows taken
// afresh as hma's one-series loop takes them; the bar's difference from
// the weighted sums after it. The refresh serves one lane over double and a
// pair of lanes of one period, the period from a lane's own record (`like`:
// a pair's record keeps none).
struct InnerWatch {
  static constexpr std::size_t windows = 2;
  static constexpr std::size_t values = 0;
  template <class R>
  static std::uint64_t span(const R& r, std::size_t k) {
    return k == 0 ? r.period : r.period >> 1;
  }
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& after, const R&, const At& at, unsigned fresh, const Like& like) {
    using T = std::remove_cvref_t<decltype(after.divisor1)>;
    // A short window's count a constant (by_span): its sums, taken afresh
    // at every bar, are then straight-line code.
    const auto afresh = [](Window<T>& w, const auto& oldest, std::uint64_t count) __attribute__((always_inline)) {
      window_watch::by_span(count, [&](auto n) __attribute__((always_inline)) {
        const wma::Sums<T> f = wma::sums_over(oldest + 1, n);
        w = {f.sum, f.weighted_sum};
      });
    };
    if (fresh & 1u) afresh(after.full, at[1], like.period);
    if (fresh & 2u) afresh(after.half, at[2], like.period >> 1);
    const auto [a1, a2] = averages(after.full.weighted_sum, after.divisor1, after.half.weighted_sum, after.divisor2);
    return std::array<T, 1>{numeric::fma(a2, numeric::splat<T>(2.0), -a1)};
  }
};

// The outer walk's window: it takes in the bar's difference (tap 0); tap 1
// is the ring's oldest after the bar, s − 1 differences back. Taken afresh
// as hma's one-series loop takes it (hma::outer_sums).
struct OuterWatch {
  // As on the one-series path (hma::difference_magnitude).
  template <class T>
  static T magnitude(const std::array<const double*, 2>& at, std::ptrdiff_t t) {
    if constexpr (std::is_same_v<T, double>) return hma::difference_magnitude(at[0][t]);
    else return hma::difference_magnitude(T::load(at[0] + t));
  }
  template <class R>
  static std::uint64_t span(const R& r) {
    return r.slots;
  }
  template <class R, std::size_t Taps>
  [[gnu::always_inline]] static std::array<double, 1> refresh(R& after, const R&, const std::array<const double*, Taps>& at) {
    const double* const oldest = at[1];
    const hma::Constants<double> c{after.s, after.ds, 0.0, 0.0, 0.0, 0.0};
    const hma::Outer o = hma::outer_sums([&](std::uint64_t k) { return oldest[k]; }, after.slots, c);
    after.wss = o.wss;
    after.ss = o.sum - oldest[0];
    return {o.output};
  }
  // A lane with a window of three or fewer differences runs alone, summed
  // afresh at every bar as the one-series loop sums it; after a NaN, through
  // the one-series way in, its own step sliding.
  template <class R, std::size_t Lines>
  static void alone(R& lane, const std::array<const double*, 2>& at, const std::array<double*, Lines>& lines,
                    std::size_t run);
};

// The bars a block's differences are kept for between the two walks.
inline constexpr std::size_t kBlock = 2048;

// The two walks' bars: the two weighted sums' difference, then its weighted
// average.
inline constexpr auto inner_step = [](auto& l, const auto& x) {
  using T = std::remove_cvref_t<decltype(x[0])>;
  const auto [a1, a2] = numeric::divide_pair(wma::cycle_sums(l.full, x[0], x[1], l.weight1), l.divisor1,
                                             wma::cycle_sums(l.half, x[0], x[2], l.weight2), l.divisor2);
  return std::array<T, 1>{numeric::fma(a2, numeric::splat<T>(2.0), -a1)};
};
inline constexpr auto outer_step = [](auto& l, const auto& x) {
  using T = std::remove_cvref_t<decltype(x[0])>;
  l.wss = numeric::fma(x[0], l.s, l.wss);
  l.ss = l.ss + x[0];
  const T output = l.wss / l.ds;
  l.wss = l.wss - l.ss;
  l.ss = l.ss - x[1];
  return std::array<T, 1>{output};
};

template <class R, std::size_t Lines>
void OuterWatch::alone(R& lane, const std::array<const double*, 2>& at, const std::array<double*, Lines>& lines,
                       std::size_t run) {
  const hma::Constants<double> c{lane.s, lane.ds, 0.0, 0.0, 0.0, 0.0};
  double* const o = lines[0];
  const double* const oldest = at[1];  // bar t's window starts at oldest[t]
  // The differences' magnitudes four at a time, as the decision reads them.
  const auto magnitudes = window_watch::of([](const auto& x) { return hma::difference_magnitude(x[0]); }, at[0]);
  const auto afresh = [=](R r, std::size_t from, std::size_t to) {
    const hma::Outer last = hma::outer_stretch(oldest, r.slots, c, o, from, to);
    r.wss = last.wss;
    r.ss = last.sum - oldest[to - 1];
    return r;
  };
  // A difference's magnitude is never NaN (hma::difference_magnitude), so
  // a window whose watch holds none is summed afresh at every bar of the
  // run, and its decision comes to the watch its window leaves after the
  // last bar. Taken so, a run of a few bars, as a batch of distinct periods
  // starts its lanes a bar apart, costs no set-up of a run's decisions.
  if (lane.watch.peak == lane.watch.peak) {
    lane = afresh(lane, 0, run);
    window_watch::Decision last(lane.watch, lane.slots);
    last.restart(static_cast<std::int64_t>(run) - 1,
                 window_watch::Reading<std::remove_cvref_t<decltype(magnitudes)>>::source(magnitudes));
    lane.watch = last.stop(run);
    return;
  }
  window_watch::Watch watch = lane.watch;
  lane = window_watch::run(
      lane, watch, lane.slots, run, magnitudes,
      [=](R r, std::size_t from, std::size_t to) {
        for (std::size_t t = from; t < to; ++t) o[t] = outer_step(r, std::array<double, 2>{at[0][t], at[1][t]})[0];
        return r;
      },
      afresh);
  lane.watch = watch;
}

// The outer walk's sliding lanes, four to a record.
inline constexpr std::size_t kFour = 4;
using Four = numeric::Lanes<kFour>;
using FourTaps = std::array<std::array<const double*, 2>, kFour>;

// Each lane's taps at bar t and its cell of a line, by constant index: the
// sums stay in registers.
[[gnu::always_inline]] inline Four four_at(const FourTaps& at, std::size_t i, std::size_t t) {
  return Four{{numeric::v2d{at[0][i][t], at[1][i][t]}, numeric::v2d{at[2][i][t], at[3][i][t]}}};
}
[[gnu::always_inline]] inline void put_four(const std::array<double*, kFour>& out, const Four& v, std::size_t t) {
  window_watch::each_index<kFour>([&](auto g) __attribute__((always_inline)) { out[g][t] = v.p[g / 2][g % 2]; });
}

// Bars [from, to) sliding. Out of line, the record in and out by value, as
// lane_walk's pair_bars: kept across the decisions' calls, it would live in
// memory, and every bar wait on a store and a load.
[[gnu::noinline, gnu::flatten]] inline Outer<Four> slide_four(Outer<Four> r, const FourTaps at,
                                                             const std::array<double*, kFour> out,
                                                             const std::size_t from, const std::size_t to) {
  for (std::size_t t = from; t < to; ++t)
    put_four(out, outer_step(r, std::array<Four, 2>{four_at(at, 0, t), four_at(at, 1, t)})[0], t);
  return r;
}

// Bars [0, run) of the outer sums of four lanes whose windows slide (more
// than kShort differences), their taps `at` (as OuterWatch reads them) and
// lines `out`. A lane's sums are a chain of two operations a bar, which one
// pair of lanes waits on: four lanes, two independent pairs, keep the adder
// busy through it. Bars slide a stretch at a time where the decisions say
// so (lane_walk::Decided); elsewhere bar by bar, a lane whose window is
// taken afresh after a bar refreshed as the pair walk refreshes it. A group
// may name a lane more than once; each copy gives the same values.
[[gnu::noinline, gnu::flatten]] inline void outer_four(const FourTaps at, const std::array<double*, kFour> out,
                                                       Outer<double>* const* records, const std::size_t run) {
  lane_walk::Decided<OuterWatch, kFour, 2, Outer<double>> decisions(at, records, run);
  const auto four = [&](auto get) {
    return Four{{numeric::v2d{get(records[0]), get(records[1])}, numeric::v2d{get(records[2]), get(records[3])}}};
  };
  Outer<Four> r{four([](const Outer<double>* l) { return l->wss; }), four([](const Outer<double>* l) { return l->ss; }),
                four([](const Outer<double>* l) { return l->s; }), four([](const Outer<double>* l) { return l->ds; }),
                0, {}};
  constexpr std::size_t kStretch = 16;
  std::size_t t = 0;
  while (t < run) {
    std::size_t end = t;
    while (end + kStretch <= run && decisions.plain(end, kStretch)) end += kStretch;
    if (end > t) {
      r = slide_four(r, at, out, t, end);
      t = end;
      continue;
    }
    for (end = std::min(t + kStretch, run); t < end; ++t) {
      r = slide_four(r, at, out, t, t + 1);
      const unsigned fresh = decisions.fresh(t);
      window_watch::each_index<kFour>([&](auto g) {
        if (((fresh >> g) & 1u) == 0) return;
        Outer<double> lane = *records[g];
        const std::array<double, 1> v =
            OuterWatch::refresh(lane, lane, std::array<const double*, 2>{at[g][0] + t, at[g][1] + t});
        r.wss.p[g / 2][g % 2] = lane.wss;
        r.ss.p[g / 2][g % 2] = lane.ss;
        out[g][t] = v[0];
      });
    }
  }
  window_watch::each_index<kFour>([&](auto g) {
    records[g]->wss = r.wss.p[g / 2][g % 2];
    records[g]->ss = r.ss.p[g / 2][g % 2];
  });
  decisions.keep(records);
}

#if defined(__AVX__) && defined(__FMA__)
// The inner walk of four lanes of one group, a bar of all four in one
// 256-bit vector: the pair walk's bar is a dozen operations a pair and
// waits on them, one vector of four takes as many for twice the lanes, and
// its two divisions cost the divider what a pair's two do. A lane's four
// bars in, and its four results out, a 4 by 4 block turned around (`turn`).
using numeric::Quad;
using InnerTaps = std::array<std::array<const double*, 3>, kFour>;

// Row g's element k to row k's element g: four lanes' four bars into four
// bars of the lanes, and back.
[[gnu::always_inline]] inline void turn(Quad& a, Quad& b, Quad& c, Quad& d) {
  const numeric::v4d t0 = __builtin_shufflevector(a.v, b.v, 0, 4, 2, 6), t1 = __builtin_shufflevector(a.v, b.v, 1, 5, 3, 7);
  const numeric::v4d t2 = __builtin_shufflevector(c.v, d.v, 0, 4, 2, 6), t3 = __builtin_shufflevector(c.v, d.v, 1, 5, 3, 7);
  a.v = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b.v = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  c.v = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  d.v = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// A window of N values summed afresh over four lanes as wma::sums_over sums
// it, value(j) its (j + 1)-th value after the bar's oldest leaves.
template <std::uint64_t N, class Value>
[[gnu::always_inline]] inline Window<Quad> fresh_four(Value&& value) {
  Window<Quad> w{Quad::splat(0.0), Quad::splat(0.0)};
  window_watch::each_index<N>([&](auto j) __attribute__((always_inline)) {
    const double weight = static_cast<double>(j()) + 1.0;
    const Quad x = value(j);
    w.sum = w.sum + x;
    w.weighted_sum = w.weighted_sum + x * weight;
  });
  return w;
}

// inner_step over four lanes, with the refresh of the windows summed afresh
// at every bar: Full and Half their spans where they are (at most kShort),
// 0 where they slide. after(i, j): tap i's values j + 1 bars after the bar.
template <std::uint64_t Full, std::uint64_t Half, class After>
[[gnu::always_inline]] inline Quad inner_bar(Inner<Quad>& l, const Quad& y, const Quad& y_p, const Quad& y_p2,
                                             After&& after) {
  if constexpr (Full == 0) wma::cycle_sums(l.full, y, y_p, l.weight1);
  else l.full = fresh_four<Full>([&](auto j) __attribute__((always_inline)) { return after(1, j); });
  if constexpr (Half == 0) wma::cycle_sums(l.half, y, y_p2, l.weight2);
  else l.half = fresh_four<Half>([&](auto j) __attribute__((always_inline)) { return after(2, j); });
  const Quad a1 = l.full.weighted_sum / l.divisor1;
  const Quad a2 = l.half.weighted_sum / l.divisor2;
  return {__builtin_ia32_vfmaddpd256(a2.v, Quad::splat(2.0).v, -a1.v)};
}

// Bars [from, to), four at a time while four are left. Out of line, the
// record in and out by value, as outer_four's slide.
template <std::uint64_t Full, std::uint64_t Half>
[[gnu::noinline, gnu::flatten]] Inner<Quad> inner_slide_four(Inner<Quad> l, const InnerTaps at,
                                                            const std::array<double*, kFour> out,
                                                            const std::size_t from, const std::size_t to) {
  // Four lanes' tap i from bar u + j on, turned: element k of entry k bar
  // u + k + j, lane g its element g.
  const auto turned = [&](std::size_t i, std::size_t u) __attribute__((always_inline)) {
    std::array<Quad, 4> x;
    window_watch::each_index<4>([&](auto g) __attribute__((always_inline)) { x[g] = Quad::load(at[g][i] + u); });
    turn(x[0], x[1], x[2], x[3]);
    return x;
  };
  constexpr std::uint64_t kFresh = Full > Half ? Full : Half;
  std::size_t t = from;
  for (; t + 4 <= to; t += 4) {
    // The decisions read a chunk's entering values before this loop runs
    // it, with nothing to overlap the wait for memory: over assets (four
    // series) a fifth of the walk's time. Asked for a chunk ahead, they are
    // in the cache by then.
    window_watch::each_index<4>([&](auto g) __attribute__((always_inline)) {
      __builtin_prefetch(at[g][0] + t + window_watch::Chunks::kChunk, 0, 2);
    });
    const std::array<std::array<Quad, 4>, 3> x{turned(0, t), turned(1, t), turned(2, t)};
    // The fresh windows' values after each bar, tap 1 (the full window)
    // then tap 2 (the half).
    std::array<std::array<std::array<Quad, 4>, kFresh + 1>, 2> v;
    window_watch::each_index<kFresh>([&](auto j) __attribute__((always_inline)) {
      if constexpr (j() < Full) v[0][j] = turned(1, t + 1 + j());
      if constexpr (j() < Half) v[1][j] = turned(2, t + 1 + j());
    });
    std::array<Quad, 4> d;
    window_watch::each_index<4>([&](auto k) __attribute__((always_inline)) {
      d[k] = inner_bar<Full, Half>(l, x[0][k], x[1][k], x[2][k],
                                   [&](std::size_t i, auto j) __attribute__((always_inline)) { return v[i - 1][j][k]; });
    });
    turn(d[0], d[1], d[2], d[3]);
    window_watch::each_index<4>([&](auto g) __attribute__((always_inline)) { d[g].store(out[g] + t); });
  }
  for (; t < to; ++t) {
    const auto tap = [&](std::size_t i, std::size_t u) __attribute__((always_inline)) {
      return Quad{numeric::v4d{at[0][i][u], at[1][i][u], at[2][i][u], at[3][i][u]}};
    };
    const Quad d = inner_bar<Full, Half>(l, tap(0, t), tap(1, t), tap(2, t),
                                         [&](std::size_t i, auto j) __attribute__((always_inline)) {
                                           return tap(i, t + 1 + j());
                                         });
    window_watch::each_index<4>([&](auto g) __attribute__((always_inline)) { out[g][t] = d.v[g()]; });
  }
  return l;
}

// Four lanes of one group's spans, `slide` their stretch (inner_slide_four
// of the spans) and `mine` the windows of a lane summed afresh at every bar
// (bit 0 the full window, bit 1 the half). A stretch of bars runs as above
// where the decisions take afresh at each bar just the windows summed afresh
// at every bar (or none, where there are none); elsewhere bar by bar, a lane
// whose decision differs at a bar (a window taken afresh after it, a NaN
// that stopped one summed afresh) has the bar again over double from the
// record before it, as the pair walk's careful bar takes it: the step, then
// the refresh of the windows named. One function for every pair of spans,
// the stretch called through a pointer once a stretch: compiled for each,
// its decisions, chunks and careful bars were five copies of one code.
using InnerSlide = Inner<Quad> (*)(Inner<Quad>, InnerTaps, std::array<double*, kFour>, std::size_t, std::size_t);
[[gnu::noinline, gnu::flatten]] inline void inner_four(const InnerTaps at, const std::array<double*, kFour> out,
                                                       Inner<double>* const* records, const std::size_t run,
                                                       const InnerSlide slide, const unsigned mine) {
  // Every chunk decided before it runs, as lane_walk::Decided decides them:
  // the loop does not find its windows' scales as it reads them.
  lane_walk::Decisions<InnerWatch, kFour, 3, Inner<double>> decisions(at, records, run, true);
  using L = const Inner<double>*;
  const auto four = [&](auto get) {
    return Quad{numeric::v4d{get(records[0]), get(records[1]), get(records[2]), get(records[3])}};
  };
  Inner<Quad> r{{four([](L l) { return l->full.sum; }), four([](L l) { return l->full.weighted_sum; })},
                {four([](L l) { return l->half.sum; }), four([](L l) { return l->half.weighted_sum; })},
                four([](L l) { return l->divisor1; }),
                four([](L l) { return l->weight1; }),
                four([](L l) { return l->divisor2; }),
                four([](L l) { return l->weight2; }),
                0,
                {}};
  const unsigned every = mine | mine << 2 | mine << 4 | mine << 6;
  const auto careful = [&](std::size_t u, unsigned fresh) {
    const Inner<Quad> prior = r;
    r = slide(r, at, out, u, u + 1);
    window_watch::each_index<kFour>([&](auto g) {
      const unsigned own = (fresh >> (2 * g)) & 3u;
      if (own == mine) return;
      Inner<double> lane = *records[g];
      lane.full = {prior.full.sum.v[g()], prior.full.weighted_sum.v[g()]};
      lane.half = {prior.half.sum.v[g()], prior.half.weighted_sum.v[g()]};
      const Inner<double> before = lane;
      double v = inner_step(lane, std::array<double, 3>{at[g][0][u], at[g][1][u], at[g][2][u]})[0];
      if (own != 0)
        v = InnerWatch::refresh(lane, before, std::array<const double*, 3>{at[g][0] + u, at[g][1] + u, at[g][2] + u},
                                own, lane)[0];
      r.full.sum.v[g()] = lane.full.sum;
      r.full.weighted_sum.v[g()] = lane.full.weighted_sum;
      r.half.sum.v[g()] = lane.half.sum;
      r.half.weighted_sum.v[g()] = lane.half.weighted_sum;
      out[g][u] = v;
    });
  };
  // A chunk's bars as its decisions have them (window_watch::drive): in one
  // stretch where they are the group's own (no window taken afresh, or just
  // those summed afresh at every bar), else bar by bar.
  const auto by_bar = [&](Inner<Quad> x, std::size_t from, std::size_t to, unsigned fresh) {
    r = x;
    for (std::size_t u = from; u < to; ++u) careful(u, fresh);
    return r;
  };
  r = window_watch::drive(
      decisions.chunks, r,
      [&](Inner<Quad> x, std::size_t from, std::size_t to) {
        return mine == 0 ? slide(x, at, out, from, to) : by_bar(x, from, to, 0u);
      },
      [&](Inner<Quad> x, std::size_t from, std::size_t to, unsigned fresh) {
        return fresh == every ? slide(x, at, out, from, to) : by_bar(x, from, to, fresh);
      },
      [&](Inner<Quad> x, std::size_t t, unsigned fresh) { return by_bar(x, t, t + 1, fresh); });
  window_watch::each_index<kFour>([&](auto g) {
    records[g]->full = {r.full.sum.v[g()], r.full.weighted_sum.v[g()]};
    records[g]->half = {r.half.sum.v[g()], r.half.weighted_sum.v[g()]};
  });
  decisions.keep(records);
}
#endif

// The inner walk of K lanes over a block: four at a time where the build
// has AVX and every lane of four or more has the same spans, or windows that
// all slide (inner_four); else the pair walk.
template <std::size_t K>
void inner_walk(const lane_walk::TapList<K, 3>& taps, const lane_walk::LineList<K, 1>& lines,
                [[maybe_unused]] std::array<Inner<double>, K>& inner, std::array<Inner<double>*, K>& ptrs,
                std::size_t len) {
#if defined(__AVX__) && defined(__FMA__)
  using window_watch::kShort;
  // The spans as inner_four takes them: 0 where a window slides.
  const auto spans = [](const Inner<double>& l) {
    const auto of = [](std::uint64_t span) { return span <= kShort ? span : 0; };
    return std::pair{of(l.period), of(l.period >> 1)};
  };
  const auto first = spans(inner[0]);
  if (K >= kFour && std::ranges::all_of(inner, [&](const Inner<double>& l) { return spans(l) == first; })) {
    const auto each = [&](auto go) {
      for (std::size_t g = 0; g + kFour <= K; g += kFour) {
        InnerTaps at;
        std::array<double*, kFour> out;
        std::array<Inner<double>*, kFour> records;
        for (std::size_t k = 0; k < kFour; ++k) {
          at[k] = taps[g + k];
          out[k] = lines[g + k][0];
          records[k] = &inner[g + k];
        }
        go(at, out, records.data());
      }
    };
    const auto with = [&]<std::uint64_t F, std::uint64_t H>() {
      each([&](const InnerTaps& at, const std::array<double*, kFour>& out, Inner<double>* const* records) {
        inner_four(at, out, records, len, &inner_slide_four<F, H>, (F != 0 ? 1u : 0u) | (H != 0 ? 2u : 0u));
      });
    };
    // Periods 2 and 3 (both windows afresh at every bar), 4 to 7 (the half
    // window), 8 on (neither).
    if (first == std::pair<std::uint64_t, std::uint64_t>{0, 0}) return with.template operator()<0, 0>();
    if (first == std::pair<std::uint64_t, std::uint64_t>{0, 2}) return with.template operator()<0, 2>();
    if (first == std::pair<std::uint64_t, std::uint64_t>{0, 3}) return with.template operator()<0, 3>();
    if (first == std::pair<std::uint64_t, std::uint64_t>{2, 1}) return with.template operator()<2, 1>();
    if (first == std::pair<std::uint64_t, std::uint64_t>{3, 1}) return with.template operator()<3, 1>();
  }
#endif
  lane_walk::watched<InnerWatch, K, Inner>(taps, lines, std::span<Inner<double>* const, K>(ptrs), len, inner_step);
}

// The outer walk of K lanes over a block: a lane with a window of three or
// fewer differences alone (OuterWatch::alone), the others four at a time,
// the last four padded with copies of its first lane.
template <std::size_t K>
void outer_walk(const lane_walk::TapList<K, 2>& taps, const lane_walk::LineList<K, 1>& lines,
                std::array<Outer<double>, K>& outer, std::size_t len) {
  std::array<std::size_t, K> sliding;
  std::size_t n = 0;
  for (std::size_t j = 0; j < K; ++j) {
    if (outer[j].slots <= window_watch::kShort) OuterWatch::alone(outer[j], taps[j], lines[j], len);
    else sliding[n++] = j;
  }
  for (std::size_t g = 0; g < n; g += kFour) {
    FourTaps at;
    std::array<double*, kFour> out;
    std::array<Outer<double>*, kFour> records;
    for (std::size_t k = 0; k < kFour; ++k) {
      const std::size_t j = sliding[g + k < n ? g + k : g];
      at[k] = taps[j];
      out[k] = lines[j][0];
      records[k] = &outer[j];
    }
    outer_four(at, out, records.data(), len);
  }
}

// One run of K lanes. Lane j's input window holds period(j) values before its
// run; constants(j) gives its hma::Constants<double>. A lane's ring keeps its
// slots and positions as the one-series step would leave them from where they
// stand.
template <std::size_t K, class Period, class ConstantsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states, Period&& period, ConstantsOf&& constants) {
  const std::size_t bars = outputs[0][0].size();
  if (bars == 0) return;
  const std::size_t block = std::min(bars, kBlock);
  std::array<Inner<double>, K> inner;
  std::array<Outer<double>, K> outer;
  std::array<Inner<double>*, K> inner_ptrs;
  std::array<std::vector<double>, K> diffs;
  std::array<double*, K> d;
  std::array<std::uint64_t, K> slots;
  for (std::size_t j = 0; j < K; ++j) {
    const LaneState& r = *states[j];
    const hma::Constants<double> c = constants(j);
    const auto& ring = r.prev_diff;
    const std::uint64_t s = ring.capacity;
    inner[j] = {{r.state1.sum, r.state1.weighted_sum},
                {r.state2.sum, r.state2.weighted_sum},
                c.divisor1,
                c.weight1,
                c.divisor2,
                c.weight2,
                period(j),
                {r.state1.watch, r.state2.watch}};
    outer[j] = {r.weighted_sumsqrt, r.sumsqrt, c.s, c.ds, s, r.watch};
    inner_ptrs[j] = &inner[j];
    // The ring's newest s − 1 differences in front of the block.
    diffs[j].resize(s - 1 + block);
    d[j] = diffs[j].data() + (s - 1);
    for (std::uint64_t k = 1; k < s; ++k)
      *(d[j] - k) = ring.vals[ring.index >= k ? ring.index - k : ring.index + (s - k)];
    slots[j] = s;
  }
  const lane_walk::LineList<K, 1> lines = lane_walk::lines_of<K, 1>(outputs);
  std::size_t last = 0;  // the last block's bars
  // The walks' loops are functions of their own, each flattened with its
  // steps; the blocks around them are not flattened into this run, which
  // every lane count compiles again (flattened, a batch form's unit took
  // half again as long to compile, for no change in speed).
  for (std::size_t from = 0; from < bars; from += block) {
    const std::size_t len = std::min(block, bars - from);
    lane_walk::TapList<K, 3> in_taps;  // newest, leaving the full window, leaving the half window
    lane_walk::LineList<K, 1> in_lines;
    lane_walk::TapList<K, 2> out_taps;  // the difference entering, the oldest after it
    lane_walk::LineList<K, 1> out_lines;
    for (std::size_t j = 0; j < K; ++j) {
      const double* const x = inputs[j][0].data() + from;
      const std::uint64_t p = period(j);
      in_taps[j] = {x + p, x, x + (p - (p >> 1))};
      in_lines[j] = {d[j]};
      out_taps[j] = {d[j], d[j] + 1 - static_cast<std::ptrdiff_t>(slots[j])};
      out_lines[j] = {lines[j][0] + from};
    }
    inner_walk<K>(in_taps, in_lines, inner, inner_ptrs, len);
    outer_walk<K>(out_taps, out_lines, outer, len);
    last = len;
    if (from + len < bars)
      for (std::size_t j = 0; j < K; ++j) std::copy(d[j] + len - (slots[j] - 1), d[j] + len, diffs[j].data());
  }
  for (std::size_t j = 0; j < K; ++j) {
    LaneState& r = *states[j];
    r.state1 = {inner[j].full.sum, inner[j].full.weighted_sum, inner[j].watches[0]};
    r.state2 = {inner[j].half.sum, inner[j].half.weighted_sum, inner[j].watches[1]};
    r.weighted_sumsqrt = outer[j].wss;
    r.sumsqrt = outer[j].ss;
    r.watch = outer[j].watch;
    // The newest s differences, oldest first from the ring's oldest slot.
    auto& ring = r.prev_diff;
    const std::uint64_t s = slots[j];
    ring.move_on(bars);
    const double* const oldest = d[j] + last - s;
    std::uint64_t slot = ring.index;
    for (std::uint64_t k = 0; k < s; ++k) {
      ring.vals[slot] = oldest[k];
      if (++slot == s) slot = 0;
    }
  }
}

// One option set, precomputed once per call with the one-series operations.
struct Params {
  hma::Multipliers multipliers;
  std::uint64_t period;   // offset of the newest value in a lane's input window
  std::uint64_t period2;  // period >> 1, kept in the saved state
};

// The kernel of both forms: over assets every lane has `shared`, over option
// sets its own Params.
struct Kernel {
  Params shared{};
  template <std::size_t K, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<P, K> params) const {
    if constexpr (road_train::kAssetLanes<P>) {
      const auto c = hma::Constants<double>::from(shared.multipliers);
      run<K>(in, out, states, [&](std::size_t) { return shared.period; }, [&](std::size_t) { return c; });
    } else {
      run<K>(
          in, out, states, [&](std::size_t k) { return params[k]->period; },
          [&](std::size_t k) { return hma::Constants<double>::from(params[k]->multipliers); });
    }
  }
};

// Both batch forms (frames.hpp): every length (for the warm-up), then the
// period.
struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = hma_simd::LaneState;
  using IndicatorState = hma::IndicatorState;
  using Settings = hma_simd::Params;
  using Params = hma_simd::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return hma::min_data(common::to_count(set[0])); }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!hma::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {hma::multipliers(p), p, p >> 1};
  }
  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    const std::uint64_t warm_up = p.period + hma::sqrt_period(p.period);
    return {.warm_up = warm_up, .lookback = p.period, .lengths = {length - warm_up}};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return {hma::State::init_state(in[0], p.period).second, p.period};
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, LaneState&& final) {
    return IndicatorState::make(in[0], std::move(final), p.period, p.period2, p.multipliers);
  }

  // The kernel, after the rotation of the assets' rings.
  struct Driver {
    Params shared{};  // over assets, every lane's
    template <std::size_t K, class P>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, road_train::LaneParams<P, K> params) const {
      if constexpr (road_train::kAssetLanes<P>) {
        // Each run starts the assets' rings from their oldest difference in
        // slot 0, as their saved states have always had them.
        for (LaneState* s : states) {
          auto& ring = s->prev_diff;
          ring.vals = ring.to_ordered_vec();
          ring.index = 0;
          ring.prev_idx = ring.capacity - 1;
        }
      }
      Kernel{shared}.template next_run<K>(in, out, states, params);
    }
  };
  static Driver driver(const Params& p, indicator_types::OptionalOutputs) { return {p}; }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::hma_simd
