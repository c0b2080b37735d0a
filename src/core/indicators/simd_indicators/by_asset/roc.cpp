#include "indicators/roc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::roc {

namespace core = indicators::roc;
using Lane = lagged_difference_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    lagged_difference_simd::run<core::Rule, K>(in, out, states, [&](std::size_t) { return period; });
  }
};

using Frame = lagged_difference_frames::Assets<core::Rule, Driver>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::roc
