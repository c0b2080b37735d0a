#include "indicators/simd_indicators/by_asset/cvi.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/cvi_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cvi {

namespace core = indicators::cvi;
using cvi_simd::Ring;

namespace {

struct Driver {
  ema::Multipliers multipliers;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Ring, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    cvi_simd::run_assets<K>(in, out, states, multipliers);
  }
};

struct Frame {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 1;
  using LaneState = Ring;
  using IndicatorState = core::IndicatorState;
  using Settings = cvi_simd::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets,
                                       const std::array<double, options>& opts, indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_length(opts)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would count as a ring of 0 slots.
    if (!common::valid_period(opts[0])) return types::fail(types::IndicatorError::InvalidOptions);
    const std::uint64_t p = common::to_count(opts[0]);
    return Settings{p, ema::multipliers(p)};
  }
  // The seeding consumes bars 0 .. 2p − 2; the line covers the rest.
  static frames::Layout<1> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = 2 * s.period - 1, .lengths = {length - (2 * s.period - 1)}};
  }
  static Ring seed(const Settings& s, const indicator_types::Inputs<inputs>& in, const frames::Lines<1>&) {
    return core::init_state(in[0], in[1], s.period);
  }
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.multipliers}; }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<inputs>&, Ring&& ring) {
    return {std::move(ring), s.multipliers};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::cvi
