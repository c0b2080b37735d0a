#pragma once
// The mean-deviation lanes: the SMA's lane record (running sum and
// multiplier, taken afresh where the one-series sum is: window_watch.hpp)
// and, per bar, the one-series step over the whole window with the
// one-series partial sums, so every lane's values are bit for bit those of
// the one-series calculation.
//
// A bar reads its whole window, not a few taps, so the kernel does not use
// lane_walk::walk: it copies the windows of a pack of lanes into one
// interleaved buffer, row t holding value t of every lane of the pack, and
// walks the pack over the run, each row one load for all its lanes. The
// partial sums are the pack's independent accumulators (4 or 8), which
// keeps the adds from waiting on one another.
//
// The work is three operations per window value and lane (difference,
// magnitude, addition) whatever the packing; a pack saves the one-series
// path's per-bar folding of its partial sums and its scalar tail, and gains
// most on wide vectors: where the build level has 32-byte registers
// (x86-64-v3), groups of four and more go in packs of four lanes, one
// instruction per operation. The baseline walks packs of two.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "indicators/md.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::md_simd {

template <class T>
using Lane = sma_simd::Lane<T>;

// Packs of four where one instruction takes four doubles.
#ifdef __AVX__
inline constexpr std::size_t kWidest = 4;
#else
inline constexpr std::size_t kWidest = 2;
#endif

namespace detail {

inline double lane(const Lanes<2>& x, std::size_t g) { return x.p[0][g]; }
inline double lane(const Quad& x, std::size_t g) { return x[g]; }
inline void set_lane(Lanes<2>& x, std::size_t g, double v) { x.p[0][g] = v; }
#ifdef __AVX__
inline void set_lane(Quad& x, std::size_t g, double v) { x.v[g] = v; }
#endif

// The G lanes of one pack over bars [from, to) of the rows: rows[G·t + g] is
// value t of lane g's window; `s` and `w` hold the lanes' sums and
// multipliers.
template <std::size_t W, std::size_t G, bool Mean, class V>
[[gnu::always_inline]] inline V pack_bars(V s, const V w, const double* rows, std::uint64_t p, std::size_t from,
                                          std::size_t to, const std::array<double*, G> dev,
                                          const std::array<double*, G> mean) {
  for (std::size_t i = from; i < to; ++i) {
    const double* window = rows + G * (i + 1);
    const md::Bar<V> bar = md::step<W>(s, V::load(rows + G * (p + i)), V::load(rows + G * i), w,
                                       [window](std::uint64_t k) { return V::load(window + G * k); }, p);
#pragma GCC unroll 4
    for (std::size_t g = 0; g < G; ++g) {
      dev[g][i] = lane(bar.md, g);
      if (Mean) mean[g][i] = lane(bar.mean, g);
    }
  }
  return s;
}

// Bars [from, to) of the rows as pack_bars steps them, each then taking the
// sums of the lanes in `fresh` afresh from their windows as the seed adds
// them, their cells of the bar rewritten from them. Out of line, the sums by
// value, so that the pack's loop keeps them in registers.
template <std::size_t W, std::size_t G, class V>
[[gnu::noinline, gnu::flatten]] V careful(V s, const V w, const double* rows, std::uint64_t p, std::size_t from,
                                          std::size_t to, unsigned fresh, const std::array<double*, G> dev,
                                          const std::array<double*, G> mean) {
  if (fresh == (1u << G) - 1) {
    // Every lane afresh (a short window does so at every bar): the pack's
    // rows summed a row at a time, each lane in the one-series order, with
    // no slide before that the fresh sums would replace; the span a
    // constant where it is a short window's, its sums straight-line code.
    return window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
      for (std::size_t i = from; i < to; ++i) {
        const double* window = rows + G * (i + 1);
        const auto value = [window](std::uint64_t k) { return V::load(window + G * k); };
        V sum = V::splat(0.0);
        window_watch::afresh_each(0, span, [&](std::uint64_t k) { sum = sum + value(k); });
        s = sum;
        const V average = w * sum;
        const V md = md::deviation_total<W>(value, span, average) * w;
#pragma GCC unroll 4
        for (std::size_t g = 0; g < G; ++g) {
          dev[g][i] = lane(md, g);
          if (mean[g] != nullptr) mean[g][i] = lane(average, g);
        }
      }
      return s;
    });
  }
  for (std::size_t i = from; i < to; ++i) {
    s = mean[0] != nullptr ? pack_bars<W, G, true>(s, w, rows, p, i, i + 1, dev, mean)
                           : pack_bars<W, G, false>(s, w, rows, p, i, i + 1, dev, mean);
    const double* window = rows + G * (i + 1);
    // Each lane by its constant index: a lane set through an index the
    // compiler does not know went through the stack, and the pack's next
    // vector load of the sums waited for the scalar store.
    const auto take = [&]<std::size_t g>(std::integral_constant<std::size_t, g>) __attribute__((always_inline)) {
      if (((fresh >> g) & 1u) == 0) return;
      const auto value = [window](std::uint64_t k) { return window[G * k + g]; };
      double sum = 0.0;
      for (std::uint64_t k = 0; k < p; ++k) sum = sum + value(k);
      set_lane(s, g, sum);
      const double multiplier = lane(w, g);
      const double average = multiplier * sum;
      dev[g][i] = md::deviation_total<W>(value, p, average) * multiplier;
      if (mean[g] != nullptr) mean[g][i] = average;
    };
    window_watch::each_index<G>(take);
  }
  return s;
}

