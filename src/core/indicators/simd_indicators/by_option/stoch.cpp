#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/stoch.hpp"

#include "indicators/simd_indicators/stoch_frames.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::stoch {

namespace core = indicators::stoch;

// A lane's own periods and the reciprocals its means multiply by.
using StochLaneParams = core::Periods;

// A set of periods per lane, in its parameter; every lane stands at the same
// bar of the one series, read once for the group (stoch_simd::options::run).
struct StochDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<StochLaneParams, K> params) const {
    stoch_simd::options::run<K>(in, out, states, [&](std::size_t j) { return params[j]; });
  }
};

// The engine's lanes in lock step: every set seeded on its one-series
// warm-up and stepped by StochDriver.
ORVIK_DEFINE_BY_OPTIONS(core, stoch_frames::ByOptions<StochDriver>)

namespace {

// A set of periods per lane, in its parameter: the extremes as rows.
struct RowsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<stoch_simd::LaneState, K> states,
                road_train::LaneParams<StochLaneParams, K> params) const {
    stoch_simd::run(in, out, states, [&](std::size_t j) { return params[j]->k_period; });
  }
};

}  // namespace

// Each set's one-series calculation where no two sets share their periods,
// else the engine's lanes over shared rows.
ORVIK_DECLARE_BY_OPTIONS_AS(core, indicator_by_options_rows_or_one_series)
ORVIK_DEFINE_EXTREME_BY_OPTIONS_AS(core, stoch_frames::RowsByOptions<RowsDriver>, indicator_by_options_rows_or_one_series)

}  // namespace orvik::indicators::simd_indicators::by_option::stoch
