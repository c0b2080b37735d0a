#pragma once
// The SMA lane step over a run. The lanes never interact, so a group of K is
// advanced one 128-bit pair of lanes at a time over the whole run: each pass
// streams six series, which the prefetchers follow, where stepping all K
// lanes bar by bar streams 3K series and rebuilds K-wide vectors from K
// scattered loads every bar (measured two to three times slower at K = 16;
// wider passes of 4 lanes were no faster than 2). Every lane performs the
// one-series operations in the same order, so its values are bit for bit
// those of the one-series calculation.
#include <algorithm>
#include <cstddef>

#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/sma.hpp"

namespace orvik::indicators::simd_indicators::sma_simd {

// Lanes advanced together in one pass.
inline constexpr std::size_t kPass = 2;

// Lane j: newest[j][t] enters and leaving[j][t] leaves the window at bar t of
// the run; out[j][t] receives the average; sums[j] is carried in and out.
template <std::size_t G>
void advance_pass(const double* const* newest, const double* const* leaving, double* const* out,
                  const double* multipliers, double* sums, std::size_t run) {
  Lanes<G> sum = Lanes<G>::zero(), multiplier = Lanes<G>::zero();
  for (std::size_t j = 0; j < G; ++j) {
    sum.set(j, sums[j]);
    multiplier.set(j, multipliers[j]);
  }
  for (std::size_t t = 0; t < run; ++t) {
    // Pairs built from two loads stay in registers; inserting lane by lane does not.
    Lanes<G> in, old;
    if constexpr (G == 1) {
      in = Lanes<G>::splat(newest[0][t]);
      old = Lanes<G>::splat(leaving[0][t]);
    } else {
      for (std::size_t i = 0; i < G / 2; ++i) {
        in.p[i] = v2d{newest[2 * i][t], newest[2 * i + 1][t]};
        old.p[i] = v2d{leaving[2 * i][t], leaving[2 * i + 1][t]};
      }
    }
    const Lanes<G> avg = indicators::sma::step(sum, in, old, multiplier);
    if constexpr (G == 1) {
      out[0][t] = avg.p[0][0];
    } else {
      for (std::size_t i = 0; i < G / 2; ++i) {
        out[2 * i][t] = avg.p[i][0];
        out[2 * i + 1][t] = avg.p[i][1];
      }
    }
  }
  for (std::size_t j = 0; j < G; ++j) sums[j] = sum[j];
}

template <std::size_t K>
void advance(const double* const* newest, const double* const* leaving, double* const* out,
             const double* multipliers, double* sums, std::size_t run) {
  constexpr std::size_t G = std::min(K, kPass);
  for (std::size_t j = 0; j < K; j += G)
    advance_pass<G>(newest + j, leaving + j, out + j, multipliers + j, sums + j, run);
}

}  // namespace orvik::indicators::simd_indicators::sma_simd
