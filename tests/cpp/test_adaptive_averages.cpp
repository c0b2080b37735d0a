// Efficiency ratio, Kaufman's adaptive average and the variable index
// dynamic average: worked values, the one order of the carried path,
// the refusal of NaN and too-short periods in every form, the vidya lanes
// bit for bit, a value far larger than the rest of vidya's windows leaving
// them, and refused saved states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "indicators/ef.hpp"
#include "indicators/kama.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stddev.hpp"
#include "indicators/vidya.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(ef)
ORVIK_BATCH_FORMS(kama)
ORVIK_BATCH_FORMS(vidya)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_adaptive_averages {

namespace {

namespace ef = orvik::indicators::ef;
namespace kama = orvik::indicators::kama;
namespace vidya = orvik::indicators::vidya;
namespace simd = orvik::indicators::simd_indicators;
using orvik::indicator_types::Inputs;
using orvik::types::IndicatorError;
using orvik::test::FlagList;
using orvik::test::expect_same;
using orvik::test::in;
using orvik::test::NaN;
using orvik::test::walk;

using Series = std::vector<double>;

const FlagList kAll = {true, true, true, true};

// ---- worked values --------------------------------------------------------

TEST(AdaptiveAverages, KamaAndRatioWorkedValues) {
  struct Case {
    Series x;
    double period;
    Series kama, ratio;
    double sum;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4}, 1, {1.4444444444444442, 2.135802469135802, 2.9643347050754456}, {1, 1, 1}, 1},
      {{1, 2, 3, 4}, 2, {2.4444444444444446, 3.1358024691358026}, {1, 1}, 2},
      {{1, 3, 2, 4, 3, 5}, 3, {2.3626222684703433, 2.365275245500644, 2.842980179136406}, {0.6, 0, 0.6}, 5},
      {{5, 5, 5, 5}, 2, {5, 5}, {0, 0}, 0},
      // A window of one change is summed afresh at every bar: the path is
      // 2^-52, the net move's own (carried, (4 + 2^-52) - 4 would round to 0,
      // which the divisor's larger of path and move also reads as ratio 1).
      {{-3, 1, 1 + 0x1p-52}, 1, {-1.2222222222222232, -0.23456790123456883}, {1, 1}, 0x1p-52},
      // The same where the price leaving (-1) is far larger than those the
      // window keeps (0, 1e-20): the path is taken afresh, 1e-20, not carried.
      {{-1, 0, 1e-20}, 1, {-0.5555555555555558, -0.30864197530864224}, {1, 1}, 1e-20},
      {{1, 2, 3, 4}, 2.9, {2.4444444444444446, 3.1358024691358026}, {1, 1}, 2},
  };
  const FlagList with_ef = {true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    auto k = kama::indicator(in(c.x), {c.period}, with_ef);
    ASSERT_TRUE(k);
    expect_same(k->outputs[0], c.kama);
    expect_same(k->outputs[1], c.ratio);
    EXPECT_EQ(k->state.state.sum, c.sum);
    auto e = ef::indicator(in(c.x), {c.period});
    ASSERT_TRUE(e);
    expect_same(e->outputs[0], c.ratio);
    EXPECT_EQ(e->state.sum, c.sum);
  }
}

TEST(AdaptiveAverages, KamaRatioOnlyWhenFirstFlagIsTrue) {
  const Series x = walk(30, 1);
  for (const FlagList& flags : {FlagList{}, FlagList{false}, FlagList{false, true}}) {
    auto k = kama::indicator(in(x), {5}, flags);
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->outputs[1].empty());
  }
  auto k = kama::indicator(in(x), {5}, FlagList{true, false});
  auto e = ef::indicator(in(x), {5});
  ASSERT_TRUE(k && e);
  expect_same(k->outputs[1], e->outputs[0]);
}

