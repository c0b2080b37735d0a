#pragma once
// Chaikin oscillator of 2, 4, 8 or 16 assets under one option set, advanced
// together in lanes. Each asset's warm-up (bars 0 .. L − 2) runs on the
// one-series path; from bar L − 1 on its line takes the lanes' accumulation
// (the product rounded before the addition, the one-series range guard), so
// values may differ from the one-series call in the last bits. The averages
// round as on the one-series path. The states continue on the one-series
// step.
#include <array>
#include <cstddef>

#include "indicator_types.hpp"
#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adosc {

// Shared by every lane: the one option set's factor pairs.
struct AdoscDriver {
  indicators::adosc::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::adosc::State, K> states,
                road_train::LaneParams<road_train::NoParams, K> params) const;
};

// The data is checked before the options, unlike the one-series call: each
// asset in the caller's order, a high series shorter than L NotEnoughData,
// then a series of another length InvalidInputs; then the options.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::adosc::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<4>, N>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_ADOSC_BY_ASSETS(N)                                                                          \
  extern template types::Result<indicator_types::BatchCalculation<indicators::adosc::IndicatorState>> \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<4>, N>&, const std::array<double, 2>&,    \
                         indicator_types::OptionalOutputs);
ORVIK_ADOSC_BY_ASSETS(2)
ORVIK_ADOSC_BY_ASSETS(4)
ORVIK_ADOSC_BY_ASSETS(8)
ORVIK_ADOSC_BY_ASSETS(16)
#undef ORVIK_ADOSC_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::adosc
