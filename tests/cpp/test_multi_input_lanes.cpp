// The lane kernels of ultosc, cci, vortex and ao against their one-series
// calls, bit for bit: outputs, saved states (rings in the one-series layout;
// ao's in the packed ring's rotation, the same window) and the states'
// continuation. Assets of sixteen lengths join one by one, so every
// lane runs in groups of 1, 2, 4, 8 and 16 over several runs, with rings at
// different positions; option sets of sixteen periods do the same over one
// series. The series cross the kernels' blocks of bars and hold NaN bars, flat
// stretches and bars whose high is below their low.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <random>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "indicators/ao.hpp"
#include "indicators/cci.hpp"
#include "indicators/simd_indicators/ao_simd.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/ultosc.hpp"
#include "indicators/vortex.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_ASSETS_FORM(ao)
ORVIK_BATCH_FORMS(cci)
ORVIK_BATCH_FORMS(ultosc)
ORVIK_BATCH_FORMS(vortex)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_multi_input_lanes {

namespace {

namespace ind = orvik::indicators;
namespace by_asset = orvik::indicators::simd_indicators::by_asset;
namespace by_option = orvik::indicators::simd_indicators::by_option;
using orvik::indicator_types::Inputs;
using orvik::test::Bars;
using orvik::test::expect_same;
using orvik::test::identical_bits;
using orvik::test::make_bars;
using orvik::test::NaN;

const bool kAllFlags[] = {true, true, true};
const orvik::indicator_types::OptionalOutputs kAll = std::span<const bool>(kAllFlags);
const bool kOnlyLast[] = {false, true, true};
const orvik::indicator_types::OptionalOutputs kSome = std::span<const bool>(kOnlyLast);

Inputs<3> hlc(const Bars& b) { return {b.high, b.low, b.close}; }

// Bars with what the kernels must carry like the one-series step: a bar
// whose high lies below its low, from bar 2n/3 a stretch of 80 bars at one
// price (flat windows, zero ranges), and near the end a NaN low, high and
// close (late, since a NaN stays in a running sum for good).
Bars awkward_bars(std::size_t n, unsigned seed) {
  Bars b = make_bars(n, seed, seed % 3 == 0 ? 0.25 : 0.0);
  std::swap(b.high[n / 5], b.low[n / 5]);
  const std::size_t still = 2 * n / 3;
  for (std::size_t i = still; i < still + 80 && i < n; ++i) b.high[i] = b.low[i] = b.close[i] = b.close[still];
  if (n > 100) {
    b.low[n - 60] = NaN;
    b.high[n - 40] = NaN;
    b.close[n - 20] = NaN;
  }
  return b;
}

// Lane i of `batch` equals one(i): outputs, saved state, and the next bars.
template <class Batch, class One>
void expect_lanes(const Batch& batch, std::size_t lanes, One&& one, const Bars& more,
                  orvik::indicator_types::OptionalOutputs flags, const std::string& what) {
  ASSERT_TRUE(batch) << what;
  ASSERT_EQ(batch->outputs.size(), lanes) << what;
  for (std::size_t i = 0; i < lanes; ++i) {
    auto single = one(i);
    ASSERT_TRUE(single) << what;
    const std::string lane = what + " lane " + std::to_string(i);
    expect_same(batch->outputs[i], single->outputs, lane);
    EXPECT_EQ(orvik::json::to_json(batch->states[i]), orvik::json::to_json(single->state)) << lane;
    auto state = batch->states[i];
    auto a = state.batch_indicator(hlc(more), flags);
    auto b = single->state.batch_indicator(hlc(more), flags);
    ASSERT_TRUE(a && b) << lane;
    expect_same(*a, *b, lane + " continued");
  }
}

// Sixteen assets of different lengths (the longest alone first, then one more
// joining every run), long enough to cross the kernels' blocks of bars.
std::vector<Bars> sixteen_assets(std::size_t shortest, std::size_t step) {
  std::vector<Bars> assets;
  for (unsigned i = 0; i < 16; ++i) assets.push_back(awkward_bars(shortest + step * i, 100 + i));
  return assets;
}

template <std::size_t N>
std::array<Inputs<3>, N> inputs_of(const std::vector<Bars>& assets) {
  std::array<Inputs<3>, N> in;
  for (std::size_t i = 0; i < N; ++i) in[i] = hlc(assets[i]);
  return in;
}

}  // namespace

// ---- ultosc -----------------------------------------------------------------

TEST(UltoscLanes, AssetsEqualOneSeriesForEveryWindowShape) {
  const std::vector<Bars> assets = sixteen_assets(1600, 61);
  const Bars more = awkward_bars(300, 7);
  const std::array<std::array<double, 3>, 6> options = {
      {{7, 14, 28}, {1, 1, 1}, {7, 14, 14}, {14, 14, 14}, {2.5, 2.9, 10}, {3, 20, 1500}}};
  for (const auto& o : options) {
    const std::string what = "ultosc " + std::to_string(o[0]) + "," + std::to_string(o[2]);
    const auto in = inputs_of<16>(assets);
    auto batch = by_asset::ultosc::indicator_by_assets<16>(in, o, kAll);
    expect_lanes(batch, 16, [&](std::size_t i) { return ind::ultosc::indicator(in[i], o, kAll); }, more, kAll, what);
  }
  // Only the oscillator and buying pressure written.
  const auto in = inputs_of<4>(assets);
  auto batch = by_asset::ultosc::indicator_by_assets<4>(in, {5, 6, 9}, kSome);
  expect_lanes(batch, 4, [&](std::size_t i) { return ind::ultosc::indicator(in[i], {5, 6, 9}, kSome); }, more, kSome,
               "ultosc bp only");
}

TEST(UltoscLanes, OptionSetsShareOneHistoryAndKeepTheirOwnRings) {
  const Bars b = awkward_bars(3200, 3);
  const Bars more = awkward_bars(200, 8);
  // Long periods of every size in one group (the history as long as the
  // longest), equal sets, a set whose short and medium windows are its long
  // one, and a long window past a block of bars.
  const std::array<std::array<double, 3>, 16> sets = {{{7, 14, 28},
                                                       {2, 3, 4},
                                                       {1, 1, 1},
                                                       {5, 10, 40},
                                                       {5, 5, 5},
                                                       {10, 10, 10},
                                                       {7, 14, 14},
                                                       {7, 14, 28},
                                                       {3, 20, 1500},
                                                       {1, 2, 3},
                                                       {6, 6, 11},
                                                       {13, 21, 34},
                                                       {2.5, 2.9, 10},
                                                       {9, 9, 9},
                                                       {4, 8, 1100},
                                                       {1, 1, 2}}};
  auto batch = by_option::ultosc::indicator_by_options<16>(hlc(b), sets, kAll);
  expect_lanes(batch, 16, [&](std::size_t i) { return ind::ultosc::indicator(hlc(b), sets[i], kAll); }, more, kAll,
               "ultosc options");
  const std::array<std::array<double, 3>, 2> pair = {{{5, 5, 5}, {3, 6, 10}}};
  auto two = by_option::ultosc::indicator_by_options<2>(hlc(b), pair, kSome);
  expect_lanes(two, 2, [&](std::size_t i) { return ind::ultosc::indicator(hlc(b), pair[i], kSome); }, more, kSome,
               "ultosc two options");
}

namespace {

// Bars on which the windows go through the rule every few bars, of a kind
// per lane so that the two lanes of a pair take windows afresh at different
// bars: 0 a price every 7th bar and 0 between; 1 and 2 no trade (every price
// the close before) on about 60 % and 10 % of the bars, in stretches of 1 to
// 20; 3 a price every 7th bar and bars a millionth of it between, whose sums
// slid where they are to be taken afresh differ in their last bits, with a
// NaN close a third of the way in, past which its windows no longer sum
// afresh at every bar.
Bars quiet_bars(std::size_t n, unsigned seed, unsigned kind) {
  Bars b = make_bars(n, seed);
  std::mt19937_64 rng(seed + 17);
  if (kind == 0 || kind == 3) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
      if (i % 7 == 0) {
        b.high[i] = b.low[i] = b.close[i];
      } else if (kind == 0) {
        b.high[i] = b.low[i] = b.close[i] = 0.0;
      } else {
        b.close[i] = 1e-4 * (1.0 + unit(rng));
        b.high[i] = b.close[i] + 1e-5 * unit(rng);
        b.low[i] = b.close[i] - 1e-5 * unit(rng);
      }
    }
    if (kind == 3) b.close[n / 3] = NaN;
    return b;
  }
  const double fraction = kind == 1 ? 0.6 : 0.1;
  std::vector<bool> quiet(n, false);
  std::size_t count = 0;
  while (static_cast<double>(count) < fraction * static_cast<double>(n)) {
    const std::size_t start = 1 + rng() % (n - 1), len = 1 + rng() % 20;
    for (std::size_t i = start; i < std::min(n, start + len); ++i) count += !quiet[i], quiet[i] = true;
  }
  for (std::size_t i = 1; i < n; ++i)
    if (quiet[i]) b.high[i] = b.low[i] = b.close[i] = b.close[i - 1];
  return b;
}

