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

using window_watch::Tracker;

inline double lane(const Lanes<2>& x, std::size_t g) { return x.p[0][g]; }
inline double lane(const Quad& x, std::size_t g) { return x[g]; }
inline void set_lane(Lanes<2>& x, std::size_t g, double v) { x.p[0][g] = v; }
#ifdef __AVX__
inline void set_lane(Quad& x, std::size_t g, double v) { x.v[g] = v; }
#endif

// Bars [from, to) of a pack one at a time, as pack_run steps them; then each
// lane of `asks` asks its tracker (bar `first + i` for bar i of the
// stretch), and a lane whose tracker says so has its sum taken afresh from
// its window as the seed adds it, its cells of the bar rewritten from it.
// Out of line, the sums and trackers in and out by value, so that the pack's
// loop keeps them in registers.
template <std::size_t W, std::size_t G, class V>
[[gnu::noinline, gnu::flatten]] std::pair<V, std::array<Tracker, G>> careful(
    V s, std::array<Tracker, G> tr, const V w, const double* rows, std::uint64_t p, std::size_t first,
    std::size_t from, std::size_t to, unsigned asks, const std::array<double*, G> dev,
    const std::array<double*, G> mean) {
  for (std::size_t i = from; i < to; ++i) {
    const double* window = rows + G * (i + 1);
    const md::Bar<V> bar = md::step<W>(s, V::load(rows + G * (p + i)), V::load(rows + G * i), w,
                                       [window](std::uint64_t k) { return V::load(window + G * k); }, p);
    const auto t = static_cast<std::int64_t>(first + i);
    for (std::size_t g = 0; g < G; ++g) {
      dev[g][i] = lane(bar.md, g);
      if (mean[g] != nullptr) mean[g][i] = lane(bar.mean, g);
      if (((asks >> g) & 1u) == 0 || !tr[g].enter(std::fabs(window[G * (p - 1) + g]), t)) continue;
      const auto value = [window, g](std::uint64_t k) { return window[G * k + g]; };
      double sum = 0.0;
      for (std::uint64_t k = 0; k < p; ++k) sum = sum + value(k);
      set_lane(s, g, sum);
      const double multiplier = lane(w, g);
      const double average = multiplier * sum;
      dev[g][i] = md::deviation_total<W>(value, p, average) * multiplier;
      if (mean[g] != nullptr) mean[g][i] = average;
      tr[g].restart(t, [&](std::int64_t k) { return std::fabs(value(static_cast<std::uint64_t>(k))); });
    }
  }
  return {s, tr};
}

// The G lanes of one pack over the bars of a stretch: rows[G·t + g] is value
// t of lane g's window, entering[g] lane g's entering values from the
// stretch's first bar (`first` bars into the run), `sum` and `multiplier`
// hold the lanes' record fields, `tr` their trackers.
template <std::size_t W, std::size_t G, class V>
void pack_run(const double* rows, std::size_t run, std::uint64_t p, std::size_t first,
              const std::array<const double*, G> entering, V& sum, const V& multiplier,
              std::array<Tracker, G>& trackers, const std::array<double*, G> md, const std::array<double*, G> sma) {
  // The pointers by value and the lanes' stores unrolled: through references
  // every store would reload them, and a loop over the lanes spills each
  // bar's vectors to memory to read them back one lane at a time.
  const auto bars = [rows, run, p, first, entering]<bool Mean>(V s, std::array<Tracker, G> tr, const V w,
                                                               const std::array<double*, G> dev,
                                                               const std::array<double*, G> mean) {
    const auto one = [&](std::size_t i) __attribute__((always_inline)) {
      const double* window = rows + G * (i + 1);
      const md::Bar<V> bar = md::step<W>(s, V::load(rows + G * (p + i)), V::load(rows + G * i), w,
                                         [window](std::uint64_t k) { return V::load(window + G * k); }, p);
#pragma GCC unroll 4
      for (std::size_t g = 0; g < G; ++g) {
        dev[g][i] = lane(bar.md, g);
        if (Mean) mean[g][i] = lane(bar.mean, g);
      }
    };
    window_watch::Groups().walk(
        tr, run,
        [&](std::size_t i) __attribute__((always_inline)) {
          std::array<Quad, G> m;
          lane_walk::detail::each_of<G>([&](auto g) __attribute__((always_inline)) {
            m[g] = numeric::abs(Quad::load(entering[g] + i));
          });
          return m;
        },
        [&](std::size_t i) __attribute__((always_inline)) {
#pragma GCC unroll 4
          for (std::size_t k = i; k < i + 4; ++k) one(k);
        },
        [&](std::size_t from, std::size_t to, unsigned asks) {
          std::tie(s, tr) = careful<W, G>(s, tr, w, rows, p, first, from, to, asks, dev, mean);
        },
        static_cast<std::int64_t>(first));
    return std::pair{s, tr};
  };
  std::tie(sum, trackers) = sma[0] != nullptr ? bars.template operator()<true>(sum, trackers, multiplier, md, sma)
                                              : bars.template operator()<false>(sum, trackers, multiplier, md, sma);
}

