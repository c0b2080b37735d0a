#pragma once
// The accumulation/distribution line in lanes (through the lane walk of the
// running totals), and the pass helpers of the hand-written lane kernels
// over high, low, close and volume (chaikinmf, mfi and others).
//
// The lanes take ad::increment: the product of multiplier and volume rounded
// before it is added to the line (the one-series step fuses the two, and a
// lane-wise fused operation is a library call per lane on the baseline
// target), with the one-series range guard. Lanes may differ from the
// one-series line in the last bits; the difference carries along the line.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "indicators/ad.hpp"
#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::ad_simd {

// ---- pass helpers --------------------------------------------------------

// One lane's high, low, close and volume over a run.
using LaneBars = std::array<const double*, 4>;
enum Series : std::size_t { kHigh = 0, kLow = 1, kClose = 2, kVolume = 3 };

// Lane values a (lane 0) and b (lane 1); a pass of one lane keeps a in both
// halves, so the unused half never holds a stray value.
template <std::size_t G>
inline Lanes<G> pair(double a, double b) {
  Lanes<G> r;
  r.p[0] = v2d{a, G == 1 ? a : b};
  return r;
}

// Element t of one series of the G lanes of a pass.
template <std::size_t G>
inline Lanes<G> at(const LaneBars* bars, std::size_t series, std::size_t t) {
  return pair<G>(bars[0][series][t], bars[G - 1][series][t]);
}

// G values from (and back to) G separately kept doubles.
template <std::size_t G>
inline Lanes<G> load(const double* v) {
  return pair<G>(v[0], v[G - 1]);
}
template <std::size_t G>
inline void store(const Lanes<G>& x, double* v) {
  for (std::size_t j = 0; j < G; ++j) v[j] = x.p[0][j];
}

// Cell t of each lane's line.
template <std::size_t G>
inline void put(const Lanes<G>& x, double* const* line, std::size_t t) {
  for (std::size_t j = 0; j < G; ++j) line[j][t] = x.p[0][j];
}

// ---- the line ------------------------------------------------------------

template <class T>
struct Lane {
  T ad{};
  auto fields() { return std::tie(ad); }
};

// Taps: high, low, close, volume. Line: ad.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  cumulative_frames::walk_bars<K, Lane, 4, 1>(inputs, outputs, states, [](auto& s, const auto& x) {
    s.ad = indicators::ad::increment(x[0], x[1], x[2], x[3]) + s.ad;
    return std::array{s.ad};
  });
}

}  // namespace orvik::indicators::simd_indicators::ad_simd