// Sixteen assets of the four kinds, of lengths that cross the decisions'
// chunks of bars and join the group one by one.
std::vector<Bars> sixteen_quiet_assets() {
  std::vector<Bars> assets;
  for (unsigned i = 0; i < 16; ++i) assets.push_back(quiet_bars(2300 + 97 * i, 200 + i, i % 4));
  return assets;
}

}  // namespace

// The windows of a pair of lanes taken afresh at different bars, every few
// bars, through whole chunks run again bar by bar: short windows summed
// afresh at every bar beside a slid one, all three slid, a window of one
// bar, a long window past a chunk.
TEST(UltoscLanes, AssetsOnQuietBarsEqualOneSeries) {
  const std::vector<Bars> assets = sixteen_quiet_assets();
  const Bars more = quiet_bars(1500, 9, 1);
  const std::array<std::array<double, 3>, 6> options = {
      {{1, 2, 4}, {2, 4, 8}, {3, 6, 12}, {14, 28, 56}, {1, 1, 1}, {2, 3, 1100}}};
  for (const auto& o : options) {
    const std::string what = "ultosc quiet " + std::to_string(o[0]) + "," + std::to_string(o[2]);
    const auto in = inputs_of<16>(assets);
    auto batch = by_asset::ultosc::indicator_by_assets<16>(in, o, kAll);
    expect_lanes(batch, 16, [&](std::size_t i) { return ind::ultosc::indicator(in[i], o, kAll); }, more, kAll, what);
  }
}

