#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stochrsi.hpp"

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/stochrsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stochrsi {

namespace core = indicators::stochrsi;
using stochrsi_simd::LaneState;

namespace {

// Every lane under one period.
struct Driver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    stochrsi_simd::run(in, out, states, [&](std::size_t) { return period; });
  }
};

struct Frame : relative_strength_frames::PeriodAssets<core::min_length> {
  static constexpr std::size_t outputs = 2;
  using LaneState = stochrsi_simd::LaneState;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<2> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return relative_strength_frames::stochrsi_layout(p, length, flags);
  }
  static LaneState seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<2>& lines) {
    return stochrsi_simd::lane(core::State::init_state(in[0], p, lines[stochrsi_simd::kRsi]), p,
                               core::multipliers(p));
  }
  static Driver driver(Settings p, indicator_types::OptionalOutputs) { return {p}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p, core::multipliers(p), stochrsi_simd::state(std::move(s))};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::stochrsi
