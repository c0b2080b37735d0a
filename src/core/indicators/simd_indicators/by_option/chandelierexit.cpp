#include "indicators/chandelierexit.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/chandelierexit_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/true_range_bands.hpp"

ORVIK_EXTREME_ROWS_OPTIONS_FORM(chandelierexit)

namespace orvik::indicators::simd_indicators::by_option::chandelierexit {

namespace core = indicators::chandelierexit;
using chandelierexit_simd::Params;

// Each lane's period and multipliers in its parameters; every lane stands at
// the same bar of the one series, whose high and low are read once
// (chandelierexit_simd::walk).
struct ChandelierExitDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<Params, K> params) const {
    chandelierexit_simd::walk<K>(in, out, states, [&](std::size_t j) -> const Params& { return *params[j]; }, true);
  }
};

namespace {

// What both frames share: the series against the longest set, then each
// set; the lines; the seed. Each set is seeded on the one-series path over
// bars 0 .. p − 1, which writes the heads of tr, min and max; its lane
// computes from bar p and joins the others as the clock reaches it.
struct Lines {
  static constexpr std::size_t inputs = 3, options = 2, outputs = core::kOutputs;
  using IndicatorState = core::IndicatorState;
  using Params = chandelierexit_simd::Params;

  static std::uint64_t min_length(const std::array<double, 2>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  // valid_options also turns a NaN period away, whose count of 0 leaves no
  // bar to seed from, and a NaN step.
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!true_range_bands::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, core::multipliers(p, set[1])};
  }
  static frames::Layout<outputs> layout(const Params& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = s.period, .lookback = s.period, .lengths = core::lengths(s.period, length, flags)};
  }
  static core::State seeded(const Params& s, const indicator_types::Inputs<3>& in,
                            const frames::Lines<outputs>& lines) {
    return core::State::init_state(in[0], in[1], in[2], s.period, lines[3], lines[4], lines[5]);
  }
};

// The lanes' own trackers: each lane is its one-series State.
struct Frame : Lines {
  using LaneState = core::State;
  static LaneState seed(const Params& s, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return seeded(s, in, lines);
  }
  static ChandelierExitDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& s, const indicator_types::Inputs<3>& in, LaneState&& lane) {
    return IndicatorState::make(in[0], in[1], lane, s.period, s.multipliers);
  }
};

// The extremes as rows of extreme_rows.hpp, lanes of one period sharing theirs.
struct RowsFrame : Lines {
  using LaneState = chandelierexit_simd::Lane<double>;
  static LaneState seed(const Params& s, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return chandelierexit_simd::lane(seeded(s, in, lines), s);
  }
  static chandelierexit_simd::OptionsDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& s, const indicator_types::Inputs<3>& in, LaneState&& lane) {
    return IndicatorState::make(in[0], in[1], chandelierexit_simd::state(lane), s.period, s.multipliers);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

ORVIK_DEFINE_EXTREME_ROWS_BY_OPTIONS(core, RowsFrame)

}  // namespace orvik::indicators::simd_indicators::by_option::chandelierexit
