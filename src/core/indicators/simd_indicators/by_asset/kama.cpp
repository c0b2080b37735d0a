#include "indicators/kama.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/kama_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::kama {

namespace core = indicators::kama;
using Lane = kama_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    kama_simd::run<K>(in, out, states, [&](std::size_t) { return period; });
  }
};

struct Frame : kama_simd::Lines, adaptive_frames::PeriodAssets {
  static Driver driver(Settings p, indicator_types::OptionalOutputs) { return {p}; }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::kama
