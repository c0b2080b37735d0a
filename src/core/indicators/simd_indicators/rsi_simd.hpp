#pragma once
// K RSI states side by side, one per lane, advanced by the core's own step
// over Lanes<K>: the only fused operations are the two std::fma per lane and
// bar that the one-series step makes, so every lane equals the one-series
// path bit for bit. The stochastic RSI's lane states embed it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::rsi_simd {

template <std::size_t K>
struct SimdState {
  Lanes<K> up_sum, down_sum, prev_real;

  // Lane l from the l-th record; `record(l)` gives that record.
  template <class Record>
  static SimdState gather(Record&& record) {
    return {Lanes<K>::gather([&](std::size_t l) { return record(l).up_sum; }),
            Lanes<K>::gather([&](std::size_t l) { return record(l).down_sum; }),
            Lanes<K>::gather([&](std::size_t l) { return record(l).prev_real; })};
  }
  static SimdState gather(road_train::LaneStates<indicators::rsi::State, K> states) {
    return gather([&](std::size_t l) -> const indicators::rsi::State& { return *states[l]; });
  }

  // Lane l back into the l-th record.
  template <class Record>
  void write_states(Record&& record) const {
    for (std::size_t l = 0; l < K; ++l) record(l) = lane(l);
  }
  void write_states(road_train::LaneStates<indicators::rsi::State, K> states) const {
    write_states([&](std::size_t l) -> indicators::rsi::State& { return *states[l]; });
  }

  indicators::rsi::State lane(std::size_t l) const { return {up_sum[l], down_sum[l], prev_real[l]}; }

  // The seed of K series at once, lane l over series l; each holds at least
  // period + 1 values. The additions run in the one-series order, so each
  // lane equals State::init_state over its series.
  static SimdState init_state(const std::array<std::span<const double>, K>& series, std::uint64_t period) {
    SimdState s;
    indicators::rsi::seed(s.up_sum, s.down_sum, s.prev_real, period, [&](std::uint64_t j) {
      return Lanes<K>::gather([&](std::size_t l) { return series[l][j]; });
    });
    return s;
  }

  std::array<indicators::rsi::State, K> to_states() const {
    std::array<indicators::rsi::State, K> out;
    for (std::size_t l = 0; l < K; ++l) out[l] = lane(l);
    return out;
  }

  // One bar on every lane; returns the lanes' RSI values.
  Lanes<K> step(const Lanes<K>& x, const Lanes<K>& e, const Lanes<K>& a) {
    return indicators::rsi::step(up_sum, down_sum, prev_real, x, e, a);
  }
};

}  // namespace orvik::indicators::simd_indicators::rsi_simd
