#pragma once
// Bollinger Bands of 2, 4, 8 or 16 assets under one option pair, the assets
// advanced together in lanes. The seeds add rounded squares as the
// one-series calculation does (all assets in one pass), so every asset's
// bands and state are bit for bit those of that calculation, but for the sign
// of a sum seeded from negative zeros only.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/bbands_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::bbands {

struct BbandsDriver {
  bbands_simd::Params params;  // shared by every lane

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::stddev::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's length is checked before the options: an asset of no more
// values than the period is NotEnoughData even under invalid options.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::bbands::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_BBANDS_BY_ASSETS(N)                                                                              \
  extern template types::Result<indicator_types::BatchCalculation<indicators::bbands::IndicatorState>>         \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 2>&,      \
                         indicator_types::OptionalOutputs);
ORVIK_BBANDS_BY_ASSETS(2)
ORVIK_BBANDS_BY_ASSETS(4)
ORVIK_BBANDS_BY_ASSETS(8)
ORVIK_BBANDS_BY_ASSETS(16)
#undef ORVIK_BBANDS_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::bbands
