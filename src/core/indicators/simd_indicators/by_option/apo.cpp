/*
 * Runs one series under several pairs of periods, using the moving-average difference frame for
 * the set-up and a small driver for the lanes.
 */
#include "indicators/apo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/ma_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::apo {

namespace core = indicators::apo;

namespace {

struct Driver {
  template <std::size_t K, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<apo_simd::Lane<double>, K> states, road_train::LaneParams<P, K>) const {
    // Params stay unused because each lane's state is all the kernel gets. core::Absolute is also
    // given to the frame, and the two must agree.
    apo_simd::run<K, core::Absolute>(in, out, states);
  }
};

using Frame = ma_difference_frames::PairOptionsFrame<core::Absolute, Driver>;

}  // namespace

using ApoDriver = frames::OptionsDriverOf<Frame>;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::apo
