/*
 * Computes on-balance volume for several assets in lanes, by plugging a small kernel into the
 * shared cumulative frame. The running total and the previous close are all that passes from the
 * seed through obv_simd::run to the returned state.
 */
#include "indicators/obv.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/simd_indicators/obv_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::obv {

namespace core = indicators::obv;

namespace {

// Bar 0 only gives the first previous close.
struct Kernel {
  template <class T>
  using Lane = obv_simd::Lane<T>;
  using IndicatorState = core::IndicatorState;
  static constexpr std::size_t inputs = core::kInputs, outputs = 1, min_data = core::kMinData, warm_up = 1;

  // The total starts at 0 and the second series is not read here, so bar 0 adds nothing to it.
  static Lane<double> seed(const indicator_types::Inputs<2>& in) { return {.obv = 0.0, .prev_close = in[0][0]}; }
  static std::array<std::size_t, 1> lengths(std::size_t bars, indicator_types::OptionalOutputs) { return {bars - 1}; }
  // Both fields are carried over unchanged, so the state holds the total as the lanes left it.
  static IndicatorState state(Lane<double>&& s) { return {.obv = s.obv, .prev_close = s.prev_close}; }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states) {
    obv_simd::run<K>(in, out, states);
  }
};

using Frame = cumulative_frames::Frame<Kernel>;

}  // namespace

using ObvDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::obv
