#pragma once
// Hull moving average of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. The lanes round the outer weighted sum with
// one fused multiply-add per bar where the one-series path rounds twice, so
// outputs and `weighted_sumsqrt` may differ from it in the last bits (never
// when floor(sqrt(p)) is a power of two); every other value is bit for bit
// the same.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::hma {

// Shared by every lane.
struct HmaDriver {
  indicators::hma::Multipliers multipliers;
  std::uint64_t period;   // offset of the newest value in a lane's input window
  std::uint64_t period2;  // period - period2: offset of the value leaving the half window

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::hma::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// The lengths of all assets are checked before the period, unlike the
// one-series call.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::hma::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_HMA_BY_ASSETS(N)                                                                                 \
  extern template types::Result<indicator_types::BatchCalculation<indicators::hma::IndicatorState>>          \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&,     \
                         indicator_types::OptionalOutputs);
ORVIK_HMA_BY_ASSETS(2)
ORVIK_HMA_BY_ASSETS(4)
ORVIK_HMA_BY_ASSETS(8)
ORVIK_HMA_BY_ASSETS(16)
#undef ORVIK_HMA_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::hma
