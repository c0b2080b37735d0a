/*
 * Computes the accumulation/distribution line of several assets in lanes by wrapping a kernel
 * description in the cumulative frame and defining the batch entry point over it.
 */
#include "indicators/ad.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/cumulative_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ad {

namespace core = indicators::ad;

namespace {

// Every asset starts from a zero line at its own first bar.
struct Kernel {
  template <class T>
  using Lane = ad_simd::Lane<T>;
  using IndicatorState = core::IndicatorState;
  static constexpr std::size_t inputs = 4, outputs = 1, min_data = core::min_data(), warm_up = 0;

  // The inputs go unread: with a warm-up of 0 the lanes themselves take bar 0, so 5 bars give 5
  // outputs.
  static Lane<double> seed(const indicator_types::Inputs<4>&) { return {}; }
  static std::array<std::size_t, 1> lengths(std::size_t bars, indicator_types::OptionalOutputs) { return {bars}; }
  static IndicatorState state(Lane<double>&& s) { return {s.ad}; }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states) {
    ad_simd::run<K>(in, out, states);
  }
};

using Frame = cumulative_frames::Frame<Kernel>;

}  // namespace

using AdDriver = frames::AssetsDriverOf<Frame>;

// Frame is local to this translation unit, so callers elsewhere can link only to the lane counts
// instantiated here.
ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::ad
