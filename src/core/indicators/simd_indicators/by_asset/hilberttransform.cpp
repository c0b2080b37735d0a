#include "indicators/hilberttransform.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/hilberttransform_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::hilberttransform {

namespace core = indicators::hilberttransform;

namespace {

// One option set for every lane; each lane reads its own series.
struct Driver {
  indicators::roofingfilter::Coefficients<double> coefficients;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    hilberttransform_simd::run<K>(in, out, states, false, [&](std::size_t) { return coefficients; });
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 4;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  struct Settings {
    std::uint64_t ss_period;
    std::uint64_t hp_period;
    core::Multipliers multipliers;
  };

  // Every asset's length before the options, the length from the unchecked
  // periods; valid_period also turns NaN away, which would otherwise count
  // as 0.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t need = core::min_length(core::larger_count(options[0], options[1]));
    if (auto ok = frames::each_long_enough(assets, need); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    if (!common::valid_period(options[1])) return types::fail(types::IndicatorError::InvalidOptions);
    const std::uint64_t n_ss = common::to_count(options[0]), n_hp = common::to_count(options[1]);
    return Settings{n_ss, n_hp, indicators::roofingfilter::multipliers(n_ss, n_hp)};
  }
  // The seeding writes the first 7 roofing cells and the first P − H + 7
  // high-pass cells; the lanes write the rest and all of both components.
  static frames::Layout<4> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::uint64_t p = indicators::roofingfilter::warm_up(s.ss_period, s.hp_period);
    const std::uint64_t w = core::warm_up(p);
    return {.warm_up = w,
            .lookback = 0,
            .lengths = {length - w, length - w, indicator_types::selected(flags, 0) ? length - p : 0,
                        indicator_types::selected(flags, 1) ? length - s.hp_period : 0}};
  }
  static core::State seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<4>& lines) {
    return core::State::init_state(in[0], s.ss_period, s.hp_period, s.multipliers, lines[2], lines[3]);
  }
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) {
    return {indicators::roofingfilter::coefficients(s.multipliers)};
  }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, core::State&& lane) {
    return {lane, s.multipliers};
  }
};

}  // namespace

using HilbertDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::hilberttransform
