#include "indicators/simd_indicators/by_asset/roofingfilter.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/roofingfilter_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::roofingfilter {

namespace core = indicators::roofingfilter;
using types::IndicatorError;

template <std::size_t K>
void RoofingDriver::next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                             road_train::LaneStates<core::State, K> states,
                             road_train::LaneParams<road_train::NoParams, K>) const {
  const core::Coefficients<double> c = core::coefficients(multipliers);
  const core::Coefficients<Lanes<K>> lanes = {Lanes<K>::splat(c.c2), Lanes<K>::splat(c.c3), Lanes<K>::splat(c.h),
                                              Lanes<K>::splat(c.a1), Lanes<K>::splat(c.g)};
  roofingfilter_simd::run<K, lane_pairs::Input::PerLane>(inputs, outputs, states, lanes, with_highpass);
}

#define ORVIK_KERNEL(K)                                                                           \
  template void RoofingDriver::next_run<K>(road_train::LaneInputs<K>, road_train::LaneOutputs<K>, \
                                   road_train::LaneStates<core::State, K>,                        \
                                   road_train::LaneParams<road_train::NoParams, K>) const;
ORVIK_KERNEL(1)
ORVIK_KERNEL(2)
ORVIK_KERNEL(4)
ORVIK_KERNEL(8)
ORVIK_KERNEL(16)
#undef ORVIK_KERNEL

namespace {

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 2;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t ss_period;
    std::uint64_t hp_period;
    core::Multipliers multipliers;
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t w = core::larger_count(options[0], options[1]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(w, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    if (!common::valid_period(options[1])) return types::fail(IndicatorError::InvalidOptions);
    const std::uint64_t n_ss = common::to_count(options[0]), n_hp = common::to_count(options[1]);
    return Settings{n_ss, n_hp, core::multipliers(n_ss, n_hp)};
  }

  // The high-pass line is longer than the roofing line by W − n_hp cells,
  // which the seeding writes; the lanes write the rest.
  static frames::Layout<2> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::uint64_t w = core::warm_up(s.ss_period, s.hp_period);
    return {.warm_up = w,
            .lookback = 0,
            .lengths = {length - w, indicator_types::selected(flags, 0) ? length - s.hp_period : 0}};
  }

  static LaneState seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return LaneState::init_state(in[0], s.ss_period, s.hp_period, s.multipliers, lines[1]);
  }

  static RoofingDriver driver(const Settings& s, indicator_types::OptionalOutputs flags) {
    return {s.multipliers, indicator_types::selected(flags, 0)};
  }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, LaneState&& st) {
    return {s.multipliers, st};
  }
};

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<1>, N>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_BY_ASSETS(N)                                                                                   \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 2>&,                      \
      indicator_types::OptionalOutputs);
ORVIK_BY_ASSETS(2)
ORVIK_BY_ASSETS(4)
ORVIK_BY_ASSETS(8)
ORVIK_BY_ASSETS(16)
#undef ORVIK_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::roofingfilter
