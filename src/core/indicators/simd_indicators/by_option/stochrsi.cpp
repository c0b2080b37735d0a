#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "indicators/stochrsi.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/stochrsi_simd.hpp"

ORVIK_EXTREME_ROWS_OPTIONS_FORM(stochrsi)

namespace orvik::indicators::simd_indicators::by_option::stochrsi {

namespace core = indicators::stochrsi;
using Params = ema_simd::Params;  // the period and its RSI factors

// A period per lane, in its parameter: each lane's window keeps its own
// capacity and ring position, and is rescanned only on the bar its extreme
// leaves (single values up to period 13, blocks of 8 from 14). Every lane
// reads the one series at the same bar.
struct StochrsiDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<Params, K> params) const {
    using stochrsi_simd::options::SimdState;
    Lanes<K> e = Lanes<K>::zero(), a = e, flat = e;
    Counts<K> period = Counts<K>::zero();
    for (std::size_t j = 0; j < K; ++j) {
      e.set(j, params[j]->multipliers.first);
      a.set(j, params[j]->multipliers.second);
      flat.set(j, core::flat_range(params[j]->period));
      period.set(j, params[j]->period);
    }
    window_lanes::drive<SimdState<K>, 1, 2>(in, out, states, true, [&](SimdState<K>& s, const auto& x) {
      return s.step(x[0], e, a, period, flat);
    });
  }
};

namespace {

// What both frames share: the periods' checks, the lines, the seed.
struct Lines : relative_strength_frames::PeriodOptions<core::min_length> {
  static constexpr std::size_t outputs = 2;
  using IndicatorState = core::IndicatorState;
  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return relative_strength_frames::stochrsi_layout(p.period, length, flags);
  }
  static core::State seeded(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return core::State::init_state(in[0], p.period, lines[stochrsi_simd::kRsi]);
  }
};

// The lanes' own trackers: each lane is its one-series State.
struct Frame : Lines {
  using LaneState = core::State;
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return seeded(p, in, lines);
  }
  static StochrsiDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p.period, p.multipliers, std::move(s)};
  }
};

// The extremes as rows of extreme_rows.hpp, lanes of one period sharing theirs.
struct RowsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<stochrsi_simd::LaneState, K> states,
                road_train::LaneParams<Params, K> params) const {
    stochrsi_simd::run(in, out, states, [&](std::size_t j) { return params[j]->period; });
  }
};

struct RowsFrame : Lines {
  using LaneState = stochrsi_simd::LaneState;
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return stochrsi_simd::lane(seeded(p, in, lines), p.period, p.multipliers);
  }
  static RowsDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p.period, p.multipliers, stochrsi_simd::state(std::move(s))};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

ORVIK_DEFINE_EXTREME_ROWS_BY_OPTIONS(core, RowsFrame)

}  // namespace orvik::indicators::simd_indicators::by_option::stochrsi
