#pragma once
// The lane drivers of SuperTrend (over assets and over option sets) and of
// the Keltner channel (over option sets). A run takes every bar through the
// indicator's own bar step on lanes, writes each lane's selected lines and
// leaves the states advanced.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "fault.hpp"
#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/keltnerchannel_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/supertrend_simd.hpp"
#include "indicators/supertrend.hpp"

namespace orvik::indicators::simd_indicators::true_range_bands_simd {

using ema_simd::Input;

// One option set, precomputed once per call: its period count (where its
// lane starts), its step and its factors, which become the set's state's.
template <class Multipliers>
struct Params {
  std::uint64_t period;
  double step;
  Multipliers multipliers;
};

// One run of a lane group. The lanes never interact, so the run is walked
// once per 128-bit pair of lanes (a single lane for K = 1), each pair
// gathered into Simd<2>, stepped over every bar with its slice of the C
// constant lanes (the bar step's trailing arguments) and scattered back;
// building K-wide vectors from K scattered loads every bar costs more (the
// average true range kernels measured it). Lane j reads its own bars
// (PerLane) or lane 0's (Shared); line k of lane j is written only where that
// lane's window is not empty (an unselected line).
template <template <std::size_t> class Simd, std::size_t K, std::size_t O, Input In, class S, std::size_t C>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<S, K> states,
         const std::array<Lanes<K>, C>& constants) {
  constexpr std::size_t G = K == 1 ? 1 : 2;
  const std::size_t bars = outputs[0][0].size();
  for (std::size_t pair = 0; pair < K / G; ++pair) {
    std::array<std::array<const double*, G>, 3> in{};
    std::array<std::array<double*, G>, O> out{};
    for (std::size_t g = 0; g < G; ++g) {
      const std::size_t j = G * pair + g;
      const road_train::InList lane_in = inputs[In == Input::Shared ? 0 : j];
      ORVIK_ASSERT(lane_in.size() >= 3, "lane without its high, low and close");
      for (std::size_t s = 0; s < 3; ++s) in[s][g] = lane_in[s].data();
      for (std::size_t k = 0; k < O; ++k) out[k][g] = outputs[j][k].empty() ? nullptr : outputs[j][k].data();
    }
    std::array<Lanes<G>, C> c;
    for (std::size_t m = 0; m < C; ++m) c[m].p[0] = constants[m].p[pair];
    const std::span<S* const> group = std::span<S* const>(states).subspan(G * pair, G);
    Simd<G> lanes = Simd<G>::gather(group);
    for (std::size_t i = 0; i < bars; ++i) {
      std::array<Lanes<G>, 3> bar;
      for (std::size_t s = 0; s < 3; ++s) bar[s] = Lanes<G>::gather([&](std::size_t g) { return in[s][g][i]; });
      const std::array<Lanes<G>, O> v = std::apply(
          [&](const auto&... k) { return lanes.step(bar[0], bar[1], bar[2], k...); }, c);
      for (std::size_t k = 0; k < O; ++k)
        for (std::size_t g = 0; g < G; ++g)
          if (out[k][g] != nullptr) out[k][g][i] = v[k][g];
    }
    lanes.write_states(group);
  }
}

// Lane j holds get(lane j's parameters); every lane of an option run has them.
template <std::size_t K, class P, class Get>
Lanes<K> param_lanes(road_train::LaneParams<P, K> params, Get&& get) {
  Lanes<K> v = Lanes<K>::zero();
  for (std::size_t j = 0; j < K; ++j) {
    ORVIK_ASSERT(params[j] != nullptr, "option lane without its parameters");
    v.set(j, get(*params[j]));
  }
  return v;
}

using SuperTrendParams = Params<indicators::supertrend::Multipliers>;
using KeltnerChannelParams = Params<indicators::keltnerchannel::Multipliers>;

// SuperTrend over assets: one factor pair and step for every lane.
struct SuperTrendAssetsDriver {
  indicators::supertrend::Multipliers multipliers;
  double step;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<supertrend_simd::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    run<supertrend_simd::SimdState, K, indicators::supertrend::kOutputs, Input::PerLane>(
        inputs, outputs, states,
        std::array{Lanes<K>::splat(multipliers.first), Lanes<K>::splat(multipliers.second), Lanes<K>::splat(step)});
  }
};

// SuperTrend over option sets: each lane's factors and step come with its
// parameters; every lane reads lane 0's bars.
struct SuperTrendOptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<supertrend_simd::State, K> states,
                road_train::LaneParams<SuperTrendParams, K> params) const {
    run<supertrend_simd::SimdState, K, indicators::supertrend::kOutputs, Input::Shared>(
        inputs, outputs, states,
        std::array{param_lanes<K>(params, [](const auto& p) { return p.multipliers.first; }),
                   param_lanes<K>(params, [](const auto& p) { return p.multipliers.second; }),
                   param_lanes<K>(params, [](const auto& p) { return p.step; })});
  }
};

// Keltner channel over option sets, as SuperTrend's.
struct KeltnerChannelDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<keltnerchannel_simd::State, K> states,
                road_train::LaneParams<KeltnerChannelParams, K> params) const {
    run<keltnerchannel_simd::SimdState, K, indicators::keltnerchannel::kOutputs, Input::Shared>(
        inputs, outputs, states,
        std::array{param_lanes<K>(params, [](const auto& p) { return p.multipliers.first.first; }),
                   param_lanes<K>(params, [](const auto& p) { return p.multipliers.first.second; }),
                   param_lanes<K>(params, [](const auto& p) { return p.multipliers.second.first; }),
                   param_lanes<K>(params, [](const auto& p) { return p.multipliers.second.second; }),
                   param_lanes<K>(params, [](const auto& p) { return p.step; })});
  }
};

}  // namespace orvik::indicators::simd_indicators::true_range_bands_simd
