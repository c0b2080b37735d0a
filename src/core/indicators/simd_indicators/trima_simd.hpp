#pragma once
// The TRIMA lanes: a lane's three running sums and its period's constants,
// and the frame pieces both batch forms share. Every lane goes through the
// core's step templates, so its values are bit for bit those of the
// one-series calculation, and takes its sums afresh where the one-series path
// does (window_watch.hpp, lane_walk::watched).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <type_traits>

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/trima.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::trima_simd {

namespace core = indicators::trima;

template <class T>
struct Lane {
  T weight_sum{};
  T lead_sum{};
  T trail_sum{};
  T multiplier{};
  T count{};  // the period as a number: the step's choice, and the frame's window
  auto fields() { return std::tie(weight_sum, lead_sum, trail_sum, multiplier, count); }
  window_watch::Watch watch;
};

// The lane record over K lanes at once, in both batch forms.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

// What the watched walk needs of a lane (lane_walk::watched): its taps are the
// newest value (which the sums take in), the lead and trail ends and the
// oldest value. A lane of p < 3 keeps no running sum: its step restarts the
// sums every bar, and taking them afresh changes nothing. The refresh serves
// one lane over double and a pair of lanes of one period, the period from a
// lane's own record (`like`).
struct Watched {
  static constexpr std::size_t values = 0;  // the sums take in the first tap's values
  static std::uint64_t span(const Lane<double>& s) { return static_cast<std::uint64_t>(s.count) - 1; }
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& s, const R& before, const At& at, const Like& like) {
    using T = std::remove_cvref_t<decltype(s.count)>;
    const auto p = static_cast<std::uint64_t>(like.count);
    if (p >= 3) {
      const core::Sums<T> k = core::sums_over(at[3] + 1, p - 1, p);
      s.weight_sum = k.weight_sum;
      s.lead_sum = k.lead_sum;
      s.trail_sum = k.trail_sum;
    }
    // The bar's average as either step gives it, from the sums before it.
    return std::array<T, 1>{before.multiplier * (before.weight_sum + at[0][0])};
  }
};

// A lane's bar with its sums kept; and for a run whose lanes may restart
// theirs (a period below 3), each lane's own.
inline constexpr auto full_step = [](auto& s, const auto& x) {
  return std::array{core::step(s, x[0], x[1], x[2], x[3], s.multiplier)};
};
inline constexpr auto mixed_step = [](auto& s, const auto& x) {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s.count)>, double>) {
    if (s.count >= 3.0) return full_step(s, x);
    return std::array{core::short_step(s, x[0], s.multiplier, s.count == 2.0)};
  } else {
    const auto long_mask = s.count >= decltype(s.count)::splat(3.0);
    if (long_mask.all()) return full_step(s, x);
    const auto two_mask = s.count == decltype(s.count)::splat(2.0);
    if (!long_mask.any()) return std::array{core::short_step(s, x[0], s.multiplier, two_mask)};
    auto a = s, b = s;
    const auto kept = core::step(a, x[0], x[1], x[2], x[3], s.multiplier);
    const auto restart = core::short_step(b, x[0], s.multiplier, two_mask);
    s.weight_sum = select(long_mask, a.weight_sum, b.weight_sum);
    s.lead_sum = select(long_mask, a.lead_sum, b.lead_sum);
    s.trail_sum = select(long_mask, a.trail_sum, b.trail_sum);
    return std::array{select(long_mask, kept, restart)};
  }
};

// A lane of p < 3 over a run alone: short_step at its first bar, from the
// sums it came with, and after it what short_step gives from the sums it
// restarted, which hold nothing but the bar before (p = 2) or nothing (p =
// 1); a loop without a carried sum, which vectorizes. Such a lane keeps no
// running sum and so no watch (its state's is {0, 0}): there is nothing to
// decide, where the watched walk decided every bar.
inline void short_lane(Lane<double>& s, const double* y, double* out, std::size_t run) {
  if (run == 0) return;
  const bool two = s.count == 2.0;
  const double f = s.multiplier;
  out[0] = core::short_step(s, y[0], f, two);
  using L = numeric::Lanes<4>;
  const L zero = L::splat(0.0), fs = L::splat(f);
  std::size_t t = 1;
  if (two) {
    for (; t + 4 <= run; t += 4) (fs * ((zero + L::load(y + t - 1)) + L::load(y + t))).store(out + t);
    for (; t < run; ++t) out[t] = f * ((0.0 + y[t - 1]) + y[t]);
    s.weight_sum = 0.0 + y[run - 1];
    s.trail_sum = s.weight_sum;
  } else {
    for (; t + 4 <= run; t += 4) (fs * (zero + L::load(y + t))).store(out + t);
    for (; t < run; ++t) out[t] = f * (0.0 + y[t]);
  }
}

