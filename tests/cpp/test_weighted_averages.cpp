// Weighted and Hull moving averages: worked values, the lanes against the
// one-series path (with the Hull lanes' documented rounding), 16 lanes
// seeded over non-finite values, the Hull nested windows and ring packing,
// a value far larger than the rest leaving the windows, refused periods and
// refused saved states.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "indicators/hma.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wma.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(hma)
ORVIK_BATCH_FORMS(wma)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_weighted_averages {

namespace {

namespace wma = orvik::indicators::wma;
namespace hma = orvik::indicators::hma;
namespace simd = orvik::indicators::simd_indicators;
using orvik::indicator_types::Inputs;
using orvik::indicator_types::OptionalOutputs;
using orvik::types::IndicatorError;
using orvik::test::identical_bits;
using orvik::test::NaN;
using orvik::test::in;
using orvik::test::walk;

using Series = std::vector<double>;

const bool kSma[] = {true};
const OptionalOutputs kWithSma = std::span<const bool>(kSma);

Series line(double from, double to) {
  Series x;
  for (double v = from; v <= to; v += 1.0) x.push_back(v);
  return x;
}

// ---- weighted moving average ----------------------------------------------

TEST(Wma, WorkedExampleAndContinuation) {
  const Series x = line(1, 5);
  for (bool with_sma : {false, true}) {
    auto r = wma::indicator(in(x), {3.0}, with_sma ? kWithSma : std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outputs[0], (Series{20.0 / 6.0, 26.0 / 6.0}));
    EXPECT_EQ(r->outputs[1], (with_sma ? Series{3.0, 4.0} : Series{}));
    EXPECT_EQ(orvik::json::to_json(r->state),
              R"({"real":[3.0,4.0,5.0],"multipliers":[0.3333333333333333,6.0,3.0],)"
              R"("state":{"sum":12.0,"weighted_sum":26.0,"watch":{"peak":8.0,"quiet":0,"since":0}},"period":3})");
    const Series more{6, 7};
    auto next = r->state.batch_indicator(in(more), kWithSma);
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)[0], (Series{32.0 / 6.0, 38.0 / 6.0}));
    EXPECT_EQ((*next)[1], (Series{5.0, 6.0}));
    EXPECT_EQ(r->state.real, (Series{5, 6, 7}));
  }
}

