/*
 * Accumulates the volume-weighted average price of several assets in lanes. The kernel supplies
 * the seed, the line lengths and the step, and the shared cumulative frame drives them.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vwap.hpp"

#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/simd_indicators/vwap_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vwap {

namespace core = indicators::vwap;

namespace {

// Every asset starts from zero sums at its own first bar.
struct Kernel {
  template <class T>
  using Lane = vwap_simd::Lane<T>;
  using IndicatorState = core::IndicatorState;
  static constexpr std::size_t inputs = core::kInputs, outputs = 2, min_data = core::kMinData, warm_up = 0;

  // The seed consumes no bar, which agrees with warm_up = 0: the lanes start at the first bar and
  // yield a value for it too.
  static Lane<double> seed(const indicator_types::Inputs<4>&) { return {}; }
  static std::array<std::size_t, 2> lengths(std::size_t bars, indicator_types::OptionalOutputs flags) {
    // The first line has one value per bar; the second is empty unless flag 0 is set. For 100 bars
    // without the flag the lengths are {100, 0}.
    return {bars, indicator_types::selected(flags, 0) ? bars : 0};
  }
  static IndicatorState state(Lane<double>&& s) { return {.pv_sum = s.pv_sum, .vol_sum = s.vol_sum}; }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states) {
    vwap_simd::run<K>(in, out, states);
  }
};

using Frame = cumulative_frames::Frame<Kernel>;

}  // namespace

using VwapDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::vwap