// Four lanes of periods 3 and up over a run. Periods 3 and 4 have windows
// of at most kShort values, summed afresh at every bar (until a NaN taken
// in stops one): where all four lanes' are, a lane's average at a bar is
// its window's sums after the bar before (sums_over) plus the entering
// value, times the multiplier, four bars to a vector and nothing carried
// from bar to bar; the watched walk stepped every bar's sums and then took
// them afresh. A stretch where some window slides runs as the walk runs it
// but for two pairs stepped side by side, two bars a step (a lane's sums
// are a chain of two additions a bar, on which one pair alone waits), each
// chunk before the decisions settle it (Order::after), the scale of the
// values its windows took in found after the loop (within it, they left it
// short of registers for its sums); a bar after which some lane takes its
// sums afresh steps both pairs and then takes those lanes' sums afresh (the
// bar's average is the step's, from the sums before it). The line is every
// lane's (a run's line 0).
inline constexpr std::size_t kQuad = 4;
using QuadTaps = std::array<std::array<const double*, kQuad>, 4>;  // [tap][lane]
struct Pairs {
  Lane<numeric::Lanes<2>> pair[2];
};

// Bar t of both pairs.
[[gnu::always_inline]] inline void quad_bar(Pairs& r, const QuadTaps& src, const std::array<double*, kQuad>& dst,
                                            std::size_t t) {
  using T = numeric::Lanes<2>;
#pragma GCC unroll 2
  for (std::size_t q = 0; q < 2; ++q) {
    std::array<T, 4> x;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) x[i].p[0] = v2d{src[i][2 * q][t], src[i][2 * q + 1][t]};
    const std::array<T, 1> v = full_step(r.pair[q], x);
    dst[2 * q][t] = v[0].p[0][0];
    dst[2 * q + 1][t] = v[0].p[0][1];
  }
}

