#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/ichimoku_frames.hpp"
#include "indicators/simd_indicators/ichimoku_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::ichimoku {

namespace core = indicators::ichimoku;
using indicator_types::OptionalOutputs;

namespace {

// Every lane's lookbacks come from its own periods record.
struct IchimokuOptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<ichimoku_simd::Lane<double>, K> states,
                road_train::LaneParams<core::Periods, K> params) const {
    ichimoku_simd::run<K>(in, out, states, [&](std::size_t j) { return ichimoku_simd::lookbacks_of(*params[j]); });
  }
};

struct Frame : ichimoku_frames::Lines {
  using Params = core::Periods;

  static Params params(const std::array<double, options>& set) {
    return core::make_periods(common::to_count(set[0]), common::to_count(set[1]));
  }
  static IchimokuOptionsDriver driver(OptionalOutputs) { return {}; }
};

}  // namespace

ORVIK_DEFINE_EXTREME_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::ichimoku
