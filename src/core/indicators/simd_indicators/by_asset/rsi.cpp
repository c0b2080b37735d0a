#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/rsi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::rsi {

namespace {

// The frame of both forms, every asset seeded in one pass with the lanes
// side by side.
struct Frame : rsi_simd::Frame {
  template <std::size_t N>
  static std::array<LaneState, N> seed_lanes(const Settings& p, const frames::Assets<1, N>& assets) {
    return frames::lanes_of(rsi_simd::SimdState<N>::init_state(frames::series_of(assets), p.period).to_states(),
                            [&](const indicators::rsi::State& s) { return rsi_simd::lane(s, p.multipliers); });
  }
};

}  // namespace

using RsiDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::rsi, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::rsi
