#include "indicators/max.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/extreme_frames.hpp"
#include "indicators/simd_indicators/extreme_simd.hpp"
#include "indicators/simd_indicators/max_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::max {

namespace core = indicators::max;
using Frame = extreme_frames::ByOptions<core::Side, MaxDriver>;

// The engine's lanes: every set's tracker primed from the first value and
// stepped by MaxDriver.
ORVIK_DEFINE_BY_OPTIONS(core, Frame)

namespace {

// A period per lane, its parameter its lookback: lanes of one period share
// their rows.
struct RowsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<extreme_frames::Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    extreme_simd::run<core::Policy>(in, out, states, [&](std::size_t j) { return *params[j] + 1; });
  }
};

using RowsFrame = extreme_frames::RowsByOptions<core::Side, RowsDriver>;

}  // namespace

// Each set's one-series calculation where no two sets share a period, else
// the engine's lanes over shared rows.
ORVIK_DECLARE_BY_OPTIONS_AS(core, indicator_by_options_rows_or_one_series)
ORVIK_DEFINE_EXTREME_BY_OPTIONS_AS(core, RowsFrame, indicator_by_options_rows_or_one_series)

}  // namespace orvik::indicators::simd_indicators::by_option::max
