#pragma once
// The lane kernels of SuperTrend and the Keltner channel: a run takes every
// bar through the indicator's own bar step on each lane's record, writes each
// lane's selected lines and leaves the records advanced. Their fused
// multiply-adds are instructions on the x86-64-v3 level.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/keltnerchannel.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/keltnerchannel_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/simd_indicators/supertrend_simd.hpp"
#include "indicators/supertrend.hpp"

namespace orvik::indicators::simd_indicators::true_range_bands_simd {

// One option set, precomputed once per call: its period count (where its
// lane starts), its step and its factors, which become the set's state's.
template <class Multipliers>
struct Params {
  std::uint64_t period;
  double step;
  Multipliers multipliers;
};

using SuperTrendParams = Params<indicators::supertrend::Multipliers>;
using KeltnerChannelParams = Params<indicators::keltnerchannel::Multipliers>;

// Each lane's [high, low, close] at the run's first bar.
template <std::size_t K>
lane_walk::TapList<K, 3> bar_taps(road_train::LaneInputs<K> inputs) {
  return lane_walk::taps_of<K, 3>(inputs, [](std::size_t, std::size_t i, road_train::InList in) {
    return in[i].data();
  });
}

template <std::size_t K>
void run_supertrend(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                    road_train::LaneStates<supertrend_simd::Lane<double>, K> states) {
  const auto taps = bar_taps<K>(inputs);
  const auto lines = lane_walk::lines_of<K, indicators::supertrend::kOutputs>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  fma_chain::flattened([&] {
    main_lines::walk<1, K, supertrend_simd::Lane>(taps, lines, states, bars, [](auto& s, const auto& x) {
      return s.step(x[0], x[1], x[2], s.carry, s.weight, s.width);
    });
  });
}

template <std::size_t K>
void run_keltnerchannel(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                        road_train::LaneStates<keltnerchannel_simd::Lane<double>, K> states) {
  const auto taps = bar_taps<K>(inputs);
  const auto lines = lane_walk::lines_of<K, indicators::keltnerchannel::kOutputs>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  fma_chain::flattened([&] {
    main_lines::walk<3, K, keltnerchannel_simd::Lane>(taps, lines, states, bars, [](auto& s, const auto& x) {
      return s.step(x[0], x[1], x[2], s.t, s.u, s.a, s.b, s.width);
    });
  });
}

}  // namespace orvik::indicators::simd_indicators::true_range_bands_simd
