#include "indicators/simd_indicators/by_asset/wma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/wma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wma {

namespace core = indicators::wma;
using Lane = wma_simd::Lane<double>;

namespace {

struct Driver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    wma_simd::run<K>(in, out, states, [&](std::size_t) { return period; });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, core::min_data(p)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
  static frames::Layout<2> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t cells = length - p;
    return {.warm_up = p, .lookback = p, .lengths = {cells, indicator_types::selected(flags, 0) ? cells : 0}};
  }
  static Lane seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return wma_simd::lane(core::State::init_state(in[0].first(p)), core::multipliers(p));
  }
  static Driver driver(Settings p, indicator_types::OptionalOutputs) { return {p}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>& in, Lane&& s) {
    return IndicatorState::make(in[0], core::multipliers(p), wma_simd::state(s), p);
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::wma