// ---- cci --------------------------------------------------------------------

TEST(CciLanes, AssetsEqualOneSeriesOnEitherSideOfTheEightWaySum) {
  // Assets of other lengths stand at other ring positions; equal lengths (the
  // last case) at one position for every lane.
  const std::vector<Bars> assets = sixteen_assets(700, 37);
  const Bars more = awkward_bars(120, 9);
  for (double period : {1.0, 2.0, 3.0, 14.9, 50.0, 51.0, 60.0}) {
    const std::string what = "cci " + std::to_string(period);
    const auto in = inputs_of<16>(assets);
    auto batch = by_asset::cci::indicator_by_assets<16>(in, {period}, kAll);
    expect_lanes(batch, 16, [&](std::size_t i) { return ind::cci::indicator(in[i], {period}, kAll); }, more, kAll,
                 what);
  }
  std::vector<Bars> equal;
  for (unsigned i = 0; i < 8; ++i) equal.push_back(awkward_bars(900, 40 + i));
  const auto in = inputs_of<8>(equal);
  auto batch = by_asset::cci::indicator_by_assets<8>(in, {20.0}, kSome);
  expect_lanes(batch, 8, [&](std::size_t i) { return ind::cci::indicator(in[i], {20.0}, kSome); }, more, kSome,
               "cci equal lengths");
}

