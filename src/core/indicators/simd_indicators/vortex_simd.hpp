#pragma once
// The vortex indicator in lanes. Both kernels keep the window as a linear
// history (window_history.hpp): a bar's true range and movements are written
// after the window, and the bar leaving a lane's window is read p entries
// back. The movement, the sum moves and the quotients are the core's
// templates (the true range of the one-series path included), so every lane
// rounds as the one-series step: outputs, sums and rings are bit for bit those
// of the one-series call, and each ring goes back in the one-series layout.
//
// Over assets, a pass of a lane pair keeps a history of lane vectors, all
// lanes of one period. Over option sets, the group computes each bar's true
// range and movements once into one history as long as its longest window,
// and the walk moves every lane's sums by the bar leaving its own window.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "fault.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/window_history.hpp"
#include "indicators/vortex.hpp"

namespace orvik::indicators::simd_indicators::vortex_simd {

using State = vortex::IndicatorState;
template <class T>
using Sums = vortex::Sums<T>;
template <class T>
using Movement = vortex::Movement<T>;

inline constexpr std::size_t kInputs = 3;  // high, low, close
inline constexpr std::size_t kLines = 3;   // vi_up, vi_down, tr
enum Series : std::size_t { kTr = 0, kUp = 1, kDown = 2 };

namespace detail {

// What a pass of lanes carries from bar to bar.
template <class T>
struct Running {
  Sums<T> sums;
  T prev_close, prev_low, prev_high;
};

inline void check_ring(const State& s, std::uint64_t period) {
  const auto& ring = s.buffer;
  ORVIK_ASSERT(ring.capacity == period && ring.count == period && !ring.validate(),
               "vortex lane whose ring is not its full window");
}

// The k-th oldest bar of a full ring.
inline Movement<double> oldest(const State& s, std::uint64_t k) {
  const auto& ring = s.buffer;
  const std::uint64_t slot = window_history::oldest_plus(ring.index, k, ring.capacity);
  const auto& vm = ring.vecs.second[slot];
  return {ring.vecs.first[slot], vm[0], vm[1]};
}

// Lane g's ring from the history's newest entries, in the one-series layout.
template <class E>
void write_ring(State& s, const window_history::History<E, 3>& h, std::size_t run, std::size_t g) {
  auto& ring = s.buffer;
  const std::uint64_t p = ring.capacity;
  const auto value = [g](const E& e) {
    if constexpr (std::is_same_v<E, double>) return e;
    else return e.p[0][g];
  };
  std::uint64_t slot = window_history::after(ring.index, run, p);
  ring.index = slot;
  ring.prev_idx = slot == 0 ? p - 1 : slot - 1;
  for (std::uint64_t k = 0; k < p; ++k) {
    ring.vecs.first[slot] = value(h.recent(kTr, p, k));
    ring.vecs.second[slot].set(0, value(h.recent(kUp, p, k)));
    ring.vecs.second[slot].set(1, value(h.recent(kDown, p, k)));
    if (++slot == p) slot = 0;
  }
}

}  // namespace detail

// ---- over assets ----------------------------------------------------------

// One pass of G lanes (one period) over `run` bars.
template <std::size_t G>
void assets_pass(State* const* states, const std::array<const double*, kInputs>* bars,
                 const std::array<double*, kLines>* lines, std::size_t run, std::uint64_t period) {
  using T = Lanes<G>;
  const State& a = *states[0];
  const State& b = *states[G - 1];
  for (std::size_t g = 0; g < G; ++g) detail::check_ring(*states[g], period);
  window_history::History<T, 3> h(period, run);
  for (std::uint64_t k = 0; k < period; ++k) {
    const Movement<double> x = detail::oldest(a, k), y = detail::oldest(b, k);
    h.series[kTr][k] = ad_simd::pair<G>(x.tr, y.tr);
    h.series[kUp][k] = ad_simd::pair<G>(x.up, y.up);
    h.series[kDown][k] = ad_simd::pair<G>(x.down, y.down);
  }
  std::array<Sums<double>, G> lane_sums;
  std::array<Sums<double>*, G> lane_ptrs;
  for (std::size_t g = 0; g < G; ++g) {
    lane_sums[g] = states[g]->sums();
    lane_ptrs[g] = &lane_sums[g];
  }
  detail::Running<T> r{lane_walk::gather<G, Sums>(lane_ptrs.data()), ad_simd::pair<G>(a.prev_close, b.prev_close),
                       ad_simd::pair<G>(a.prev_low_high[0], b.prev_low_high[0]),
                       ad_simd::pair<G>(a.prev_low_high[1], b.prev_low_high[1])};

  std::array<std::array<const double*, G>, kInputs> in;
  std::array<std::array<double*, G>, kLines> out;
  for (std::size_t g = 0; g < G; ++g) {
    for (std::size_t k = 0; k < kInputs; ++k) in[k][g] = bars[g][k];
    for (std::size_t k = 0; k < kLines; ++k) out[k][g] = lines[g][k];
  }
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t n = std::min(h.block, run - from);
    T* const tr = h.block_of(kTr);
    T* const up = h.block_of(kUp);
    T* const down = h.block_of(kDown);
    r = window_history::pass_bars<G>(
        r, in, out, from, n,
        [tr, up, down, period](detail::Running<T>& s, std::size_t t, const std::array<T, kInputs>& x)
            __attribute__((always_inline)) {
          const Movement<T> m = vortex::movement(x[0], x[1], s.prev_close, s.prev_low, s.prev_high);
          tr[t] = m.tr;
          up[t] = m.up;
          down[t] = m.down;
          s.sums.move(m, {tr[t - period], up[t - period], down[t - period]});
          s.prev_close = x[2];
          s.prev_low = x[1];
          s.prev_high = x[0];
          return std::array{s.sums.vi_up(), s.sums.vi_down(), m.tr};
        });
    h.slide(n);
  }

