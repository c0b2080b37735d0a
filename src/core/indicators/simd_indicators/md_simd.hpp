#pragma once
// The mean-deviation lanes: the SMA's lane record (running sum and
// multiplier) and, per bar, the one-series step over the whole window with
// the one-series partial sums, so every lane's values are bit for bit those
// of the one-series calculation.
//
// A bar reads the whole window, not a few taps, so the kernel does not use
// lane_walk::walk: it copies a pair of lanes' windows into one interleaved
// buffer, row t holding value t of both lanes, and walks the pair over the
// run, each row one 16-byte load for both lanes. The partial sums are a
// pair's independent accumulators (4 or 8 of them), which keeps the adds
// from waiting on one another.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "indicators/md.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"

namespace orvik::indicators::simd_indicators::md_simd {

template <class T>
using Lane = sma_simd::Lane<T>;

namespace detail {

// Lanes j and j + 1 over the run: rows[2t + g] is value t of lane j + g's window.
template <std::size_t W>
void pair_run(const double* rows, std::size_t run, std::uint64_t p, Lane<Lanes<2>>& lane,
              const std::array<double*, 2>& md, const std::array<double*, 2>& sma) {
  Lanes<2> sum = lane.sum;
  const Lanes<2> multiplier = lane.multiplier;
  for (std::size_t i = 0; i < run; ++i) {
    const double* window = rows + 2 * (i + 1);
    const md::Bar<Lanes<2>> bar =
        md::step<W>(sum, Lanes<2>::load(rows + 2 * (p + i)), Lanes<2>::load(rows + 2 * i), multiplier,
                    [window](std::uint64_t k) { return Lanes<2>::load(window + 2 * k); }, p);
    md[0][i] = bar.md.p[0][0];
    md[1][i] = bar.md.p[0][1];
    if (sma[0] != nullptr) {
      sma[0][i] = bar.mean.p[0][0];
      sma[1][i] = bar.mean.p[0][1];
    }
  }
  lane.sum = sum;
}

template <std::size_t W, std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, std::uint64_t p) {
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  const auto lines = lane_walk::lines_of<K, 2>(outputs);
  const std::size_t length = p + bars;  // every lane's window
  std::vector<double> rows(2 * length);
  for (std::size_t j = 0; j < K; j += 2) {
    const double* a = inputs[j][0].data();
    const double* b = inputs[j + 1][0].data();
    for (std::size_t t = 0; t < length; ++t) {
      rows[2 * t] = a[t];
      rows[2 * t + 1] = b[t];
    }
    Lane<Lanes<2>> lane = lane_walk::gather<2, Lane>(states.data() + j);
    pair_run<W>(rows.data(), bars, p, lane, {lines[j][0], lines[j + 1][0]}, {lines[j][1], lines[j + 1][1]});
    lane_walk::scatter<2, Lane>(lane, states.data() + j);
  }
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

}  // namespace orvik::indicators::simd_indicators::md_simd