TEST(CciLanes, OptionSetsOfOtherPeriodsInOnePass) {
  const Bars b = awkward_bars(1500, 6);
  const Bars more = awkward_bars(150, 10);
  // Neighbours in a pass have windows of other lengths, sums in other
  // orders (sequential and eight ways, blocks of other counts) and periods
  // of one.
  const std::array<std::array<double, 1>, 16> sets = {
      {{20}, {1}, {5}, {60}, {2}, {3}, {50}, {51}, {100}, {7}, {7}, {8}, {49}, {52}, {1}, {33}}};
  auto batch = by_option::cci::indicator_by_options<16>(hlc(b), sets, kAll);
  expect_lanes(batch, 16, [&](std::size_t i) { return ind::cci::indicator(hlc(b), sets[i], kAll); }, more, kAll,
               "cci options");
  // Passes whose lanes share one period and one ring position, short
  // windows (summed afresh at every bar) among them.
  for (double period : {1.0, 2.0, 3.0, 14.0}) {
    std::array<std::array<double, 1>, 4> four;
    four.fill({period});
    auto same = by_option::cci::indicator_by_options<4>(hlc(b), four, kSome);
    expect_lanes(same, 4, [&](std::size_t i) { return ind::cci::indicator(hlc(b), four[i], kSome); }, more, kSome,
                 "cci equal periods " + std::to_string(period));
  }
}

TEST(CciLanes, FlatWindowsGiveZeroInEveryLane) {
  // Every lane's window holds one price for a stretch: its cci is 0 there,
  // whatever residue its running sum carries.
  const std::vector<Bars> assets = sixteen_assets(800, 13);
  const auto in = inputs_of<16>(assets);
  auto batch = by_asset::cci::indicator_by_assets<16>(in, {5.0}, kAll);
  ASSERT_TRUE(batch);
  for (std::size_t i = 0; i < 16; ++i) {
    const Bars& a = assets[i];
    const std::size_t n = a.size(), still = 2 * n / 3;
    const auto& cci = batch->outputs[i][0];
    // The windows of bars still + 4 .. still + 79 hold one price.
    for (std::size_t bar = still + 4; bar < still + 80; ++bar) EXPECT_EQ(cci[bar - (n - cci.size())], 0.0) << i;
  }
}

// ---- vortex -----------------------------------------------------------------

TEST(VortexLanes, AssetsEqualOneSeriesIncludingDegenerateBars) {
  const std::vector<Bars> assets = sixteen_assets(1600, 61);
  const Bars more = awkward_bars(200, 11);
  for (double period : {1.0, 2.0, 14.0, 5.5, 1500.0}) {
    const std::string what = "vortex " + std::to_string(period);
    const auto in = inputs_of<16>(assets);
    auto batch = by_asset::vortex::indicator_by_assets<16>(in, {period}, kAll);
    expect_lanes(batch, 16, [&](std::size_t i) { return ind::vortex::indicator(in[i], {period}, kAll); }, more, kAll,
                 what);
  }
}

