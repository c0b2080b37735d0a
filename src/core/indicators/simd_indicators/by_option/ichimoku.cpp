#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/by_option/ichimoku.hpp"
#include "indicators/simd_indicators/ichimoku_frames.hpp"
#include "indicators/simd_indicators/ichimoku_simd.hpp"

ORVIK_EXTREME_ROWS_OPTIONS_FORM(ichimoku)

namespace orvik::indicators::simd_indicators::by_option::ichimoku {

using indicator_types::OptionalOutputs;

namespace {

// Every lane's lookbacks come from its own periods record; the extremes as
// rows of extreme_rows.hpp.
struct RowsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<ichimoku_simd::Lane<double>, K> states,
                road_train::LaneParams<core::Periods, K> params) const {
    ichimoku_simd::run<K>(in, out, states, [&](std::size_t j) { return ichimoku_simd::lookbacks_of(*params[j]); });
  }
};

struct RowsFrame : ichimoku_frames::Lines {
  using Params = core::Periods;

  static Params params(const std::array<double, options>& set) {
    return core::make_periods(common::to_count(set[0]), common::to_count(set[1]));
  }
  static RowsDriver driver(OptionalOutputs) { return {}; }
};

}  // namespace

// Every option set through the engine on the lanes' own trackers.
ORVIK_DEFINE_BY_OPTIONS(core, Frame)

// Each set's one-series calculation where no two sets share their periods,
// else the lanes on rows.
ORVIK_DEFINE_EXTREME_BY_OPTIONS_AS(core, RowsFrame, indicator_by_options_extreme_rows)

}  // namespace orvik::indicators::simd_indicators::by_option::ichimoku
