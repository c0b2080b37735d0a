#pragma once
// The stochastic RSI in lanes: a lane's record is the RSI's (its averages,
// last price and factor pair), its window's two trackers and its flat range,
// the trackers' extremes taken as rows of extreme_rows.hpp over the lane's
// RSI values; its window of the last p RSI values lives in the lane state
// beside the record. For a run each lane's RSI values go into a row of its
// own (the window's older values first), which the sweeps read as their
// series, and the window is written back as the one-series pushes leave it. Each bar is the
// one-series step: rsi::step, the extremes with a tie moving to the newest
// bar, stochrsi::stochastic. Windows holding a NaN are rescanned as the
// one-series calculation rescans them, so every lane equals it bit for bit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "fault.hpp"
#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/rsi_simd.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"
#include "indicators/stochrsi.hpp"
#include "ring_buffer/multi_buffer/mirror_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/mirror_buffer.hpp"

namespace orvik::indicators::simd_indicators::stochrsi_simd {

namespace core = indicators::stochrsi;

enum Line : std::size_t { kStochrsi = 0, kRsi = 1 };

template <class T>
struct Lane : extreme_lanes::Range<T> {
  rsi_simd::Lane<T> rsi;
  T flat{};  // stochrsi::flat_range of the period
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), rsi.fields(), std::tie(flat)); }
};

// A lane's state: its record and its full window in the mirror layout.
struct LaneState : Lane<double> {
  core::Window buffer;
};

inline LaneState lane(core::State&& s, std::uint64_t period, const core::Multipliers& m) {
  LaneState l;
  static_cast<Lane<double>&>(l) = {extreme_lanes::range(s), rsi_simd::lane(s.rsi_state, m), core::flat_range(period)};
  l.buffer = std::move(s.buffer);
  return l;
}

inline core::State state(LaneState&& l) {
  core::State s;
  s.buffer = std::move(l.buffer);
  extreme_lanes::put_range(l, s);
  s.rsi_state = rsi_simd::state(l.rsi);
  return s;
}

// One run of a lane group: lane j's period is period(j), its input windows
// hold its bars from the run's first, its lines [stochrsi, rsi] one cell per
// bar (rsi null where not selected).
//
// A piece at a time: each lane's RSI values (walking the lanes) into a row
// of its own after the older values of its window, the sweeps' series; the
// extremes of the piece as rows (extreme_rows.hpp); the stochastic values
// four bars at a time; the row's last values kept for the next piece.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states, Period&& period) {
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  std::array<Lane<double>*, K> records;
  for (std::size_t j = 0; j < K; ++j) records[j] = states[j];
  auto sw = extreme_rows::window_sweeps<K>(states, period, core::kScans,
                                           "stochastic RSI lanes need full windows of their period");
  auto& [low, high, piece, stride, rows, spans, now] = sw;
  const auto lines = lane_walk::lines_of<K, 2>(outputs);
  for (std::size_t c0 = 0; c0 < bars; c0 += piece) {
    const std::size_t n = std::min(piece, bars - c0);
    lane_walk::TapList<K, 1> taps;
    lane_walk::LineList<K, 2> rsi;
    for (std::size_t j = 0; j < K; ++j) {
      taps[j] = {inputs[j][0].data() + c0};
      rsi[j] = {now[j], lines[j][kRsi] == nullptr ? nullptr : lines[j][kRsi] + c0};
      low.source(j, now[j] - c0);
      high.source(j, now[j] - c0);
    }
    ema_simd::walk<4, K, Lane>(taps, rsi, std::span<Lane<double>* const, K>(records), n, [](auto& r, const auto& x) {
      using T = std::remove_cvref_t<decltype(x[0])>;
      const T v = indicators::rsi::step(r.rsi.up_sum, r.rsi.down_sum, r.rsi.prev_real, x[0], r.rsi.carry, r.rsi.weight);
      return std::array<T, 2>{v, v};
    });
    low.fill(c0, n);
    high.fill(c0, n);
    for (std::size_t j = 0; j < K; ++j) {
      const double *v = now[j], *lo = low.row(j), *hi = high.row(j), flat = states[j]->flat;
      double* const out = lines[j][kStochrsi] + c0;
      extreme_rows::by_fours(n, [&]<class T>(std::size_t t, T) {
        using extreme_rows::load_as;
        extreme_rows::store_as(out + t, core::stochastic(load_as<T>(v + t), load_as<T>(lo + t), load_as<T>(hi + t),
                                                         splat<T>(flat)));
      });
      extreme_rows::carry_window(rows.get() + j * stride, spans[j] - 1, n, c0 + n == bars, bars, states[j]->buffer);
    }
  }
  low.finish();
  high.finish();
}

