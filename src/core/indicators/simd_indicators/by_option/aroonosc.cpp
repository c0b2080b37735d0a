#include "indicators/aroonosc.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"

#include "indicators/simd_indicators/aroon_frames.hpp"
#include "indicators/simd_indicators/aroon_simd.hpp"

ORVIK_EXTREME_ROWS_OPTIONS_FORM(aroonosc)

namespace orvik::indicators::simd_indicators::by_option::aroonosc {

namespace core = indicators::aroonosc;

// A period and multiplier per lane, in its parameter; every lane stands at
// the same bar of the one series (aroon_simd::walk). The oscillator always,
// Aroon Down and Up where selected.
struct AroonoscDriver {
  bool write_optional = false;
  bool write_aroon_down = false;
  bool write_aroon_up = false;

  static AroonoscDriver of(indicator_types::OptionalOutputs flags) {
    const bool down = indicator_types::selected(flags, 0), up = indicator_types::selected(flags, 1);
    return {.write_optional = down || up, .write_aroon_down = down, .write_aroon_up = up};
  }

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<indicators::aroon::State, K> states,
                road_train::LaneParams<aroon_frames::Scale, K> params) const {
    aroon_simd::walk<core::OscLines, K, aroon_simd::Bars::shared>(
        in, out, states, [&](std::size_t j) -> const aroon_frames::Scale& { return *params[j]; },
        aroon_simd::kSharedSingleUpTo,
        {true, write_optional && write_aroon_down, write_optional && write_aroon_up});
  }
};

namespace {

// The extremes as rows of extreme_rows.hpp, lanes of one period sharing theirs.
struct RowsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<aroon_simd::Lane<double>, K> states,
                road_train::LaneParams<aroon_frames::Scale, K> params) const {
    aroon_simd::run<core::OscLines>(in, out, states, [&](std::size_t j) { return params[j]->period; });
  }
};

using Frame = aroon_frames::ByOptions<core::OscLines, AroonoscDriver, true>;
using RowsFrame = aroon_frames::ByOptions<core::OscLines, RowsDriver>;

}  // namespace

// Every option set through the engine on the lanes' own trackers.
ORVIK_DEFINE_BY_OPTIONS(core, Frame)

// Each set's one-series calculation where no two sets share a period, else
// the lanes on rows.
ORVIK_DEFINE_EXTREME_BY_OPTIONS_AS(core, RowsFrame, indicator_by_options_extreme_rows)

}  // namespace orvik::indicators::simd_indicators::by_option::aroonosc
