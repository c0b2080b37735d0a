/*
 * Binds the Aroon kernel with the oscillator's lines to the by-assets frame that Aroon's
 * extreme-rows form also uses, so several assets step side by side under one period.
 */
#include "indicators/aroonosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/aroon_frames.hpp"
#include "indicators/simd_indicators/aroon_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::aroonosc {

namespace core = indicators::aroonosc;
using Lane = aroon_simd::Lane<double>;

namespace {

// Every lane under one period.
struct Driver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // The kernel asks for a period by lane index; the lambda ignores the index, so all K lanes get
    // the same one.
    aroon_simd::run<core::OscLines>(in, out, states, [&](std::size_t) { return period; });
  }
};

using Frame = aroon_frames::ByAssets<core::OscLines, Driver>;

}  // namespace

using AroonoscDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::aroonosc
