#pragma once
// The lanes of the averages-pair oscillators (apo, and ppo built on it): a
// lane's two averages and their factors, advanced by the cores' own
// `advance` and `value`, so every lane rounds exactly as the one-series
// calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/apo.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::apo_simd {

template <class T>
struct Lane {
  T short_ema{};
  T long_ema{};
  T short_weight{}, short_carry{};
  T long_weight{}, long_carry{};
  auto fields() { return std::tie(short_ema, long_ema, short_weight, short_carry, long_weight, long_carry); }
  apo::Factors<T> factors() const { return {{short_weight, short_carry}, {long_weight, long_carry}}; }
};

template <class Osc>
Lane<double> lane(const apo::PairState<Osc>& s, const apo::Multipliers& m) {
  const apo::Factors<double> f = apo::factors(m);
  return {s.short_ema, s.long_ema, f.short_stage.weight, f.short_stage.carry, f.long_stage.weight,
          f.long_stage.carry};
}
template <class Osc>
apo::PairState<Osc> state(const Lane<double>& l) {
  return {l.short_ema, l.long_ema};
}

// One run of a group: lines [oscillator, short_ema, long_ema] per lane.
template <std::size_t K, class Osc>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  const auto taps = lane_walk::taps_of<K, 1>(inputs, [](std::size_t, std::size_t, road_train::InList in) {
    return in[0].data();
  });
  ema_simd::walk_main<1, 2, K, Lane>(taps, lane_walk::lines_of<K, 3>(outputs), states,
                                    lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
                                      apo::advance(s.short_ema, s.long_ema, x[0], s.factors());
                                      return std::array{Osc::value(s.short_ema, s.long_ema), s.short_ema, s.long_ema};
                                    });
}

// One option set, precomputed once per call: its counts and the factors that
// become its `multipliers`.
struct Params {
  std::uint64_t short_count;
  std::uint64_t long_count;
  apo::Multipliers multipliers;
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::apo_simd

namespace orvik::indicators::simd_indicators::ppo_simd {

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = apo_simd::Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::ppo_simd
