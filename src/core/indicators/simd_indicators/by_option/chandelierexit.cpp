#include "indicators/chandelierexit.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/chandelierexit_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/true_range_bands.hpp"

namespace orvik::indicators::simd_indicators::by_option::chandelierexit {

namespace core = indicators::chandelierexit;

namespace {

// Each set is seeded on the one-series path over bars 0 .. p − 1, which
// writes the heads of tr, min and max; its lane computes from bar p and joins
// the others as the clock reaches it.
struct Frame {
  static constexpr std::size_t inputs = 3, options = 2, outputs = core::kOutputs;
  using LaneState = chandelierexit_simd::Lane<double>;
  using IndicatorState = core::IndicatorState;
  using Params = chandelierexit_simd::Params;

  static std::uint64_t min_length(const std::array<double, 2>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  // valid_options also turns a NaN period away, whose count of 0 leaves no
  // bar to seed from.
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
  static LaneState seed(const Params& s, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return chandelierexit_simd::lane(
        core::State::init_state(in[0], in[1], in[2], s.period, lines[3], lines[4], lines[5]), s);
  }
  static chandelierexit_simd::OptionsDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& s, const indicator_types::Inputs<3>& in, LaneState&& lane) {
    return IndicatorState::make(in[0], in[1], chandelierexit_simd::state(lane), s.period, s.multipliers);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::chandelierexit
