#pragma once
// Williams %R of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. On finite data every asset's outputs and state are
// those of the one-series calculation over that asset, bit for bit, but for
// windows whose every low lies eps or more above every high (willr_simd.hpp).
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/willr.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::willr {

// Shared by every lane: the period and the optional lines to write.
struct WillrDriver {
  std::uint64_t period = 0;
  bool has_optional = false;
  bool has_min = false;
  bool has_max = false;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::willr::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// Every asset's lengths (in the caller's order) before the period: a period
// below 1 or NaN is InvalidOptions only when every asset holds period + 1
// bars (one bar for NaN).
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::willr::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_WILLR_BY_ASSETS(N)                                                                        \
  extern template types::Result<indicator_types::BatchCalculation<indicators::willr::IndicatorState>>   \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 1>&, \
                         indicator_types::OptionalOutputs);
ORVIK_WILLR_BY_ASSETS(2)
ORVIK_WILLR_BY_ASSETS(4)
ORVIK_WILLR_BY_ASSETS(8)
ORVIK_WILLR_BY_ASSETS(16)
#undef ORVIK_WILLR_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::willr
