#pragma once
// The Bollinger Bands kernel of both batch forms: the standard-deviation
// lanes, each bar's bands formed lane by lane as the one-series step forms
// them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"

namespace orvik::indicators::simd_indicators::bbands_simd {

// One option set, precomputed: the multi-asset driver value, and one lane's
// parameters in the multi-option form.
struct Params {
  double multiplier;  // 1.0 / period
  std::uint64_t period;
  double std_dev;
};

// Lane k under params(k) (a Params); lower, middle and upper into output
// lines 0, 1 and 2.
template <std::size_t K, class ParamsOf>
void run_bands(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
               road_train::LaneStates<stddev::State, K> states, std::size_t bars, ParamsOf&& params) {
  Lanes<K> width = Lanes<K>::zero();
  for (std::size_t k = 0; k < K; ++k) width.set(k, params(k).std_dev);
  const std::array<double*, K> lower = stddev_simd::lines<K>(outputs, 0), middle = stddev_simd::lines<K>(outputs, 1),
                               upper = stddev_simd::lines<K>(outputs, 2);
  const auto window = [&](std::size_t k) {
    const Params& p = params(k);
    return stddev_simd::Window{p.period, p.multiplier};
  };
  stddev_simd::run<K>(inputs, states, bars, window, [&](std::size_t t, const stddev::Moments<Lanes<K>>& m) {
    const bbands::Bands<Lanes<K>> b = bbands::bands(m, width);
    stddev_simd::store(b.lower, lower, t);
    stddev_simd::store(b.middle, middle, t);
    stddev_simd::store(b.upper, upper, t);
  });
}

}  // namespace orvik::indicators::simd_indicators::bbands_simd
