/*
 * Pins the public names of the SIMD kernels' lane states to the exact types behind them, so that a
 * renamed or redirected alias stops the build. Each check goes through names(), which compares a
 * name with an expected template at five lane counts; names_record() and Shared adapt the two
 * other shapes of expectation to it. The driver aliases are then compared with what the frames'
 * driver functions really return. Only the single test at the end runs, and it reads nothing but
 * lane counts.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "indicators/simd_indicators/adosc_simd.hpp"
#include "indicators/simd_indicators/adx_simd.hpp"
#include "indicators/simd_indicators/adxr_simd.hpp"
#include "indicators/simd_indicators/apo_simd.hpp"
#include "indicators/simd_indicators/chaikinmf_simd/assets.hpp"
#include "indicators/simd_indicators/chaikinmf_simd/options.hpp"
#include "indicators/simd_indicators/dema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/hma_simd.hpp"
#include "indicators/simd_indicators/kama_simd.hpp"
#include "indicators/simd_indicators/keltnerchannel_simd.hpp"
#include "indicators/simd_indicators/kvo_simd.hpp"
#include "indicators/simd_indicators/linreg_simd.hpp"
#include "indicators/simd_indicators/macd_simd.hpp"
#include "indicators/simd_indicators/mass_simd.hpp"
#include "indicators/simd_indicators/mfi_simd/assets.hpp"
#include "indicators/simd_indicators/mfi_simd/options.hpp"
#include "indicators/simd_indicators/msw_simd.hpp"
#include "indicators/simd_indicators/period_window_frames.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"
#include "indicators/simd_indicators/supertrend_simd.hpp"
#include "indicators/simd_indicators/tema_simd.hpp"
#include "indicators/simd_indicators/trima_simd.hpp"
#include "indicators/simd_indicators/trvi_simd.hpp"
#include "indicators/simd_indicators/vidya_simd.hpp"
#include "indicators/simd_indicators/volatility_simd.hpp"
#include "indicators/simd_indicators/vortex_simd.hpp"
#include "indicators/simd_indicators/vosc_simd.hpp"
#include "indicators/simd_indicators/vwma_simd.hpp"
#include "indicators/simd_indicators/zlema_simd.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_names {

using namespace orvik::indicators::simd_indicators;
using orvik::numeric::Lanes;

namespace {

// The named lane states, one row each: the name and what it stands for over
// K lanes (Of<K>), for every lane count a kernel uses. The type must be
// complete: a name left on a declaration whose definition went away fails
// here.
template <template <std::size_t> class Named, template <std::size_t> class Of>
constexpr bool names() {
  // The lambda exists to deduce the pack I = 0..4, so that the fold below can index counts at
  // compile time.
  return []<std::size_t... I>(std::index_sequence<I...>) {
    // The length of this list and the 5 given to make_index_sequence must change together: a
    // larger 5 reads past the array and does not compile, while a longer list alone leaves its
    // last counts unchecked.
    constexpr std::size_t counts[] = {1, 2, 4, 8, 16};
    // sizeof is what demands a definition, since is_same_v would also hold for two names of one
    // incomplete type. On an incomplete type it is an error in itself, so the build stops here and
    // not with a false result at the static_assert.
    return ((sizeof(Named<counts[I]>) > 0 && std::is_class_v<Named<counts[I]>> &&
             std::is_same_v<Named<counts[I]>, Of<counts[I]>>) &&
            ...);
  }(std::make_index_sequence<5>{});
}

// A lane record over K lanes.
template <template <class> class Record>
struct OverLanes {
  // Turns a record over a lane type into a template over a count, the shape names() takes: with
  // adx_simd::Lane, Of<4> is adx_simd::Lane<Lanes<4>>.
  template <std::size_t K>
  using Of = Record<Lanes<K>>;
};
template <template <std::size_t> class Named, template <class> class Record>
constexpr bool names_record() {
  // The template keyword is needed because OverLanes<Record> depends on a parameter; the rows
  // below that name Shared<...>::Of with a concrete type do without it.
  return names<Named, OverLanes<Record>::template Of>();
}

// One type whatever the lane count: a group's shared history.
template <class T>
struct Shared {
  // The count is left unnamed because it is ignored: the name under test must give the same T at 1
  // lane as at 16.
  template <std::size_t>
  using Of = T;
};
using ChaikinMfHistory = shared_flow_history::History<chaikinmf_simd::options::Flow>;
using MfiHistory = shared_flow_history::History<mfi_simd::options::Flow>;

static_assert(names_record<adx_simd::SimdState, adx_simd::Lane>());
static_assert(names_record<apo_simd::SimdState, apo_simd::Lane>());
// Shares its record with the apo row above, so a change to apo_simd::Lane reaches both names.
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
static_assert(names_record<adosc_simd::SimdState, adosc_simd::Lane>());
// Both adxr forms carry the adx record itself, not one of their own.
static_assert(names_record<adxr_simd::assets::SimdState, adx_simd::Lane>());
static_assert(names_record<adxr_simd::options::SimdState, adx_simd::Lane>());
static_assert(names_record<chaikinmf_simd::assets::SimdState, chaikinmf_simd::assets::Carried>());
// Unlike the assets form above, the options form holds one history for the whole group, so the
// expected type does not vary with the lane count.
static_assert(names<chaikinmf_simd::options::SimdState, Shared<ChaikinMfHistory>::Of>());
static_assert(names_record<hma_simd::assets::SimdState, hma_simd::Inner>());
static_assert(names_record<hma_simd::options::SimdState, hma_simd::Inner>());
static_assert(names_record<mass_simd::asset::SimdState, mass_simd::Running>());
static_assert(names_record<mass_simd::option::SimdState, mass_simd::Running>());
static_assert(names_record<mfi_simd::assets::SimdState, mfi_simd::assets::Carried>());
static_assert(names<mfi_simd::options::SimdState, Shared<MfiHistory>::Of>());
static_assert(names_record<msw_simd::SimdState, msw_simd::Lane>());
static_assert(names_record<supertrend_simd::SimdState, supertrend_simd::Lane>());
static_assert(names_record<tema_simd::SimdState, tema_simd::Lane>());
static_assert(names_record<trima_simd::SimdState, trima_simd::Lane>());
static_assert(names_record<trvi_simd::assets::SimdState, trvi_simd::Running>());
// The state here is a bare Lanes<K> with no record around it, so Lanes is passed directly and must
// itself be a class type.
static_assert(names<trvi_simd::options::SimdState, Lanes>());
static_assert(names_record<volatility_simd::assets::SimdState, stddev_simd::Lane>());
static_assert(names_record<volatility_simd::options::SimdState, stddev_simd::Lane>());
// The expected record comes from the vortex namespace outside simd_indicators, instantiated over
// lanes.
static_assert(names_record<vortex_simd::assets::SimdState, orvik::indicators::vortex::Sums>());
static_assert(names_record<vortex_simd::options::SimdState, orvik::indicators::vortex::Sums>());

// The driver a frame hands to the engine, by name, in both forms.
using SmaAssets = period_window_frames::AssetFrame<sma_simd::Frames>;
using SmaOptions = period_window_frames::OptionFrame<sma_simd::Frames>;
// Inside decltype the driver is never called, and declval supplies a Settings reference without
// building one. The match is exact: a driver returning a reference or a const class type would not
// equal a plain alias.
static_assert(std::is_same_v<frames::AssetsDriverOf<SmaAssets>,
                             decltype(SmaAssets::driver(std::declval<const SmaAssets::Settings&>(), std::nullopt))>);
static_assert(std::is_same_v<frames::OptionsDriverOf<SmaOptions>,
                             decltype(SmaOptions::driver(std::nullopt))>);
// Equality alone would also pass if both sides were void or a pointer; this requires a class type.
static_assert(std::is_class_v<frames::AssetsDriverOf<SmaAssets>>);
static_assert(std::is_class_v<frames::OptionsDriverOf<SmaOptions>>);

}  // namespace

// A named lane state holds one value per lane: lane j of each field is lane
// j's record, as the gather and scatter of the kernels lay it out.
TEST(Names, LaneStateHoldsEveryLane) {
  // The objects serve only to name their fields in decltype; no lane value is read.
  linreg_simd::SimdState<4> regression{};
  EXPECT_EQ(decltype(regression.sum_x)::size, 4u);
  fosc_simd::SimdState<16> oscillator{};
  EXPECT_EQ(decltype(oscillator.tsf)::size, 16u);
  // Reaches into the nested regression record, so the count of 16 must be passed down to it as
  // well as to the oscillator's own field.
  EXPECT_EQ(decltype(oscillator.linreg_state.per)::size, 16u);
}

}  // namespace test_names
