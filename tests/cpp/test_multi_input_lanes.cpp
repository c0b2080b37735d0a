// The lane kernels of ultosc, cci and vortex against their one-series calls,
// bit for bit: outputs, saved states (rings in the one-series layout) and the
// states' continuation. Assets of sixteen lengths join one by one, so every
// lane runs in groups of 1, 2, 4, 8 and 16 over several runs, with rings at
// different positions; option sets of sixteen periods do the same over one
// series. The series cross the kernels' blocks of bars and hold NaN bars, flat
// stretches and bars whose high is below their low.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/ultosc.hpp"
#include "indicators/vortex.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(cci)
ORVIK_BATCH_FORMS(ultosc)
ORVIK_BATCH_FORMS(vortex)

namespace {

namespace ind = orvik::indicators;
namespace by_asset = orvik::indicators::simd_indicators::by_asset;
namespace by_option = orvik::indicators::simd_indicators::by_option;
using orvik::indicator_types::Inputs;
using orvik::test::Bars;
using orvik::test::expect_same;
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
  const std::array<std::array<double, 1>, 4> four = {{{14}, {14}, {14}, {14}}};
  auto same = by_option::cci::indicator_by_options<4>(hlc(b), four, kSome);
  expect_lanes(same, 4, [&](std::size_t i) { return ind::cci::indicator(hlc(b), four[i], kSome); }, more, kSome,
               "cci equal periods");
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
