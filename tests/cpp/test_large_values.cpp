// A value far larger than the rest of its window in the sums of changes,
// moves, pressures and true ranges (cmo, ef, kama, vhf, ultosc, vortex): a
// state saved while its window holds such a value goes on as one call over
// the whole series does, in both lane forms too. The sums of changes
// (window_watch.hpp, change_watch.hpp) forget an infinity once it has left,
// on every path, and so do ultosc's and vortex's; a path is taken afresh
// once a large change has left it, whether the window left behind is still
// or moved, and never on a walk of prices, however its changes vary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "indicators/cmo.hpp"
#include "indicators/ef.hpp"
#include "indicators/kama.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/ultosc.hpp"
#include "indicators/vhf.hpp"
#include "indicators/vortex.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(cmo)
ORVIK_BATCH_FORMS(ef)
ORVIK_BATCH_FORMS(kama)
ORVIK_BATCH_FORMS(vhf)
ORVIK_BATCH_FORMS(ultosc)
ORVIK_BATCH_FORMS(vortex)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_large_values {

namespace {

namespace ind = orvik::indicators;
namespace by_asset = orvik::indicators::simd_indicators::by_asset;
namespace by_option = orvik::indicators::simd_indicators::by_option;
using orvik::indicator_types::Inputs;
using orvik::indicator_types::OptionalOutputs;
using orvik::test::Bars;
using orvik::test::FlagList;
using orvik::test::identical_bits;
using orvik::test::Inf;
using orvik::test::make_bars;
using orvik::test::Vec;

constexpr std::size_t kBars = 240;
constexpr std::size_t kLarge = 60;  // the bar whose prices are multiplied

// Bars whose prices at `at` are `factor` times their level.
Bars bars_with(unsigned seed, std::size_t at, double factor) {
  Bars b = make_bars(kBars, seed);
  for (Vec* v : {&b.high, &b.low, &b.close}) (*v)[at] *= factor;
  return b;
}

// The series an indicator reads (the closes alone, or high, low and close),
// bars from .. to - 1.
template <std::size_t N>
Inputs<N> inputs(const Bars& b, std::size_t from = 0, std::size_t to = Bars::kEnd) {
  if constexpr (N == 1) return {Bars::part(b.close, from, to)};
  else return b.hlc(from, to);
}

// One indicator's calls, for the table below.
template <class State, std::size_t N, std::size_t O>
struct Forms {
  using Calc = orvik::types::Result<orvik::indicator_types::Calculation<State>>;
  using Batch = orvik::types::Result<orvik::indicator_types::BatchCalculation<State>>;
  Calc (*one)(const Inputs<N>&, const std::array<double, O>&, OptionalOutputs);
  Batch (*assets)(const std::array<Inputs<N>, 2>&, const std::array<double, O>&, OptionalOutputs);
  Batch (*options)(const Inputs<N>&, const std::array<std::array<double, O>, 2>&, OptionalOutputs);
};

template <class State>
std::string json(const State& s) {
  return orvik::json::to_json(s);
}

// Cut at `cut`, its window still holding bar kLarge: the state saved,
// restored and streamed in pieces gives the one call's cells and state bit
// for bit; so do the lane of `bars` among the assets and its lane among the
// option sets (beside `other`).
template <class State, std::size_t N, std::size_t O>
void continues(const std::string& what, const Forms<State, N, O>& f, const std::array<double, O>& opts,
               const std::array<double, O>& other, OptionalOutputs flags, std::size_t cut) {
  const Bars b = bars_with(7, kLarge, 1e6);
  auto whole = f.one(inputs<N>(b), opts, flags);
  auto head = f.one(inputs<N>(b, 0, cut), opts, flags);
  ASSERT_TRUE(whole && head) << what;
  auto restored = orvik::json::from_json<State>(json(head->state));
  ASSERT_TRUE(restored) << what;
  State s = *restored;
  std::vector<Vec> streamed(whole->outputs.size());
  for (std::size_t at = cut; at < kBars; at += 7) {
    auto out = s.batch_indicator(inputs<N>(b, at, std::min(at + 7, kBars)), flags);
    ASSERT_TRUE(out) << what;
    for (std::size_t k = 0; k < out->size(); ++k)
      streamed[k].insert(streamed[k].end(), (*out)[k].begin(), (*out)[k].end());
  }
  for (std::size_t k = 0; k < whole->outputs.size(); ++k) {
    const std::span<const double> line = whole->outputs[k];
    if (line.empty()) continue;
    EXPECT_TRUE(identical_bits(line.last(streamed[k].size()), streamed[k])) << what << ", line " << k;
  }
  EXPECT_EQ(json(s), json(whole->state)) << what;

  const Bars shorter = make_bars(kBars - 13, 8);
  auto assets = f.assets({inputs<N>(shorter), inputs<N>(b)}, opts, flags);
  auto sets = f.options(inputs<N>(b), {other, opts}, flags);
  ASSERT_TRUE(assets && sets) << what;
  for (std::size_t k = 0; k < whole->outputs.size(); ++k) {
    EXPECT_TRUE(identical_bits(assets->outputs[1][k], whole->outputs[k])) << what << ", asset lane, line " << k;
    EXPECT_TRUE(identical_bits(sets->outputs[1][k], whole->outputs[k])) << what << ", option lane, line " << k;
  }
  EXPECT_EQ(json(assets->states[1]), json(whole->state)) << what;
  EXPECT_EQ(json(sets->states[1]), json(whole->state)) << what;
}

const bool kOne[] = {true};
const bool kTwo[] = {true, true};

TEST(LargeValues, ASavedWindowHoldingOneGoesOnAsOneCall) {
  const OptionalOutputs none = std::nullopt, one = std::span<const bool>(kOne), two = std::span<const bool>(kTwo);
  continues<ind::cmo::IndicatorState, 1, 1>(
      "cmo", {ind::cmo::indicator, by_asset::cmo::indicator_by_assets<2>, by_option::cmo::indicator_by_options<2>},
      {5.0}, {9.0}, none, kLarge + 3);
  continues<ind::ef::IndicatorState, 1, 1>(
      "ef", {ind::ef::indicator, by_asset::ef::indicator_by_assets<2>, by_option::ef::indicator_by_options<2>},
      {5.0}, {9.0}, none, kLarge + 3);
  continues<ind::kama::IndicatorState, 1, 1>(
      "kama", {ind::kama::indicator, by_asset::kama::indicator_by_assets<2>, by_option::kama::indicator_by_options<2>},
      {5.0}, {9.0}, one, kLarge + 3);
  // Two option sets of one period: the lane engine's rows, not a call per set.
  continues<ind::vhf::IndicatorState, 1, 1>(
      "vhf", {ind::vhf::indicator, by_asset::vhf::indicator_by_assets<2>, by_option::vhf::indicator_by_options<2>},
      {5.0}, {5.0}, none, kLarge + 3);
  continues<ind::ultosc::IndicatorState, 3, 3>("ultosc",
                                               {ind::ultosc::indicator, by_asset::ultosc::indicator_by_assets<2>,
                                                by_option::ultosc::indicator_by_options<2>},
                                               {2.0, 3.0, 7.0}, {4.0, 5.0, 9.0}, two, kLarge + 3);
  continues<ind::vortex::IndicatorState, 3, 1>("vortex",
                                               {ind::vortex::indicator, by_asset::vortex::indicator_by_assets<2>,
                                                by_option::vortex::indicator_by_options<2>},
                                               {5.0}, {9.0}, one, kLarge + 3);
}

// Sums that watch what they take in (window_watch.hpp) forget an infinity
// too: at bar 30 it makes them NaN while it is in the window (its range
// leaves as inf - inf), and once it and the large value at bar kLarge have
// left, every line is the clean series' again (within 1e-9 of its largest
// magnitude), on every path alike.
template <class State, std::size_t N, std::size_t O>
void forgotten(const std::string& what, const Forms<State, N, O>& f, const std::array<double, O>& opts,
               OptionalOutputs flags, std::size_t reach) {
  Bars b = bars_with(9, kLarge, 1e6);
  for (Vec* v : {&b.high, &b.close}) (*v)[30] = Inf;
  const Bars clean = make_bars(kBars, 9);
  auto whole = f.one(inputs<N>(b), opts, flags);
  auto plain = f.one(inputs<N>(clean), opts, flags);
  auto assets = f.assets({inputs<N>(clean), inputs<N>(b)}, opts, flags);
  auto sets = f.options(inputs<N>(b), {opts, opts}, flags);
  ASSERT_TRUE(whole && plain && assets && sets) << what;
  for (std::size_t k = 0; k < whole->outputs.size(); ++k) {
    ASSERT_GT(whole->outputs[k].size(), kBars - kLarge - reach) << what << ", line " << k;
    const std::span<const double> got = std::span<const double>(whole->outputs[k]).last(kBars - kLarge - reach);
    const std::span<const double> want = std::span<const double>(plain->outputs[k]).last(got.size());
    double scale = 0.0;
    for (const double v : want) scale = std::max(scale, std::fabs(v));
    for (std::size_t t = 0; t < got.size(); ++t)
      EXPECT_LE(std::fabs(got[t] - want[t]), 1e-9 * scale) << what << ", line " << k << ", cell " << t;
    EXPECT_TRUE(identical_bits(assets->outputs[1][k], whole->outputs[k])) << what << ", asset lane, line " << k;
    EXPECT_TRUE(identical_bits(sets->outputs[0][k], whole->outputs[k])) << what << ", option lane, line " << k;
  }
}

TEST(LargeValues, AnInfinityInWatchedSumsIsForgottenOnceItHasLeft) {
  const OptionalOutputs one = std::span<const bool>(kOne), two = std::span<const bool>(kTwo);
  forgotten<ind::ultosc::IndicatorState, 3, 3>("ultosc",
                                               {ind::ultosc::indicator, by_asset::ultosc::indicator_by_assets<2>,
                                                by_option::ultosc::indicator_by_options<2>},
                                               {2.0, 3.0, 7.0}, two, 10);
  forgotten<ind::vortex::IndicatorState, 3, 1>("vortex",
                                               {ind::vortex::indicator, by_asset::vortex::indicator_by_assets<2>,
                                                by_option::vortex::indicator_by_options<2>},
                                               {5.0}, one, 10);
}

// A close of +inf at bar 30 makes the sums of changes infinite, then NaN
// (inf - inf) once its changes leave; from the bar after they have left, the
// sums are the window's own: every cell within 1e-9 of the same bars
// without it, in the one call and both lane forms alike, bit for bit.
template <class State, std::size_t O>
void forgets_infinity(const std::string& what, const Forms<State, 1, O>& f, const std::array<double, O>& opts,
                      std::size_t reach, OptionalOutputs flags, std::size_t line) {
  const Bars clean = make_bars(kBars, 9);
  Bars b = clean;
  b.close[30] = Inf;
  auto whole = f.one(inputs<1>(b), opts, flags);
  auto want = f.one(inputs<1>(clean), opts, flags);
  auto assets = f.assets({inputs<1>(clean), inputs<1>(b)}, opts, flags);
  auto sets = f.options(inputs<1>(b), {opts, opts}, flags);
  ASSERT_TRUE(whole && want && assets && sets) << what;
  const std::size_t tail = kBars - 30 - reach;
  EXPECT_LE(orvik::test::relative_gap(whole->outputs[line], want->outputs[line], tail), 1e-9) << what;
  EXPECT_TRUE(identical_bits(assets->outputs[1][line], whole->outputs[line])) << what;
  EXPECT_TRUE(identical_bits(sets->outputs[0][line], whole->outputs[line])) << what;
}

TEST(LargeValues, AnInfinityLeavesTheSumsOfChanges) {
  const OptionalOutputs none = std::nullopt, one = std::span<const bool>(kOne);
  // Windows of 5 changes: 7 bars past the infinity's, 6 for ef and kama's
  // path (one value in front of the changes) and vhf's.
  forgets_infinity<ind::cmo::IndicatorState, 1>(
      "cmo", {ind::cmo::indicator, by_asset::cmo::indicator_by_assets<2>, by_option::cmo::indicator_by_options<2>},
      {5.0}, 7, none, 0);
  forgets_infinity<ind::ef::IndicatorState, 1>(
      "ef", {ind::ef::indicator, by_asset::ef::indicator_by_assets<2>, by_option::ef::indicator_by_options<2>},
      {5.0}, 6, none, 0);
  // kama's average keeps the infinity (a recursive line); its ratio does not.
  forgets_infinity<ind::kama::IndicatorState, 1>(
      "kama", {ind::kama::indicator, by_asset::kama::indicator_by_assets<2>, by_option::kama::indicator_by_options<2>},
      {5.0}, 6, one, 1);
  forgets_infinity<ind::vhf::IndicatorState, 1>(
      "vhf", {ind::vhf::indicator, by_asset::vhf::indicator_by_assets<2>, by_option::vhf::indicator_by_options<2>},
      {5.0}, 6, none, 0);
}

// The efficiency ratio's path (period 2, so the path covers three values):
// after 12345678.9 has left, which leaves a residue in a slid path, the path
// is the window's own (seed_path's sum), whether that window is all zeros
// or holds a move of 0.5; a window of at most three values is summed afresh
// at every bar, so on a walk of prices whose changes shrink from 239 to
// below 1 too the path is the window's own, where ef::step would have
// carried a residue.
TEST(LargeValues, APathIsTakenAfreshOnceALargeChangeHasLeftIt) {
  struct Case {
    const char* what;
    Vec x;
    bool fresh;
  };
  const Case cases[] = {
      {"zeros", {0.3, 0.1, 12345678.9, 0.0, 0.0, 0.0}, true},
      {"a move", {0.3, 0.1, 12345678.9, 0.0, 0.0, 0.5}, true},
      {"a walk of prices", {13.8, 252.9, 85.2, 84.93, 85.7, 85.17}, true},
  };
  for (const Case& c : cases) {
    auto r = ind::ef::indicator({std::span<const double>(c.x)}, {2.0});
    ASSERT_TRUE(r) << c.what;
    double slid = ind::ef::seed_path(c.x, 2);
    for (std::size_t t = 3; t < c.x.size(); ++t) ind::ef::step(slid, c.x[t], c.x[t - 1], c.x[t - 2], c.x[t - 3]);
    const double fresh = ind::ef::seed_path(std::span<const double>(c.x).last(3), 2);
    EXPECT_TRUE(identical_bits(r->state.sum, c.fresh ? fresh : slid)) << c.what;
    EXPECT_FALSE(identical_bits(slid, fresh)) << c.what << ": the case does not tell the two apart";
  }
}

}  // namespace

}  // namespace test_large_values