#ifdef __AVX__
// Row g's element k to row k's element g: four lanes' four bars into four
// bars of the lanes, and back.
[[gnu::always_inline]] inline void turn(std::array<numeric::Quad, kQuad>& x) {
  using numeric::v4d;
  const v4d t0 = __builtin_shufflevector(x[0].v, x[1].v, 0, 4, 2, 6), t1 = __builtin_shufflevector(x[0].v, x[1].v, 1, 5, 3, 7);
  const v4d t2 = __builtin_shufflevector(x[2].v, x[3].v, 0, 4, 2, 6), t3 = __builtin_shufflevector(x[2].v, x[3].v, 1, 5, 3, 7);
  x[0].v = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  x[1].v = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  x[2].v = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  x[3].v = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
#endif

// Bars [from, to) sliding every window, the scales of the values met into
// `seen` where it is not null. The record, the pointers and the bars by
// value, as lane_walk's pair_bars takes them.
template <bool Finds>
[[gnu::noinline, gnu::flatten]] inline Pairs quad_bars(Pairs r, const QuadTaps src,
                                                       const std::array<double*, kQuad> dst, const std::size_t from,
                                                       const std::size_t to, window_watch::Seen* seen) {
  // Each pair's taps and line, as the pair walk takes them.
  std::array<std::array<std::array<const double*, 2>, 4>, 2> in;
  std::array<std::array<std::array<double*, 2>, 1>, 2> out;
  for (std::size_t q = 0; q < 2; ++q) {
    for (std::size_t i = 0; i < 4; ++i) in[q][i] = {src[i][2 * q], src[i][2 * q + 1]};
    out[q][0] = {dst[2 * q], dst[2 * q + 1]};
  }
  std::size_t t = from;
#ifdef __AVX__
  if (t + 4 <= to) {
    // Four lanes in one vector of four, four bars a step: two pairs side by
    // side leave half of each 256-bit operation idle, and their turns
    // (two bars of a lane into a bar of a pair, and back) took the adder's
    // ports as often as the sums did. A lane's four bars of a tap are one
    // load, the four lanes' loads turned into a vector of lanes a bar; the
    // trail part's move is formed before the turn, where it waits on
    // nothing, so that three taps are turned rather than four.
    using numeric::Quad;
    const auto join = [&](auto field) __attribute__((always_inline)) {
      return numeric::quad_of(r.pair[0].*field, r.pair[1].*field);
    };
    using L = Lane<numeric::Lanes<2>>;
    Lane<Quad> q{join(&L::weight_sum), join(&L::lead_sum), join(&L::trail_sum), join(&L::multiplier),
                 Quad::splat(0.0), {}};
    for (; t + 4 <= to; t += 4) {
      // Four lanes' entering values asked for ahead (the other taps follow
      // them within the period): with the lines, more streams than the
      // prefetchers keep ahead of. The pairs' loop, bound by its ports, was
      // slower for the four instructions.
#pragma GCC unroll 4
      for (std::size_t g = 0; g < kQuad; ++g) __builtin_prefetch(src[0][g] + t + window_watch::kFetchAhead);
      const auto turned = [&](auto row) __attribute__((always_inline)) {
        std::array<Quad, kQuad> a{row(0), row(1), row(2), row(3)};
        turn(a);
        return a;
      };
      const std::array<Quad, kQuad> y = turned([&](std::size_t g) { return Quad::load(src[0][g] + t); });
      const std::array<Quad, kQuad> lead = turned([&](std::size_t g) { return Quad::load(src[1][g] + t); });
      const std::array<Quad, kQuad> move = turned(
          [&](std::size_t g) { return Quad::load(src[2][g] + t) - Quad::load(src[3][g] + t); });
      std::array<Quad, kQuad> o;
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k) o[k] = core::step_moved(q, y[k], lead[k], move[k], q.multiplier);
      turn(o);
#pragma GCC unroll 4
      for (std::size_t g = 0; g < kQuad; ++g) o[g].store(dst[g] + t);
    }
    for (std::size_t h = 0; h < 2; ++h) {
      r.pair[h].weight_sum = numeric::pairs_of(q.weight_sum)[h];
      r.pair[h].lead_sum = numeric::pairs_of(q.lead_sum)[h];
      r.pair[h].trail_sum = numeric::pairs_of(q.trail_sum)[h];
    }
  }
#endif
  for (; t + 2 <= to; t += 2) {
    lane_walk::detail::two_bars<true>(r.pair[0], in[0], out[0], t, full_step);
    lane_walk::detail::two_bars<true>(r.pair[1], in[1], out[1], t, full_step);
  }
  for (; t < to; ++t) quad_bar(r, src, dst, t);
  // The scales after the loop, over the values it just read (in the cache),
  // here: through the values' Source, a call a lane, the option sets cost
  // 8 % more.
  if constexpr (Finds) {
    for (std::size_t g = 0; g < kQuad; ++g) {
      window_watch::Scaling scaling;
      const double* const values = src[0][g];
      std::size_t u = from;
      for (; u + 4 <= to; u += 4) scaling.add(numeric::abs(numeric::Quad::load(values + u)));
      for (; u < to; ++u) scaling.add(std::fabs(values[u]));
      seen->set(g, scaling.scale());
    }
  }
  return r;
}

// Bar t with the lanes in `mask` taking their sums afresh after it.
[[gnu::noinline]] inline Pairs quad_fresh(Pairs r, const QuadTaps& src, const std::array<double*, kQuad>& dst,
                                          std::size_t t, unsigned mask) {
  quad_bar(r, src, dst, t);
  for (std::size_t g = 0; g < kQuad; ++g) {
    if (((mask >> g) & 1u) == 0) continue;
    Lane<numeric::Lanes<2>>& pair = r.pair[g / 2];
    const auto p = static_cast<std::uint64_t>(pair.count[g % 2]);
    const core::Sums<double> k = core::sums_over(src[3][g] + t + 1, p - 1, p);
    pair.weight_sum.set(g % 2, k.weight_sum);
    pair.lead_sum.set(g % 2, k.lead_sum);
    pair.trail_sum.set(g % 2, k.trail_sum);
  }
  return r;
}

// A lane's values at four bars, k bars on: a tap of sums_over.
struct FourBars {
  const double* p;
  numeric::Lanes<4> operator[](std::uint64_t k) const { return numeric::Lanes<4>::load(p + k); }
};

