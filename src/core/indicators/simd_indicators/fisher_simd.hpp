#pragma once
// The Fisher transform in lanes: a lane's record is its window's two trackers
// (the mids' minimum and maximum), walked with the sweeps of
// extreme_lanes.hpp over the lane's mids, and val1; its last fisher and its
// window of the last `period` mids live in the lane state beside the record.
// For a run the kernel keeps each lane's mids in a row of its own (the
// window's older mids first), which both sweeps read as their series, and
// its val1 values in another; after the run the val1 values become the
// lines, their logarithms taken four bars at a time, and the window goes
// back as the one-series pushes leave it. Mids, extremes and val1 are the
// one-series steps over Lanes<G>, bit for bit the one-series values. Only
// the logarithm differs: lane_ln instead of the C library's log, so fisher
// and its signal can differ from the one-series values in the last bits
// (about 1e-14).
//
// Over assets every lane has the call's period and reads its own series;
// over option sets every lane has its own period and all read the one
// series. Windows holding a NaN are rescanned by single values up to period
// 14 over assets and 13 over option sets, by blocks of 8 with the new mid
// last beyond: on windows without NaN the same extremes as the one-series
// scans.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

#include "fault.hpp"
#include "indicators/fisher.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_pairs.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::fisher_simd {

namespace core = indicators::fisher;

enum Input : std::size_t { kHigh = 0, kLow = 1 };

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T val1{};
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(val1)); }
};

// A lane's state: its record, its last fisher (which the kernel carries
// itself) and its full window of mids in the mirror layout.
struct LaneState : Lane<double> {
  double fish = 0.0;
  core::Window buffer;
};

inline LaneState lane(core::State&& s) {
  LaneState l;
  static_cast<Lane<double>&>(l) = {extreme_lanes::range(s), s.val1};
  l.fish = s.fish;
  l.buffer = std::move(s.buffer);
  return l;
}

inline core::State state(LaneState&& l) {
  core::State s;
  s.buffer = std::move(l.buffer);
  extreme_lanes::put_range(l, s);
  s.val1 = l.val1;
  s.fish = l.fish;
  return s;
}

// What the kernel is made from: each lane's period (its window's span), the
// rescans of windows holding a NaN, the lanes' lines [fisher, signal], and
// the run's scratch, reused by every pair of the group in turn: per lane of
// a pair a row of `stride` values (the mids) and a row of `run` values (its
// val1, then their logarithms).
template <class Period, std::size_t K>
struct Args : extreme_lanes::Spans<Period> {
  lane_walk::LineList<K, 2> lines;
  double* rows;
  std::size_t stride;
  double* vals;
  std::size_t run;
};

// Inputs [high, low]; lines [fisher, signal]. The walk takes each bar's mid,
// extremes and val1; after the run each lane's val1 values become its lines,
// their logarithms four bars at a time (lane_ln over Lanes<4>, lane by lane
// the pairs' operations) and the fisher carried bar to bar, both lanes' in
// one pair.
template <std::size_t G>
struct Kernel {
  using T = Lanes<G>;
  using Sides = extreme_lanes::Sides<G>;
  using Hot = typename Sides::Hot;
  using Fed = T;  // the bar's mids
  // Each lane's mids of the run, after the span - 1 mids of its window
  // before the run (the sweeps' series), in rows of the run's scratch.
  std::array<double*, G> now{};
  std::array<double*, G> vals{};  // each lane's val1 of the run
  std::array<std::array<double*, 2>, G> lines{};
  std::array<LaneState*, G> states;
  Sides sides;

  template <class Args, class In, class Group>
  Kernel(const Args& args, std::size_t j, const In&, const Group& group)
      : now(make_rows(args, j, group)),
        states(group),
        sides(sources(now), sources(now), extreme_lanes::spans_of<G>(args, j), extreme_lanes::scans_of<G>(args, j)) {
    for (std::size_t g = 0; g < G; ++g) {
      vals[g] = args.vals + g * args.run;
      lines[g] = args.lines[j + g];
    }
  }

