#include "indicators/aroon.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"

#include "indicators/simd_indicators/aroon_frames.hpp"
#include "indicators/simd_indicators/aroon_simd.hpp"

ORVIK_EXTREME_ROWS_ASSETS_FORM(aroon)

namespace orvik::indicators::simd_indicators::by_asset::aroon {

namespace core = indicators::aroon;

// Every lane under one period and multiplier, each reading its own asset's
// bars on its own trackers (aroon_simd::walk). A lane keeps nothing of its
// group, so the engine hands it pairs.
struct AroonDriver {
  static constexpr bool by_pairs = true;
  std::uint64_t period = 0;
  double multiplier = 0.0;

  static AroonDriver of(const aroon_frames::Scale& s, indicator_types::OptionalOutputs) {
    return {.period = s.period, .multiplier = s.multiplier};
  }

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    const aroon_frames::Scale scale{period, multiplier};
    aroon_simd::walk<core::AroonLines, K, aroon_simd::Bars::own>(
        in, out, states, [&](std::size_t) -> const aroon_frames::Scale& { return scale; },
        aroon_simd::kOwnSingleUpTo, {true, true});
  }
};

namespace {

// The extremes as rows of extreme_rows.hpp.
struct RowsDriver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<aroon_simd::Lane<double>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    aroon_simd::run<core::AroonLines>(in, out, states, [&](std::size_t) { return period; });
  }
};

using Frame = aroon_frames::ByAssets<core::AroonLines, AroonDriver, true>;
using RowsFrame = aroon_frames::ByAssets<core::AroonLines, RowsDriver>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)
ORVIK_DEFINE_EXTREME_ROWS_BY_ASSETS(core, RowsFrame)

}  // namespace orvik::indicators::simd_indicators::by_asset::aroon
