#pragma once
// The volatility lanes: a lane's return sums advanced by the one-series step
// (volatility::annualised), a pair of lanes at a time.
//
// assets: each lane keeps its own ring of returns, walked with ring_pass
// (the return `period` bars back leaves the window). A ring is first put
// oldest first in slot 0, so that a lane leaves its ring at the slots it has
// always been left at (a ring of lane vectors packed that way).
//
// options: K periods over one series stand at the same bar whenever they run
// together, so they see the same returns: the group computes each bar's
// return once into one history, that of its widest lane, which holds every
// other lane's window too; each lane reads the return leaving its window
// `period` entries back and is walked by lane_walk::walk.
//
// Both take their sums afresh where the one-series path does
// (window_watch.hpp): every lane watches the returns it takes in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/deviation_frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/simd_indicators/window_history.hpp"
#include "indicators/stillness.hpp"
#include "indicators/volatility.hpp"

namespace orvik::indicators::simd_indicators::volatility_simd {

using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// The lane records over K lanes: over assets a pass's return sums (Returns
// below), each lane's ring of returns its own; over option sets the
// deviation's lane record, the group's returns one history.
template <class T>
struct Returns;
namespace assets {
template <std::size_t K>
using SimdState = Returns<orvik::numeric::Lanes<K>>;
}  // namespace assets
namespace options {
template <std::size_t K>
using SimdState = stddev_simd::Lane<orvik::numeric::Lanes<K>>;
}  // namespace options

// A lane: the one-series state.
struct LaneState : volatility::State {};

// A pass of asset lanes: the return sums, the latest price and how long the
// returns have stood still.
template <class T>
struct Returns {
  T sum;
  T sum_sq;
  T prev;
  T still_last;
  T still_same;
  T multiplier;
  T count;  // the period as a number
};

// What a pass of asset lanes' watch needs (ring_pass::Rings::watched): its
// sums take in the returns the step pushes to the ring, so the watch reads
// them there, after the step, and a lane whose window needs its sums afresh
// has them taken from its ring.
struct Watched {
  static constexpr bool ring = true;
  // Lane g of a pass of asset lanes: its sums from its window of returns.
  template <class R, class Window>
  static std::array<double, 1> refresh(R& r, std::size_t g, Window&& window) {
    const auto p = static_cast<std::uint64_t>(lane_of(r.count, g));
    double sum = 0.0, sum_sq = 0.0;
    for (std::uint64_t k = 0; k < p; ++k) {
      const double v = window(k);
      sum = sum + v;
      sum_sq = sum_sq + v * v;
    }
    set_lane(r.sum, g, sum);
    set_lane(r.sum_sq, g, sum_sq);
    const stddev::Moments<double> m =
        stddev::variance_of(sum, sum_sq, lane_of(r.multiplier, g));
    const bool still = lane_of(r.still_same, g) >= static_cast<double>(p);
    return {stddev::deviation_of(m.deviation, still) * volatility::kAnnualise};
  }
  static void set_lane(double& v, std::size_t, double x) { v = x; }
  static void set_lane(Lanes<2>& v, std::size_t g, double x) { v.p[0][g] = x; }
  static double lane_of(double v, std::size_t) { return v; }
  static double lane_of(const Lanes<2>& v, std::size_t g) { return v.p[0][g]; }
};

// An option lane's line from its moments (stddev_simd::Watched).
struct Annualised {
  template <class R>
  static std::array<double, 1> lines(const R&, const stddev::Moments<double>& m) {
    return {m.deviation * volatility::kAnnualise};
  }
};

// K assets under one period (1 / period is `multiplier`).
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<LaneState, K> states, double multiplier) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  ring_pass::Scratch scratch;
  const auto pass = [&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    ring_pass::Rings<G> rings(
        [&](std::size_t g) -> Ring& {
          Ring& b = states[j + g]->buffer;
          b.vals = b.to_ordered_vec();
          b.index = 0;
          b.prev_idx = b.capacity - 1;
          return b;
        },
        run, scratch);
    std::array<stddev::Stillness<double>, G> before;
    for (std::size_t g = 0; g < G; ++g) before[g] = volatility::still_returns(states[j + g]->buffer);
    const T m = splat<T>(multiplier);
    const T count = splat<T>(static_cast<double>(states[j]->buffer.capacity));
    Returns<T> s{ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->stddev_state.sum; }),
                 ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->stddev_state.sum_sq; }),
                 ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->prev_real; }),
                 ring_pass::gather<G>(j, [&](std::size_t l) { return before[l - j].last; }),
                 ring_pass::gather<G>(j, [&](std::size_t l) { return before[l - j].same; }),
                 m,
                 count};
    std::array<window_watch::Tracker, G> trackers;
    for (std::size_t g = 0; g < G; ++g)
      trackers[g] = window_watch::Tracker::start(states[j + g]->stddev_state.watch, states[j + g]->buffer.capacity);
    s = rings.template watched<Watched>(
        s, trackers, ring_pass::Taps<G, 1>{ring_pass::tap<G>(inputs, j, 0)},
        ring_pass::Lines<G, 1>{ring_pass::line<G>(outputs, j, 0)},
        [](Returns<T>& r, const std::array<T, 1>& x, const T& leaving) -> ring_pass::Out<T, 1> {
          const T ret = volatility::bar_return(x[0], r.prev);
          r.prev = x[0];
          stddev::Stillness<T> still{r.still_last, r.still_same};
          const auto flat = still.next(ret, r.count);
          r.still_last = still.last;
          r.still_same = still.same;
          return {ret, {volatility::annualised(r, ret, leaving, r.multiplier, flat)}};
        });
    for (std::size_t g = 0; g < G; ++g) {
      LaneState& v = *states[j + g];
      v.stddev_state = {ring_pass::lane<G>(s.sum, g), ring_pass::lane<G>(s.sum_sq, g), trackers[g].stop(run)};
      v.prev_real = ring_pass::lane<G>(s.prev, g);
    }
  };
  // Pairs where the build has a fused multiply-add instruction, else lane by
  // lane (as stddev_simd::walk).
