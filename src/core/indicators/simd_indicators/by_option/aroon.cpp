/*
 * Runs one series set under several periods, with two ways of finding the extremes: lanes with
 * their own trackers, and lanes fed from rows. Both entry points go through each_set_or, which
 * either makes one-series calls or starts the engine with the entry's own frame. The choice
 * depends on whether periods repeat, because sharing work between equal periods is what the lanes
 * can gain from.
 */
#include "indicators/aroon.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/aroon_frames.hpp"
#include "indicators/simd_indicators/aroon_simd.hpp"

ORVIK_EXTREME_ROWS_OPTIONS_FORM(aroon)

namespace orvik::indicators::simd_indicators::by_option::aroon {

namespace core = indicators::aroon;

// A period and multiplier per lane, in its parameter; every lane stands at
// the same bar of the one series (aroon_simd::walk).
struct AroonDriver {
  // The lane state here is the one-series State, while RowsDriver works on aroon_simd::Lane; each
  // driver therefore needs a frame that seeds its own kind of state.
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<aroon_frames::Scale, K> params) const {
    // Bars::shared relies on all lanes reading the same bar, which holds here because there is
    // only one series set. The callback returns a reference, so the Scale behind each pointer must
    // outlive the run. Both output lines are wanted in every run, so the selection is constant.
    aroon_simd::walk<core::AroonLines, K, aroon_simd::Bars::shared>(
        in, out, states, [&](std::size_t j) -> const aroon_frames::Scale& { return *params[j]; },
        aroon_simd::kSharedSingleUpTo, {true, true});
  }
};

namespace {

using Frame = aroon_frames::ByOptions<core::AroonLines, AroonDriver, true>;

// The extremes as rows of extreme_rows.hpp, lanes of one period sharing theirs.
struct RowsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<aroon_simd::Lane<double>, K> states,
                road_train::LaneParams<aroon_frames::Scale, K> params) const {
    // Only the period is taken from the parameter, unlike the walk above, which receives the whole
    // Scale.
    aroon_simd::run<core::AroonLines>(in, out, states, [&](std::size_t j) { return params[j]->period; });
  }
};

using RowsFrame = aroon_frames::ByOptions<core::AroonLines, RowsDriver>;

// Each set's one-series calculation where no two sets share a period, else
// the engine's lanes under D.
template <class D, std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> each_set_or(
    const indicator_types::Inputs<core::kInputs>& inputs,
    const std::array<std::array<double, core::kOptions>, N>& options, indicator_types::OptionalOutputs flags) {
  // The choice is made for the whole batch: periods 5, 9, 14, 20 give four one-series calls, while
  // 5, 9, 14, 14 send all four sets to the lanes. Both callbacks capture by reference and are
  // valid only during this call. The flags reach both paths, so the selection does not depend on
  // the route.
  return extreme_batch::each_set_or<D>(
      inputs, options,
      [&](const indicator_types::Inputs<core::kInputs>& in, const std::array<double, core::kOptions>& set) {
        return core::indicator(in, set, flags);
      },
      [&] { return frames::by_options<D, N>(inputs, options, flags); });
}

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<core::kInputs>& inputs,
    const std::array<std::array<double, core::kOptions>, N>& options, indicator_types::OptionalOutputs flags) {
  return each_set_or<Frame, N>(inputs, options, flags);
}
ORVIK_INSTANTIATE_BY_OPTIONS(core)

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options_extreme_rows(
    const indicator_types::Inputs<core::kInputs>& inputs,
    const std::array<std::array<double, core::kOptions>, N>& options, indicator_types::OptionalOutputs flags) {
  // Differs from indicator_by_options only in the frame used when a period repeats; with distinct
  // periods both make the same one-series calls.
  return each_set_or<RowsFrame, N>(inputs, options, flags);
}
ORVIK_INSTANTIATE_BY_OPTIONS_AS(core, indicator_by_options_extreme_rows)

}  // namespace orvik::indicators::simd_indicators::by_option::aroon
