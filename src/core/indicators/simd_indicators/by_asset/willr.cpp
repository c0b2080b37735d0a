/*
 * Runs several assets under one period through shared frames, with a driver that advances the
 * lanes over their tracked extremes. A second entry point is built from the same checks but is
 * given no driver.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/willr.hpp"

#include "indicators/simd_indicators/willr_frames.hpp"
#include "indicators/simd_indicators/willr_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::willr {

namespace core = indicators::willr;

// Every lane under one period, the lanes in lock step
// (willr_simd::tracked_run).
struct WillrDriver {
  std::uint64_t period = 0;
  bool has_optional = false;  // min or max selected
  bool has_min = false;
  bool has_max = false;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    // The period callback ignores the lane index, so all K lanes use the one stored period. The
    // flags travel together, has_optional telling whether either extra line is wanted.
    willr_simd::tracked_run<false, K>(in, out, states, [&](std::size_t) { return period; },
                                      {has_optional, has_min, has_max});
  }
};

ORVIK_DEFINE_BY_ASSETS(core, willr_frames::ByAssets<WillrDriver>)

ORVIK_DEFINE_EXTREME_BY_ASSETS_AS(core, willr_frames::Checks, indicator_by_assets_one_series)

}  // namespace orvik::indicators::simd_indicators::by_asset::willr