// Bars [from, to) of a lane of period P whose window is summed afresh at
// each bar and after the bar before: each average from the sums of the
// window after the bar before, four bars at a time; the scale of the values
// the window takes in into `scaling` where Scales, as it reads them.
template <std::uint64_t P, bool Fetch, bool Scales>
[[gnu::always_inline]] inline void short_bars(const double* y, const double* oldest, double f, double* out,
                                              std::size_t from, std::size_t to, window_watch::Scaling& scaling) {
  std::size_t t = from;
  for (; t + 4 <= to; t += 4) {
    if constexpr (Scales) scaling.add(numeric::abs(numeric::Quad::load(y + t)));
    // A lane's chunk of a series of its own is a short stream, between
    // those of the other three lanes: asked for a chunk ahead, the next is
    // in the cache when the decisions and this loop come to it.
    if constexpr (Fetch) __builtin_prefetch(y + t + window_watch::Chunks::kChunk, 0, 2);
    const numeric::Lanes<4> sum = core::sums_over(FourBars{oldest + t}, P - 1, P).weight_sum;
    (f * (sum + numeric::Lanes<4>::load(y + t))).store(out + t);
  }
  for (; t < to; ++t) {
    if constexpr (Scales) scaling.add(std::fabs(y[t]));
    out[t] = f * (core::sums_over(oldest + t, P - 1, P).weight_sum + y[t]);
  }
}

// Bars [from, to) with every lane's window summed afresh at each bar: the
// first from the sums carried in, the others as short_bars gives them,
// asking for each lane's next chunk ahead where `fetch`. The scales of what
// the windows took in go into `seen` where it is not null: the decisions
// read the chunk again for them, a tenth of its time over assets. Lanes
// that read the same values (option sets of one period) share a scale.
[[gnu::noinline, gnu::flatten]] inline Pairs quad_short(Pairs r, const QuadTaps& src,
                                                        const std::array<double*, kQuad>& dst, std::size_t from,
                                                        std::size_t to, bool fetch, window_watch::Seen* seen) {
  r = quad_fresh(r, src, dst, from, (1u << kQuad) - 1);
  for (std::size_t g = 0; g < kQuad; ++g) {
    std::size_t e = 0;
    while (e < g && src[0][e] != src[0][g]) ++e;
    const bool scales = seen != nullptr && e == g;
    window_watch::Scaling scaling;
    scaling.add(std::fabs(src[0][g][from]));
    Lane<numeric::Lanes<2>>& pair = r.pair[g / 2];
    const auto p = static_cast<std::uint64_t>(pair.count[g % 2]);
    const double f = pair.multiplier[g % 2];
    const auto bars = [&]<std::uint64_t P>() __attribute__((always_inline)) {
      if (fetch) short_bars<P, true, true>(src[0][g], src[3][g], f, dst[g], from + 1, to, scaling);
      else if (scales) short_bars<P, false, true>(src[0][g], src[3][g], f, dst[g], from + 1, to, scaling);
      else short_bars<P, false, false>(src[0][g], src[3][g], f, dst[g], from + 1, to, scaling);
    };
    if (p == 3) bars.template operator()<3>();
    else bars.template operator()<4>();
    if (seen != nullptr) seen->set(g, scales ? scaling.scale() : seen->scales[e]);
    const core::Sums<double> k = core::sums_over(src[3][g] + to, p - 1, p);
    pair.weight_sum.set(g % 2, k.weight_sum);
    pair.lead_sum.set(g % 2, k.lead_sum);
    pair.trail_sum.set(g % 2, k.trail_sum);
  }
  return r;
}

// The calls of several callables as one (a chunk's bars, and the chunk
// through its events).
template <class... F>
struct Overloads : F... {
  using F::operator()...;
};

