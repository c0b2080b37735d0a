#pragma once
// Lanes of the exponential family: the single stage's lane record (ema,
// wilders, elderray), walked lane by lane with the core's own step, so every
// lane rounds exactly as the one-series calculation. Also the K-wide lane
// loop, per-set factor pairs and their lanes that the kept kernels of the
// stochastic RSI and adxr build on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "fault.hpp"
#include "indicators/ema.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::ema_simd {

// Whose input a lane reads: its own series (over assets), or lane 0's, since
// all option sets stand at the same bar of the one series (over options).
enum class Input { PerLane, Shared };

// Runs `step(x) -> std::array<Lanes<K>, Lines>` over the run, the length of
// lane 0's first output window. Line k of lane j is written only where that
// lane's window is not empty (an unselected line, or a lane whose line has no
// cell at all), so lanes of one group may differ in what they write.
template <std::size_t K, std::size_t Lines, Input In, class Step>
void lane_loop(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, Step&& step) {
  const std::size_t bars = outputs[0][0].size();
  std::array<const double*, K> in{};
  std::array<std::array<double*, K>, Lines> out{};
  for (std::size_t j = 0; j < K; ++j) {
    in[j] = inputs[In == Input::Shared ? 0 : j][0].data();
    for (std::size_t k = 0; k < Lines; ++k) out[k][j] = outputs[j][k].empty() ? nullptr : outputs[j][k].data();
  }
  for (std::size_t t = 0; t < bars; ++t) {
    Lanes<K> x;
    if constexpr (In == Input::Shared) x = Lanes<K>::splat(in[0][t]);
    else x = Lanes<K>::gather([&](std::size_t j) { return in[j][t]; });
    const std::array<Lanes<K>, Lines> v = step(x);
    for (std::size_t k = 0; k < Lines; ++k)
      for (std::size_t j = 0; j < K; ++j)
        if (out[k][j] != nullptr) out[k][j][t] = v[k][j];
  }
}

// One option set of the exponential family, precomputed once per call: its
// period count and its factor pair, which becomes the set's `multipliers`.
struct Params {
  std::uint64_t period;
  std::pair<double, double> multipliers;
};

// The lanes' factor pairs, first elements and second elements.
template <std::size_t K>
std::pair<Lanes<K>, Lanes<K>> multiplier_lanes(road_train::LaneParams<Params, K> params) {
  std::pair<Lanes<K>, Lanes<K>> lanes{Lanes<K>::zero(), Lanes<K>::zero()};
  for (std::size_t j = 0; j < K; ++j) {
    ORVIK_ASSERT(params[j] != nullptr, "Missing multiplier for lane - bug in add_asset call");
    lanes.first.set(j, params[j]->multipliers.first);
    lanes.second.set(j, params[j]->multipliers.second);
  }
  return lanes;
}

// One exponential stage per lane (EMA, Wilder's smoothing): its value and
// the factor pair of its step, v = fma(v, carry, x * weight).
template <class T>
struct Stage {
  T value{};
  T carry{};
  T weight{};
  auto fields() { return std::tie(value, carry, weight); }
};

// One run of a group of single stages, the one-series step on every lane,
// lane by lane: a bar is one std::fma.
template <std::size_t K>
void run_single(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<Stage<double>, K> states) {
  const auto taps = lane_walk::taps_of<K, 1>(inputs, [](std::size_t, std::size_t, road_train::InList in) {
    return in[0].data();
  });
  lane_walk::walk_each<K, Stage>(taps, lane_walk::lines_of<K, 1>(outputs), states, lane_walk::run_of<K>(outputs),
                                 [](auto& s, const auto& x) {
                                   s.value = ema::smooth(s.value, s.carry, x[0], s.weight);
                                   return std::array{s.value};
                                 });
}

}  // namespace orvik::indicators::simd_indicators::ema_simd
