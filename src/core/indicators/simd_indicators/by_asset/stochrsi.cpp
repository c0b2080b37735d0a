/*
 * Computes Stochastic RSI for a batch of assets under one period, in two forms: one steps the
 * one-series State of the lanes through a lock-step window buffer, the other keeps the extremes as
 * rows. Both frames take their checks, line layout and seed from a common base and differ in lane
 * state, driver and the way back to an IndicatorState. An asset is seeded first, the driver then
 * advances the lanes, and state() closes the run by pairing the lane state with the period and its
 * multipliers.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "indicators/stochrsi.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/stochrsi_simd.hpp"

ORVIK_EXTREME_ROWS_ASSETS_FORM(stochrsi)

namespace orvik::indicators::simd_indicators::by_asset::stochrsi {

namespace core = indicators::stochrsi;

// Every lane under the call's period: the windows in one lock-step buffer,
// each rescanned only on the bar its extreme leaves (single values up to
// period 14, blocks of 8 from 15).
struct StochrsiDriver {
  std::uint64_t period;
  core::Multipliers multipliers;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    using stochrsi_simd::assets::SimdState;
    // One period covers the call, so the multipliers and the flat range are splatted once per run
    // and captured by the step, not rebuilt per bar.
    const Lanes<K> e = Lanes<K>::splat(multipliers.first), a = Lanes<K>::splat(multipliers.second);
    const Lanes<K> flat = Lanes<K>::splat(core::flat_range(period));
    // W is the scan width as a compile-time constant: the width is chosen once per run, outside
    // the bar loop.
    const auto bars = [&]<std::size_t W>() {
      window_lanes::drive<SimdState<K>, 1, 2>(in, out, states, false, [&](SimdState<K>& s, const auto& x) {
        return s.template step<W>(x[0], e, a, flat);
      });
    };
    if (stochrsi_simd::assets::MinMaxBuffer::scan_width(period) == 1) bars.template operator()<1>();
    else bars.template operator()<8>();
  }
};

namespace {

// What both frames share: the period's checks, the lines, the seed.
struct Lines : relative_strength_frames::PeriodAssets<core::min_length> {
  static constexpr std::size_t outputs = 2;
  using IndicatorState = core::IndicatorState;
  static frames::Layout<2> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return relative_strength_frames::stochrsi_layout(p, length, flags);
  }
  // Both frames start from this State. RowsFrame repacks it afterwards, so the two forms begin
  // from identical values.
  static core::State seeded(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return core::State::init_state(in[0], p, lines[stochrsi_simd::kRsi]);
  }
};

// The lanes' own trackers: each lane is its one-series State.
struct Frame : Lines {
  using LaneState = core::State;
  static LaneState seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return seeded(p, in, lines);
  }
  static StochrsiDriver driver(Settings p, indicator_types::OptionalOutputs) { return {p, core::multipliers(p)}; }
  // Recomputes the multipliers with the function driver() used, so a continued state goes on with
  // the factors the lanes had. The lane state is moved from and must not be read again.
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p, core::multipliers(p), std::move(s)};
  }
};

// The extremes as rows of extreme_rows.hpp, the RSI walked over the lanes.
struct RowsDriver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<stochrsi_simd::LaneState, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // run asks for the period by lane index; the index is ignored here because the lanes share one
    // period.
    stochrsi_simd::run(in, out, states, [&](std::size_t) { return period; });
  }
};

struct RowsFrame : Lines {
  using LaneState = stochrsi_simd::LaneState;
  static LaneState seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    // The multipliers go into the lane state at this point, since RowsDriver hands run nothing but
    // the period.
    return stochrsi_simd::lane(seeded(p, in, lines), p, core::multipliers(p));
  }
  static RowsDriver driver(Settings p, indicator_types::OptionalOutputs) { return {p}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p, core::multipliers(p), stochrsi_simd::state(std::move(s))};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

ORVIK_DEFINE_EXTREME_ROWS_BY_ASSETS(core, RowsFrame)

}  // namespace orvik::indicators::simd_indicators::by_asset::stochrsi
