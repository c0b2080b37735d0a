/*
 * Runs one series under several values of α, each in its own lane. All α values and the series are
 * checked first; then each set is seeded on the one-series path, which also writes the first cell
 * of its lines. The driver carries only the output selection and collects the α values from the
 * lane parameters, and each final lane is stored with its α and the multipliers derived from it.
 */
#include "indicators/ccfisher.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/ccfisher_simd.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::ccfisher {

namespace core = indicators::ccfisher;

// One option set: its α, kept by the frame for the whole call.
struct Set {
  double alpha;
};

// The selection alone: every lane takes its mode and weights from its α.
struct CCFisherOptionDriver {
  // These four flags are the fields of ccfisher_simd::Selection in the same order; both the driver
  // function and next_run fill them by position, so reordering one side would silently swap lines.
  bool want_cycle_or_peak;
  bool want_trendmode;
  bool want_cycle;
  bool want_peak;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<Set, K> params) const {
    // The α values are copied from the per-lane pointers into one array, as the kernel takes them
    // side by side. A lane without a parameter has no usable α, hence the assertion before the
    // read.
    std::array<double, K> alpha{};
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(params[j] != nullptr, "ccfisher option lane without its α");
      alpha[j] = params[j]->alpha;
    }
    const ccfisher_simd::Selection sel{want_cycle_or_peak, want_trendmode, want_cycle, want_peak};
    // The run is wrapped in a lambda so that fma_chain::flattened can take it as one call;
    // everything is captured by reference and used within it.
    fma_chain::flattened([&] { ccfisher_simd::options::run<K>(in, out, states, alpha, sel); });
  }
};

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 5;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = Set;

  // Every set's α before the series; a NaN α fails valid_alpha.
  template <std::size_t N>
  static types::Result<void> check_all(const indicator_types::Inputs<1>& inputs,
                                       const frames::OptionSets<1, N>& sets, indicator_types::OptionalOutputs) {
    // One invalid α fails the whole batch, and it does so even when the series is also too short,
    // since the length is tested afterwards.
    for (const auto& set : sets)
      if (!core::valid_alpha(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return common::validate_inputs(std::span<const common::Series>(inputs), core::kMinData);
  }
  static Params params(const std::array<double, 1>& set) { return {set[0]}; }
  // Seeded through bar 55 under the set's α: cell 0 of every line.
  static frames::Layout<5> layout(const Params&, std::size_t length, indicator_types::OptionalOutputs flags) {
    // The subtraction is unsigned and relies on check_all having rejected short series. With cell
    // 0 at bar 55, a series of 100 bars gives m = 45, for bars 55 to 99.
    const std::size_t m = length - core::kFirstOutput;
    const ccfisher_simd::Selection sel = ccfisher_simd::selection_of(flags);
    // The first two lines always have m cells, while an unselected optional line has length 0.
    // Because seeding already fills cell 0, the lanes start at bar kMinData and write from cell 1,
    // which is what seeded = 1 records.
    return {.warm_up = core::kMinData,
            .lookback = 0,
            .lengths = {m, m, sel.want_trendmode ? m : 0, sel.want_cycle ? m : 0, sel.want_peak ? m : 0},
            .seeded = 1};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<5>& lines) {
    // Takes the lines as well as the series because it writes their first cell, so the layout must
    // be in place before seeding.
    return core::State::init_state(in[0], lines, p.alpha);
  }
  static CCFisherOptionDriver driver(indicator_types::OptionalOutputs flags) {
    const ccfisher_simd::Selection sel = ccfisher_simd::selection_of(flags);
    return {sel.want_cycle_or_peak, sel.want_trendmode, sel.want_cycle, sel.want_peak};
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& lane) {
    // The multipliers are worked out again from α, as the lane holds only the running state, which
    // is moved out and not used afterwards.
    return {p.alpha, core::multipliers(p.alpha), std::move(lane)};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::ccfisher
