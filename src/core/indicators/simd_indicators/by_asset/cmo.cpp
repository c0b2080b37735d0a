#include "indicators/cmo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cmo_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cmo {

namespace {

// The frame of both forms, every asset's sums seeded in one pass with the
// lanes side by side.
struct Frame : cmo_simd::Frame {
  template <std::size_t N>
  static std::array<LaneState, N> seed_lanes(Settings period, const frames::Assets<1, N>& assets) {
    const auto states = cmo_simd::SimdState<N>::init_state(frames::series_of(assets), period).to_states();
    std::array<LaneState, N> lanes;
    for (std::size_t l = 0; l < N; ++l) lanes[l] = cmo_simd::lane(states[l], period, assets[l][0].data());
    return lanes;
  }
};

}  // namespace

using CmoDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::cmo, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::cmo
