/*
 * Computes the negative volume index of several assets in lanes, by plugging a small kernel into
 * the shared cumulative frame. The kernel starts a lane from bar 0, hands the stepping to
 * nvi_simd::run and turns a finished lane back into the core's state.
 */
#include "indicators/nvi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/simd_indicators/nvi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::nvi {

namespace core = indicators::nvi;

namespace {

// Bar 0 only gives the first previous close and volume.
struct Kernel {
  template <class T>
  using Lane = nvi_simd::Lane<T>;
  using IndicatorState = core::IndicatorState;
  // warm_up must agree with lengths below: bar 0 has no output, so 5 bars give 4 values.
  static constexpr std::size_t inputs = core::kInputs, outputs = 1, min_data = core::kMinData, warm_up = 1;

  static Lane<double> seed(const indicator_types::Inputs<2>& in) {
    return {.nvi = volume_index::kStart, .close = in[0][0], .volume = in[1][0]};
  }
  // Needs at least one bar, since the unsigned subtraction would wrap at 0.
  static std::array<std::size_t, 1> lengths(std::size_t bars, indicator_types::OptionalOutputs) { return {bars - 1}; }
  static IndicatorState state(Lane<double>&& s) { return {.nvi = s.nvi, .close = s.close, .volume = s.volume}; }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states) {
    nvi_simd::run<K>(in, out, states);
  }
};

using Frame = cumulative_frames::Frame<Kernel>;

}  // namespace

using NviDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::nvi
