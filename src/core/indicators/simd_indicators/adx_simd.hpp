#pragma once
// K adx::State values side by side, and the lane kernel of adx. Each lane
// runs adx::Sums::step, the one-series step itself, so every lane's values
// and final state are bit for bit those of the one-series calculation, NaN
// and inverted bars included.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/adx.hpp"
#include "indicators/simd_indicators/di_simd.hpp"
#include "indicators/simd_indicators/dm_simd.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::adx_simd {

using State = indicators::adx::State;
using ema_simd::Input;

template <std::size_t K>
struct SimdState : indicators::adx::Sums<Lanes<K>> {
  // Lane j from states[j]; entries past K are ignored.
  static SimdState gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer average directional index states than lanes");
    std::array<indicators::di::State*, K> dx{};
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      dx[j] = &states[j]->dx_state;
      s.adx.set(j, states[j]->adx);
    }
    s.dx = di_simd::SimdState<K>::gather(dx);
    return s;
  }

  // Lane j into states[j]; entries past K are left untouched.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer average directional index states than lanes");
    std::array<indicators::di::State*, K> dx{};
    for (std::size_t j = 0; j < K; ++j) {
      states[j]->adx = this->adx[j];
      dx[j] = &states[j]->dx_state;
    }
    di_simd::SimdState<K>{this->dx}.write_states(dx);
  }

  // One bar of every lane as the lines [adx, dx, atr, tr].
  std::array<Lanes<K>, 4> lines(const std::array<Lanes<K>, 3>& bar, const Lanes<K>& t, const Lanes<K>& m1) {
    const auto b = this->step(bar[0], bar[1], bar[2], t, m1);
    return {b.adx, b.dx, b.atr, b.tr};
  }
};

// The drivers of a lane kernel `Kernel` (a struct with `using State` and
// `template <K, Input> static void run(inputs, outputs, states, t, m1)`).
// Over assets: one factor pair for every lane.
template <class Kernel>
struct AssetsDriverOf {
  indicators::adx::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<typename Kernel::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    Kernel::template run<K, Input::PerLane>(inputs, outputs, states, Lanes<K>::splat(multipliers.first),
                                            Lanes<K>::splat(multipliers.second));
  }
};

// Over option sets: each lane's factor pair comes with its parameters.
template <class Kernel>
struct OptionsDriverOf {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<typename Kernel::State, K> states,
                road_train::LaneParams<ema_simd::Params, K> params) const {
    const auto [t, m1] = ema_simd::multiplier_lanes(params);
    Kernel::template run<K, Input::Shared>(inputs, outputs, states, t, m1);
  }
};

struct Kernel {
  using State = adx_simd::State;

  // One run of a lane group, each lane carried by its own pair (t, m1).
  template <std::size_t K, Input In>
  static void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                  road_train::LaneStates<State, K> states, const Lanes<K>& t, const Lanes<K>& m1) {
    SimdState<K> s = SimdState<K>::gather(states);
    dm_simd::series_loop<K, 3, 4, In>(inputs, outputs,
                                      [&](const std::array<Lanes<K>, 3>& bar) { return s.lines(bar, t, m1); });
    s.write_states(states);
  }
};

using AssetsDriver = AssetsDriverOf<Kernel>;
using OptionsDriver = OptionsDriverOf<Kernel>;

}  // namespace orvik::indicators::simd_indicators::adx_simd