  Hot start() const { return sides.start(); }
  Fed feed(Lane<T>&, std::size_t t, const std::array<T, 2>& x) const {
    const T mid = core::mid_of(x[kHigh], x[kLow]);
    now[0][t] = mid.p[0][0];
    if constexpr (G == 2) now[1][t] = mid.p[0][1];
    return mid;
  }
  Fed again(std::size_t, const std::array<T, 2>& x) const { return core::mid_of(x[kHigh], x[kLow]); }
  bool ready(const Hot& h, std::size_t t, const Fed& mid) const { return Sides::ready(h, t, mid, mid); }
  template <bool Ready>
  std::array<T, 0> step(Lane<T>& r, Hot& h, std::size_t t, const std::array<T, 2>&, const Fed& mid) const {
    sides.template step<Ready>(h, t, mid, mid, r);
    r.val1 = core::smoothed(mid, r.low.extreme, r.high.extreme, r.val1);
    vals[0][t] = r.val1.p[0][0];
    if constexpr (G == 2) vals[1][t] = r.val1.p[0][1];
    return {};
  }
  // Each lane's lines from its val1 values, and each window as the run's
  // pushes leave it: only the last `capacity` of them can still be in it.
  void finish(std::size_t run) {
    for (std::size_t g = 0; g < G; ++g) {
      double* const v = vals[g];
      std::size_t t = 0;
      for (; t + 4 <= run; t += 4) {
        const Lanes<4> x = Lanes<4>::load(v + t);
        core::LaneLog{}((Lanes<4>::splat(1.0) + x) / (Lanes<4>::splat(1.0) - x)).store(v + t);
      }
      if (t < run) {
        std::array<double, 4> x{};
        std::copy(v + t, v + run, x.begin());
        const Lanes<4> y = Lanes<4>::load(x.data());
        core::LaneLog{}((Lanes<4>::splat(1.0) + y) / (Lanes<4>::splat(1.0) - y)).store(x.data());
        std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(run - t), v + t);
      }
      core::Window& w = states[g]->buffer;
      const std::size_t kept = std::min<std::size_t>(run, w.capacity);
      w.index = (w.index + (run - kept)) % w.capacity;
      for (t = run - kept; t < run; ++t) w.push_mirrored(now[g][t]);
    }
    // The fisher carried bar to bar, the pair's two chains side by side.
    const std::size_t b = G - 1;
    T fish = lane_pairs::pair<G>(states[0]->fish, states[b]->fish);
    for (std::size_t t = 0; t < run; ++t) {
      lane_pairs::put<G>(fish, lines[0][1], lines[b][1], t);
      fish = (lane_pairs::pair<G>(vals[0][t], vals[b][t]) + fish) * 0.5;
      lane_pairs::put<G>(fish, lines[0][0], lines[b][0], t);
    }
    for (std::size_t g = 0; g < G; ++g) states[g]->fish = fish[g];
  }

 private:
  // Lane g's row: the older mids of its window, then room for the run.
  template <class Args, class Group>
  static std::array<double*, G> make_rows(const Args& args, std::size_t j, const Group& group) {
    std::array<double*, G> now{};
    for (std::size_t g = 0; g < G; ++g) {
      const core::Window& w = group[g]->buffer;
      ORVIK_ASSERT(w.capacity >= 1 && w.count == w.capacity && w.vals.size() == 2 * w.capacity &&
                       w.capacity == args.span(j + g),
                   "Fisher lanes need full mirrored windows of their period");
      double* const row = args.rows + g * args.stride;
      std::copy(w.vals.begin() + static_cast<std::ptrdiff_t>(w.index + 1),
                w.vals.begin() + static_cast<std::ptrdiff_t>(w.index + w.capacity), row);
      now[g] = row + (w.capacity - 1);
    }
    return now;
  }
  static typename Sides::Low::Sources sources(const std::array<double*, G>& now) {
    typename Sides::Low::Sources s{};
    for (std::size_t g = 0; g < G; ++g) s[g] = now[g];
    return s;
  }
};

// One run of a lane group: lane j's period is period(j), its input windows
// [high, low] hold its bars from the run's first, its lines [fisher, signal]
// one cell per bar. Windows holding a NaN are rescanned straight up to a span
// of straight + 1.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states, Period&& period, std::size_t straight) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [](std::size_t, std::size_t i, road_train::InList in) {
    return in[i].data();
  });
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  std::size_t longest = 0;
  for (std::size_t j = 0; j < K; ++j) longest = std::max<std::size_t>(longest, period(j));
  const std::size_t stride = longest - 1 + bars;
  constexpr std::size_t kPair = std::min<std::size_t>(K, 2);
  // Written before read: no need to clear it.
  const auto rows = std::make_unique_for_overwrite<double[]>(kPair * (stride + bars));
  const auto lines = lane_walk::lines_of<K, 2>(outputs);
  const Args<Period, K> args{{period, extreme_lanes::Rescans{straight, extreme_lanes::Scan::kWithNewest}},
                             lines,
                             rows.get(),
                             stride,
                             rows.get() + kPair * stride,
                             bars};
  extreme_lanes::walk<Kernel, K, Lane>(taps, lines, states, bars, args);
}

}  // namespace orvik::indicators::simd_indicators::fisher_simd
