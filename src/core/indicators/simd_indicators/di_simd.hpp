#pragma once
// The lanes of di and dx: each lane runs di::Sums::step, the one-series step
// itself (over option sets its second half, di::Sums::smooth, on the bars'
// shared true ranges and moves), so every lane's values and final state are
// bit for bit those of the one-series calculation, NaN and inverted bars
// included. Also K di states side by side.
#include <array>
#include <cstddef>
#include <span>
#include <tuple>

#include "fault.hpp"
#include "indicators/di.hpp"
#include "indicators/dx.hpp"
#include "indicators/simd_indicators/atr_simd.hpp"
#include "indicators/simd_indicators/directional_bars.hpp"
#include "indicators/simd_indicators/dm_simd.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::di_simd {

using State = indicators::di::State;

template <std::size_t K>
struct SimdState : indicators::di::Sums<Lanes<K>> {
  // Lane j from states[j]; entries past K are ignored.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer directional indicator states than lanes");
    std::array<indicators::dm::State*, K> dm{};
    std::array<indicators::atr::State*, K> atr{};
    for (std::size_t j = 0; j < K; ++j) {
      dm[j] = &states[j]->di_state;
      atr[j] = &states[j]->atr_state;
    }
    const auto a = atr_simd::SimdState<K>::gather(atr);
    SimdState s;
    s.dm = dm_simd::SimdState<K>::gather(dm);
    s.atr = a.atr;
    s.prev_close = a.prev_close;
    return s;
  }

  // Lane j into states[j]: the directional movement of every lane, then the
  // true range of every lane; entries past K are left untouched.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer directional indicator states than lanes");
    std::array<indicators::dm::State*, K> dm{};
    std::array<indicators::atr::State*, K> atr{};
    for (std::size_t j = 0; j < K; ++j) {
      dm[j] = &states[j]->di_state;
      atr[j] = &states[j]->atr_state;
    }
    dm_simd::SimdState<K>{this->dm}.write_states(dm);
    atr_simd::SimdState<K>{this->atr, this->prev_close}.write_states(atr);
  }
};

// What a run writes per lane: [plus_di, minus_di, atr, tr] or [dx, atr, tr].
enum class Lines { Di, Dx };

template <Lines L>
inline constexpr std::size_t kMain = L == Lines::Di ? 2 : 1;

// The main lines of a bar from the updated sums, as the one-series path forms them.
template <Lines L, class T>
inline std::array<T, kMain<L>> last(const indicators::di::Sums<T>& s) {
  if constexpr (L == Lines::Di) return indicators::di::indices(s);
  else return {indicators::dx::index(s)};
}

// A di or dx lane: the core's sums and the lane's factor pair.
template <class T>
struct Lane : indicators::di::Sums<T> {
  T t{};
  T m1{};
  auto fields() {
    return std::tie(this->dm.dmup, this->dm.dmdown, this->dm.prev_high, this->dm.prev_low, this->atr,
                    this->prev_close, t, m1);
  }
};

inline Lane<double> lane(const State& s, const indicators::di::Multipliers& m) {
  return {s.sums(), m.first, m.second};
}
inline State state(const Lane<double>& l) {
  State s;
  s.store(l);
  return s;
}

// A bar's lines from the lane's updated sums: the main lines, atr and tr.
template <Lines L, class T>
inline auto bar_lines(const Lane<T>& s, const T& tr) {
  const auto main = last<L>(s);
  if constexpr (L == Lines::Di) return std::array{main[0], main[1], s.m1 * s.atr, tr};
  else return std::array{main[0], s.m1 * s.atr, tr};
}

// One run of a lane group over assets.
template <std::size_t K, Lines L>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  const auto taps = dm_simd::series_taps<K, 3>(inputs);
  const auto out = lane_walk::lines_of<K, kMain<L> + 2>(outputs);
  fma_chain::flattened([&] {
    lane_walk::walk<K, Lane>(taps, out, states, lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
      return bar_lines<L>(s, s.step(x[0], x[1], x[2], s.t));
    });
  });
}

// The same over option sets: each bar's true range and kept moves are taken
// once for the group (directional_bars.hpp); the lanes only smooth them in.
template <std::size_t K, Lines L>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<Lane<double>, K> states) {
  directional_bars::walk_moves<K, Lane>(
      inputs[0], lane_walk::lines_of<K, kMain<L> + 2>(outputs), lane_walk::run_of<K>(outputs), states,
      [](Lane<double>& l) -> indicators::di::Sums<double>& { return l; },
      [](auto& s, const auto& x) {
        s.smooth(x[0], x[1], x[2], s.t);
        return bar_lines<L>(s, x[0]);
      });
}

}  // namespace orvik::indicators::simd_indicators::di_simd
