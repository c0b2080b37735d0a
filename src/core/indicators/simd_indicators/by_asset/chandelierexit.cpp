#include "indicators/chandelierexit.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/chandelierexit_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/true_range_bands.hpp"

ORVIK_EXTREME_ROWS_ASSETS_FORM(chandelierexit)

namespace orvik::indicators::simd_indicators::by_asset::chandelierexit {

namespace core = indicators::chandelierexit;
using chandelierexit_simd::Params;

// Every lane under the call's period and multipliers, each reading its own
// series: its trackers step bar by bar, a window rescanned only on the bar
// its extreme leaves (chandelierexit_simd::walk).
struct ChandelierExitDriver {
  Params params;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    chandelierexit_simd::walk<K>(in, out, states, [&](std::size_t) -> const Params& { return params; }, false);
  }
};

namespace {

// What both frames share: every asset's series, then the options; the
// lines; the seed. Each asset is seeded on the one-series path over bars
// 0 .. p − 1, which writes the heads of tr, min and max; its lanes compute
// from bar p.
struct Lines {
  static constexpr std::size_t inputs = 3, options = 2, outputs = core::kOutputs;
  using IndicatorState = core::IndicatorState;
  using Settings = Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<3, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_valid(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    if (!true_range_bands::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    return Params{p, core::multipliers(p, options[1])};
  }
  static frames::Layout<outputs> layout(const Settings& s, std::size_t length,
                                        indicator_types::OptionalOutputs flags) {
    return {.warm_up = s.period, .lookback = s.period, .lengths = core::lengths(s.period, length, flags)};
  }
  static core::State seeded(const Settings& s, const indicator_types::Inputs<3>& in,
                            const frames::Lines<outputs>& lines) {
    return core::State::init_state(in[0], in[1], in[2], s.period, lines[3], lines[4], lines[5]);
  }
};

// The lanes' own trackers: each lane is its one-series State.
struct Frame : Lines {
  using LaneState = core::State;
  static LaneState seed(const Settings& s, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return seeded(s, in, lines);
  }
  static ChandelierExitDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s}; }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<3>& in, LaneState&& lane) {
    return IndicatorState::make(in[0], in[1], lane, s.period, s.multipliers);
  }
};

// The extremes as rows of extreme_rows.hpp.
struct RowsFrame : Lines {
  using LaneState = chandelierexit_simd::Lane<double>;
  static LaneState seed(const Settings& s, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return chandelierexit_simd::lane(seeded(s, in, lines), s);
  }
  static chandelierexit_simd::AssetsDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s}; }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<3>& in, LaneState&& lane) {
    return IndicatorState::make(in[0], in[1], chandelierexit_simd::state(lane), s.period, s.multipliers);
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

ORVIK_DEFINE_EXTREME_ROWS_BY_ASSETS(core, RowsFrame)

}  // namespace orvik::indicators::simd_indicators::by_asset::chandelierexit