TEST(Wma, PeriodRulesAndLengths) {
  const Series x{1.0, 1e-17};
  auto one = wma::indicator(in(x), {1.0}, kWithSma);
  ASSERT_TRUE(one);
  // 1.0 leaving is far larger than the 1e-17 kept: the sums are taken afresh,
  // and both lines give the window's own value, where the slid mean read 0.
  EXPECT_EQ(one->outputs[0], (Series{1e-17}));
  EXPECT_EQ(one->outputs[1], (Series{1e-17}));

  auto truncated = wma::indicator(in(line(1, 5)), {3.7});
  ASSERT_TRUE(truncated);
  EXPECT_EQ(truncated->state.period, 3u);
  EXPECT_EQ(truncated->state.multipliers, (wma::Multipliers{1.0 / 3.0, 6.0, 3.0}));

  const Series empty;
  struct Case {
    double period;
    std::size_t length;
    IndicatorError error;
  };
  for (const Case& c : {Case{0.5, 0, IndicatorError::InvalidOptions}, Case{NAN, 5, IndicatorError::InvalidOptions},
                        Case{5.0, 5, IndicatorError::NotEnoughData}, Case{1e20, 5, IndicatorError::NotEnoughData},
                        Case{INFINITY, 5, IndicatorError::NotEnoughData}}) {
    const Series s = line(1, static_cast<double>(c.length));
    auto r = wma::indicator(in(c.length == 0 ? empty : s), {c.period});
    ASSERT_FALSE(r) << c.period;
    EXPECT_EQ(r.error(), c.error) << c.period;
  }
  EXPECT_EQ(wma::min_data(std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::uint64_t>::max());
}

TEST(Wma, LanesOverAssetsAndPeriodsMatchWorkedValues) {
  const Series a = line(1, 5), b{10, 20, 30, 40};
  auto assets = simd::by_asset::wma::indicator_by_assets<2>({in(a), in(b)}, {3.0}, kWithSma);
  ASSERT_TRUE(assets);
  EXPECT_EQ(assets->outputs[0][0], (Series{20.0 / 6.0, 26.0 / 6.0}));
  EXPECT_EQ(assets->outputs[0][1], (Series{3.0, 4.0}));
  EXPECT_EQ(assets->outputs[1][0], (Series{200.0 / 6.0}));
  EXPECT_EQ(assets->outputs[1][1], (Series{30.0}));
  EXPECT_EQ(assets->states[1].real, (Series{20, 30, 40}));
  EXPECT_EQ(assets->states[1].state.weighted_sum, 200.0);

  const Series x = line(1, 6);
  auto sets = simd::by_option::wma::indicator_by_options<2>(in(x), {{{2.0}, {3.0}}}, kWithSma);
  ASSERT_TRUE(sets);
  EXPECT_EQ(sets->outputs[0][0], (Series{8.0 / 3.0, 11.0 / 3.0, 14.0 / 3.0, 17.0 / 3.0}));
  EXPECT_EQ(sets->outputs[0][1], (Series{2.5, 3.5, 4.5, 5.5}));
  EXPECT_EQ(sets->outputs[1][0], (Series{20.0 / 6.0, 26.0 / 6.0, 32.0 / 6.0}));
  EXPECT_EQ(sets->outputs[1][1], (Series{3.0, 4.0, 5.0}));
  EXPECT_EQ(sets->states[0].state.weighted_sum, 17.0);
  EXPECT_EQ(sets->states[1].state.weighted_sum, 32.0);

  // Lengths are judged before the period over several lanes.
  const Series empty;
  auto r = simd::by_asset::wma::indicator_by_assets<2>({in(a), in(empty)}, {0.5});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), IndicatorError::NotEnoughData);
  r = simd::by_asset::wma::indicator_by_assets<2>({in(a), in(b)}, {0.5});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), IndicatorError::InvalidOptions);
}

// Every lane is seeded on the one-series path and then walked; with a NaN and
// an infinity inside some seeds, at periods from the shortest to one bar
// short of the series, each of the 16 lanes is the one-series calculation.
TEST(WmaSimd, SixteenLanesEqualEachOneSeriesAtEveryPeriod) {
  std::array<Series, 16> series;
  for (std::size_t i = 0; i < 16; ++i) series[i] = walk(40, static_cast<unsigned>(i));
  series[3][7] = NAN;
  series[9][2] = INFINITY;
  std::array<Inputs<1>, 16> assets;
  for (std::size_t i = 0; i < 16; ++i) assets[i] = in(series[i]);
  for (double n : {1.0, 13.0, 39.0}) {
    auto all = simd::by_asset::wma::indicator_by_assets<16>(assets, {n}, kWithSma);
    ASSERT_TRUE(all);
    for (std::size_t i = 0; i < 16; ++i) {
      auto one = wma::indicator(assets[i], {n}, kWithSma);
      ASSERT_TRUE(one);
      EXPECT_TRUE(identical_bits(all->outputs[i][0], one->outputs[0])) << "lane " << i << " n " << n;
      EXPECT_TRUE(identical_bits(all->outputs[i][1], one->outputs[1])) << "lane " << i << " n " << n;
      EXPECT_EQ(orvik::json::to_json(all->states[i]), orvik::json::to_json(one->state)) << "lane " << i << " n " << n;
    }
  }
}

// ---- Hull moving average ----------------------------------------------------

