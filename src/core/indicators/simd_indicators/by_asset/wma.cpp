#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wma.hpp"

#include "indicators/simd_indicators/period_window_frames.hpp"
#include "indicators/simd_indicators/wma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wma {

namespace core = indicators::wma;

namespace {

// The period-window frame, every asset's sums seeded in one pass with the
// lanes side by side.
struct Frame : period_window_frames::AssetFrame<wma_simd::Frames> {
  template <std::size_t N>
  static std::array<LaneState, N> seed_lanes(Settings p, const frames::Assets<1, N>& assets) {
    const core::Multipliers m = core::multipliers(p);
    auto states = wma_simd::SimdState<N>::init_state(frames::series_of(assets), p).to_states();
    std::array<LaneState, N> lanes;
    for (std::size_t l = 0; l < N; ++l) {
      // The lanes seed the sums side by side; each window's watch is its own.
      states[l].watch = core::State::watch_of(assets[l][0].first(p));
      lanes[l] = wma_simd::lane(states[l], m, p);
    }
    return lanes;
  }
};

}  // namespace

using WmaDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::wma
