#pragma once
// Annualised volatility of one series under 2, 4, 8 or 16 periods, each
// period in its own lane, a lane group sharing the ring of returns of its
// widest lane. The sets of the largest period give exactly the one-series
// values. A narrower set that ran before a wider one joined its group later
// lets that wider set's seeded returns (x / prev - 1) leave its window where
// the one-series calculation removes its own ((x - prev) / prev): its values
// can differ from that calculation in the last bits.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/volatility.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::volatility {

using Params = stddev_simd::Window;

struct VolatilityDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::volatility::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series length (for the longest period) is checked before any period.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::volatility::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<1>& inputs, const std::array<std::array<double, 1>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_VOLATILITY_BY_OPTIONS(N)                                                                         \
  extern template types::Result<indicator_types::BatchCalculation<indicators::volatility::IndicatorState>>    \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&,    \
                          indicator_types::OptionalOutputs);
ORVIK_VOLATILITY_BY_OPTIONS(2)
ORVIK_VOLATILITY_BY_OPTIONS(4)
ORVIK_VOLATILITY_BY_OPTIONS(8)
ORVIK_VOLATILITY_BY_OPTIONS(16)
#undef ORVIK_VOLATILITY_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::volatility