TEST(Hma, StraightLineAndItsState) {
  auto r = hma::indicator(in(line(1, 10)), {4.0});
  ASSERT_TRUE(r);
  // The half window and the ring of two differences are summed afresh at
  // every bar: no residue of their slides reaches the third value.
  EXPECT_EQ(r->outputs[0], (Series{7.0, 8.0, 9.0, std::nextafter(10.0, 0.0)}));

  auto seven = hma::indicator(in(line(1, 7)), {4.0});
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->outputs[0], (Series{7.0}));
  const hma::State& s = seven->state.state;
  // Slot 0 holds the difference of bar 6, slot 1 that of bar 5 (each up to
  // the rounding of the running sums).
  ASSERT_EQ(s.prev_diff.vals.size(), 2u);
  EXPECT_NEAR(s.prev_diff.vals[0], 22.0 / 3.0, 1e-14);
  EXPECT_NEAR(s.prev_diff.vals[1], 19.0 / 3.0, 1e-14);
  EXPECT_EQ(s.prev_diff.index, 1u);
  EXPECT_EQ(s.prev_diff.prev_idx, 0u);
  EXPECT_EQ(s.prev_diff.count, 2u);
  EXPECT_EQ(seven->state.real, (Series{4, 5, 6, 7}));
  EXPECT_EQ(seven->state.period2, 2u);
  EXPECT_EQ(seven->state.multipliers,
            (hma::Multipliers{2.0, 3.0, {0.25, 10.0, 4.0}, {0.5, 3.0, 2.0}}));

  // Continuing by one bar gives the eleventh bar of one long calculation.
  auto ten = hma::indicator(in(line(1, 10)), {4.0});
  ASSERT_TRUE(ten);
  const Series eleven{11.0};
  auto next = ten->state.batch_indicator(in(eleven));
  ASSERT_TRUE(next);
  auto whole = hma::indicator(in(line(1, 11)), {4.0});
  ASSERT_TRUE(whole);
  EXPECT_EQ((*next)[0].back(), whole->outputs[0].back());
}

TEST(Hma, WindowsAndWarmUpByPeriod) {
  struct Case {
    double period;
    std::uint64_t p2, s, min_len;
  };
  const Series x = walk(60, 4);
  for (const Case& c : {Case{2.0, 1, 1, 4}, Case{2.9, 1, 1, 4}, Case{3.0, 1, 1, 5}, Case{4.0, 2, 2, 7},
                        Case{8.0, 4, 2, 11}, Case{9.0, 4, 3, 13}, Case{15.0, 7, 3, 19}, Case{16.0, 8, 4, 21}}) {
    const std::uint64_t p = static_cast<std::uint64_t>(c.period);
    EXPECT_EQ(hma::min_data(p), c.min_len) << c.period;
    const Series exact(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(c.min_len));
    auto r = hma::indicator(in(exact), {c.period});
    ASSERT_TRUE(r) << c.period;
    EXPECT_EQ(r->outputs[0].size(), 1u);
    EXPECT_EQ(r->state.period2, c.p2);
    EXPECT_EQ(r->state.state.prev_diff.capacity, c.s);
    const Series short_by_one(exact.begin(), exact.end() - 1);
    auto refused = hma::indicator(in(short_by_one), {c.period});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), IndicatorError::NotEnoughData);
  }
  // With a one-slot ring every output is the bar's difference itself.
  auto two = hma::indicator(in(x), {2.0});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->state.state.weighted_sumsqrt, 0.0);
  EXPECT_EQ(two->state.state.sumsqrt, 0.0);
  EXPECT_EQ(two->outputs[0].back(), two->state.state.prev_diff.vals[0]);
}

