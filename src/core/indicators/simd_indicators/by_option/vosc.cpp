#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vosc.hpp"

#include "indicators/simd_indicators/two_count_frames.hpp"
#include "indicators/simd_indicators/vosc_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vosc {

using Lane = vosc_simd::Lane<double>;

namespace {

// Each lane is the one-series loop, which takes a lane's whole run in one
// call: over option sets of distinct long periods the lanes start at bars of
// their own, and each run between two starts called every lane's loop again,
// its windows' decisions set up anew (16 sets of four long periods over
// 2,000 bars cost 1.03 times the 16 separate calls so, 0.97 whole).
// Sets of equal counts come one after another (the lanes go by start, and
// a lane starts after its long window), each lane after the first taking
// the first's decisions.
struct Driver {
  static constexpr bool by_pairs = true;
  static constexpr bool whole_lanes = true;
  mutable vosc_simd::Replays replays;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<vosc_simd::Periods, K>) const {
    vosc_simd::run<K>(in, out, states, &replays);
  }
};

struct Frame : two_count_frames::OptionFrame<vosc_simd::OptionFrames> {
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

using VoscDriver = Driver;

ORVIK_DEFINE_BY_OPTIONS(indicators::vosc, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::vosc