TEST(VortexLanes, OptionSetsShareOneHistory) {
  const Bars b = awkward_bars(3000, 12);
  const Bars more = awkward_bars(100, 13);
  const std::array<std::array<double, 1>, 16> sets = {
      {{14}, {1}, {5.5}, {30}, {1500}, {2}, {14}, {3}, {1100}, {7}, {21}, {1}, {60}, {9}, {10}, {4}}};
  auto batch = by_option::vortex::indicator_by_options<16>(hlc(b), sets, kAll);
  expect_lanes(batch, 16, [&](std::size_t i) { return ind::vortex::indicator(hlc(b), sets[i], kAll); }, more, kAll,
               "vortex options");
  const std::array<std::array<double, 1>, 2> pair = {{{3}, {10}}};
  const bool none[] = {false};
  const orvik::indicator_types::OptionalOutputs no_tr = std::span<const bool>(none);
  auto two = by_option::vortex::indicator_by_options<2>(hlc(b), pair, no_tr);
  expect_lanes(two, 2, [&](std::size_t i) { return ind::vortex::indicator(hlc(b), pair[i], no_tr); }, more, no_tr,
               "vortex without tr");
}

TEST(VortexLanes, AssetsOnQuietBarsEqualOneSeries) {
  const std::vector<Bars> assets = sixteen_quiet_assets();
  const Bars more = quiet_bars(1500, 10, 0);
  for (double period : {1.0, 2.0, 3.0, 14.0, 1100.0}) {
    const std::string what = "vortex quiet " + std::to_string(period);
    const auto in = inputs_of<16>(assets);
    auto batch = by_asset::vortex::indicator_by_assets<16>(in, {period}, kAll);
    expect_lanes(batch, 16, [&](std::size_t i) { return ind::vortex::indicator(in[i], {period}, kAll); }, more, kAll,
                 what);
  }
}

// ---- ao ---------------------------------------------------------------------

namespace {

namespace ao_simd = orvik::indicators::simd_indicators::ao_simd;
namespace road_train = orvik::indicators::simd_indicators::road_train;

Inputs<2> hl(const Bars& b) { return {b.high, b.low}; }

// A lane's state holds the one-series window in the packed ring's rotation:
// the same medians oldest first, the same sums, multipliers and watches.
void expect_same_ao_state(const ind::ao::State& lane, const ind::ao::State& one, const std::string& what) {
  EXPECT_TRUE(lane.buffer.is_valid_ring() && lane.buffer.is_full()) << what;
  EXPECT_TRUE(identical_bits(lane.buffer.to_ordered_vec(), one.buffer.to_ordered_vec())) << what;
  EXPECT_TRUE(identical_bits(lane.short_sum, one.short_sum) && identical_bits(lane.long_sum, one.long_sum)) << what;
  EXPECT_EQ(orvik::json::to_json(lane.watches), orvik::json::to_json(one.watches)) << what;
}

// A walk whose bars `at` have a median of 1e9: the sums must forget it once
// it has left their windows, as the one-series sums do.
Bars with_large(Bars b, std::initializer_list<std::size_t> at) {
  for (const std::size_t i : at) b.high[i] = b.low[i] = b.close[i] = 1e9;
  return b;
}

// Lane i of `batch` equals the one-series call on asset i: outputs, state,
// and the next bars.
void expect_ao_lanes(const auto& batch, const auto& assets, orvik::indicator_types::OptionalOutputs flags,
                     const Bars& more, const std::string& what) {
  ASSERT_TRUE(batch) << what;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const std::string lane = what + " lane " + std::to_string(i);
    auto one = ind::ao::indicator(assets[i], {}, flags);
    ASSERT_TRUE(one) << lane;
    expect_same(batch->outputs[i], one->outputs, lane);
    expect_same_ao_state(batch->states[i].state, one->state.state, lane);
    EXPECT_EQ(batch->states[i].multipliers, one->state.multipliers) << lane;
    auto state = batch->states[i];
    auto a = state.batch_indicator(hl(more), flags);
    auto b = one->state.batch_indicator(hl(more), flags);
    ASSERT_TRUE(a && b) << lane;
    expect_same(*a, *b, lane + " continued");
  }
}

template <std::size_t N>
void expect_ao_frame(const std::vector<Bars>& data, orvik::indicator_types::OptionalOutputs flags, const Bars& more,
                     const std::string& what) {
  std::array<Inputs<2>, N> assets;
  for (std::size_t i = 0; i < N; ++i) assets[i] = hl(data[i]);
  expect_ao_lanes(by_asset::ao::indicator_by_assets<N>(assets, {}, flags), assets, flags, more,
                  what + " x" + std::to_string(N));
}

}  // namespace