  lane_walk::scatter<G, Sums>(r.sums, lane_ptrs.data());
  for (std::size_t g = 0; g < G; ++g) {
    State& s = *states[g];
    s.set_sums(lane_sums[g]);
    s.prev_close = r.prev_close.p[0][g];
    s.prev_low_high.set(0, r.prev_low.p[0][g]);
    s.prev_low_high.set(1, r.prev_high.p[0][g]);
    detail::write_ring(s, h, run, g);
  }
}

// K lanes of one period, each reading its own bars.
template <std::size_t K>
void assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
            road_train::LaneStates<State, K> states, std::uint64_t period) {
  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  const auto taps = lane_walk::taps_of<K, kInputs>(
      inputs, [](std::size_t, std::size_t i, road_train::InList in) { return in[i].data(); });
  const auto lines = lane_walk::lines_of<K, kLines>(outputs);
  for (std::size_t j = 0; j < K; j += G)
    assets_pass<G>(states.data() + j, taps.data() + j, lines.data() + j, run, period);
}

// ---- over option sets -----------------------------------------------------

// K lanes over the same bars (lane 0's windows), lane j of period periods[j].
template <std::size_t K>
void options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<State, K> states, const std::array<std::uint64_t, K>& periods) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  std::size_t source = 0;
  for (std::size_t j = 0; j < K; ++j) {
    detail::check_ring(*states[j], periods[j]);
    if (periods[j] > periods[source]) source = j;
  }
  const State& src = *states[source];
  const std::uint64_t cap = periods[source];
  window_history::History<double, 3> h(cap, run);
  for (std::uint64_t k = 0; k < cap; ++k) {
    const Movement<double> x = detail::oldest(src, k);
    h.series[kTr][k] = x.tr;
    h.series[kUp][k] = x.up;
    h.series[kDown][k] = x.down;
  }
  double prev_close = src.prev_close, prev_low = src.prev_low_high[0], prev_high = src.prev_low_high[1];

  // The walk's lane records: each lane's three sums.
  std::array<Sums<double>, K> lanes;
  std::array<Sums<double>*, K> lane_ptrs;
  for (std::size_t j = 0; j < K; ++j) {
    lanes[j] = states[j]->sums();
    lane_ptrs[j] = &lanes[j];
  }
  const std::span<const double> high = inputs[0][0], low = inputs[0][1], close = inputs[0][2];
  const auto all_lines = lane_walk::lines_of<K, kLines>(outputs);
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t n = std::min(h.block, run - from);
    double* tr = h.block_of(kTr);
    double* up = h.block_of(kUp);
    double* down = h.block_of(kDown);
    for (std::size_t t = 0; t < n; ++t) {
      const std::size_t i = from + t;
      const Movement<double> in = vortex::movement(high[i], low[i], prev_close, prev_low, prev_high);
      tr[t] = in.tr;
      up[t] = in.up;
      down[t] = in.down;
      prev_close = close[i];
      prev_low = low[i];
      prev_high = high[i];
    }
    lane_walk::TapList<K, 6> taps;
    lane_walk::LineList<K, kLines> lines;
    for (std::size_t j = 0; j < K; ++j) {
      const std::uint64_t p = periods[j];
      taps[j] = {tr, up, down, tr - p, up - p, down - p};
      for (std::size_t k = 0; k < kLines; ++k) lines[j][k] = all_lines[j][k] ? all_lines[j][k] + from : nullptr;
    }
    lane_walk::walk<K, Sums>(taps, lines, std::span<Sums<double>* const, K>(lane_ptrs), n,
                             [](auto& sums, const auto& x) {
                               sums.move({x[0], x[1], x[2]}, {x[3], x[4], x[5]});
                               return std::array{sums.vi_up(), sums.vi_down(), x[0]};
                             });
    h.slide(n);
  }

  for (std::size_t j = 0; j < K; ++j) {
    State& s = *states[j];
    s.set_sums(lanes[j]);
    s.prev_close = prev_close;
    s.prev_low_high.set(0, prev_low);
    s.prev_low_high.set(1, prev_high);
    detail::write_ring(s, h, run, 0);
  }
}

}  // namespace orvik::indicators::simd_indicators::vortex_simd
