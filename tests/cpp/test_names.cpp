#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "indicators/simd_indicators/adx_simd.hpp"
#include "indicators/simd_indicators/apo_simd.hpp"
#include "indicators/simd_indicators/dema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/kama_simd.hpp"
#include "indicators/simd_indicators/keltnerchannel_simd.hpp"
#include "indicators/simd_indicators/kvo_simd.hpp"
#include "indicators/simd_indicators/linreg_simd.hpp"
#include "indicators/simd_indicators/macd_simd.hpp"
#include "indicators/simd_indicators/period_window_frames.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"
#include "indicators/simd_indicators/vidya_simd.hpp"
#include "indicators/simd_indicators/vosc_simd.hpp"
#include "indicators/simd_indicators/vwma_simd.hpp"
#include "indicators/simd_indicators/zlema_simd.hpp"

using namespace orvik::indicators::simd_indicators;
using orvik::numeric::Lanes;

namespace {

// The named lane states, one row each: the name and the lane record it
// stands for, over K lanes, for every lane count a kernel uses.
template <template <std::size_t> class Named, template <class> class Record>
constexpr bool names_record() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    constexpr std::size_t counts[] = {1, 2, 4, 8, 16};
    return ((std::is_class_v<Named<counts[I]>> && std::is_same_v<Named<counts[I]>, Record<Lanes<counts[I]>>>) && ...);
  }(std::make_index_sequence<5>{});
}

static_assert(names_record<adx_simd::SimdState, adx_simd::Lane>());
static_assert(names_record<apo_simd::SimdState, apo_simd::Lane>());
static_assert(names_record<ppo_simd::SimdState, apo_simd::Lane>());
static_assert(names_record<dema_simd::SimdState, dema_simd::Lane>());
static_assert(names_record<fosc_simd::SimdState, linreg_simd::FoscLane>());
static_assert(names_record<kama_simd::SimdState, kama_simd::Lane>());
static_assert(names_record<keltnerchannel_simd::SimdState, keltnerchannel_simd::Lane>());
static_assert(names_record<kvo_simd::SimdState, kvo_simd::Lane>());
static_assert(names_record<linreg_simd::SimdState, linreg_simd::Lane>());
static_assert(names_record<macd_simd::SimdState, macd_simd::Lane>());
static_assert(names_record<vidya_simd::SimdState, vidya_simd::Lane>());
static_assert(names_record<vosc_simd::SimdState, vosc_simd::Lane>());
static_assert(names_record<vwma_simd::SimdState, vwma_simd::Lane>());
static_assert(names_record<zlema_simd::SimdState, zlema_simd::Lane>());

// The driver a frame hands to the engine, by name, in both forms.
using SmaAssets = period_window_frames::AssetFrame<sma_simd::Frames>;
using SmaOptions = period_window_frames::OptionFrame<sma_simd::Frames>;
static_assert(std::is_same_v<frames::AssetsDriverOf<SmaAssets>,
                             decltype(SmaAssets::driver(std::declval<const SmaAssets::Settings&>(), std::nullopt))>);
static_assert(std::is_same_v<frames::OptionsDriverOf<SmaOptions>,
                             decltype(SmaOptions::driver(std::nullopt))>);
static_assert(std::is_class_v<frames::AssetsDriverOf<SmaAssets>>);
static_assert(std::is_class_v<frames::OptionsDriverOf<SmaOptions>>);

}  // namespace

// A named lane state holds one value per lane: lane j of each field is lane
// j's record, as the gather and scatter of the kernels lay it out.
TEST(Names, LaneStateHoldsEveryLane) {
  linreg_simd::SimdState<4> regression{};
  EXPECT_EQ(decltype(regression.sum_x)::size, 4u);
  fosc_simd::SimdState<16> oscillator{};
  EXPECT_EQ(decltype(oscillator.tsf)::size, 16u);
  EXPECT_EQ(decltype(oscillator.linreg_state.per)::size, 16u);
}
