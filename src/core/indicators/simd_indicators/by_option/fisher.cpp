#include "indicators/fisher.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/fisher_simd.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"

ORVIK_EXTREME_ROWS_OPTIONS_FORM(fisher)

namespace orvik::indicators::simd_indicators::by_option::fisher {

namespace core = indicators::fisher;

// One set's period, kept by the frame for the whole call.
struct Set {
  std::uint64_t period;
};

// A period per lane, in its parameter: each lane's window of mids keeps its
// own capacity and ring position and is rescanned only on the bar its
// extreme leaves (single values up to period 13, blocks of 8 from 14). Every
// lane reads the one series at the same bar.
struct FisherDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<Set, K> params) const {
    using fisher_simd::options::SimdState;
    Counts<K> period = Counts<K>::zero();
    for (std::size_t j = 0; j < K; ++j) period.set(j, params[j]->period);
    window_lanes::drive<SimdState<K>, 2, 2>(in, out, states, true, [&](SimdState<K>& s, const auto& x) {
      return s.step(core::mid_of(x[fisher_simd::kHigh], x[fisher_simd::kLow]), period);
    });
  }
};

namespace {

// What both frames share: the standard order (validate_inputs with the
// largest period, then every period: NaN and periods below 1 count as 0
// until then); the lines; the seed.
struct Lines {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 2;
  using IndicatorState = core::IndicatorState;
  using Params = Set;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return {common::to_count(set[0])}; }
  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    const std::size_t cells = length - p.period + 1;
    return {.warm_up = p.period, .lookback = 0, .lengths = {cells, cells}, .seeded = 1};
  }
  static core::State seeded(const Params& p, const indicator_types::Inputs<2>& in, const frames::Lines<2>& lines) {
    return core::State::init_state(in[0], in[1], p.period, lines[0], lines[1]);
  }
};

// The lanes' own trackers: each lane is its one-series State.
struct Frame : Lines {
  using LaneState = core::State;
  static LaneState seed(const Params& p, const indicator_types::Inputs<2>& in, const frames::Lines<2>& lines) {
    return seeded(p, in, lines);
  }
  static FisherDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<2>&, LaneState&& lane) {
    return {std::move(lane), p.period};
  }
};

// The extremes as rows of extreme_rows.hpp, lanes of one period sharing theirs.
struct RowsDriver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<fisher_simd::LaneState, K> states,
                road_train::LaneParams<Set, K> params) const {
    fma_chain::flattened(
        [&] { fisher_simd::run(in, out, states, [&](std::size_t j) { return params[j]->period; }); });
  }
};

struct RowsFrame : Lines {
  using LaneState = fisher_simd::LaneState;
  static LaneState seed(const Params& p, const indicator_types::Inputs<2>& in, const frames::Lines<2>& lines) {
    return fisher_simd::lane(seeded(p, in, lines));
  }
  static RowsDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<2>&, LaneState&& lane) {
    return {fisher_simd::state(std::move(lane)), p.period};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

ORVIK_DEFINE_EXTREME_ROWS_BY_OPTIONS(core, RowsFrame)

}  // namespace orvik::indicators::simd_indicators::by_option::fisher