// Period 1 leaves the half window empty (0 / 0 on every bar) and NaN counts
// as period 0, a ring without slots: both are refused in every form, after
// the lengths where the batch frames judge lengths first.
TEST(Hma, DegeneratePeriodsAreRefusedEverywhere) {
  const Series x = walk(30, 1), empty;
  for (double bad : {0.999, 1.0, 1.9, double(NAN), -4.0}) {
    auto one = hma::indicator(in(x), {bad});
    ASSERT_FALSE(one) << bad;
    EXPECT_EQ(one.error(), IndicatorError::InvalidOptions);
    auto assets = simd::by_asset::hma::indicator_by_assets<2>({in(x), in(x)}, {bad});
    ASSERT_FALSE(assets) << bad;
    EXPECT_EQ(assets.error(), IndicatorError::InvalidOptions);
    auto sets = simd::by_option::hma::indicator_by_options<2>(in(x), {{{4.0}, {bad}}});
    ASSERT_FALSE(sets) << bad;
    EXPECT_EQ(sets.error(), IndicatorError::InvalidOptions);
  }
  auto assets = simd::by_asset::hma::indicator_by_assets<2>({in(x), in(empty)}, {0.5});
  ASSERT_FALSE(assets);
  EXPECT_EQ(assets.error(), IndicatorError::NotEnoughData);
  const Series twelve(x.begin(), x.begin() + 12);
  auto sets = simd::by_option::hma::indicator_by_options<2>(in(twelve), {{{0.5}, {9.0}}});
  ASSERT_FALSE(sets);
  EXPECT_EQ(sets.error(), IndicatorError::NotEnoughData);
  for (double huge : {1e20, double(INFINITY)}) {
    auto r = hma::indicator(in(x), {huge});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IndicatorError::NotEnoughData);
  }
}

// The lanes differ from the one-series path only in the outer weighted sum,
// rounded once by a fused multiply-add: every other part of the state is the
// same bit for bit, and where d * s is exact (s a power of two) so is all of it.
void expect_lane_matches_one_series(const hma::IndicatorState& lane, std::span<const double> lane_out, const Series& x,
                                    double period) {
  auto one = hma::indicator(in(x), {period});
  ASSERT_TRUE(one);
  const hma::State& a = lane.state;
  const hma::State& b = one->state.state;
  EXPECT_EQ(orvik::json::to_json(a.state1), orvik::json::to_json(b.state1));
  EXPECT_EQ(orvik::json::to_json(a.state2), orvik::json::to_json(b.state2));
  EXPECT_TRUE(identical_bits(a.sumsqrt, b.sumsqrt));
  EXPECT_TRUE(identical_bits(a.prev_diff.to_ordered_vec(), b.prev_diff.to_ordered_vec()));
  EXPECT_EQ(lane.real, one->state.real);
  ASSERT_EQ(lane_out.size(), one->outputs[0].size());
  const std::uint64_t s = a.prev_diff.capacity;
  if ((s & (s - 1)) == 0) {
    EXPECT_TRUE(identical_bits(lane_out, one->outputs[0])) << period;
    EXPECT_TRUE(identical_bits(a.weighted_sumsqrt, b.weighted_sumsqrt)) << period;
  } else {
    for (std::size_t i = 0; i < lane_out.size(); ++i)
      EXPECT_NEAR(lane_out[i], one->outputs[0][i], 1e-12 * std::fabs(one->outputs[0][i])) << period << " " << i;
  }
}

TEST(HmaLanes, AssetsOfDifferentLengthsAgreeWithOneSeries) {
  for (double period : {4.0, 9.0, 16.0}) {
    std::array<Series, 16> series;
    std::array<Inputs<1>, 16> assets;
    for (std::size_t i = 0; i < 16; ++i) {
      series[i] = walk(40 + 7 * i, static_cast<unsigned>(i + 20));
      assets[i] = in(series[i]);
    }
    auto all = simd::by_asset::hma::indicator_by_assets<16>(assets, {period});
    ASSERT_TRUE(all);
    for (std::size_t i = 0; i < 16; ++i) expect_lane_matches_one_series(all->states[i], all->outputs[i][0], series[i], period);
  }
}

TEST(HmaLanes, OptionSetsAgreeWithOneSeriesAndWithOtherGroupings) {
  const Series x = walk(120, 9);
  std::array<std::array<double, 1>, 16> sixteen;
  for (std::size_t i = 0; i < 16; ++i) sixteen[i] = {2.0 + 3.0 * static_cast<double>(i)};
  sixteen[5] = {9.0};
  sixteen[6] = {9.5};  // the same count in another lane group
  auto all = simd::by_option::hma::indicator_by_options<16>(in(x), sixteen);
  ASSERT_TRUE(all);
  for (std::size_t i = 0; i < 16; ++i) expect_lane_matches_one_series(all->states[i], all->outputs[i][0], x, sixteen[i][0]);
  EXPECT_TRUE(identical_bits(all->outputs[5][0], all->outputs[6][0]));
  EXPECT_EQ(orvik::json::to_json(all->states[5]), orvik::json::to_json(all->states[6]));
  // A lane's values do not depend on the company it keeps.
  auto pair = simd::by_option::hma::indicator_by_options<2>(in(x), {{{9.0}, {47.0}}});
  ASSERT_TRUE(pair);
  EXPECT_TRUE(identical_bits(pair->outputs[0][0], all->outputs[5][0]));
  EXPECT_EQ(orvik::json::to_json(pair->states[0]), orvik::json::to_json(all->states[5]));
}