// The engine's frame over assets of sixteen lengths (the shortest exactly 35
// bars, the others joining run after run), on walks, on bars with still
// stretches, a high below its low and late NaN bars, and on walks with a
// median of 1e9 mid-series and 10 bars before the end (which the continued
// state must forget), under every selection.
TEST(AoLanes, EngineFrameEqualsOneSeriesOverLengthsDataAndSelections) {
  const bool some[][3] = {{true, true, true}, {false, true, false}, {false, false, true}, {true, false, false}};
  std::vector<orvik::indicator_types::OptionalOutputs> selections{std::nullopt};
  for (const auto& f : some) selections.push_back(std::span<const bool>(f));
  const Bars more = awkward_bars(90, 4);
  enum class Kind { walk, awkward, large };
  struct Data {
    const char* name;
    std::size_t shortest, step;
    Kind kind;
  };
  const Data table[] = {{"walks", 35, 1, Kind::walk},
                        {"awkward", 35, 97, Kind::awkward},
                        {"long", 3000, 301, Kind::awkward},
                        {"large", 366, 23, Kind::large}};
  for (const Data& d : table) {
    std::vector<Bars> data;
    for (unsigned i = 0; i < 16; ++i) {
      const std::size_t n = d.shortest + d.step * ((i * 7) % 16);
      data.push_back(d.kind == Kind::awkward ? awkward_bars(n, 60 + i)
                     : d.kind == Kind::large ? with_large(make_bars(n, 60 + i), {n / 2, n - 10})
                                             : make_bars(n, 60 + i));
    }
    for (const auto& flags : selections) {
      expect_ao_frame<2>(data, flags, more, d.name);
      expect_ao_frame<4>(data, flags, more, d.name);
      expect_ao_frame<16>(data, flags, more, d.name);
    }
    expect_ao_frame<8>(data, std::nullopt, more, d.name);
  }
}

