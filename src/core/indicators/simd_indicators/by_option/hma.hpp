#pragma once
// Hull moving average of one series under 2, 4, 8 or 16 periods, each period
// in its own lane with its own ring. As over several assets, the lanes round
// the outer weighted sum with one fused multiply-add per bar, so outputs and
// `weighted_sumsqrt` may differ from the one-series path in the last bits
// (never when floor(sqrt(p)) is a power of two).
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::hma {

// One option set, precomputed once per call with the one-series operations.
struct Params {
  indicators::hma::Multipliers multipliers;
  std::uint64_t period;   // offset of the newest value in the lane's input window
  std::uint64_t period2;  // period - period2: offset of the value leaving the half window
};

// Everything a lane needs comes with its Params.
struct HmaDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::hma::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series length (for the longest warm-up) is checked before any period.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::hma::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_HMA_BY_OPTIONS(N)                                                                                \
  extern template types::Result<indicator_types::BatchCalculation<indicators::hma::IndicatorState>>          \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,    \
                          indicator_types::OptionalOutputs);
ORVIK_HMA_BY_OPTIONS(2)
ORVIK_HMA_BY_OPTIONS(4)
ORVIK_HMA_BY_OPTIONS(8)
ORVIK_HMA_BY_OPTIONS(16)
#undef ORVIK_HMA_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::hma