// Both lane forms share the fused rounding, so they agree with each other bit
// for bit; with s = 5 (a ring longer than those summed afresh at every bar,
// and not a power of two) that rounding shows against the one-series path.
TEST(HmaLanes, FusedRoundingIsTheLanesOwn) {
  const Series x = walk(200, 12);
  auto assets = simd::by_asset::hma::indicator_by_assets<2>({in(x), in(x)}, {30.0});
  auto sets = simd::by_option::hma::indicator_by_options<2>(in(x), {{{30.0}, {4.0}}});
  auto one = hma::indicator(in(x), {30.0});
  ASSERT_TRUE(assets && sets && one);
  EXPECT_TRUE(identical_bits(assets->outputs[0][0], sets->outputs[0][0]));
  EXPECT_EQ(orvik::json::to_json(assets->states[0].state.weighted_sumsqrt),
            orvik::json::to_json(sets->states[0].state.weighted_sumsqrt));
  EXPECT_FALSE(identical_bits(assets->outputs[0][0], one->outputs[0]));
}

// Where every window slides (period 16 on), the one-series path runs both
// walks in one loop over pieces of bars, and a piece whose windows the rule
// takes afresh runs again through both; short windows summed afresh at
// every bar go four bars at a time (periods 2 and 3) or in straight-line
// code (the half window, periods 4 to 7). Around large values, a stretch of
// zeros and the drift's refreshes, at and beside a piece's edges, each keeps
// the lanes' values (bit for bit with s a power of two), and a state
// streamed on from any bar keeps them too.
TEST(HmaOneSeries, PiecesAgreeWithTheLanesAndWithAStreamedState) {
  struct Case {
    double period;
    std::vector<std::size_t> large;  // bars set to 1e9
    std::size_t zeros_from, zeros_to;
    std::size_t split;  // bars given to the first call
  };
  const std::vector<Case> cases{
      {2.0, {100}, 0, 0, 3001},
      {3.0, {}, 2000, 2010, 2005},
      {5.0, {4000}, 0, 0, 4001},
      {7.0, {}, 500, 600, 550},
      {16.0, {}, 0, 0, 5000},
      {16.0, {700}, 0, 0, 700},
      {64.0, {511, 512, 513}, 0, 0, 3000},
      {64.0, {2047, 4095}, 0, 0, 4097},
      {20.0, {}, 1000, 1100, 1050},
      {36.0, {1500}, 3000, 3040, 6000},
  };
  for (const Case& c : cases) {
    Series x = walk(9000, 31);
    for (std::size_t k : c.large) x[k] = 1e9;
    for (std::size_t k = c.zeros_from; k < c.zeros_to; ++k) x[k] = 0.0;
    auto assets = simd::by_asset::hma::indicator_by_assets<2>({in(x), in(x)}, {c.period});
    ASSERT_TRUE(assets);
    expect_lane_matches_one_series(assets->states[0], assets->outputs[0][0], x, c.period);
    auto whole = hma::indicator(in(x), {c.period});
    const Series head(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(c.split));
    const Series tail(x.begin() + static_cast<std::ptrdiff_t>(c.split), x.end());
    auto first = hma::indicator(in(head), {c.period});
    ASSERT_TRUE(whole && first);
    auto rest = first->state.batch_indicator(in(tail));
    ASSERT_TRUE(rest);
    Series streamed(first->outputs[0].begin(), first->outputs[0].end());
    streamed.insert(streamed.end(), (*rest)[0].begin(), (*rest)[0].end());
    EXPECT_TRUE(identical_bits(streamed, whole->outputs[0])) << c.period << " " << c.split;
    EXPECT_EQ(orvik::json::to_json(first->state), orvik::json::to_json(whole->state)) << c.period << " " << c.split;
  }
}