// The four lanes at states[0 .. 3] over a run.
inline void quad_pass(const std::array<std::array<const double*, 4>, kQuad>& taps,
                      const std::array<double*, kQuad>& out, Lane<double>* const* states, std::size_t run) {
  QuadTaps src;
  for (std::size_t g = 0; g < kQuad; ++g)
    for (std::size_t i = 0; i < 4; ++i) src[i][g] = taps[g][i];
  lane_walk::detail::Decisions<Watched, kQuad, 1, 4, Lane<double>> decisions(taps, states, run);
  // Lanes of series of their own (assets) over runs longer than the cache
  // keeps ask for their values ahead where each goes alone.
  bool fetch = run >= 4 * window_watch::Chunks::kChunk;
  for (std::size_t g = 1; g < kQuad; ++g) fetch = fetch && lane_walk::detail::reads_first(taps, g);
  const Pairs start{{lane_walk::gather<2, Lane>(states), lane_walk::gather<2, Lane>(states + 2)}};
  // What a chunk's first run left, where it slid every window over all its
  // bars (before the decisions settle it).
  std::size_t first_from = std::numeric_limits<std::size_t>::max();
  Pairs first_after{};
  const auto slide = [&]<class... Seen>(Pairs x, std::size_t from, std::size_t to, Seen&... seen) {
    if constexpr (sizeof...(Seen) == 1) {
      first_after = quad_bars<true>(x, src, out, from, to, &seen...);
      first_from = from;
      return first_after;
    } else {
      return quad_bars<false>(x, src, out, from, to, nullptr);
    }
  };
  const auto fresh = [&](Pairs x, std::size_t t, unsigned mask) { return quad_fresh(x, src, out, t, mask); };
  const auto every = [&]<class... Seen>(Pairs x, std::size_t from, std::size_t to, unsigned mask, Seen&... seen) {
    window_watch::Seen* found = nullptr;
    ((found = &seen), ...);
    if (mask == (1u << kQuad) - 1) return quad_short(x, src, out, from, to, fetch, found);
    for (std::size_t t = from; t < to; ++t) x = quad_fresh(x, src, out, t, mask);
    return x;
  };
  // A chunk through its events. Where its first run slid every window over
  // all its bars and its events take some lanes' sums afresh and nothing
  // else, the other lanes ran as they would run again (their lines and sums
  // stand), and each lane taken afresh runs again alone over double from the
  // first bar after which it was, from the window's sums: a group of four
  // with one lane on a series near 0 ran the chunk again for all four, 15 %
  // of its time at p = 5 on 2,000 bars of the walk. A lane alone over double
  // waits on its chain of additions at every bar, about twice a lane of the
  // four side by side: where the lanes' bars again would come to more than
  // twice the chunk's (option lanes of one series take their sums afresh
  // together, early in a chunk), and else, the chunk runs again as
  // window_watch::through_events runs it.
  const auto events = [&](Pairs x, const window_watch::Chunk& c, std::span<const window_watch::Event> evs) {
    // Each lane's first bar after which its sums are taken afresh: its line
    // up to that bar stands (it slid as it slides again), and after it its
    // sums are the window's, whatever came before.
    std::array<std::size_t, kQuad> first_fresh;
    first_fresh.fill(c.to);
    unsigned touched = 0, every_after = 0;
    for (const window_watch::Event& ev : evs) {
      for (std::size_t g = 0; g < kQuad; ++g)
        if (((ev.fresh >> g) & 1u) != 0 && first_fresh[g] == c.to) first_fresh[g] = ev.bar;
      touched |= ev.fresh;
      every_after |= ev.every;
    }
    std::size_t again = 0;  // the bars the lanes taken afresh run again
    for (std::size_t g = 0; g < kQuad; ++g)
      if (((touched >> g) & 1u) != 0) again += c.to - first_fresh[g] - 1;
    if (c.every == 0 && c.due == 0 && every_after == 0 && first_from == c.from && touched != 0 &&
        again <= 2 * (c.to - c.from)) {
      Pairs r = first_after;
      for (std::size_t g = 0; g < kQuad; ++g) {
        if (((touched >> g) & 1u) == 0) continue;
        Lane<numeric::Lanes<2>>& after = r.pair[g / 2];
        const std::size_t h = g % 2;
        Lane<double> lane{0.0, 0.0, 0.0, after.multiplier[h], after.count[h], {}};
        const auto p = static_cast<std::uint64_t>(lane.count);
        const double* const y = src[0][g];
        const double* const lead = src[1][g];
        const double* const trail = src[2][g];
        const double* const oldest = src[3][g];
        double* const line = out[g];
        const auto afresh = [&](std::size_t bar) {
          const core::Sums<double> k = core::sums_over(oldest + bar + 1, p - 1, p);
          lane.weight_sum = k.weight_sum;
          lane.lead_sum = k.lead_sum;
          lane.trail_sum = k.trail_sum;
        };
        std::size_t t = first_fresh[g] + 1;
        afresh(first_fresh[g]);
        const auto bars = [&](std::size_t to) {
          for (; t < to; ++t) line[t] = core::step(lane, y[t], lead[t], trail[t], oldest[t], lane.multiplier);
        };
        for (const window_watch::Event& ev : evs) {
          if (((ev.fresh >> g) & 1u) == 0 || ev.bar <= first_fresh[g]) continue;
          bars(ev.bar + 1);
          afresh(ev.bar);
        }
        bars(c.to);
        after.weight_sum.set(h, lane.weight_sum);
        after.lead_sum.set(h, lane.lead_sum);
        after.trail_sum.set(h, lane.trail_sum);
      }
      return r;
    }
    return window_watch::through_events(c, evs, x, slide, every, fresh);
  };
  Pairs r = window_watch::drive(decisions.chunks, start, Overloads{slide, events}, every, fresh);
  lane_walk::scatter<2, Lane>(r.pair[0], states);
  lane_walk::scatter<2, Lane>(r.pair[1], states + 2);
  decisions.keep(states);
}

