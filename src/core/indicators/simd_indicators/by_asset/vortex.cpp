#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vortex.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/vortex_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vortex {

namespace core = indicators::vortex;

namespace {

struct Driver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::IndicatorState, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    vortex_simd::assets<K>(in, out, states, period);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 3;
  using LaneState = core::IndicatorState;
  using IndicatorState = core::IndicatorState;
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets,
                                       const std::array<double, options>& o, indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_length(o)); !ok) return types::fail(ok.error());
    if (!core::valid_options(o)) return types::fail(types::IndicatorError::InvalidOptions);
    return common::to_count(o[0]);
  }
  // The seeding takes bars 1 .. p into the window; the lines start at bar p + 1.
  static frames::Layout<outputs> layout(Settings p, std::size_t n, indicator_types::OptionalOutputs flags) {
    return {.warm_up = p + 1,
            .lookback = 0,
            .lengths = {n - p - 1, n - p - 1, indicator_types::selected(flags, 0) ? n - 1 : 0}};
  }
  static LaneState seed(Settings p, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>& l) {
    return core::IndicatorState::init_state(in[0], in[1], in[2], p, l[2]);
  }
  static Driver driver(Settings p, indicator_types::OptionalOutputs) { return {p}; }
  static IndicatorState state(Settings, const indicator_types::Inputs<inputs>&, LaneState&& s) { return std::move(s); }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::vortex