// ---- K states side by side: the lanes' own trackers and rescans ----------
//
// The lane states of the kernels that keep each lane's window and trackers
// as the one-series State does and rescan a window only on the bar its
// extreme leaves it: over assets every window in one lock-step buffer of the
// call's period (assets::SimdState), over option sets each in a lane of its
// own capacity (options::SimdState). A bar is the one-series step lane by
// lane: rsi::step, the push, the trackers' step with a tie moving to the
// newest bar, stochrsi::stochastic. The rescans are the lane windows' own
// (single values for short windows, blocks of 8 for longer ones), which give
// every window without NaN its newest extreme; a window holding a NaN is
// rescanned with core::kScans, as the one-series path rescans it, so every
// lane equals that path bit for bit.

// The RSI of K lanes side by side.
template <std::size_t K>
struct RsiLanes : lane_walk::SideBySide<K, indicators::rsi::State, RsiLanes<K>> {
  Lanes<K> up_sum, down_sum, prev_real;
  auto fields() { return std::tie(up_sum, down_sum, prev_real); }
};

// What both lane states keep beside their windows: the trackers and the RSI.
template <std::size_t K>
struct Trackers : extreme_states::RangeState<K> {
  RsiLanes<K> rsi_state;

  static Trackers make(road_train::LaneStates<core::State, K> states) {
    std::array<indicators::rsi::State*, K> rsis;
    for (std::size_t l = 0; l < K; ++l) rsis[l] = &states[l]->rsi_state;
    return {extreme_states::RangeState<K>::make(states), RsiLanes<K>::gather(rsis)};
  }

  // The RSI, then the maxima, then the minima, lane l into states[l].
  void write_states(road_train::LaneStates<core::State, K> states) const {
    std::array<indicators::rsi::State*, K> rsis;
    for (std::size_t l = 0; l < K; ++l) rsis[l] = &states[l]->rsi_state;
    rsi_state.write_states(rsis);
    extreme_states::RangeState<K>::write_states(states);
  }

  // The RSI of the bar's prices x under the factors (e, a).
  Lanes<K> rsi(const Lanes<K>& x, const Lanes<K>& e, const Lanes<K>& a) {
    return indicators::rsi::step(rsi_state.up_sum, rsi_state.down_sum, rsi_state.prev_real, x, e, a);
  }
  // The stochastic value of this bar's RSI once the trackers hold it.
  Lanes<K> stochastic(const Lanes<K>& rsi, const Lanes<K>& flat) const {
    return core::stochastic(rsi, this->min_state.extreme, this->max_state.extreme, flat);
  }
};

namespace assets {

using ring_buffer::multi_buffer::mirror_buffer::MinMaxBuffer;

// K assets under one period, every window in one lock-step buffer
// (window_lanes::LockStep). Every state must hold a full window of the one
// capacity, as the seeding leaves it.
template <std::size_t K>
struct SimdState : window_lanes::Windowed<Trackers<K>, window_lanes::LockStep<K>> {
  static SimdState make(road_train::LaneStates<core::State, K> states) {
    return {SimdState::Windowed::make(states, "stochastic RSI lanes need full windows of one capacity")};
  }

  // One bar of every lane with rescans of width W (MinMaxBuffer::scan_width
  // of the period): the stochastic values, then the RSI values.
  template <std::size_t W>
  std::array<Lanes<K>, 2> step(const Lanes<K>& x, const Lanes<K>& e, const Lanes<K>& a, const Lanes<K>& flat) {
    const Lanes<K> rsi = this->rsi(x, e, a);
    this->push(rsi);
    MinMaxBuffer::min<W>(this->buffer, this->min_state, rsi, this->buffer.capacity, &core::kScans);
    MinMaxBuffer::max<W>(this->buffer, this->max_state, rsi, this->buffer.capacity, &core::kScans);
    return {this->stochastic(rsi, flat), rsi};
  }
};

}  // namespace assets

namespace options {

using ring_buffer::unsync_multi_buffer::mirror_buffer::MinMaxBuffer;

// K option sets over one series: each lane keeps its own window, capacity
// and ring position, exactly as its state holds them.
template <std::size_t K>
struct SimdState : window_lanes::Windowed<Trackers<K>, window_lanes::OwnCapacity<K>> {
  static SimdState make(road_train::LaneStates<core::State, K> states) {
    return {SimdState::Windowed::make(states, "stochastic RSI lanes need full windows")};
  }

  // One bar of every lane, each under its own period (and factors, and
  // flat_range): the stochastic values, then the RSI values.
  std::array<Lanes<K>, 2> step(const Lanes<K>& x, const Lanes<K>& e, const Lanes<K>& a, const Counts<K>& period,
                               const Lanes<K>& flat) {
    const Lanes<K> rsi = this->rsi(x, e, a);
    this->push(rsi);
    MinMaxBuffer::min(this->buffer, this->min_state, rsi, period, &core::kScans);
    MinMaxBuffer::max(this->buffer, this->max_state, rsi, period, &core::kScans);
    return {this->stochastic(rsi, flat), rsi};
  }
};

}  // namespace options

}  // namespace orvik::indicators::simd_indicators::stochrsi_simd
