#pragma once
// K di::State values side by side, and the lane kernels of di and dx. Each
// lane runs di::Sums::step, the one-series step itself, so every lane's
// values and final state are bit for bit those of the one-series
// calculation, NaN and inverted bars included.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/di.hpp"
#include "indicators/dx.hpp"
#include "indicators/simd_indicators/atr_simd.hpp"
#include "indicators/simd_indicators/dm_simd.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::di_simd {

using State = indicators::di::State;
using ema_simd::Input;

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

// One run of a lane group, each lane carried by its own pair (t, m1).
template <std::size_t K, Input In, Lines L>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states,
         const Lanes<K>& t, const Lanes<K>& m1) {
  constexpr std::size_t M = kMain<L>;
  SimdState<K> s = SimdState<K>::gather(states);
  dm_simd::series_loop<K, 3, M + 2, In>(inputs, outputs, [&](const std::array<Lanes<K>, 3>& bar) {
    const Lanes<K> tr = s.step(bar[0], bar[1], bar[2], t);
    const std::array<Lanes<K>, M> main = last<L>(static_cast<const indicators::di::Sums<Lanes<K>>&>(s));
    std::array<Lanes<K>, M + 2> v;
    for (std::size_t k = 0; k < M; ++k) v[k] = main[k];
    v[M] = m1 * s.atr;
    v[M + 1] = tr;
    return v;
  });
  s.write_states(states);
}

// Over assets: one factor pair for every lane.
template <Lines L>
struct AssetsDriver {
  indicators::di::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    run<K, Input::PerLane, L>(inputs, outputs, states, Lanes<K>::splat(multipliers.first),
                              Lanes<K>::splat(multipliers.second));
  }
};

// Over option sets: each lane's factor pair comes with its parameters.
template <Lines L>
struct OptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<ema_simd::Params, K> params) const {
    const auto [t, m1] = ema_simd::multiplier_lanes(params);
    run<K, Input::Shared, L>(inputs, outputs, states, t, m1);
  }
};

}  // namespace orvik::indicators::simd_indicators::di_simd
