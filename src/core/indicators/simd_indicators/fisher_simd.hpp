#pragma once
// The Fisher transform in lanes: a lane's record is its window's two trackers
// (the mids' minimum and maximum) and val1; its last fisher and its window of
// the last `period` mids live in the lane state beside the record.
//
// A piece at a time: each lane's mids into a row of its own after the older
// mids of its window, the sweeps' series; the extremes of the piece as rows
// (extreme_rows.hpp); val1 carried bar to bar a lane pair at a time (into the
// fisher line, as scratch); their logarithms four bars at a time; the fisher
// carried bar to bar. Mids, extremes and val1 are the one-series steps, bit
// for bit the one-series values. Only the logarithm differs: lane_ln instead
// of the C library's log, so fisher and its signal can differ from the
// one-series values in the last bits (about 1e-14).
//
// Over assets every lane has the call's period and reads its own series;
// over option sets every lane has its own period and all read the one
// series. Windows holding a NaN are rescanned with the one-series path's
// own scans (fisher::kScans, the trackers'), which alone decide which value
// such a window gives, so the lanes give the one-series extremes there too.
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
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"
#include "numeric/lane_pairs.hpp"
#include "ring_buffer/multi_buffer/mirror_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/mirror_buffer.hpp"

namespace orvik::indicators::simd_indicators::fisher_simd {

namespace core = indicators::fisher;

enum Input : std::size_t { kHigh = 0, kLow = 1 };

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T val1{};
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(val1)); }
};

// A lane's state: its record, its last fisher and its full window of mids
// in the mirror layout.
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

namespace detail {

// Bars 0 .. n - 1 of the lanes a (and b, G = 2) of a pair: val1 from the
// mids and their extremes into each lane's fisher line, then the
// logarithms four bars at a time (lane_ln over Lanes<4>, lane by lane the
// pairs' operations), then the fisher carried bar to bar into both lines.
template <std::size_t G>
void bars(const std::array<LaneState*, G>& st, const std::array<const double*, G>& mid,
          const std::array<const double*, G>& lo, const std::array<const double*, G>& hi,
          const std::array<double*, G>& fisher, const std::array<double*, G>& signal, std::size_t n) {
  using T = Lanes<G>;
  const std::size_t b = G - 1;
  T val1 = lane_pairs::pair<G>(st[0]->val1, st[b]->val1);
  for (std::size_t t = 0; t < n; ++t) {
    val1 = core::smoothed(lane_pairs::pair<G>(mid[0][t], mid[b][t]), lane_pairs::pair<G>(lo[0][t], lo[b][t]),
                          lane_pairs::pair<G>(hi[0][t], hi[b][t]), val1);
    lane_pairs::put<G>(val1, fisher[0], fisher[b], t);
  }
  for (std::size_t g = 0; g < G; ++g) {
    st[g]->val1 = val1.p[0][g];
    double* const v = fisher[g];
    std::size_t t = 0;
    for (; t + 4 <= n; t += 4) {
      const Lanes<4> x = Lanes<4>::load(v + t);
      core::LaneLog{}((Lanes<4>::splat(1.0) + x) / (Lanes<4>::splat(1.0) - x)).store(v + t);
    }
    if (t < n) {
      std::array<double, 4> x{};
      std::copy(v + t, v + n, x.begin());
      const Lanes<4> y = Lanes<4>::load(x.data());
      core::LaneLog{}((Lanes<4>::splat(1.0) + y) / (Lanes<4>::splat(1.0) - y)).store(x.data());
      std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n - t), v + t);
    }
  }
  T fish = lane_pairs::pair<G>(st[0]->fish, st[b]->fish);
  for (std::size_t t = 0; t < n; ++t) {
    lane_pairs::put<G>(fish, signal[0], signal[b], t);
    fish = (lane_pairs::pair<G>(fisher[0][t], fisher[b][t]) + fish) * 0.5;
    lane_pairs::put<G>(fish, fisher[0], fisher[b], t);
  }
  for (std::size_t g = 0; g < G; ++g) st[g]->fish = fish[g];
}

}  // namespace detail

// One run of a lane group: lane j's period is period(j), its input windows
// [high, low] hold its bars from the run's first, its lines [fisher, signal]
// one cell per bar. Windows holding a NaN are rescanned as the one-series
// calculation rescans them (fisher::kScans): a NaN extreme there stays in
// val1 for good, so any other scan would part a lane from it on every later
// bar.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states, Period&& period) {
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  auto sw = extreme_rows::window_sweeps<K>(states, period, core::kScans,
                                           "Fisher lanes need full mirrored windows of their period");
  auto& [low, high, piece, stride, rows, spans, now] = sw;
  const auto lines = lane_walk::lines_of<K, 2>(outputs);
  constexpr std::size_t W = std::min(lane_walk::kPass, K);
  for (std::size_t c0 = 0; c0 < bars; c0 += piece) {
    const std::size_t n = std::min(piece, bars - c0);
    for (std::size_t j = 0; j < K; ++j) {
      const double *h = inputs[j][kHigh].data() + c0, *l = inputs[j][kLow].data() + c0;
      double* const m = now[j];
      for (std::size_t t = 0; t < n; ++t) m[t] = core::mid_of(h[t], l[t]);
      low.source(j, now[j] - c0);
      high.source(j, now[j] - c0);
    }
    low.fill(c0, n);
    high.fill(c0, n);
    for (std::size_t j = 0; j < K; j += W) {
      std::array<LaneState*, W> st;
      std::array<const double*, W> mid, lo, hi;
      std::array<double*, W> fisher, signal;
      for (std::size_t g = 0; g < W; ++g) {
        st[g] = states[j + g];
        mid[g] = now[j + g];
        lo[g] = low.row(j + g);
        hi[g] = high.row(j + g);
        fisher[g] = lines[j + g][0] + c0;
        signal[g] = lines[j + g][1] + c0;
      }
      detail::bars<W>(st, mid, lo, hi, fisher, signal, n);
    }
    for (std::size_t j = 0; j < K; ++j) {
      extreme_rows::carry_window(rows.get() + j * stride, spans[j] - 1, n, c0 + n == bars, bars, states[j]->buffer);
    }
  }
  low.finish();
  high.finish();
}