// Every asset is checked before any is computed, in the caller's order, as
// its own call checks it: its length, then its low's length.
TEST(AoLanes, EngineFrameReportsTheFirstFailingAsset) {
  const Bars b = make_bars(60, 3);
  const Inputs<2> whole = hl(b), short_low{b.high, std::span<const double>(b.low).first(40)},
                  short_both{std::span<const double>(b.high).first(34), std::span<const double>(b.low).first(34)};
  using Result = decltype(by_asset::ao::indicator_by_assets<4>({}, {}));
  const auto error = [](const Result& r) {
    return r ? orvik::types::IndicatorError::InvalidIndicatorState : r.error();
  };
  using orvik::types::IndicatorError;
  EXPECT_EQ(error(by_asset::ao::indicator_by_assets<4>({whole, whole, short_low, whole}, {})),
            IndicatorError::InvalidInputs);
  EXPECT_EQ(error(by_asset::ao::indicator_by_assets<4>({whole, short_both, short_low, whole}, {})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error(by_asset::ao::indicator_by_assets<4>({whole, short_low, short_both, whole}, {})),
            IndicatorError::InvalidInputs);
}

// The lane state gathers K states' rings oldest first into one ring at
// slot 0 and scatters them back; the kernel of every width (the engine
// hands asset groups to kernels of up to four lanes) steps K states seeded
// at other bars as cycle_ao steps each.
template <std::size_t K>
void expect_ao_kernel(const std::vector<Bars>& data, std::size_t run) {
  const std::string what = "ao kernel of " + std::to_string(K) + " lanes";
  std::array<ind::ao::State, K> lanes, ones;
  for (std::size_t j = 0; j < K; ++j) {
    const Bars& b = data[j];
    const std::size_t skip = 3 * j;  // rings at other positions
    auto start = ind::ao::indicator({std::span<const double>(b.high).first(35 + skip),
                                     std::span<const double>(b.low).first(35 + skip)},
                                    {});
    ASSERT_TRUE(start) << what;
    lanes[j] = ones[j] = start->state.state;
  }
  std::array<ind::ao::State*, K> refs;
  for (std::size_t j = 0; j < K; ++j) refs[j] = &lanes[j];
  {
    auto packed = ao_simd::SimdState<K>::make(refs);
    EXPECT_EQ(packed.buffer.index, 0u) << what;
    std::array<ind::ao::State, K> copies = lanes;
    std::array<ind::ao::State*, K> copy_refs;
    for (std::size_t j = 0; j < K; ++j) copy_refs[j] = &copies[j];
    packed.write_states(copy_refs);
    for (std::size_t j = 0; j < K; ++j) expect_same_ao_state(copies[j], lanes[j], what + " round trip");
  }
  std::array<std::array<std::vector<double>, 4>, K> lines, expected;
  std::array<std::array<road_train::InWindow, 2>, K> in_windows;
  std::array<std::array<road_train::OutWindow, 4>, K> out_windows;
  std::array<road_train::InList, K> inputs;
  std::array<road_train::OutList, K> outputs;
  for (std::size_t j = 0; j < K; ++j) {
    const Bars& b = data[j];
    const std::size_t from = 35 + 3 * j;
    in_windows[j] = {std::span<const double>(b.high).subspan(from, run),
                     std::span<const double>(b.low).subspan(from, run)};
    for (std::size_t k = 0; k < 4; ++k) {
      lines[j][k].assign(run, 0.0);
      expected[j][k].assign(run, 0.0);
      out_windows[j][k] = lines[j][k];
    }
    inputs[j] = road_train::InList(in_windows[j]);
    outputs[j] = road_train::OutList(out_windows[j]);
    ind::ao::cycle_ao(in_windows[j][0], in_windows[j][1], ones[j], expected[j][0], ind::ao::kShortMultiplier,
                      ind::ao::kLongMultiplier, {expected[j][1], expected[j][2], expected[j][3]});
  }
  ao_simd::next_run<K>(road_train::LaneInputs<K>(inputs), road_train::LaneOutputs<K>(outputs),
                       road_train::LaneStates<ind::ao::State, K>(refs),
                       {ind::ao::kShortMultiplier, ind::ao::kLongMultiplier, true, true, true, true});
  for (std::size_t j = 0; j < K; ++j) {
    const std::string lane = what + " lane " + std::to_string(j);
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_TRUE(identical_bits(lines[j][k], expected[j][k])) << lane << " line " << k;
    expect_same_ao_state(lanes[j], ones[j], lane);
  }
}

// On awkward bars and on walks with a median of 1e9 early in the run (its
// sums forget it within the run) and 20 bars into it (they forget it past
// a run of 33 or 34 bars).
TEST(AoLanes, LaneStateGathersScattersAndStepsEveryWidth) {
  std::vector<Bars> awkward, large;
  for (unsigned i = 0; i < 16; ++i) {
    awkward.push_back(awkward_bars(400, 80 + i));
    large.push_back(with_large(make_bars(400, 80 + i), {38 + 3 * i, 55 + 3 * i}));
  }
  for (const std::vector<Bars>* data : {&awkward, &large}) {
    for (const std::size_t run : {std::size_t{0}, std::size_t{1}, std::size_t{33}, std::size_t{34}, std::size_t{300}}) {
      SCOPED_TRACE(std::string(data == &large ? "large " : "awkward ") + std::to_string(run));
      expect_ao_kernel<1>(*data, run);
      expect_ao_kernel<2>(*data, run);
      expect_ao_kernel<4>(*data, run);
      expect_ao_kernel<8>(*data, run);
      expect_ao_kernel<16>(*data, run);
    }
  }
}

}  // namespace test_multi_input_lanes