// A run of a group. Lane j reads its window (p - 1 values before the run,
// then one per bar) at its own offsets, `weights(j)`. A pair may mix periods
// below 3, whose step restarts the sums, with longer ones: then both steps
// run and each lane keeps its own, the short lane's other taps pointing at its
// newest value so that nothing outside its window is read. Groups of four
// lanes of periods 3 and up run as quad_pass runs them: over option sets,
// whose lanes read one series, 5 % less a lane-bar than the pairs; over
// assets, each lane its own series, 2 to 9 % less at 250,000 bars and at
// 2,000 from period 14 on, but 2 to 4 % more at period 5 on the walk
// (three of its sixteen series come near 0 within 2,000 bars, and a group
// of four with one of them runs a chunk again, whole, more often than a
// pair does).
template <std::size_t K, class WeightsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, WeightsOf&& weights) {
  const auto taps = lane_walk::taps_of<K, 4>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    const core::Weights& w = weights(j);
    const double* x = in[0].data();
    const double* y = x + (w.period - 1);
    if (w.period < 3) return y;
    const double* at[4] = {y, x + w.lead_start, x + w.trail_len, x};  // newest, lead and trail ends, oldest
    return at[i];
  });
  const auto walk = [&](auto&& step) {
    lane_walk::watched<Watched, K, Lane>(taps, lane_walk::lines_of<K, 1>(outputs), states,
                                         lane_walk::run_of<K>(outputs), step);
  };
  // Where every lane keeps its sums, the run takes the full step alone: a
  // choice made bar by bar leaves the loop's sums in memory for the other
  // branches, each bar storing and loading them.
  bool every_full = true, every_short = true;
  for (std::size_t j = 0; j < K; ++j) {
    every_full = every_full && weights(j).period >= 3;
    every_short = every_short && weights(j).period < 3;
  }
  // Groups of four lanes that all keep their sums go as quad_pass takes
  // them, so that the full step's walk is compiled for one and two lanes
  // alone.
  if constexpr (K % kQuad == 0) {
    if (every_full) {
      const auto lines = lane_walk::lines_of<K, 1>(outputs);
      const std::size_t run = lane_walk::run_of<K>(outputs);
      for (std::size_t j = 0; j < K; j += kQuad) {
        std::array<std::array<const double*, 4>, kQuad> at;
        std::array<double*, kQuad> out;
        for (std::size_t g = 0; g < kQuad; ++g) {
          at[g] = taps[j + g];
          out[g] = lines[j + g][0];
        }
        quad_pass(at, out, states.data() + j, run);
      }
      return;
    }
  } else {
    if (every_full) return walk(full_step);
  }
  if (every_short) {
    const std::size_t run = lane_walk::run_of<K>(outputs);
    for (std::size_t j = 0; j < K; ++j) short_lane(*states[j], taps[j][0], outputs[j][0].data(), run);
    return;
  }
  walk(mixed_step);
}

// What the two frames share once a lane's weights are known.
struct Lines {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(const core::Weights& w, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = w.period - 1, .lookback = w.period - 1, .lengths = {length - w.period + 1}};
  }
  static LaneState seed(const core::Weights& w, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    const core::State s = core::State::init_state(in[0], w.period);
    return {s.weight_sum, s.lead_sum, s.trail_sum, w.multiplier, static_cast<double>(w.period), s.watch};
  }
  static IndicatorState state(const core::Weights& w, const indicator_types::Inputs<1>& in, LaneState&& s) {
    // A lane of p < 3 keeps the watch of no sum, as the one-series path does.
    const window_watch::Watch watch = w.period >= 3 ? s.watch : window_watch::Watch{0.0, 0};
    return IndicatorState::make(in[0], {s.weight_sum, s.lead_sum, s.trail_sum, watch}, w.period, w.multiplier);
  }
};

}  // namespace orvik::indicators::simd_indicators::trima_simd
