#pragma once
// The ultimate oscillator in lanes. Both kernels keep the window as a linear
// history (window_history.hpp): the pressure of each bar is written after the
// window, and the values leaving the short, medium and long windows are read
// that many entries back. The pressure, the sum moves and the oscillator are
// the core's templates, so every lane rounds as the one-series step: outputs,
// sums and rings are bit for bit those of the one-series call, and each ring
// goes back in the one-series layout (its phase moved on by the run).
//
// Over assets, a pass of a lane pair keeps a history of lane vectors, all
// lanes of one long period. Over option sets, the bars are the same for every
// lane and all stand at the same bar: the group computes each bar's pressure
// once into one history as long as its longest window, and the walk moves
// every lane's sums by its own windows' leaving values.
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
#include "indicators/ultosc.hpp"

namespace orvik::indicators::simd_indicators::ultosc_simd {

using State = ultosc::State;
using Periods = std::array<std::uint64_t, 3>;  // short, medium, long
template <class T>
using Sums = ultosc::Sums<T>;
template <class T>
using Pressure = ultosc::Pressure<T>;

inline constexpr std::size_t kInputs = 3;  // high, low, close
inline constexpr std::size_t kLines = 3;   // ultosc, tr, bp

namespace detail {

// What a pass of lanes carries from bar to bar.
template <class T>
struct Running {
  Sums<T> sums;
  T prev_close;
};

// Lane g's ring from the history's newest entries, in the one-series layout.
template <class E>
void write_ring(State& s, const window_history::History<E, 2>& h, std::size_t run, std::size_t g) {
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
    ring.vals[0][slot] = value(h.recent(0, p, k));
    ring.vals[1][slot] = value(h.recent(1, p, k));
    if (++slot == p) slot = 0;
  }
}

}  // namespace detail

// ---- over assets ----------------------------------------------------------

// One pass of G lanes (one long period) over `run` bars.
template <std::size_t G>
void assets_pass(State* const* states, const std::array<const double*, kInputs>* bars,
                 const std::array<double*, kLines>* lines, std::size_t run, const Periods& periods) {
  using T = Lanes<G>;
  const std::uint64_t cap = periods[2];
  const State& a = *states[0];
  const State& b = *states[G - 1];
  for (std::size_t g = 0; g < G; ++g)
    ORVIK_ASSERT(states[g]->buffer.capacity == cap && states[g]->buffer.is_full() && states[g]->buffer.is_valid_ring(),
                 "ultosc lane whose ring is not its full long window");
  window_history::History<T, 2> h(cap, run);
  for (std::uint64_t k = 0; k < cap; ++k) {
    const std::uint64_t sa = window_history::oldest_plus(a.buffer.index, k, cap);
    const std::uint64_t sb = window_history::oldest_plus(b.buffer.index, k, cap);
    h.series[0][k] = ad_simd::pair<G>(a.buffer.vals[0][sa], b.buffer.vals[0][sb]);
    h.series[1][k] = ad_simd::pair<G>(a.buffer.vals[1][sa], b.buffer.vals[1][sb]);
  }
  std::array<Sums<double>, G> lane_sums;
  std::array<Sums<double>*, G> lane_ptrs;
  for (std::size_t g = 0; g < G; ++g) {
    lane_sums[g] = ultosc::sums_of(*states[g]);
    lane_ptrs[g] = &lane_sums[g];
  }
  detail::Running<T> r{lane_walk::gather<G, Sums>(lane_ptrs.data()), ad_simd::pair<G>(a.prev_close, b.prev_close)};

  std::array<std::array<const double*, G>, kInputs> in;
  std::array<std::array<double*, G>, kLines> out;
  for (std::size_t g = 0; g < G; ++g) {
    for (std::size_t k = 0; k < kInputs; ++k) in[k][g] = bars[g][k];
    for (std::size_t k = 0; k < kLines; ++k) out[k][g] = lines[g][k];
  }
  const std::uint64_t s = periods[0], m = periods[1];
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t n = std::min(h.block, run - from);
    T* const bp = h.block_of(0);
    T* const tr = h.block_of(1);
    r = window_history::pass_bars<G>(
        r, in, out, from, n,
        [bp, tr, s, m, cap](detail::Running<T>& x, std::size_t t, const std::array<T, kInputs>& bar)
            __attribute__((always_inline)) {
              const Pressure<T> p = ultosc::pressure(bar[0], bar[1], bar[2], x.prev_close);
              bp[t] = p.bp;
              tr[t] = p.tr;
              x.sums.move(p, {bp[t - s], tr[t - s]}, {bp[t - m], tr[t - m]}, {bp[t - cap], tr[t - cap]});
              x.prev_close = bar[2];
              return std::array{x.sums.value(), p.tr, p.bp};
            });
    h.slide(n);
  }

  lane_walk::scatter<G, Sums>(r.sums, lane_ptrs.data());
  for (std::size_t g = 0; g < G; ++g) {
    ultosc::set_sums(*states[g], lane_sums[g]);
    states[g]->prev_close = r.prev_close.p[0][g];
    detail::write_ring(*states[g], h, run, g);
  }
}