// Every path adds the entering change first and subtracts the leaving one
// after. Here the other order, the difference of the two changes first,
// ends the path of four changes an ulp above 1.5 (ratio 0.2); every lane
// gives the one-series path 1.5 and ratio 0.20000000000000004, over assets
// and option sets. (A window of at most three changes is summed afresh at
// every bar, where the order cannot show.)
TEST(AdaptiveAverages, LanesCarryThePathInTheOneSeriesOrder) {
  const Series x = {0.1, 0.8, 0.3, 0.3, 0.9, 0.5};
  const FlagList with_ef = {true};
  auto one = kama::indicator(in(x), {4}, with_ef);
  ASSERT_TRUE(one);
  expect_same(one->outputs[1], {0.4444444444444444, 0.20000000000000004});
  EXPECT_EQ(one->state.state.sum, 1.5);
  // The last bar's changes: the two orders part here.
  const double path = 1.8000000000000003, entering = std::fabs(0.5 - 0.9), leaving = std::fabs(0.8 - 0.1);
  EXPECT_EQ((entering + path) - leaving, 1.5);
  EXPECT_EQ(path + (entering - leaving), 1.5000000000000002);

  std::array<Inputs<1>, 4> assets;
  assets.fill(in(x));
  auto lanes = simd::by_asset::kama::indicator_by_assets<4>(assets, {4}, with_ef);
  auto ratio_lanes = simd::by_asset::ef::indicator_by_assets<4>(assets, {4});
  auto option_lanes = simd::by_option::kama::indicator_by_options<2>(in(x), {{{4}, {4}}}, with_ef);
  auto ratio_options = simd::by_option::ef::indicator_by_options<2>(in(x), {{{4}, {4}}});
  ASSERT_TRUE(lanes && ratio_lanes && option_lanes && ratio_options);
  for (std::size_t i = 0; i < 4; ++i) {
    expect_same(lanes->outputs[i][0], one->outputs[0]);
    expect_same(lanes->outputs[i][1], one->outputs[1]);
    EXPECT_EQ(lanes->states[i].state.sum, 1.5);
    expect_same(ratio_lanes->outputs[i][0], one->outputs[1]);
    EXPECT_EQ(ratio_lanes->states[i].sum, 1.5);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    expect_same(option_lanes->outputs[i][0], one->outputs[0]);
    expect_same(option_lanes->outputs[i][1], one->outputs[1]);
    expect_same(ratio_options->outputs[i][0], one->outputs[1]);
    EXPECT_EQ(ratio_options->states[i].sum, 1.5);
  }
}

// Options (2, 5) over one series: each lane reads its own lookback and equals
// the by-asset result for its period.
TEST(AdaptiveAverages, OptionLanesMatchAssetLanesPerPeriod) {
  const Series x = walk(40, 2);
  const FlagList with_ef = {true};
  auto by_opt = simd::by_option::kama::indicator_by_options<2>(in(x), {{{2}, {5}}}, with_ef);
  auto ef_opt = simd::by_option::ef::indicator_by_options<2>(in(x), {{{2}, {5}}});
  ASSERT_TRUE(by_opt && ef_opt);
  for (const double p : {2.0, 5.0}) {
    const std::size_t i = p == 2.0 ? 0 : 1;
    auto by_asset = simd::by_asset::kama::indicator_by_assets<2>({in(x), in(x)}, {p}, with_ef);
    ASSERT_TRUE(by_asset);
    expect_same(by_opt->outputs[i][0], by_asset->outputs[0][0]);
    expect_same(by_opt->outputs[i][1], by_asset->outputs[0][1]);
    expect_same(ef_opt->outputs[i][0], by_asset->outputs[0][1]);
    EXPECT_EQ(by_opt->states[i].state.sum, by_asset->states[0].state.sum);
  }
}

// ---- refused options ---------------------------------------------------------

