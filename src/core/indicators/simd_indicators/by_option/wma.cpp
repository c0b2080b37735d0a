#include "indicators/simd_indicators/by_option/wma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/wma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::wma {

namespace core = indicators::wma;
using Lane = wma_simd::Lane<double>;

namespace {

using Params = std::uint64_t;  // the period count

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Params, K> params) const {
    wma_simd::run<K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = std::uint64_t;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return core::min_data(common::to_count(set[0]));
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static frames::Layout<2> layout(Params p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t cells = length - p;
    return {.warm_up = p, .lookback = p, .lengths = {cells, indicator_types::selected(flags, 0) ? cells : 0}};
  }
  static Lane seed(Params p, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return wma_simd::lane(core::State::init_state(in[0].first(p)), core::multipliers(p));
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Params p, const indicator_types::Inputs<1>& in, Lane&& s) {
    return IndicatorState::make(in[0], core::multipliers(p), wma_simd::state(s), p);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::wma
