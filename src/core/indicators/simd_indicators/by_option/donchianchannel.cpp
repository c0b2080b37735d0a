#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::donchianchannel {

namespace core = indicators::donchianchannel;

// A window span per lane, its parameter; every lane reads the one series.
struct DonchianChannelDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<std::uint64_t, K> params) const {
    donchianchannel_simd::track<K, true>(in, out, states, [&](std::size_t j) { return *params[j]; },
                                         donchianchannel_simd::kOptionStraightUpTo);
  }
};

ORVIK_DEFINE_BY_OPTIONS(core, donchian_frames::Channel<DonchianChannelDriver>)

namespace {

// A period per lane, its parameter: the extremes as rows.
struct RowsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<extreme_lanes::Range<double>, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    donchianchannel_simd::run(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

}  // namespace

// Each option set's one-series calculation where no two share a period,
// else the engine's lanes over shared rows.
ORVIK_DECLARE_BY_OPTIONS_AS(core, indicator_by_options_rows_or_one_series)
ORVIK_DEFINE_EXTREME_BY_OPTIONS_AS(core, donchian_frames::ChannelOptions<RowsDriver>,
                                   indicator_by_options_rows_or_one_series)

}  // namespace orvik::indicators::simd_indicators::by_option::donchianchannel