// ---- K states side by side: the lanes' own trackers and rescans ----------
//
// The lane states of the kernels that keep each lane's window of mids and
// its trackers as the one-series State does and rescan a window only on the
// bar its extreme leaves it: over assets every window in one lock-step
// buffer of the call's period (assets::SimdState), over option sets each in
// a lane of its own capacity (options::SimdState). A bar is the one-series
// step lane by lane (mid_of, the push, the trackers' step with a tie moving
// to the newest bar, transform) but for the logarithm, lane_ln as above. The
// rescans are the lane windows' own (single values for short windows, blocks
// of 8 for longer ones); a window holding a NaN is rescanned with
// core::kScans, as the one-series path rescans it, so the extremes and val1
// are the one-series values bit for bit there too.

// What both lane states keep beside their windows.
template <std::size_t K>
struct Trackers : extreme_states::RangeState<K> {
  Lanes<K> val1 = Lanes<K>::zero();
  Lanes<K> fish = Lanes<K>::zero();

  static Trackers make(road_train::LaneStates<core::State, K> states) {
    Trackers t{extreme_states::RangeState<K>::make(states)};
    for (std::size_t l = 0; l < K; ++l) {
      t.val1.set(l, states[l]->val1);
      t.fish.set(l, states[l]->fish);
    }
    return t;
  }

  void write_states(road_train::LaneStates<core::State, K> states) const {
    for (std::size_t l = 0; l < K; ++l) {
      states[l]->val1 = val1[l];
      states[l]->fish = fish[l];
    }
    extreme_states::RangeState<K>::write_states(states);
  }

  // The bar once the trackers hold its mids: [fisher, signal].
  std::array<Lanes<K>, 2> transform(const Lanes<K>& mid) {
    const Lanes<K> signal = core::transform(mid, this->min_state.extreme, this->max_state.extreme, val1, fish,
                                            core::LaneLog{});
    return {fish, signal};
  }
};

namespace assets {

using ring_buffer::multi_buffer::mirror_buffer::MinMaxBuffer;

// K assets under one period, every window in one lock-step buffer
// (window_lanes::LockStep).
template <std::size_t K>
struct SimdState : window_lanes::Windowed<Trackers<K>, window_lanes::LockStep<K>> {
  static SimdState make(road_train::LaneStates<core::State, K> states) {
    return {SimdState::Windowed::make(states, "Fisher lanes need full mirrored windows of one capacity")};
  }

  // One bar of every lane with rescans of width W (MinMaxBuffer::scan_width
  // of the period): [fisher, signal].
  template <std::size_t W>
  std::array<Lanes<K>, 2> step(const Lanes<K>& high, const Lanes<K>& low) {
    const Lanes<K> mid = core::mid_of(high, low);
    this->push(mid);
    MinMaxBuffer::min<W>(this->buffer, this->min_state, mid, this->buffer.capacity, &core::kScans);
    MinMaxBuffer::max<W>(this->buffer, this->max_state, mid, this->buffer.capacity, &core::kScans);
    return this->transform(mid);
  }
};

}  // namespace assets

namespace options {

using ring_buffer::unsync_multi_buffer::mirror_buffer::MinMaxBuffer;

// K option sets over one series, each lane's window its own.
template <std::size_t K>
struct SimdState : window_lanes::Windowed<Trackers<K>, window_lanes::OwnCapacity<K>> {
  static SimdState make(road_train::LaneStates<core::State, K> states) {
    return {SimdState::Windowed::make(states, "Fisher lanes need full mirrored windows")};
  }

  // One bar of every lane, the one mid of the bar in every lane, each lane
  // under its own period: [fisher, signal].
  std::array<Lanes<K>, 2> step(const Lanes<K>& mid, const Counts<K>& period) {
    this->push(mid);
    MinMaxBuffer::min(this->buffer, this->min_state, mid, period, &core::kScans);
    MinMaxBuffer::max(this->buffer, this->max_state, mid, period, &core::kScans);
    return this->transform(mid);
  }
};

}  // namespace options

}  // namespace orvik::indicators::simd_indicators::fisher_simd
