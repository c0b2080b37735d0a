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

// The lanes of `fresh` take the sums of their windows afresh from two rings
// of p slots (the newest at slot s), each added oldest first from +0.0 as
// the one-series path adds them: a kernel keeping two windowed sums of a
// pair of lanes (chaikinmf's money flow and volume, mfi's two flows).
template <std::size_t G>
inline void sums_afresh(unsigned fresh, const std::vector<Lanes<G>>& a, const std::vector<Lanes<G>>& b,
                        std::uint64_t s, Lanes<G>& sum_a, Lanes<G>& sum_b) {
  const std::uint64_t p = a.size();
  for (std::size_t j = 0; j < G; ++j) {
    if (((fresh >> j) & 1u) == 0) continue;
    double x = 0.0, y = 0.0;
    for (std::uint64_t k = 0, i = s + 1 == p ? 0 : s + 1; k < p; ++k, i = i + 1 == p ? 0 : i + 1) {
      x = x + a[i][j];
      y = y + b[i][j];
    }
    sum_a.set(j, x);
    sum_b.set(j, y);
  }
}

// The watched walk of such a kernel over bars [0, run), its lanes' trackers
// in `watch` (window_watch.hpp). The pass's running values (its sums, the
// ring's slot `s` of the window's oldest pair, ...) go in and out by value,
// `now` in and the values after the run out: a loop whose sums a call could
// reach keeps them in memory, storing and loading them around every output.
// form(now, t) is what bar t takes in, formed once for a bar run alone,
// and entering(in) its magnitude (over the pair); bar(now, t, in, fresh)
// -> now runs bar t on it, the sums of the lanes of `fresh` taken afresh
// after it; plain(now, t) -> now runs bars t .. t + 3 as bar would (from
// what quads formed of them, `Formed`); quads(j, t) is the magnitude of
// lane j's bars t .. t + 3, and magnitude(x, y) that of a pair the rings a
// and b hold.
template <std::size_t G, class Running, class Form, class Entering, class Bar, class Plain, class Quads,
          class Magnitude>
[[gnu::always_inline]] inline Running watched_pass(std::array<window_watch::Tracker, G>& watch, std::size_t run,
                                                   const std::vector<Lanes<G>>& a, const std::vector<Lanes<G>>& b,
                                                   Running now, Form&& form, Entering&& entering, Bar&& bar,
                                                   Plain&& plain, Quads&& quads, Magnitude&& magnitude) {
  const std::uint64_t p = a.size();
  // Bars from .. to - 1 alone, the lanes of `asks` asking their trackers;
  // out of line, on a copy of the running values.
  const auto careful = [&](Running x, std::size_t from, std::size_t to, unsigned asks) __attribute__((noinline)) {
    for (std::size_t t = from; t < to; ++t) {
      const auto time = static_cast<std::int64_t>(t);
      const auto in = form(x, t);
      const Lanes<G> m = entering(in);
      unsigned fresh = 0;
      for (std::size_t j = 0; j < G; ++j)
        if (((asks >> j) & 1u) != 0 && watch[j].enter(m[j], time)) fresh |= 1u << j;
      x = bar(x, t, in, fresh);
      for (std::size_t j = 0; j < G; ++j)
        if (((fresh >> j) & 1u) != 0)
          watch[j].restart(time, [&](std::int64_t k) {
            const std::uint64_t i = (x.s + static_cast<std::uint64_t>(k)) % p;  // from the oldest slot
            return magnitude(a[i][j], b[i][j]);
          });
    }
    return x;
  };
  window_watch::Groups().walk(
      watch, run,
      [&](std::size_t t) __attribute__((always_inline)) {
        std::array<numeric::Quad, G> m;
        lane_walk::detail::each_of<G>([&](auto j) __attribute__((always_inline)) { m[j] = quads(j, t); });
        return m;
      },
      [&](std::size_t t) __attribute__((always_inline)) { now = plain(now, t); },
      [&](std::size_t from, std::size_t to, unsigned asks)
          __attribute__((always_inline)) { now = careful(now, from, to, asks); });
  return now;
}

// Lane values a (lane 0) and b (lane 1); a pass of one lane keeps a in both
// halves, so the unused half never holds a stray value.
template <std::size_t G>
inline Lanes<G> pair(double a, double b) {
  Lanes<G> r;
  r.p[0] = v2d{a, G == 1 ? a : b};
  return r;
}

// What a pass's magnitudes formed of lane j's bars t .. t + 3 (N values a
// bar: a typical price, a flow), kept for the bars the walk then runs
// plainly: Groups::walk runs four bars plainly only after asking their
// magnitudes within the same block of 64, so the bars read them here and
// do not form them twice.
template <std::size_t G, std::size_t N>
class Formed {
 public:
  [[gnu::always_inline]] void keep(std::size_t j, std::size_t t, std::size_t k, const numeric::Quad& q) {
    q_[k][j][slot(t)] = q;
  }
  // Value k of bar t of the pass's lanes.
  [[gnu::always_inline]] Lanes<G> at(std::size_t t, std::size_t k) const {
    const std::size_t i = slot(t), b = t % 4;
    return pair<G>(q_[k][0][i][b], q_[k][G - 1][i][b]);
  }

 private:
  static constexpr std::size_t kSlots = window_watch::Tracker::kBlock / 4;
  static std::size_t slot(std::size_t t) { return t / 4 % kSlots; }
  std::array<std::array<std::array<numeric::Quad, kSlots>, G>, N> q_;
};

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
