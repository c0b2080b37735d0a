#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wad.hpp"

#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/simd_indicators/wad_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wad {

namespace core = indicators::wad;

namespace {

// Bar 0 only gives the first previous close; its high and low are never read.
struct Kernel {
  template <class T>
  using Lane = wad_simd::Lane<T>;
  using IndicatorState = core::IndicatorState;
  static constexpr std::size_t inputs = core::kInputs, outputs = 1, min_data = core::kMinData, warm_up = 1;

  static Lane<double> seed(const indicator_types::Inputs<3>& in) { return {.prev_close = in[2][0], .wad = 0.0}; }
  static std::array<std::size_t, 1> lengths(std::size_t bars, indicator_types::OptionalOutputs) { return {bars - 1}; }
  static IndicatorState state(Lane<double>&& s) { return {.prev_close = s.prev_close, .wad = s.wad}; }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states) {
    wad_simd::run<K>(in, out, states);
  }
};

using Frame = cumulative_frames::Frame<Kernel>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::wad
