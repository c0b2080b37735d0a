/*
 * Advances ef for one series under several periods, pairing the lines of ef_simd with shared
 * period handling; only the driver is added here.
 */
#include "indicators/ef.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/ef_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::ef {

namespace core = indicators::ef;
using Lane = ef_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    // Reads the period through the lane's parameter pointer, so the callback may be called only
    // for lanes that hold a set.
    ef_simd::run<K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

struct Frame : ef_simd::Lines, adaptive_frames::PeriodSets {
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::ef
