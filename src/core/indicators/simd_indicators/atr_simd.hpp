#pragma once
// The lanes of atr and natr: a lane's record is its state and factor pair,
// and each lane runs atr::step, the one-series step itself, so every lane's
// values and final state are bit for bit those of the one-series
// calculation, NaN and inverted bars included. Also K atr::State values side
// by side, which the indicators that embed atr::State gather and scatter.
#include <array>
#include <cstddef>
#include <span>
#include <tuple>

#include "fault.hpp"
#include "indicators/atr.hpp"
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/directional_bars.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::atr_simd {

using State = indicators::atr::State;

template <std::size_t K>
struct SimdState {
  Lanes<K> atr = Lanes<K>::zero();
  Lanes<K> prev_close = Lanes<K>::zero();

  // Lane j from states[j]; entries past K are ignored.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer average-true-range states than lanes");
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      s.atr.set(j, states[j]->atr);
      s.prev_close.set(j, states[j]->prev_close);
    }
    return s;
  }

  // Lane j into states[j], lane by lane; entries past K are left untouched.
  void write_states(std::span<State* const> states) const {
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(j < states.size(), "fewer average-true-range states than lanes");
      *states[j] = {atr[j], prev_close[j]};
    }
  }

  // One bar of every lane; returns the lanes' true ranges.
  Lanes<K> step(const Lanes<K>& high, const Lanes<K>& low, const Lanes<K>& close, const Lanes<K>& t,
                const Lanes<K>& a) {
    return indicators::atr::step(atr, prev_close, high, low, close, t, a);
  }
};

// What a run writes per lane: [atr, tr] for atr, [natr, atr, tr] for natr.
enum class Lines { Atr, Natr };

template <class T>
struct Lane {
  T atr{};
  T prev_close{};
  T carry{};   // t, on the carried average
  T weight{};  // a, on the new true range
  auto fields() { return std::tie(atr, prev_close, carry, weight); }
};

inline Lane<double> lane(const State& s, const indicators::atr::Multipliers& m) {
  return {s.atr, s.prev_close, m.first, m.second};
}
inline State state(const Lane<double>& l) { return {l.atr, l.prev_close}; }

// A bar's lines from the lane's updated average: [atr, tr] or [natr, atr, tr].
template <Lines L, class T>
inline auto bar_lines(const Lane<T>& s, const T& tr, const T& close) {
  if constexpr (L == Lines::Atr) return std::array{s.atr, tr};
  else return std::array{indicators::natr::normalise(s.atr, close), s.atr, tr};
}

template <Lines L>
inline constexpr std::size_t kLines = L == Lines::Atr ? 2 : 3;

// One run of a group over assets: inputs [high, low, close]; each lane's
// lines where its windows are not empty (an unselected line is empty in
// every lane).
template <std::size_t K, Lines L>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  const auto taps = lane_walk::taps_of<K, 3>(inputs, [](std::size_t, std::size_t i, road_train::InList in) {
    return in[i].data();
  });
  const auto out = lane_walk::lines_of<K, kLines<L>>(outputs);
  fma_chain::flattened([&] {
    lane_walk::walk<K, Lane>(taps, out, states, lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
      const auto tr = indicators::atr::step(s.atr, s.prev_close, x[0], x[1], x[2], s.carry, s.weight);
      return bar_lines<L>(s, tr, x[2]);
    });
  });
}

// The same over option sets: each bar's true range is taken once for the
// group (directional_bars.hpp); the lanes only smooth it in as atr::step does.
template <std::size_t K, Lines L>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<Lane<double>, K> states) {
  const double prev = states[0]->prev_close;
  const double* close = inputs[0][2].data();
  // atr reads the true range, natr the close too.
  static constexpr std::size_t N = L == Lines::Atr ? 1 : 2;
  directional_bars::Previous last;
  fma_chain::flattened([&] {
    last = directional_bars::in_blocks<K>(
        inputs[0], {prev, prev, prev}, lane_walk::lines_of<K, kLines<L>>(outputs), lane_walk::run_of<K>(outputs),
        false, [&](const directional_bars::Bars& bars, const auto& out, std::size_t from, std::size_t len) {
          const std::array<const double*, 2> each{bars.tr(), close + from};
          const auto taps = directional_bars::shared_taps<K, N>(std::span(each).template first<N>());
          lane_walk::walk<K, Lane>(taps, out, states, len, [](auto& s, const auto& x) {
            s.atr = ema::smooth(s.atr, s.carry, x[0], s.weight);
            return bar_lines<L>(s, x[0], x[N - 1]);
          });
        });
  });
  for (Lane<double>* s : states) s->prev_close = last.close;
}

}  // namespace orvik::indicators::simd_indicators::atr_simd