// Bars per stretch of the interleaved buffer: its rows for a stretch (and
// the window before it) stay in the first-level cache while the pack walks it.
inline constexpr std::size_t kStretch = 512;

// Lanes j … j + G − 1 of a group into one pack; G = 2 or 4.
template <std::size_t W, std::size_t G, std::size_t K>
void pack(road_train::LaneInputs<K> inputs, const lane_walk::LineList<K, 2>& lines,
          road_train::LaneStates<Lane<double>, K> states, std::size_t j, std::size_t run, std::uint64_t p,
          std::vector<double>& rows) {
  std::array<const double*, G> from;
  std::array<double*, G> md, sma;
  std::array<Tracker, G> trackers;
  for (std::size_t g = 0; g < G; ++g) {
    from[g] = inputs[j + g][0].data();
    md[g] = lines[j + g][0];
    sma[g] = lines[j + g][1];
    trackers[g] = Tracker::start(states[j + g]->watch, p);
  }
  // Over one stretch of bars: its rows (window values from its first bar's
  // oldest on), then the bars.
  const auto stretches = [&](auto& sum, const auto& multiplier) {
    for (std::size_t at = 0; at < run; at += kStretch) {
      const std::size_t bars = std::min(kStretch, run - at);
      for (std::size_t t = 0; t < p + bars; ++t)
        for (std::size_t g = 0; g < G; ++g) rows[G * t + g] = from[g][at + t];
      std::array<double*, G> md_at, sma_at;
      std::array<const double*, G> entering;
      for (std::size_t g = 0; g < G; ++g) {
        md_at[g] = md[g] + at;
        sma_at[g] = sma[g] == nullptr ? nullptr : sma[g] + at;
        entering[g] = from[g] + at + p;
      }
      pack_run<W, G>(rows.data(), bars, p, at, entering, sum, multiplier, trackers, md_at, sma_at);
    }
  };
  Lane<Lanes<2>> low = lane_walk::gather<2, Lane>(states.data() + j);
  if constexpr (G == 2) {
    stretches(low.sum, low.multiplier);
  } else {
    Lane<Lanes<2>> high = lane_walk::gather<2, Lane>(states.data() + j + 2);
    Quad sum = quad_of<2>(low.sum, high.sum);
    stretches(sum, quad_of<2>(low.multiplier, high.multiplier));
    low.sum.p[0] = v2d{sum[0], sum[1]};
    high.sum.p[0] = v2d{sum[2], sum[3]};
    lane_walk::scatter<2, Lane>(high, states.data() + j + 2);
  }
  lane_walk::scatter<2, Lane>(low, states.data() + j);
  for (std::size_t g = 0; g < G; ++g) states[j + g]->watch = trackers[g].stop(run);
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
