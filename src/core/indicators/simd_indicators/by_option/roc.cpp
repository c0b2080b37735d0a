#include "indicators/roc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::roc {

namespace core = indicators::roc;
using Lane = lagged_difference_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    lagged_difference_simd::run<core::Rule, K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

using Frame = lagged_difference_frames::Options<core::Rule, Driver>;

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::roc
