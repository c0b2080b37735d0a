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
    return frames::lanes_of(wma_simd::SimdState<N>::init_state(frames::series_of(assets), p).to_states(),
                            [&](const core::State& s) { return wma_simd::lane(s, m); });
  }
};

}  // namespace

using WmaDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::wma
