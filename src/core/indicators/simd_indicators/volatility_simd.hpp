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
// The frame looks for the bars where volatility::suspect holds before a
// run, confirms them and takes those bars as the one-series step does
// (lane_refresh.hpp).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/deviation_frames.hpp"
#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/simd_indicators/window_history.hpp"
#include "indicators/stillness.hpp"
#include "indicators/volatility.hpp"

namespace orvik::indicators::simd_indicators::volatility_simd {

using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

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
    Returns<T> s{ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->stddev_state.sum; }),
                 ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->stddev_state.sum_sq; }),
                 ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->prev_real; }),
                 ring_pass::gather<G>(j, [&](std::size_t l) { return before[l - j].last; }),
                 ring_pass::gather<G>(j, [&](std::size_t l) { return before[l - j].same; })};
    const T m = splat<T>(multiplier);
    const T count = splat<T>(static_cast<double>(states[j]->buffer.capacity));
    s = rings.walk(s, ring_pass::Taps<G, 1>{ring_pass::tap<G>(inputs, j, 0)},
                   ring_pass::Lines<G, 1>{ring_pass::line<G>(outputs, j, 0)},
                   [m, count](Returns<T>& r, const std::array<T, 1>& x, const T& leaving) -> ring_pass::Out<T, 1> {
                     const T ret = volatility::bar_return(x[0], r.prev);
                     r.prev = x[0];
                     stddev::Stillness<T> still{r.still_last, r.still_same};
                     const auto flat = still.next(ret, count);
                     r.still_last = still.last;
                     r.still_same = still.same;
                     return {ret, {volatility::annualised(r, ret, leaving, m, flat)}};
                   });
    for (std::size_t g = 0; g < G; ++g) {
      LaneState& v = *states[j + g];
      v.stddev_state = {ring_pass::lane<G>(s.sum, g), ring_pass::lane<G>(s.sum_sq, g)};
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
    stddev_simd::walk<K, stddev_simd::Lane>(taps, at, std::span<stddev_simd::Lane<double>* const, K>(records), len,
                                            [](auto& s, const auto& r) {
                                              return std::array{stddev_simd::moments(s, r[0], r[1]).deviation *
                                                                volatility::kAnnualise};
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

// The first bar t in [from, to) of a run where volatility::suspect holds of
// the return leaving, else to (lane_refresh.hpp), `s` the lane's record
// before the run: as the one-series path looks (volatility::next_suspect).
inline std::size_t suspect(const LaneState& s, std::span<const double> x, std::size_t from, std::size_t to) {
  return volatility::next_suspect(s, x, from, to);
}

// Whether a lane takes its sums afresh at bar t of a run (lane_refresh.hpp;
// volatility::suspect and volatility::leaves), `s` its record before the
// run: the returns are those its ring kept and those of the run's prices,
// each as the run computes it.
inline bool leaves(const LaneState& s, std::span<const double> x, std::size_t t) {
  const Ring& ring = s.buffer;
  const auto p = static_cast<std::ptrdiff_t>(ring.capacity);
  // The return of bar b of the run; b < 0 counts back into the ring, whose
  // oldest return (b = -p) is at `index`.
  const auto at = [&](std::ptrdiff_t b) {
    if (b >= 0) {
      const auto i = static_cast<std::size_t>(b);
      return volatility::bar_return(x[i], i == 0 ? s.prev_real : x[i - 1]);
    }
    std::ptrdiff_t slot = static_cast<std::ptrdiff_t>(ring.index) + p + b;
    if (slot >= p) slot -= p;
    return ring.vals[static_cast<std::size_t>(slot)];
  };
  const auto bar = static_cast<std::ptrdiff_t>(t);
  const double leaving = at(bar - p);
  if (!volatility::suspect(leaving)) return false;
  std::vector<double> returns(static_cast<std::size_t>(p));
  for (std::ptrdiff_t k = 0; k < p; ++k) returns[static_cast<std::size_t>(k)] = at(bar - p + 1 + k);
  return volatility::leaves(leaving, returns);
}

// Bar t of a lane as the one-series step takes it where it may take the sums
// afresh, the still returns counted from the ring as a run counts them.
inline void refresh(LaneState& s, std::span<const double> x, road_train::OutList out, std::size_t t) {
  const stddev::Stillness<double> before = volatility::still_returns(s.buffer);
  stillness::Count still{before.last, static_cast<std::uint64_t>(before.same)};
  const double multiplier = deviation_frames::window(s.buffer.capacity).multiplier;
  lane_refresh::write(out, t, volatility::advance_or_refresh(s, still, x[t], multiplier));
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
  static constexpr bool calm_inputs = false;  // it decides on returns, which its ring keeps
  static std::size_t suspect(const LaneState& s, road_train::InList in, std::size_t from, std::size_t to) {
    return volatility_simd::suspect(s, in[0], from, to);
  }
  static bool leaves(const LaneState& s, road_train::InList in, std::size_t t) {
    return volatility_simd::leaves(s, in[0], t);
  }
  static void refresh(LaneState& s, road_train::InList in, road_train::OutList out, std::size_t t) {
    volatility_simd::refresh(s, in[0], out, t);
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
