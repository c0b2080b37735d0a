#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stddev.hpp"

#include "indicators/simd_indicators/stddev_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stddev {

namespace {

// The frame of both forms, every asset's sums seeded in one pass with the
// lanes side by side, each square rounded as that frame's own seed rounds it.
struct Frame : stddev_simd::Frame<true> {
  template <std::size_t N>
  static std::array<LaneState, N> seed_lanes(const Settings& w, const frames::Assets<1, N>& assets) {
    return stddev_simd::seed_lanes(assets, w.period, [&](const indicators::stddev::State& s) {
      return stddev_simd::lane(s, w);
    });
  }
};

}  // namespace

using StddevDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::stddev, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::stddev
