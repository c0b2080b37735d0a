#pragma once
// The awesome oscillator's step over a run for K assets at once. Each lane
// keeps its own ring (the medians 34 and 5 bars back are read from it and the
// new median written to it), and the sums and averages advance as lane
// vectors with the one-series operations in the same order, so every lane's
// values and state are bit for bit those of the one-series path.
#include <cstddef>

#include "indicators/ao.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::ao_simd {

struct Selection {
  bool short_sma = false;
  bool long_sma = false;
  bool medprice = false;
};

template <std::size_t K>
void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
              road_train::LaneStates<indicators::ao::State, K> states, double short_multiplier,
              double long_multiplier, const Selection& selected) {
  // The engine gives every lane of a group the same run.
  const std::size_t run = inputs[0][0].size();
  Lanes<K> short_sum = Lanes<K>::zero(), long_sum = Lanes<K>::zero();
  for (std::size_t j = 0; j < K; ++j) {
    short_sum.set(j, states[j]->short_sum);
    long_sum.set(j, states[j]->long_sum);
  }
  for (std::size_t t = 0; t < run; ++t) {
    Lanes<K> high = Lanes<K>::zero(), low = Lanes<K>::zero();
    for (std::size_t j = 0; j < K; ++j) {
      high.set(j, inputs[j][0][t]);
      low.set(j, inputs[j][1][t]);
    }
    const Lanes<K> m = (high + low) * 0.5;
    Lanes<K> old_long = Lanes<K>::zero(), old_short = Lanes<K>::zero();
    for (std::size_t j = 0; j < K; ++j) {
      auto& b = states[j]->buffer;
      old_long.set(j, b.vals[b.index]);
      b.vals[b.index] = m[j];
      b.prev_idx = b.index;
      b.index = b.index + 1 == b.capacity ? 0 : b.index + 1;
      const std::uint64_t back = indicators::ao::kShort + 1;
      old_short.set(j, b.vals[b.index >= back ? b.index - back : b.index + (b.capacity - back)]);
    }
    short_sum = short_sum + (m - old_short);
    long_sum = long_sum + (m - old_long);
    const Lanes<K> short_avg = short_multiplier * short_sum;
    const Lanes<K> long_avg = long_multiplier * long_sum;
    const Lanes<K> ao = short_avg - long_avg;
    for (std::size_t j = 0; j < K; ++j) {
      outputs[j][0][t] = ao[j];
      if (selected.short_sma) outputs[j][1][t] = short_avg[j];
      if (selected.long_sma) outputs[j][2][t] = long_avg[j];
      if (selected.medprice) outputs[j][3][t] = m[j];
    }
  }
  for (std::size_t j = 0; j < K; ++j) {
    states[j]->short_sum = short_sum[j];
    states[j]->long_sum = long_sum[j];
  }
}

}  // namespace orvik::indicators::simd_indicators::ao_simd
