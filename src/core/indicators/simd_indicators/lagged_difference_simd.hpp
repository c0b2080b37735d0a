#pragma once
// Lane kernels of the indicators that compare each bar with the bar `period`
// places before it (roc, rocr). Nothing runs from bar to bar, so the lane
// state is a placeholder flag and every value comes from the lane's input
// window, which the engine opens `period` values before the run. A group of
// K lanes is advanced one 128-bit pair at a time over the whole run (see
// sma_simd.hpp for why pairs beat K-wide steps); every lane performs the
// Rule's one-series operations, so its values are those of the one-series
// calculation bit for bit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/lagged_difference.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::lagged_difference_simd {

// Lane l's cell t compares its window's value period(l) + t with value t.
// Line 0 of every lane decides the run; an empty line is not selected.
template <class Rule, std::size_t K, class Period>
void advance(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, Period&& period) {
  constexpr std::size_t O = Rule::outputs;
  constexpr std::size_t W = std::min<std::size_t>(K, 2);
  const std::size_t run = outputs[0][0].size();
  for (std::size_t first = 0; first < K; first += W) {
    std::array<const double*, W> base, current;
    std::array<std::array<double*, O>, W> out;
    for (std::size_t l = 0; l < W; ++l) {
      base[l] = inputs[first + l][0].data();
      current[l] = base[l] + period(first + l);
      for (std::size_t k = 0; k < O; ++k) {
        const road_train::OutWindow line = outputs[first + l][k];
        out[l][k] = line.empty() ? nullptr : line.data();
      }
    }
    for (std::size_t t = 0; t < run; ++t) {
      const std::array<Lanes<W>, O> v = Rule::step(Lanes<W>::gather([&](std::size_t l) { return current[l][t]; }),
                                                   Lanes<W>::gather([&](std::size_t l) { return base[l][t]; }));
      for (std::size_t k = 0; k < O; ++k)
        if (out[0][k] != nullptr)
          for (std::size_t l = 0; l < W; ++l) out[l][k][t] = v[k][l];
    }
  }
}

// One period shared by every lane (the multi-asset form).
template <class Rule>
struct AssetDriver {
  std::uint64_t period;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<bool, K>,
                road_train::LaneParams<road_train::NoParams, K>) const {
    advance<Rule, K>(inputs, outputs, [&](std::size_t) { return period; });
  }
};

// Each lane's period in its parameter (the multi-option form).
template <class Rule>
struct OptionDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, road_train::LaneStates<bool, K>,
                road_train::LaneParams<std::uint64_t, K> params) const {
    advance<Rule, K>(inputs, outputs, [&](std::size_t l) { return *params[l]; });
  }
};

}  // namespace orvik::indicators::simd_indicators::lagged_difference_simd
