#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/vhf.hpp"

#include "indicators/simd_indicators/donchian_frames.hpp"
#include "indicators/simd_indicators/vhf_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vhf {

namespace core = indicators::vhf;

// Every lane under one period, each reading its own series.
struct VhfDriver {
  std::uint64_t period = 0;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    vhf_simd::track<K, false>(in, out, states, [&](std::size_t) { return period; });
  }
};

ORVIK_DEFINE_BY_ASSETS(core, donchian_frames::Filter<VhfDriver>)

// Each asset's one-series calculation after the frame's checks.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_one_series)
ORVIK_DEFINE_EXTREME_BY_ASSETS_AS(core, donchian_frames::FilterChecks, indicator_by_assets_one_series)

}  // namespace orvik::indicators::simd_indicators::by_asset::vhf
