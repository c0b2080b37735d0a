#pragma once
// MACD lanes: a lane's three averages and their factors, stepped with the
// core's own `step`, so every lane rounds exactly as the one-series
// calculation.
#include <array>
#include <cstddef>
#include <tuple>

#include "indicators/macd.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::macd_simd {

template <class T>
struct Lane {
  T short_ema{};
  T long_ema{};
  T signal{};
  T short_weight{}, short_carry{};
  T long_weight{}, long_carry{};
  T signal_weight{}, signal_carry{};
  auto fields() {
    return std::tie(short_ema, long_ema, signal, short_weight, short_carry, long_weight, long_carry, signal_weight,
                    signal_carry);
  }
  macd::Factors<T> factors() const {
    return {{{short_weight, short_carry}, {long_weight, long_carry}}, {signal_weight, signal_carry}};
  }
};

inline Lane<double> lane(const macd::State& s, const macd::Multipliers& m) {
  const macd::Factors<double> f = macd::factors(m);
  return {s.short_ema,
          s.long_ema,
          s.signal,
          f.pair.short_stage.weight,
          f.pair.short_stage.carry,
          f.pair.long_stage.weight,
          f.pair.long_stage.carry,
          f.signal.weight,
          f.signal.carry};
}
inline macd::State state(const Lane<double>& l) { return {l.short_ema, l.long_ema, l.signal}; }

// One run of a group: lines [macd_line, signal_line, histogram, short_ema,
// long_ema] per lane. Two pairs at once, as the signal's chain waits on the
// averages' within one pair, even where every line is selected: four lanes
// then store twenty lines at once, which would evict each other's cache
// lines if lines at the same bar fell into the same cache sets, but each
// long line starts at its own offset from its mapping's huge-page boundary
// (line_memory.cpp), so they do not.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  const auto taps = lane_walk::taps_of<K, 1>(inputs, [](std::size_t, std::size_t, road_train::InList in) {
    return in[0].data();
  });
  ema_simd::walk_main<3, 4, K, Lane>(taps, lane_walk::lines_of<K, 5>(outputs), states,
                                    lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
                                      const auto v = macd::step(s.short_ema, s.long_ema, s.signal, x[0], s.factors());
                                      return std::array{v[0], v[1], v[2], s.short_ema, s.long_ema};
                                    });
}

// One option set, precomputed once per call.
struct Params {
  macd::Periods periods;
  macd::Multipliers multipliers;
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::macd_simd
