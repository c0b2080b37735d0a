#pragma once
// The accumulation/distribution line in lanes, and the pass helpers the
// volume-weighted lane kernels share (ad, adosc, chaikinmf). The lanes never
// interact, so a group of K is advanced one 128-bit pair of lanes at a time
// over the whole run, as the SMA lanes are: a pass streams its two lanes'
// series, where stepping all K lanes bar by bar would rebuild K-wide vectors
// from K scattered loads every bar.
#include <algorithm>
#include <array>
#include <cstddef>

#include "indicators/ad.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::ad_simd {

// Lanes advanced together in one pass.
inline constexpr std::size_t kPass = 2;

// One lane's high, low, close and volume over the run.
using LaneBars = std::array<const double*, 4>;
enum Series : std::size_t { kHigh = 0, kLow = 1, kClose = 2, kVolume = 3 };

// Element t of one series of each of the G lanes of a pass (a pair built
// from two loads stays in registers).
template <std::size_t G>
inline Lanes<G> at(const LaneBars* bars, std::size_t series, std::size_t t) {
  Lanes<G> r;
  if constexpr (G == 1) r.p[0] = v2d{bars[0][series][t], bars[0][series][t]};
  else r.p[0] = v2d{bars[0][series][t], bars[1][series][t]};
  return r;
}

// Lane values a (lane 0) and b (lane 1); a pass of one lane keeps a in both
// halves, so the unused half never holds a stray value.
template <std::size_t G>
inline Lanes<G> pair(double a, double b) {
  Lanes<G> r;
  r.p[0] = v2d{a, G == 1 ? a : b};
  return r;
}

// G values from (and back to) G separately kept doubles.
template <std::size_t G>
inline Lanes<G> load(const double* v) {
  Lanes<G> r;
  if constexpr (G == 1) r.p[0] = v2d{v[0], v[0]};
  else r.p[0] = v2d{v[0], v[1]};
  return r;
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

// One pass of G lanes over `run` bars: the line after every bar into `out`,
// `ad` carried in and out.
template <std::size_t G>
void advance_pass(const LaneBars* bars, double* const* out, double* ad, std::size_t run) {
  Lanes<G> v = load<G>(ad);
  for (std::size_t t = 0; t < run; ++t) {
    v = ad::accumulate_unfused(v, at<G>(bars, kHigh, t), at<G>(bars, kLow, t), at<G>(bars, kClose, t),
                               at<G>(bars, kVolume, t));
    put<G>(v, out, t);
  }
  store<G>(v, ad);
}

template <std::size_t K>
void advance(const LaneBars* bars, double* const* out, double* ad, std::size_t run) {
  constexpr std::size_t G = std::min(K, kPass);
  for (std::size_t j = 0; j < K; j += G) advance_pass<G>(bars + j, out + j, ad + j, run);
}

}  // namespace orvik::indicators::simd_indicators::ad_simd