// Bars per stretch of the interleaved buffer: its rows for a stretch (and
// the window before it) stay in the first-level cache while the pack walks it.
inline constexpr std::size_t kStretch = 512;

// Lanes j … j + G − 1 of a group into one pack; G = 2 or 4. The bars run as
// the decisions of the lanes' windows hand them out (window_watch::run),
// each stretch over the rows of the kStretch bars it lies in.
template <std::size_t W, std::size_t G, std::size_t K>
void pack(road_train::LaneInputs<K> inputs, const lane_walk::LineList<K, 2>& lines,
          road_train::LaneStates<Lane<double>, K> states, std::size_t j, std::size_t run, std::uint64_t p,
          std::vector<double>& rows) {
  std::array<const double*, G> from;
  std::array<double*, G> md, sma;
  std::array<window_watch::Watch*, G> watches;
  std::array<std::uint64_t, G> spans;
  std::array<window_watch::Values, G> entering;
  for (std::size_t g = 0; g < G; ++g) {
    from[g] = inputs[j + g][0].data();
    md[g] = lines[j + g][0];
    sma[g] = lines[j + g][1];
    watches[g] = &states[j + g]->watch;
    spans[g] = p;
    entering[g] = {from[g] + p};
  }
  // The rows of bars [at, at + bars): window values from bar at's oldest on.
  struct Rows {
    std::size_t at = 0, bars = 0;
  } held;
  Rows* const rows_at = &held;
  double* const buffer = rows.data();
  // Bar i of the run: its rows in the buffer, at the bar's place in them.
  const auto hold = [rows_at, buffer, from, run, p](std::size_t i) {
    Rows& r = *rows_at;
    if (i < r.at || i >= r.at + r.bars) {
      r.at = i;
      r.bars = std::min(kStretch, run - i);
      for (std::size_t t = 0; t < p + r.bars; ++t)
        for (std::size_t g = 0; g < G; ++g) buffer[G * t + g] = from[g][r.at + t];
    }
    return r.at;
  };
  // The pointers by value: through references every store would reload
  // them.
  const auto shifted = [](const std::array<double*, G>& line, std::size_t at) {
    std::array<double*, G> out;
    for (std::size_t g = 0; g < G; ++g) out[g] = line[g] == nullptr ? nullptr : line[g] + at;
    return out;
  };
  const auto walk = [&](auto sum, const auto multiplier) {
    using V = decltype(sum);
    const auto plain = [hold, rows_at, buffer, p, md, sma, multiplier, shifted](V s, std::size_t first,
                                                                                std::size_t last) {
      while (first < last) {
        const std::size_t at = hold(first);
        const std::size_t to = std::min(last, at + rows_at->bars);
        const std::array<double*, G> dev = shifted(md, at), mean = shifted(sma, at);
        s = sma[0] != nullptr ? pack_bars<W, G, true>(s, multiplier, buffer, p, first - at, to - at, dev, mean)
                              : pack_bars<W, G, false>(s, multiplier, buffer, p, first - at, to - at, dev, mean);
        first = to;
      }
      return s;
    };
    // Bars [first, last), each taking the lanes in `fresh` afresh: a short
    // window's, at every bar, in one call a stretch of rows.
    const auto afresh = [hold, rows_at, buffer, p, md, sma, multiplier, shifted](V s, std::size_t first,
                                                                                 std::size_t last, unsigned fresh) {
      while (first < last) {
        const std::size_t at = hold(first);
        const std::size_t to = std::min(last, at + rows_at->bars);
        s = careful<W, G>(s, multiplier, buffer, p, first - at, to - at, fresh, shifted(md, at), shifted(sma, at));
        first = to;
      }
      return s;
    };
    return window_watch::run<G>(sum, watches, spans, run, entering, plain, afresh);
  };
  Lane<Lanes<2>> low = lane_walk::gather<2, Lane>(states.data() + j);
  if constexpr (G == 2) {
    low.sum = walk(low.sum, low.multiplier);
  } else {
    Lane<Lanes<2>> high = lane_walk::gather<2, Lane>(states.data() + j + 2);
    const Quad sum = walk(quad_of<2>(low.sum, high.sum), quad_of<2>(low.multiplier, high.multiplier));
    low.sum.p[0] = v2d{sum[0], sum[1]};
    high.sum.p[0] = v2d{sum[2], sum[3]};
    lane_walk::scatter<2, Lane>(high, states.data() + j + 2);
  }
  lane_walk::scatter<2, Lane>(low, states.data() + j);
}

