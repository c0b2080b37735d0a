#pragma once
// The lane kernel of adxr: the K-wide ADX lanes of adx_simd, each lane
// rotating its own ring of past ADX values (a ring of the period's length,
// which no fixed-size lane record holds). Every lane runs the one-series step
// and the one-series rating, so its values and final state are bit for bit
// those of the one-series calculation.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/adx_simd.hpp"
#include "indicators/simd_indicators/dm_simd.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::adxr_simd {

using State = indicators::adxr::State;
using ema_simd::Input;

// The ADX states of the K lanes' records, in lane order.
template <std::size_t K>
std::array<indicators::adx::State*, K> adx_states(road_train::LaneStates<State, K> states) {
  std::array<indicators::adx::State*, K> a{};
  for (std::size_t j = 0; j < K; ++j) a[j] = &states[j]->adx_state;
  return a;
}

struct Kernel {
  using State = adxr_simd::State;

  // One run of a lane group, each lane carried by its own pair (t, m1); the
  // lines are [adxr, adx, dx, atr, tr].
  template <std::size_t K, Input In>
  static void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                  road_train::LaneStates<State, K> states, const Lanes<K>& t, const Lanes<K>& m1) {
    const auto adx = adx_states<K>(states);
    adx_simd::SimdState<K> s = adx_simd::SimdState<K>::gather(adx);
    std::array<indicators::adxr::Ring*, K> rings{};
    for (std::size_t j = 0; j < K; ++j) rings[j] = &states[j]->buffer;
    dm_simd::series_loop<K, 3, 5, In>(inputs, outputs, [&](const std::array<Lanes<K>, 3>& bar) {
      const std::array<Lanes<K>, 4> v = s.lines(bar, t, m1);
      const Lanes<K> rating = Lanes<K>::gather([&](std::size_t j) {
        indicators::adxr::Ring& r = *rings[j];
        const double old = r.vals[r.index];
        r.push(v[0][j]);
        return indicators::adxr::rating(old, v[0][j]);
      });
      return std::array<Lanes<K>, 5>{rating, v[0], v[1], v[2], v[3]};
    });
    s.write_states(adx);
  }
};

}  // namespace orvik::indicators::simd_indicators::adxr_simd
