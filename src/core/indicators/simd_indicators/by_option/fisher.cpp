#include "indicators/fisher.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/fisher_simd.hpp"
#include "numeric/fma_target.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::fisher {

namespace core = indicators::fisher;

namespace {

// One set's period, kept by the frame for the whole call.
struct Set {
  std::uint64_t period;
};

// Each lane's period, its window's capacity.
struct FisherDriver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<fisher_simd::LaneState, K> states,
                road_train::LaneParams<Set, K> params) const {
    fma_target::dispatch(
        [&] { fisher_simd::run(in, out, states, [&](std::size_t j) { return params[j]->period; }); });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 2;
  using LaneState = fisher_simd::LaneState;
  using IndicatorState = core::IndicatorState;
  using Params = Set;

  // The standard order: validate_inputs with the largest period, then every
  // period (NaN and periods below 1 count as 0 until then).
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
  static LaneState seed(const Params& p, const indicator_types::Inputs<2>& in, const frames::Lines<2>& lines) {
    return fisher_simd::lane(core::State::init_state(in[0], in[1], p.period, lines[0], lines[1]));
  }
  static FisherDriver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<2>&, LaneState&& lane) {
    return {fisher_simd::state(std::move(lane)), p.period};
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::fisher