// Over option sets each lane keeps its own ring, capacity and positions: with
// s a power of two (2, 4, 4, 8) its whole saved state is the one-series state.
TEST(HmaLanes, OptionSetLanesLeaveTheOneSeriesState) {
  const Series x = walk(90, 3);
  const std::array<std::array<double, 1>, 4> sets{{{4.0}, {16.0}, {24.0}, {64.0}}};
  auto all = simd::by_option::hma::indicator_by_options<4>(in(x), sets);
  ASSERT_TRUE(all);
  for (std::size_t k = 0; k < 4; ++k) {
    auto one = hma::indicator(in(x), sets[k]);
    ASSERT_TRUE(one);
    EXPECT_EQ(orvik::json::to_json(all->states[k]), orvik::json::to_json(one->state)) << sets[k][0];
    EXPECT_TRUE(identical_bits(all->outputs[k][0], one->outputs[0])) << sets[k][0];
  }
}

TEST(HmaLanes, RingAfterAMultiAssetRunIsRotatedNotReordered) {
  // Period 16 (4 slots) over 26 bars: 6 bars after the warm-up of 20.
  const Series a = walk(26, 5), b = walk(26, 6);
  auto r = simd::by_asset::hma::indicator_by_assets<2>({in(a), in(b)}, {16.0});
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r->states[i].state.prev_diff.index, 2u);
    EXPECT_EQ(r->states[i].state.prev_diff.prev_idx, 1u);
  }
  expect_lane_matches_one_series(r->states[0], r->outputs[0][0], a, 16.0);
}

// ---- saved states -----------------------------------------------------------

TEST(SavedState, ReadersRefuseStatesTheStepCannotUse) {
  auto w = wma::indicator(in(line(1, 6)), {3.0});
  ASSERT_TRUE(w);
  const std::string good_w = orvik::json::to_json(w->state);
  ASSERT_TRUE(orvik::json::from_json<wma::IndicatorState>(good_w));
  for (const char* bad : {
           R"({"real":[4.0,5.0],"multipliers":[0.3,6.0,3.0],"state":{"sum":1.0,"weighted_sum":2.0},"period":3})",
           R"({"real":[],"multipliers":[0.3,6.0,3.0],"state":{"sum":1.0,"weighted_sum":2.0},"period":0})",
       }) {
    auto r = orvik::json::from_json<wma::IndicatorState>(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().message.find("invalid state"), std::string::npos) << r.error().message;
  }

  auto h = hma::indicator(in(line(1, 10)), {4.0});
  ASSERT_TRUE(h);
  const std::string good = orvik::json::to_json(h->state);
  ASSERT_TRUE(orvik::json::from_json<hma::IndicatorState>(good));
  const std::string ring = R"({"vals":[1.0,2.0],"index":1,"capacity":2,"count":2,"prev_idx":0})";
  const auto text = [](const std::string& prev_diff, const std::string& real, int period, int period2,
                        const std::string& multipliers = "[2.0,3.0,[0.25,10.0,4.0],[0.5,3.0,2.0]]") {
    return R"({"state":{"prev_diff":)" + prev_diff +
           R"(,"state1":{"sum":1.0,"weighted_sum":2.0},"state2":{"sum":1.0,"weighted_sum":2.0},)"
           R"("weighted_sumsqrt":0.5,"sumsqrt":0.5},"multipliers":)" +
           multipliers + R"(,"real":)" + real + R"(,"period":)" + std::to_string(period) + R"(,"period2":)" +
           std::to_string(period2) + "}";
  };
  ASSERT_TRUE(orvik::json::from_json<hma::IndicatorState>(text(ring, "[1.0,2.0,3.0,4.0]", 4, 2)));
  struct Case {
    std::string json, why;
  };
  for (const Case& c : {
           Case{text(ring, "[1.0,2.0,3.0,4.0]", 4, 3), "period2"},
           Case{text(ring, "[1.0,2.0,3.0]", 4, 2), "real"},
           Case{text(ring, "[1.0]", 1, 0), "period"},
           Case{text(R"({"vals":[1.0,2.0,3.0],"index":1,"capacity":3,"count":3,"prev_idx":0})", "[1.0,2.0,3.0,4.0]", 4,
                     2),
                "capacity"},
           Case{text(R"({"vals":[1.0,2.0],"index":1,"capacity":2,"count":1,"prev_idx":0})", "[1.0,2.0,3.0,4.0]", 4,
                     2),
                "full ring"},
           Case{text(R"({"vals":[1.0,2.0,1.0,2.0],"index":1,"capacity":2,"count":2,"prev_idx":0})",
                     "[1.0,2.0,3.0,4.0]", 4, 2),
                "full ring"},
       }) {
    auto r = orvik::json::from_json<hma::IndicatorState>(c.json);
    ASSERT_FALSE(r) << c.why;
    EXPECT_NE(r.error().message.find(c.why), std::string::npos) << r.error().message;
  }
  // The triples are tuples in the saved form.
  auto short_triple = orvik::json::from_json<hma::IndicatorState>(
      text(ring, "[1.0,2.0,3.0,4.0]", 4, 2, "[2.0,3.0,[0.25,10.0,4.0],[0.5,3.0]]"));
  ASSERT_FALSE(short_triple);
  EXPECT_NE(short_triple.error().message.find("invalid length 2, expected a tuple of size 3"), std::string::npos)
      << short_triple.error().message;
}