#ifdef __FMA__
  constexpr std::size_t G = ring_pass::kWidth<K>;
#else
  constexpr std::size_t G = 1;
#endif
  for (std::size_t j = 0; j < K; j += G) pass.template operator()<G>(j);
}

// K periods over one series (params: each lane's period and 1 / period).
template <std::size_t K>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<LaneState, K> states,
                 road_train::LaneParams<stddev_simd::Window, K> params) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  std::size_t widest = 0;
  for (std::size_t k = 0; k < K; ++k)
    if (states[k]->buffer.capacity > states[widest]->buffer.capacity) widest = k;
  const Ring& ring = states[widest]->buffer;
  window_history::History<double, 1> history(ring.capacity, run);
  std::ranges::copy(ring.to_ordered_vec(), history.series[0].begin());
  double prev = states[widest]->prev_real;

  // Every lane's window ends at the same return, and the widest ring holds
  // the others: its count of still returns serves each.
  const stddev::Stillness<double> before = volatility::still_returns(ring);
  std::array<stddev_simd::Lane<double>, K> lanes;
  std::array<stddev_simd::Lane<double>*, K> records;
  for (std::size_t k = 0; k < K; ++k) {
    ORVIK_ASSERT(params[k]->period >= 1 && params[k]->period <= ring.capacity,
                 "volatility lane wider than its group's ring");
    lanes[k] = stddev_simd::lane(states[k]->stddev_state, *params[k]);
    lanes[k].still_last = before.last;
    lanes[k].still_same = before.same;
    records[k] = &lanes[k];
  }
  const double* x = inputs[0][0].data();
  const lane_walk::LineList<K, 1> lines = lane_walk::lines_of<K, 1>(outputs);
  for (std::size_t t = 0; t < run; t += history.block) {
    const std::size_t len = std::min(history.block, run - t);
    double* returns = history.block_of(0);
    for (std::size_t i = 0; i < len; ++i) {
      returns[i] = volatility::bar_return(x[t + i], prev);
      prev = x[t + i];
    }
    lane_walk::TapList<K, 2> taps;
    lane_walk::LineList<K, 1> at;
    for (std::size_t k = 0; k < K; ++k) {
      taps[k] = {returns, returns - params[k]->period};
      at[k] = {lines[k][0] + t};
    }
    stddev_simd::walk<stddev_simd::Watched<true, Annualised>, K, stddev_simd::Lane>(
        taps, at, std::span<stddev_simd::Lane<double>* const, K>(records), len, [](auto& s, const auto& r) {
          return std::array{stddev_simd::moments(s, r[0], r[1]).deviation * volatility::kAnnualise};
        });
    history.slide(len);
  }
  // Lane k's ring becomes its own newest `period` returns, oldest in slot 0.
  for (std::size_t k = 0; k < K; ++k) {
    const std::uint64_t p = params[k]->period;
    Ring& b = states[k]->buffer;
    b.vals.assign(&history.recent(0, p, 0), &history.recent(0, p, 0) + p);
    b.index = 0;
    b.capacity = b.count = p;
    b.prev_idx = p - 1;
    states[k]->prev_real = prev;
    states[k]->stddev_state = stddev_simd::state(lanes[k]);
  }
}

// Both batch forms (frames.hpp): every length, then the period (a NaN one,
// which would count as 0, refused with those below 1). Over assets every lane
// has the driver's window, over option sets its own.
struct Frame : deviation_frames::PeriodSets<2> {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = volatility_simd::LaneState;
  using IndicatorState = volatility::IndicatorState;
  using Settings = Params;

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return deviation_frames::returns_layout(p.period, length);
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return {volatility::State::init_state(in[0], p.period)};
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& final) {
    return {std::move(final), p.multiplier};
  }
  struct Driver {
    double multiplier = 0.0;  // over assets: 1 / period
    template <std::size_t K, class P>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, road_train::LaneParams<P, K> params) const {
      if constexpr (road_train::kAssetLanes<P>) run_assets<K>(in, out, states, multiplier);
      else run_options<K>(in, out, states, params);
    }
  };
  static Driver driver(const Params& p, indicator_types::OptionalOutputs) { return {p.multiplier}; }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::volatility_simd