template <std::size_t W, std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, std::uint64_t p) {
  constexpr std::size_t G = std::min(K, kWidest);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  const auto lines = lane_walk::lines_of<K, 2>(outputs);
  std::vector<double> rows(G * (p + std::min(kStretch, bars)));
  for (std::size_t j = 0; j < K; j += G) pack<W, G, K>(inputs, lines, states, j, bars, p, rows);
}

}  // namespace detail

// One run of K lanes under one period: lane j's input window holds `p`
// values before its run, line 0 takes the deviations, line 1 (where
// selected) the means.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, std::uint64_t p) {
  if constexpr (K == 1) {
    // A lone lane is the one-series routine over its window.
    Lane<double>& s = *states[0];
    s.sum = md::cycle_md(inputs[0][0], p, outputs[0][0], outputs[0][1], s.sum, s.multiplier, s.watch);
  } else {
    switch (md::width(p)) {
      case 1: return detail::run<1, K>(inputs, outputs, states, p);
      case 4: return detail::run<4, K>(inputs, outputs, states, p);
      default: return detail::run<8, K>(inputs, outputs, states, p);
    }
  }
}

// What the shared frames use (period_window_frames.hpp).
struct Frames {
  static constexpr std::size_t outputs = 2;
  template <class T>
  using Lane = md_simd::Lane<T>;
  using IndicatorState = indicators::md::IndicatorState;
  // The sum and multiplier of the simple moving average over the warm-up.
  static Lane<double> seed(const indicator_types::Inputs<1>& in, std::uint64_t p) {
    return sma_simd::Frames::seed(in, p);
  }
  static IndicatorState state(const indicator_types::Inputs<1>& in, std::uint64_t p, Lane<double>&& s) {
    return IndicatorState::make(in[0], p, s.sum, s.multiplier, s.watch);
  }
  // Every lane under one period: the asset frame's driver.
  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&& period) {
    md_simd::run<K>(in, out, states, period(0));
  }
};

}  // namespace orvik::indicators::simd_indicators::md_simd
