#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/vhf.hpp"

#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/vhf_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vhf {

namespace core = indicators::vhf;

// A period per lane, its parameter; every lane reads the one series.
struct VhfDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<std::uint64_t, K> params) const {
    vhf_simd::track<K, true>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

ORVIK_DEFINE_BY_OPTIONS(core, donchian_frames::Filter<VhfDriver>)

namespace {

// A period per lane, its parameter: the extremes as rows.
struct RowsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<vhf_simd::Lane<double>, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    vhf_simd::run(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

}  // namespace

// Each option set's one-series calculation where no two share a period,
// else the engine's lanes over shared rows.
ORVIK_DECLARE_BY_OPTIONS_AS(core, indicator_by_options_rows_or_one_series)
ORVIK_DEFINE_EXTREME_BY_OPTIONS_AS(core, donchian_frames::FilterOptions<RowsDriver>,
                                   indicator_by_options_rows_or_one_series)

}  // namespace orvik::indicators::simd_indicators::by_option::vhf