// K lanes of one long period, each reading its own bars.
template <std::size_t K>
void assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
            road_train::LaneStates<State, K> states, const Periods& periods) {
  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  const auto taps = lane_walk::taps_of<K, kInputs>(
      inputs, [](std::size_t, std::size_t i, road_train::InList in) { return in[i].data(); });
  const auto lines = lane_walk::lines_of<K, kLines>(outputs);
  for (std::size_t j = 0; j < K; j += G)
    assets_pass<G>(states.data() + j, taps.data() + j, lines.data() + j, run, periods);
}

// ---- over option sets -----------------------------------------------------

// K lanes over the same bars (lane 0's windows), lane j under periods[j].
template <std::size_t K>
void options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<State, K> states, const std::array<Periods, K>& periods) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  std::size_t source = 0;
  for (std::size_t j = 0; j < K; ++j) {
    const auto& ring = states[j]->buffer;
    ORVIK_ASSERT(ring.capacity == periods[j][2] && ring.is_full() && ring.is_valid_ring(),
                 "ultosc lane whose ring is not its full long window");
    if (periods[j][2] > periods[source][2]) source = j;
  }
  const State& src = *states[source];
  const std::uint64_t cap = src.buffer.capacity;
  window_history::History<double, 2> h(cap, run);
  for (std::uint64_t k = 0; k < cap; ++k) {
    const std::uint64_t s = window_history::oldest_plus(src.buffer.index, k, cap);
    h.series[0][k] = src.buffer.vals[0][s];
    h.series[1][k] = src.buffer.vals[1][s];
  }
  double prev_close = src.prev_close;

  // The walk's lane records: each lane's six sums.
  std::array<Sums<double>, K> lanes;
  std::array<Sums<double>*, K> lane_ptrs;
  for (std::size_t j = 0; j < K; ++j) {
    lanes[j] = ultosc::sums_of(*states[j]);
    lane_ptrs[j] = &lanes[j];
  }
  const std::span<const double> high = inputs[0][0], low = inputs[0][1], close = inputs[0][2];
  const auto all_lines = lane_walk::lines_of<K, kLines>(outputs);
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t n = std::min(h.block, run - from);
    double* bp = h.block_of(0);
    double* tr = h.block_of(1);
    for (std::size_t t = 0; t < n; ++t) {
      const Pressure<double> in = ultosc::pressure(high[from + t], low[from + t], close[from + t], prev_close);
      bp[t] = in.bp;
      tr[t] = in.tr;
      prev_close = close[from + t];
    }
    lane_walk::TapList<K, 8> taps;
    lane_walk::LineList<K, kLines> lines;
    for (std::size_t j = 0; j < K; ++j) {
      const auto [s, m, l] = periods[j];
      taps[j] = {bp, tr, bp - s, tr - s, bp - m, tr - m, bp - l, tr - l};
      for (std::size_t k = 0; k < kLines; ++k) lines[j][k] = all_lines[j][k] ? all_lines[j][k] + from : nullptr;
    }
    lane_walk::walk<K, Sums>(taps, lines, std::span<Sums<double>* const, K>(lane_ptrs), n,
                             [](auto& sums, const auto& x) {
                               sums.move({x[0], x[1]}, {x[2], x[3]}, {x[4], x[5]}, {x[6], x[7]});
                               return std::array{sums.value(), x[1], x[0]};
                             });
    h.slide(n);
  }

  for (std::size_t j = 0; j < K; ++j) {
    ultosc::set_sums(*states[j], lanes[j]);
    states[j]->prev_close = prev_close;
    detail::write_ring(*states[j], h, run, 0);
  }
}

}  // namespace orvik::indicators::simd_indicators::ultosc_simd
