#include "indicators/simd_indicators/batch.hpp"
#include "indicators/volatility.hpp"

#include "indicators/simd_indicators/deviation_frames.hpp"
#include "indicators/simd_indicators/volatility_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::volatility {

namespace core = indicators::volatility;

namespace {

struct Driver {
  double multiplier;  // 1.0 / period, shared by every lane
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    volatility_simd::run_assets<K>(inputs, outputs, states, multiplier);
  }
};

// A NaN period, which would count as 0 (rings without slots), is refused
// with the periods below 1.
struct Frame : deviation_frames::PeriodAssets<2> {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return deviation_frames::returns_layout(s.period, length);
  }

  static LaneState seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return LaneState::init_state(in[0], s.period);
  }

  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.multiplier}; }

  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, LaneState&& final) {
    return {std::move(final), s.multiplier};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::volatility
