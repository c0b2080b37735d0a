#pragma once
// The mean-deviation lanes: the SMA's lane record (running sum and
// multiplier) and, per bar, the one-series step over the whole window with
// the one-series partial sums, so every lane's values are bit for bit those
// of the one-series calculation.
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
#include <cstring>
#include <span>
#include <vector>

#include "indicators/md.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"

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

// The G lanes of one pack over the run: rows[G·t + g] is value t of lane g's
// window; `sum` and `multiplier` hold the lanes' record fields.
template <std::size_t W, std::size_t G, class V>
void pack_run(const double* rows, std::size_t run, std::uint64_t p, V& sum, const V& multiplier,
              const std::array<double*, G> md, const std::array<double*, G> sma) {
  // The pointers by value and the lanes' stores unrolled: through references
  // every store would reload them, and a loop over the lanes spills each
  // bar's vectors to memory to read them back one lane at a time.
  const auto bars = [rows, run, p]<bool Mean>(V s, const V w, const std::array<double*, G> dev,
                                              const std::array<double*, G> mean) {
    for (std::size_t i = 0; i < run; ++i) {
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
  };
  sum = sma[0] != nullptr ? bars.template operator()<true>(sum, multiplier, md, sma)
                          : bars.template operator()<false>(sum, multiplier, md, sma);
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
  for (std::size_t g = 0; g < G; ++g) {
    from[g] = inputs[j + g][0].data();
    md[g] = lines[j + g][0];
    sma[g] = lines[j + g][1];
  }
  // Over one stretch of bars: its rows (window values from its first bar's
  // oldest on), then the bars.
  const auto stretches = [&](auto& sum, const auto& multiplier) {
    for (std::size_t at = 0; at < run; at += kStretch) {
      const std::size_t bars = std::min(kStretch, run - at);
      for (std::size_t t = 0; t < p + bars; ++t)
        for (std::size_t g = 0; g < G; ++g) rows[G * t + g] = from[g][at + t];
      std::array<double*, G> md_at, sma_at;
      for (std::size_t g = 0; g < G; ++g) {
        md_at[g] = md[g] + at;
        sma_at[g] = sma[g] == nullptr ? nullptr : sma[g] + at;
      }
      pack_run<W, G>(rows.data(), bars, p, sum, multiplier, md_at, sma_at);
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
    s.sum = md::cycle_md(inputs[0][0], p, outputs[0][0], outputs[0][1], s.sum, s.multiplier);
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
    return IndicatorState::make(in[0], p, s.sum, s.multiplier);
  }
  // Every lane under one period: the asset frame's driver.
  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&& period) {
    md_simd::run<K>(in, out, states, period(0));
  }
};

}  // namespace orvik::indicators::simd_indicators::md_simd
