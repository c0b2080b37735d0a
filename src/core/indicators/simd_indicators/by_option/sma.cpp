#include "indicators/simd_indicators/by_option/sma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::sma {

namespace core = indicators::sma;
using Lane = sma_simd::Lane<double>;

namespace {

using Params = std::uint64_t;  // the period count

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Params, K> params) const {
    sma_simd::run<K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = std::uint64_t;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static frames::Layout<1> layout(Params p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p, .lookback = p, .lengths = {length - p}};
  }
  static Lane seed(Params p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return {core::seed_sum(in[0], p), 1.0 / static_cast<double>(p)};
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Params p, const indicator_types::Inputs<1>& in, Lane&& s) {
    return IndicatorState::make(in[0], p, s.sum, s.multiplier);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::sma
