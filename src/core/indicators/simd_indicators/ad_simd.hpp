#pragma once
// The accumulation/distribution line in lanes, and the pass helpers of the
// volume-weighted lane kernels (adosc, chaikinmf), which walk a lane group a
// pair of lanes at a time over the whole run, as lane_walk does.
//
// The lanes take ad::increment: the product of multiplier and volume rounded
// before it is added to the line (the one-series step fuses the two, and a
// lane-wise fused operation is a library call per lane on the baseline
// target), with the one-series range guard. Lanes may differ from the
// one-series line in the last bits; the difference carries along the line.
#include <algorithm>
#include <array>
#include <cstddef>

#include "indicators/ad.hpp"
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

// One pass of G lanes over `run` bars: the line after every bar into `out`,
// `ad` carried in and out. Written out rather than through lane_walk::walk,
// whose loop over its taps is kept in memory at -O2 (four taps here), which
// made the pass slower than the one-series loop.
template <std::size_t G>
void advance_pass(const LaneBars* bars, double* const* out, double* ad, std::size_t run) {
  Lanes<G> v = load<G>(ad);
  for (std::size_t t = 0; t < run; ++t) {
    v = ad::increment(at<G>(bars, kHigh, t), at<G>(bars, kLow, t), at<G>(bars, kClose, t), at<G>(bars, kVolume, t)) + v;
    put<G>(v, out, t);
  }
  store<G>(v, ad);
}

// K lanes without lookback: every input window holds exactly the run's bars.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<double, K> states) {
  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  std::array<LaneBars, K> bars;
  std::array<double*, K> out;
  std::array<double, K> lines;
  for (std::size_t j = 0; j < K; ++j) {
    for (std::size_t s = 0; s < 4; ++s) bars[j][s] = inputs[j][s].data();
    out[j] = outputs[j][0].data();
    lines[j] = *states[j];
  }
  const std::size_t bars_in_run = lane_walk::run_of<K>(outputs);
  for (std::size_t j = 0; j < K; j += G) advance_pass<G>(bars.data() + j, out.data() + j, lines.data() + j, bars_in_run);
  for (std::size_t j = 0; j < K; ++j) *states[j] = lines[j];
}

}  // namespace orvik::indicators::simd_indicators::ad_simd