TEST(SavedState, EmptyBatchLeavesStatesUntouched) {
  auto w = wma::indicator(in(line(1, 6)), {3.0});
  auto h = hma::indicator(in(line(1, 12)), {4.0});
  ASSERT_TRUE(w && h);
  const std::string w_before = orvik::json::to_json(w->state), h_before = orvik::json::to_json(h->state);
  const Series none;
  auto rw = w->state.batch_indicator(in(none));
  auto rh = h->state.batch_indicator(in(none));
  ASSERT_FALSE(rw);
  ASSERT_FALSE(rh);
  EXPECT_EQ(rw.error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(rh.error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(orvik::json::to_json(w->state), w_before);
  EXPECT_EQ(orvik::json::to_json(h->state), h_before);
}

// ---- a value far larger than the rest of its window -------------------------

// A walk with the value of bar `at` multiplied by `factor`.
Series spiked(std::size_t n, unsigned seed, std::size_t at, double factor) {
  Series x = walk(n, seed);
  x[at] *= factor;
  return x;
}

TEST(LargeValue, WmaOnceItLeavesGivesTheCallBegunAfterIt) {
  // Where the value leaves, the sums are taken afresh from the window as the
  // seed takes them: from the next bar on, every path gives what a call begun
  // just after the value gives, bit for bit, state included.
  constexpr std::size_t at = 20;
  for (double factor : {1e4, 1e6}) {
    const Series x = spiked(90, 3, at, factor);
    const Series after(x.begin() + at + 1, x.end());
    const Series other = walk(90, 4);
    for (double period : {1.0, 2.0, 5.0, 9.0}) {
      const std::string what = "factor " + std::to_string(factor) + " period " + std::to_string(period);
      auto fresh = wma::indicator(in(after), {period}, kWithSma);
      auto whole = wma::indicator(in(x), {period}, kWithSma);
      auto assets = simd::by_asset::wma::indicator_by_assets<2>({in(other), in(x)}, {period}, kWithSma);
      auto sets = simd::by_option::wma::indicator_by_options<2>(in(x), {{{3.0}, {period}}}, kWithSma);
      ASSERT_TRUE(fresh && whole && assets && sets) << what;
      for (const auto& [lines, state] : {std::pair{&whole->outputs, &whole->state},
                                         std::pair{&assets->outputs[1], &assets->states[1]},
                                         std::pair{&sets->outputs[1], &sets->states[1]}}) {
        // Output i is bar i + period: the fresh call's first is bar at + 1 + period.
        for (std::size_t k = 0; k < 2; ++k)
          EXPECT_TRUE(identical_bits(std::span<const double>((*lines)[k]).subspan(at + 1), fresh->outputs[k]))
              << what << " line " << k;
        EXPECT_EQ(orvik::json::to_json(*state), orvik::json::to_json(fresh->state)) << what;
      }
    }
  }
}

TEST(LargeValue, SavedStatesHoldingItContinueAsOneCall) {
  // Cut while the value is in one window or another (the Hull average's
  // differences hold it for p + s - 1 bars), saved as text and read back.
  const Series x = spiked(70, 5, 30, 1e6);
  for (std::size_t cut : {31u, 33u, 36u, 40u, 44u}) {
    const Series head(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(cut));
    const Series rest(x.begin() + static_cast<std::ptrdiff_t>(cut), x.end());
    for (double period : {2.0, 4.0, 9.0}) {
      const std::string what = "cut " + std::to_string(cut) + " period " + std::to_string(period);
      const auto continues = [&](auto whole, auto first, auto flags) {
        ASSERT_TRUE(whole && first) << what;
        using State = std::remove_cvref_t<decltype(first->state)>;
        auto restored = orvik::json::from_json<State>(orvik::json::to_json(first->state));
        ASSERT_TRUE(restored) << what;
        auto more = restored->batch_indicator(in(rest), flags);
        ASSERT_TRUE(more) << what;
        for (std::size_t k = 0; k < more->size(); ++k)
          EXPECT_TRUE(identical_bits(std::span<const double>(whole->outputs[k]).last(rest.size()), (*more)[k]))
              << what << " line " << k;
        EXPECT_EQ(orvik::json::to_json(*restored), orvik::json::to_json(whole->state)) << what;
      };
      continues(wma::indicator(in(x), {period}, kWithSma), wma::indicator(in(head), {period}, kWithSma), kWithSma);
      continues(hma::indicator(in(x), {period}), hma::indicator(in(head), {period}), std::nullopt);
    }
  }
}

TEST(LargeValue, SumsANanEnteredAreKeptAWindowOfZerosIsZero) {
  // A NaN in the sums stays there for good, even where a value far above
  // them (the spike at 20) passes through the window and leaves it after the
  // NaN has left: a sum that took in a NaN is never taken afresh. A large
  // value leaving a window of zeros leaves sums of exactly 0, the window's
  // own (the sums once slid on and kept its residue), and the bars before it
  // slide as the plain step slides them.
  Series with_nan = spiked(40, 6, 20, 1e6);
  with_nan[10] = NaN;
  for (double period : {3.0, 4.0}) {
    auto w = wma::indicator(in(with_nan), {period});
    auto h = hma::indicator(in(with_nan), {period});
    ASSERT_TRUE(w && h);
    for (std::size_t i = 10 - static_cast<std::size_t>(period); i < w->outputs[0].size(); ++i)
      EXPECT_TRUE(std::isnan(w->outputs[0][i])) << "wma cell " << i;
    for (double v : std::span<const double>(h->outputs[0]).last(20)) EXPECT_TRUE(std::isnan(v));
  }
  // (A window of four: one of at most three is summed afresh at every bar.)
  const Series zeros{0.3, 0.7, 0.2, 1.9e9, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  auto w = wma::indicator(in(zeros), {4.0});
  ASSERT_TRUE(w);
  wma::State s = wma::State::init_state(std::span<const double>(zeros).first(4));
  const auto [inv, divisor, weight] = wma::multipliers(4);
  for (std::size_t i = 4; i < 7; ++i)
    EXPECT_TRUE(identical_bits(w->outputs[0][i - 4], wma::cycle_wma(s, zeros[i], zeros[i - 4], divisor, weight)))
        << "bar " << i;
  for (std::size_t i = 7; i < zeros.size(); ++i) EXPECT_TRUE(identical_bits(w->outputs[0][i - 4], 0.0)) << "bar " << i;
}

}  // namespace

}  // namespace test_weighted_averages