TEST(AdaptiveAverages, RatioPeriodsAreCheckedInEveryForm) {
  const Series x = walk(10, 3), empty;
  struct Case {
    double period;
    const Series* series;
    IndicatorError one, lanes;
  };
  const std::vector<Case> cases = {
      {NaN, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {0.5, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {0.5, &empty, IndicatorError::InvalidOptions, IndicatorError::NotEnoughData},  // lanes: length first
      {1e20, &x, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
      {INFINITY, &x, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
      {10, &x, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    const Inputs<1> s = in(*c.series);
    EXPECT_EQ(ef::indicator(s, {c.period}).error(), c.one);
    EXPECT_EQ(kama::indicator(s, {c.period}).error(), c.one);
    EXPECT_EQ(simd::by_asset::ef::indicator_by_assets<2>({s, s}, {c.period}).error(), c.lanes);
    EXPECT_EQ(simd::by_asset::kama::indicator_by_assets<2>({s, s}, {c.period}).error(), c.lanes);
    EXPECT_EQ(simd::by_option::ef::indicator_by_options<2>(s, {{{2}, {c.period}}}).error(), c.lanes);
    EXPECT_EQ(simd::by_option::kama::indicator_by_options<2>(s, {{{c.period}, {2}}}).error(), c.lanes);
  }
}

// The option tests on the doubles let a NaN period or a long period below 2
// through; no window serves them, so they are refused in every form. A NaN
// alpha fails the test of alpha itself, in its place among the checks.
TEST(AdaptiveAverages, VidyaOptionsAreCheckedInEveryForm) {
  const Series x = walk(30, 4), short_x = walk(3, 4);
  struct Case {
    std::array<double, 3> o;
    const Series* series;
    IndicatorError one, lanes;
  };
  const std::vector<Case> cases = {
      {{3, 10, 0}, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{3, 10, 1}, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{0.5, 10, 0.2}, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{10, 10, 0.2}, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{10, 5, 0.5}, &short_x, IndicatorError::InvalidOptions, IndicatorError::NotEnoughData},
      {{3, 5, 0.5}, &short_x, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
      {{1, 1.5, 0.2}, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{1, NaN, 0.2}, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{NaN, 10, 0.2}, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{3, 10, NaN}, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{3, 10, -NaN}, &x, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{3, 5, NaN}, &short_x, IndicatorError::InvalidOptions, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.o[0] + c.o[1]);
    const Inputs<1> s = in(*c.series);
    EXPECT_EQ(vidya::indicator(s, c.o).error(), c.one);
    EXPECT_EQ(simd::by_asset::vidya::indicator_by_assets<2>({s, s}, c.o).error(), c.lanes);
    EXPECT_EQ(simd::by_option::vidya::indicator_by_options<2>(s, {{{3, 10, 0.2}, c.o}}).error(), c.lanes);
  }
}

// ---- vidya ---------------------------------------------------------------

TEST(AdaptiveAverages, VidyaEdges) {
  // n = long: the seed alone, the short warm-up values, no long values.
  const Series ten = walk(10, 5);
  auto r = vidya::indicator(in(ten), {3, 10, 0.2}, kAll);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0].size(), 1u);
  EXPECT_EQ(r->outputs[1].size(), 7u);
  EXPECT_TRUE(r->outputs[2].empty());
  EXPECT_EQ(r->outputs[3].size(), 7u);
  EXPECT_TRUE(r->outputs[4].empty());

  // A constant input is its own average; its first window has no deviation,
  // so the seed is x[l - 2].
  auto c = vidya::indicator(in(Series(20, 7.0)), {3, 10, 0.2});
  ASSERT_TRUE(c);
  for (double v : c->outputs[0]) EXPECT_EQ(v, 7.0);

  // Periods truncating to one count: the ratio is exactly 1.
  const Series x = walk(20, 6);
  auto same = vidya::indicator(in(x), {3, 3.5, 0.5});
  ASSERT_TRUE(same);
  double v = same->outputs[0][0];
  for (std::size_t t = 3; t < x.size(); ++t) {
    v = std::fma(x[t] - v, 0.5, v);
    EXPECT_EQ(same->outputs[0][t - 2], v);
  }
}

// A missing bar anywhere in the first long window: the seed reads its sums,
// NaN from that bar on, and the average is NaN from its first value on, on
// every path (the factor of a NaN ratio, 0, would otherwise hold the seed).
TEST(AdaptiveAverages, VidyaIsNaNForGoodAfterAMissingBarInItsFirstWindow) {
  const std::array<double, 3> o = {5, 20, 0.2};
  const Series clean = walk(80, 9);
  for (const std::size_t gap : {std::size_t{0}, std::size_t{5}, std::size_t{17}, std::size_t{19}}) {
    SCOPED_TRACE(gap);
    Series x = clean;
    x[gap] = NaN;
    const auto all_nan = [](const auto& line) {
      return !line.empty() && std::all_of(line.begin(), line.end(), [](double v) { return std::isnan(v); });
    };
    auto one = vidya::indicator(in(x), o, kAll);
    ASSERT_TRUE(one);
    EXPECT_TRUE(all_nan(one->outputs[0]));
    auto first = vidya::indicator(in(Series(x.begin(), x.begin() + 20)), o);
    ASSERT_TRUE(first);
    EXPECT_TRUE(all_nan(first->outputs[0]));
    const Series rest(x.begin() + 20, x.end());
    auto more = first->state.batch_indicator(in(rest));
    ASSERT_TRUE(more);
    EXPECT_TRUE(all_nan((*more)[0]));
    auto assets = simd::by_asset::vidya::indicator_by_assets<2>({in(x), in(clean)}, o, kAll);
    ASSERT_TRUE(assets);
    EXPECT_TRUE(all_nan(assets->outputs[0][0]));
    auto clean_one = vidya::indicator(in(clean), o, kAll);
    ASSERT_TRUE(clean_one);
    for (std::size_t k = 0; k < 5; ++k) expect_same(assets->outputs[1][k], clean_one->outputs[k]);
    auto sets = simd::by_option::vidya::indicator_by_options<2>(in(x), {{{3, 10, 0.5}, o}}, kAll);
    ASSERT_TRUE(sets);
    EXPECT_TRUE(all_nan(sets->outputs[1][0]));
    for (std::size_t k = 0; k < 5; ++k) expect_same(sets->outputs[1][k], one->outputs[k]);
  }
}

// The smoothing factor from the two deviations, over one series and over a
// pair of lanes alike: alpha times their ratio held at `most` (the smallest
// subnormal over itself a ratio of 1), alpha where both are 0, most * alpha
// where only the long one is 0, and 0 where the ratio is NaN (either
// deviation NaN, or both infinite).
TEST(AdaptiveAverages, VidyaFactorOfItsDeviations) {
  const double alpha = 0.25, most = 2.0, tiny = 5e-324, inf = std::numeric_limits<double>::infinity();
  struct Case {
    double short_dev, long_dev, factor;
  };
  const Case cases[] = {
      {0.0, 0.0, alpha},           {0.0, 2.0, 0.0},           {1.0, 2.0, 0.5 * alpha},
      {3.0, 1.0, most * alpha},    {2.0, 0.0, most * alpha},  {tiny, tiny, alpha},
      {tiny, 0.0, most * alpha},   {0.0, tiny, 0.0},          {inf, 2.0, most * alpha},
      {inf, inf, 0.0},             {NaN, 0.0, 0.0},           {0.0, NaN, 0.0},
      {NaN, NaN, 0.0},             {2.0, inf, 0.0},
  };
  using Two = orvik::numeric::Lanes<2>;
  const auto pair = [](double a, double b) {
    Two v;
    v.p[0] = orvik::numeric::v2d{a, b};
    return v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.short_dev << " over " << c.long_dev);
    EXPECT_EQ(vidya::factor(c.short_dev, c.long_dev, alpha, most), c.factor);
    // Beside each other case in the other lane.
    for (const Case& d : cases) {
      const Two k = vidya::factor(pair(c.short_dev, d.short_dev), pair(c.long_dev, d.long_dev), Two::splat(alpha),
                                  Two::splat(most));
      EXPECT_EQ(k[0], c.factor);
      EXPECT_EQ(k[1], d.factor);
    }
  }
}

TEST(AdaptiveAverages, VidyaStillShortWindowHoldsTheAverage) {
  // A moving history, then four equal values: the short window of 3 is
  // still while the long one of 10 still moves. Its deviation is 0 (the sums
  // gave the root of their residue), so the factor is 0 and the average
  // holds, on every path; the long window's deviation stays its own.
  Series x = walk(200, 8);
  for (int k = 0; k < 4; ++k) x.push_back(x.back());
  const std::array<double, 3> o = {3, 10, 0.2};
  auto r = vidya::indicator(in(x), o, kAll);
  auto lanes = simd::by_option::vidya::indicator_by_options<2>(in(x), {{{2, 9, 0.5}, o}}, kAll);
  ASSERT_TRUE(r && lanes);
  const std::size_t n = r->outputs[0].size();
  for (std::size_t k = n - 2; k < n; ++k) {
    EXPECT_EQ(r->outputs[3][r->outputs[3].size() - (n - k)], 0.0);  // short deviation
    EXPECT_GT(r->outputs[4][r->outputs[4].size() - (n - k)], 0.0);  // long deviation
    EXPECT_EQ(r->outputs[0][k], r->outputs[0][k - 1]);
  }
  expect_same(lanes->outputs[1][0], r->outputs[0]);
}

TEST(AdaptiveAverages, VidyaLanesEqualTheOneSeriesPath) {
  const Series x = walk(30, 7);
  const std::array<std::array<double, 3>, 4> sets = {{{5, 30, 0.2}, {3, 10, 0.2}, {2, 20, 0.5}, {2.9, 10.5, 0.7}}};
  auto lanes = simd::by_option::vidya::indicator_by_options<4>(in(x), sets, kAll);
  ASSERT_TRUE(lanes);
  for (std::size_t i = 0; i < 4; ++i) {
    auto one = vidya::indicator(in(x), sets[i], kAll);
    ASSERT_TRUE(one);
    for (std::size_t k = 0; k < 5; ++k) expect_same(lanes->outputs[i][k], one->outputs[k]);
    EXPECT_EQ(orvik::json::to_json(lanes->states[i]), orvik::json::to_json(one->state));
  }
  EXPECT_EQ(lanes->outputs[0][0].size(), 1u);
  EXPECT_EQ(lanes->outputs[0][1].size(), 25u);

  // Assets of different lengths, in every group size the engine forms.
  std::vector<Series> series;
  std::array<Inputs<1>, 16> assets;
  for (std::size_t i = 0; i < 16; ++i) series.push_back(walk(10 + 3 * i, 8 + i));
  for (std::size_t i = 0; i < 16; ++i) assets[i] = in(series[i]);
  auto by_asset = simd::by_asset::vidya::indicator_by_assets<16>(assets, {3, 10, 0.2}, FlagList{false, true});
  ASSERT_TRUE(by_asset);
  for (std::size_t i = 0; i < 16; ++i) {
    auto one = vidya::indicator(assets[i], {3, 10, 0.2}, FlagList{false, true});
    ASSERT_TRUE(one);
    for (std::size_t k = 0; k < 5; ++k) expect_same(by_asset->outputs[i][k], one->outputs[k]);
  }
}

// Lanes of one option set whose short window is summed afresh at every bar
// run side by side in pairs, two bars at a time: runs of odd and even
// lengths, and a spike whose leaving takes the long windows afresh and
// splits the pairs' stretches, give each lane the one-series bits.
TEST(AdaptiveAverages, VidyaPairedLanesEqualTheOneSeriesPath) {
  for (const std::array<double, 3> o : {std::array<double, 3>{1, 5, 0.3}, {2, 7, 0.5}, {3, 11, 0.2}}) {
    for (const std::size_t n : {12u, 13u, 40u, 41u}) {
      SCOPED_TRACE(testing::Message() << "short " << o[0] << ", " << n << " bars");
      Series x = walk(n, 3 + n);
      x[n / 2] = 1e9;
      const std::array<std::array<double, 3>, 4> sets = {o, o, o, o};
      auto lanes = simd::by_option::vidya::indicator_by_options<4>(in(x), sets, kAll);
      std::vector<Series> series;
      std::array<Inputs<1>, 4> assets;
      for (std::size_t i = 0; i < 4; ++i) series.push_back(i == 0 ? x : walk(n, 50 + i));
      for (std::size_t i = 0; i < 4; ++i) assets[i] = in(series[i]);
      auto by_asset = simd::by_asset::vidya::indicator_by_assets<4>(assets, o, kAll);
      ASSERT_TRUE(lanes && by_asset);
      for (std::size_t i = 0; i < 4; ++i) {
        auto one = vidya::indicator(in(x), o, kAll);
        auto own = vidya::indicator(assets[i], o, kAll);
        ASSERT_TRUE(one && own);
        for (std::size_t k = 0; k < 5; ++k) {
          expect_same(lanes->outputs[i][k], one->outputs[k]);
          expect_same(by_asset->outputs[i][k], own->outputs[k]);
        }
        EXPECT_EQ(orvik::json::to_json(lanes->states[i]), orvik::json::to_json(one->state));
        EXPECT_EQ(orvik::json::to_json(by_asset->states[i]), orvik::json::to_json(own->state));
      }
    }
  }
}

TEST(AdaptiveAverages, VidyaForgetsALargeValueAsItLeavesEachWindow) {
  // Bar 20, a million times its level, leaves the short window of 3 at bar
  // 23 and the long window of 10 at bar 30: there each window's sums are
  // taken afresh as the seed takes them, plain additions of its values.
  Series x = walk(60, 21);
  x[20] *= 1e6;
  const std::array<double, 3> options = {3, 10, 0.2};
  const auto sums_through = [&](std::size_t bar) {
    auto head = vidya::indicator(in(Series(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(bar) + 1)), options);
    EXPECT_TRUE(head);
    return head->state.state;
  };
  const auto seed = [&](std::size_t first, std::size_t n) {
    const std::span<const double> window = std::span<const double>(x).subspan(first, n);
    return orvik::json::to_json(orvik::indicators::stddev::State::init_rounded(window));
  };
  EXPECT_EQ(orvik::json::to_json(sums_through(23).short_state), seed(21, 3));
  EXPECT_EQ(orvik::json::to_json(sums_through(30).long_state), seed(21, 10));

  // Saved at bar 21 with the value in both windows, read back and continued:
  // the whole call. Every lane, bit for bit.
  auto whole = vidya::indicator(in(x), options, kAll);
  auto head = vidya::indicator(in(Series(x.begin(), x.begin() + 22)), options, kAll);
  ASSERT_TRUE(whole && head);
  auto restored = orvik::json::from_json<vidya::IndicatorState>(orvik::json::to_json(head->state));
  ASSERT_TRUE(restored);
  auto more = restored->batch_indicator(in(Series(x.begin() + 22, x.end())), kAll);
  ASSERT_TRUE(more);
  for (std::size_t k = 0; k < 5; ++k) {
    Series joined = orvik::test::vec(head->outputs[k]);
    joined.insert(joined.end(), (*more)[k].begin(), (*more)[k].end());
    expect_same(joined, whole->outputs[k]);
  }
  EXPECT_EQ(orvik::json::to_json(*restored), orvik::json::to_json(whole->state));
  const Series other = walk(50, 22);
  auto assets = simd::by_asset::vidya::indicator_by_assets<2>({in(other), in(x)}, options, kAll);
  auto sets = simd::by_option::vidya::indicator_by_options<2>(in(x), {std::array<double, 3>{2, 5, 0.5}, options},
                                                              kAll);
  ASSERT_TRUE(assets && sets);
  for (std::size_t k = 0; k < 5; ++k) {
    expect_same(assets->outputs[1][k], whole->outputs[k]);
    expect_same(sets->outputs[1][k], whole->outputs[k]);
  }
  EXPECT_EQ(orvik::json::to_json(assets->states[1]), orvik::json::to_json(whole->state));
  EXPECT_EQ(orvik::json::to_json(sets->states[1]), orvik::json::to_json(whole->state));
}

// ---- saved states -----------------------------------------------------------

TEST(AdaptiveAverages, BrokenSavedStatesAreRefused) {
  const std::vector<std::string> refused_ef = {
      R"({"real":[1,2],"period":2,"sum":1})",
      R"({"real":[],"period":0,"sum":1})",
      R"({"real":[1],"period":0,"sum":1})",
      R"({"real":[1,2],"period":18446744073709551615,"sum":1})",
  };
  for (const auto& text : refused_ef) EXPECT_FALSE(orvik::json::from_json<ef::IndicatorState>(text)) << text;
  EXPECT_TRUE(orvik::json::from_json<ef::IndicatorState>(R"({"real":[1,2,3],"period":2,"sum":1})"));

  EXPECT_FALSE(orvik::json::from_json<kama::IndicatorState>(
      R"({"real":[1,2],"period":3,"multipliers":[0.5,0.1],"state":{"kama":1,"sum":1}})"));
  EXPECT_FALSE(orvik::json::from_json<kama::IndicatorState>(
      R"({"real":[1,2,3],"period":2,"multipliers":[0.5,0.1,0.2],"state":{"kama":1,"sum":1}})"));

  const std::string vidya_state = R"({"state":{"short_state":{"sum":1,"sum_sq":1},"long_state":{"sum":1,"sum_sq":1},"prev_vidya":1},)";
  EXPECT_FALSE(orvik::json::from_json<vidya::IndicatorState>(
      vidya_state + R"("real":[1,2],"periods":[2,3],"multipliers":[0.5,0.3],"alpha":0.2})"));
  EXPECT_FALSE(orvik::json::from_json<vidya::IndicatorState>(
      vidya_state + R"("real":[1,2],"periods":[3,2],"multipliers":[0.5,0.3],"alpha":0.2})"));
  EXPECT_TRUE(orvik::json::from_json<vidya::IndicatorState>(
      vidya_state + R"("real":[1,2,3],"periods":[2,3],"multipliers":[0.5,0.3],"alpha":0.2})"));
  auto missing = orvik::json::from_json<vidya::IndicatorState>(
      R"({"state":{"short_state":{"sum":1,"sum_sq":1},"prev_vidya":1},"real":[1,2,3],"periods":[2,3],"multipliers":[0.5,0.3],"alpha":0.2})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("missing field `long_state`"), std::string::npos);
}

TEST(AdaptiveAverages, StreamingContinuesTheWholeCall) {
  const Series x = walk(60, 9);
  const Series head(x.begin(), x.begin() + 20), tail(x.begin() + 20, x.end());
  const FlagList with_ef = {true};
  auto whole = kama::indicator(in(x), {6}, with_ef);
  auto part = kama::indicator(in(head), {6}, with_ef);
  ASSERT_TRUE(whole && part);
  auto more = part->state.batch_indicator(in(tail), with_ef);
  ASSERT_TRUE(more);
  expect_same(more->at(0), Series(whole->outputs[0].end() - 40, whole->outputs[0].end()));
  EXPECT_EQ(orvik::json::to_json(part->state), orvik::json::to_json(whole->state));
  EXPECT_EQ(part->state.batch_indicator(in(Series{})).error(), IndicatorError::NotEnoughData);
}

}  // namespace

}  // namespace test_adaptive_averages
