// Window difference oscillators (mom, roc, rocr, cmo, dpo, qstick): worked
// values, the EPS floor, the lanes against the one-series path on data with
// NaN and infinities, the order of the frames' checks, NaN periods refused in
// every form, 16 CMO lanes seeded over NaN, roc's and rocr's two batch paths
// (the lane engine's frames and each lane's one-series fill) over a table of
// periods, lengths and data, and refused saved states.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "indicators/cmo.hpp"
#include "indicators/dpo.hpp"
#include "indicators/mom.hpp"
#include "indicators/qstick.hpp"
#include "indicators/roc.hpp"
#include "indicators/rocr.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(cmo)
ORVIK_BATCH_FORMS(dpo)
ORVIK_BATCH_FORMS(mom)
ORVIK_BATCH_FORMS(qstick)
ORVIK_BATCH_FORMS(roc)
ORVIK_BATCH_FORMS(rocr)

ORVIK_ASSETS_FORM_AS(roc, indicator_by_assets_one_series)
ORVIK_OPTIONS_FORM_AS(roc, indicator_by_options_one_series)
ORVIK_ASSETS_FORM_AS(rocr, indicator_by_assets_one_series)
ORVIK_OPTIONS_FORM_AS(rocr, indicator_by_options_one_series)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_window_difference {

namespace {

namespace ind = orvik::indicators;
namespace by_asset = orvik::indicators::simd_indicators::by_asset;
namespace by_option = orvik::indicators::simd_indicators::by_option;
using orvik::indicator_types::Inputs;
using orvik::indicator_types::OptionalOutputs;
using orvik::types::IndicatorError;
using orvik::test::EPS;
using orvik::test::identical_bits;
using orvik::test::in;
using orvik::test::Inf;
using orvik::test::NaN;
using orvik::test::same_bits;
using orvik::test::walk;

using Series = std::vector<double>;

const bool kTrue[] = {true};
const bool kTrueFalse[] = {true, false};
const bool kFalseTrue[] = {false, true};
const OptionalOutputs kFirst = std::span<const bool>(kTrue);

template <class R>
IndicatorError error_of(const R& r) {
  EXPECT_FALSE(r.has_value());
  return r.has_value() ? IndicatorError::InvalidIndicatorState : r.error();
}

// roc and rocr by both batch paths: the lane engine's frames, and each
// lane's one-series fill (the path the Python forms take). visit(name,
// period, extra, one, by_assets, by_options) for each, `period` the one the
// lane tables below use and `extra` what a series needs beyond it.
template <std::size_t N, class Visit>
void for_each_rate_path(Visit&& visit) {
  const auto roc = [](auto i, auto o, auto f) { return ind::roc::indicator(i, o, f); };
  const auto rocr = [](auto i, auto o, auto f) { return ind::rocr::indicator(i, o, f); };
  visit("roc", 3.0, 1, roc, [](auto a, auto o, auto f) { return by_asset::roc::indicator_by_assets<N>(a, o, f); },
        [](auto i, auto s, auto f) { return by_option::roc::indicator_by_options<N>(i, s, f); });
  visit("roc one-series", 3.0, 1, roc,
        [](auto a, auto o, auto f) { return by_asset::roc::indicator_by_assets_one_series<N>(a, o, f); },
        [](auto i, auto s, auto f) { return by_option::roc::indicator_by_options_one_series<N>(i, s, f); });
  visit("rocr", 4.0, 0, rocr, [](auto a, auto o, auto f) { return by_asset::rocr::indicator_by_assets<N>(a, o, f); },
        [](auto i, auto s, auto f) { return by_option::rocr::indicator_by_options<N>(i, s, f); });
  visit("rocr one-series", 4.0, 0, rocr,
        [](auto a, auto o, auto f) { return by_asset::rocr::indicator_by_assets_one_series<N>(a, o, f); },
        [](auto i, auto s, auto f) { return by_option::rocr::indicator_by_options_one_series<N>(i, s, f); });
}

// ---- momentum, rate of change and ratio --------------------------------------

TEST(Mom, StreamedBarsEqualOneCall) {
  auto r = ind::mom::indicator(in(Series{9, 10, 11}), {2.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Series{2.0}));
  const Series more{1, 2, 3, 4, 5};
  auto next = r->state.batch_indicator(in(more));
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)[0], (Series{-9, -9, 2, 2, 2}));
  EXPECT_EQ(orvik::json::to_json(r->state), R"({"real":[4.0,5.0],"period":2})");
}

// A base at or below 0 divides by EPS; a positive base below EPS (a coin at
// 1e-16) divides by itself; a NaN base (a missing bar) gives NaN, not 3 / EPS.
TEST(RocAndRocr, BaseFlooredAtEps) {
  struct Case {
    double base, current, roc, rocr;
  };
  const Case cases[] = {
      {0.0, 1.0, 4503599627370496.0, 4503599627370496.0},
      {-2.0, -1.0, 4503599627370496.0, -4503599627370496.0},
      {NaN, 3.0, NaN, NaN},
      {0x1p-60, 0x1p-59, 1.0, 2.0},
      {4.0, 5.0, 0.25, 1.25},
  };
  for (const Case& c : cases) {
    const Series x{c.base, c.current};
    auto roc = ind::roc::indicator(in(x), {1.0}, kFirst);
    auto rocr = ind::rocr::indicator(in(x), {1.0});
    ASSERT_TRUE(roc && rocr);
    EXPECT_TRUE(same_bits(roc->outputs[0][0], c.roc)) << c.base << " " << roc->outputs[0][0];
    EXPECT_TRUE(same_bits(roc->outputs[1][0], c.current - c.base)) << c.base;
    EXPECT_TRUE(same_bits(rocr->outputs[0][0], c.rocr)) << c.base << " " << rocr->outputs[0][0];
  }
}

TEST(Roc, MomSelectedByFirstFlagOnly) {
  const Series x = walk(12, 1);
  auto mom = ind::mom::indicator(in(x), {3.0});
  ASSERT_TRUE(mom);
  const std::pair<OptionalOutputs, bool> cases[] = {
      {std::nullopt, false},
      {std::span<const bool>(), false},
      {std::span<const bool>(kFalseTrue), false},
      {std::span<const bool>(kTrue), true},
      {std::span<const bool>(kTrueFalse), true},
  };
  for (const auto& [flags, with_mom] : cases) {
    auto r = ind::roc::indicator(in(x), {3.0}, flags);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->outputs.size(), 2u);
    EXPECT_EQ(r->outputs[0].size(), 9u);
    EXPECT_EQ(r->outputs[1], with_mom ? mom->outputs[0] : orvik::indicator_types::Line{});
  }
}

TEST(Rocr, SeriesOfExactlyOnePeriodGivesNoValue) {
  const Series x{1, 2, 3, 4};
  auto r = ind::rocr::indicator(in(x), {4.0});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->outputs[0].empty());
  EXPECT_EQ(r->state.real, x);
  EXPECT_EQ(error_of(ind::rocr::indicator(in(Series{1, 2, 3}), {4.0})), IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(ind::roc::indicator(in(x), {4.0})), IndicatorError::NotEnoughData);
  auto next = r->state.batch_indicator(in(Series{8}));
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)[0], (Series{8.0}));
}

// ---- Chande momentum oscillator ---------------------------------------------

TEST(Cmo, WorkedValuesAndSavedState) {
  auto r = ind::cmo::indicator(in(Series{1, 2, 4, 3, 5}), {2.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Series{100.0 / 3.0, 100.0 / 3.0}));
  EXPECT_EQ(orvik::json::to_json(r->state), R"({"real":[4.0,3.0,5.0],"state":{"up_sum":2.0,"down_sum":1.0,"watch":{"peak":8.0,"quiet":0,"since":0}},"period":2})");
  EXPECT_EQ(error_of(ind::cmo::indicator(in(Series{1, 2, 4}), {2.0})), IndicatorError::NotEnoughData);
}

TEST(Cmo, NanChangesCountAsZeroAndInfinitiesPoisonTheSums) {
  // Both changes next to the NaN count as 0 entering and leaving.
  auto r = ind::cmo::indicator(in(Series{1, 2, NaN, 4, 6, 5, 7, 9}), {3.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Series{100.0, 100.0 / 3.0, 300.0 / 5.0, 300.0 / 5.0}));
  // Constant: both sums zero.
  auto flat = ind::cmo::indicator(in(Series{3, 3, 3, 3}), {2.0});
  ASSERT_TRUE(flat);
  for (double v : flat->outputs[0]) EXPECT_TRUE(std::isnan(v));
  // An infinity makes the sums inf, then inf − inf while its changes
  // leave; once both have left, the sums are the window's own (every change
  // a rise: 100), across later calls too.
  auto inf = ind::cmo::indicator(in(Series{1, 2, Inf, 4, 5, 6, 7}), {2.0});
  ASSERT_TRUE(inf);
  EXPECT_TRUE(std::isnan(inf->outputs[0][1]));
  EXPECT_EQ(inf->outputs[0].back(), 100.0);
  auto next = inf->state.batch_indicator(in(Series{8, 9}));
  ASSERT_TRUE(next);
  for (double v : (*next)[0]) EXPECT_EQ(v, 100.0);
}

TEST(Cmo, StillWindowsAreNanOnEveryPath) {
  // Period 2 after a noisy history: the sums keep ulps of the changes that
  // have left them. A window of two still changes is 0 / 0, NaN, whatever
  // they keep; a window of two falls keeps the residue of the rise sum, and
  // lies within an ulp or so of -100, never below it. Every lane and a
  // continued state alike.
  Series x = walk(500, 3);
  const double last = x.back();
  for (const double v : {last, last, last, last - 1, last - 3}) x.push_back(v);
  auto r = ind::cmo::indicator(in(x), {2.0});
  ASSERT_TRUE(r);
  const std::size_t n = r->outputs[0].size();
  EXPECT_TRUE(std::isnan(r->outputs[0][n - 4]));  // still, still
  EXPECT_TRUE(std::isnan(r->outputs[0][n - 3]));  // still, still
  EXPECT_NEAR(r->outputs[0][n - 1], -100.0, 1e-9);  // fall, fall
  EXPECT_GE(r->outputs[0][n - 1], -100.0);
  auto head = ind::cmo::indicator(in(Series(x.begin(), x.end() - 3)), {2.0});
  ASSERT_TRUE(head);
  auto tail = head->state.batch_indicator(in(Series(x.end() - 3, x.end())));
  ASSERT_TRUE(tail);
  EXPECT_TRUE(std::isnan((*tail)[0][0]));
  EXPECT_TRUE(same_bits((*tail)[0][2], r->outputs[0][n - 1]));
  auto lanes = by_option::cmo::indicator_by_options<2>(in(x), {{{5.0}, {2.0}}});
  ASSERT_TRUE(lanes);
  orvik::test::expect_same(lanes->outputs[1][0], r->outputs[0]);
  // Period 1 over a walk: every window is one change, the other sum its
  // residue; the value is held within [-100, 100].
  auto one = ind::cmo::indicator(in(walk(3000, 4)), {1.0});
  ASSERT_TRUE(one);
  for (double v : one->outputs[0]) EXPECT_TRUE(v >= -100.0 && v <= 100.0) << v;
}

// Every lane is seeded on the one-series path and then walked: 16 assets of
// different lengths, some with a NaN inside their seed, each equal to its
// one-series calculation, outputs and state.
TEST(CmoSimd, SixteenLanesEqualEachOneSeries) {
  std::array<Series, 16> data;
  std::array<Inputs<1>, 16> assets;
  for (std::size_t l = 0; l < 16; ++l) {
    data[l] = walk(30 + l, static_cast<unsigned>(l));
    if (l % 5 == 2) data[l][7] = NaN;
    assets[l] = in(data[l]);
  }
  auto all = by_asset::cmo::indicator_by_assets<16>(assets, {20.0});
  ASSERT_TRUE(all);
  for (std::size_t l = 0; l < 16; ++l) {
    auto one = ind::cmo::indicator(assets[l], {20.0});
    ASSERT_TRUE(one);
    EXPECT_TRUE(identical_bits(all->outputs[l][0], one->outputs[0])) << l;
    EXPECT_EQ(orvik::json::to_json(all->states[l]), orvik::json::to_json(one->state)) << l;
  }
}

// ---- detrended price oscillator ---------------------------------------------

TEST(Dpo, WorkedValues) {
  auto r = ind::dpo::indicator(in(Series{2, 4, 6, 5, 7, 9}), {3.0}, kFirst);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Series{-1, 0, -2}));
  EXPECT_EQ(r->outputs[1], (Series{5, 6, 7}));
  EXPECT_EQ(orvik::json::to_json(r->state),
            R"({"real":[5.0,7.0,9.0],"multiplier":0.3333333333333333,"sum":21.0,"dpo_period":2,"period":3,)"
            R"("watch":{"peak":16.0,"quiet":0,"since":0}})");

  auto eight = ind::dpo::indicator(in(Series{1, 2, 3, 4, 5, 6, 7, 8}), {4.0}, kFirst);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->outputs[0], Series(4, -1.5));
  EXPECT_EQ(eight->outputs[1], (Series{3.5, 4.5, 5.5, 6.5}));
  EXPECT_EQ(eight->state.dpo_period, 3u);

  auto plain = ind::dpo::indicator(in(Series{2, 4, 6, 5}), {3.0});
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->outputs[1].empty());
  EXPECT_EQ(error_of(ind::dpo::indicator(in(Series{2, 4, 6}), {3.0})), IndicatorError::NotEnoughData);
}

TEST(Dpo, LagIsHalfThePeriodPlusOne) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{1, 1}, {2, 2}, {3, 2}, {5, 3}, {6, 4}, {20, 11}};
  for (const auto& [period, lag] : cases) EXPECT_EQ(ind::dpo::lag(period), lag) << period;
}

// ---- QStick -------------------------------------------------------------------

TEST(Qstick, WorkedValuesAndInputChecks) {
  auto r = ind::qstick::indicator(in(Series{1, 2, 3, 4}, Series{2, 2, 5, 3}), {2.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Series{1.0, 0.5}));
  EXPECT_EQ(orvik::json::to_json(r->state),
            R"({"open":[3.0,4.0],"close":[5.0,3.0],"period":2,"sum":1.0,"multiplier":0.5,)"
            R"("watch":{"peak":2.0,"quiet":0,"since":0}})");

  // The open length is tested before the lengths are compared.
  EXPECT_EQ(error_of(ind::qstick::indicator(in(Series{1, 2}, Series{1, 2, 3, 4}), {2.0})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(ind::qstick::indicator(in(Series{1, 2, 3}, Series{1, 2}), {2.0})),
            IndicatorError::InvalidInputs);

  const std::string before = orvik::json::to_json(r->state);
  EXPECT_EQ(error_of(r->state.batch_indicator(in(Series{}, Series{1}))), IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(r->state.batch_indicator(in(Series{1, 2}, Series{1, 2, 3}))), IndicatorError::InvalidInputs);
  EXPECT_EQ(orvik::json::to_json(r->state), before);
}

// ---- periods refused in every form -----------------------------------------------

// A NaN period would count as 0 (outputs all NaN or trivially 0, unreadable
// saved states): every form refuses it like a period below 1.
template <class One, class Assets, class Options>
void expect_period_checks(const char* name, One one, Assets assets, Options options, std::uint64_t extra) {
  SCOPED_TRACE(name);
  const Series x = walk(40, 3);
  const double huge = 1e20;
  for (double p : {NaN, 0.5, 0.0, -3.0}) {
    EXPECT_EQ(one(x, p), IndicatorError::InvalidOptions) << p;
    EXPECT_EQ(assets(x, x, p), IndicatorError::InvalidOptions) << p;
    EXPECT_EQ(options(x, 5.0, p), IndicatorError::InvalidOptions) << p;
  }
  for (double p : {huge, Inf}) {
    EXPECT_EQ(one(x, p), IndicatorError::NotEnoughData) << p;
    EXPECT_EQ(assets(x, x, p), IndicatorError::NotEnoughData) << p;
    EXPECT_EQ(options(x, 5.0, p), IndicatorError::NotEnoughData) << p;
  }
  // The engine frames look at lengths first: a short series wins over a bad
  // period (0.5 counts as 0 there).
  if (extra > 0) {
    EXPECT_EQ(assets(x, Series(extra - 1, 1.0), 0.5), IndicatorError::NotEnoughData);
  }
  EXPECT_EQ(options(Series(5 + extra - 1, 1.0), 5.0, 0.5), IndicatorError::NotEnoughData);
}

template <class Core, class ByAssets, class ByOptions>
void expect_engine_period_checks(const char* name, Core core, ByAssets by_assets, ByOptions by_options,
                                 std::uint64_t extra) {
  expect_period_checks(
      name, [&](const Series& x, double p) { return error_of(core(in(x), std::array{p})); },
      [&](const Series& a, const Series& b, double p) {
        return error_of(by_assets(std::array{in(a), in(b)}, std::array{p}));
      },
      [&](const Series& x, double p0, double p1) {
        return error_of(by_options(in(x), std::array{std::array{p0}, std::array{p1}}));
      },
      extra);
}

TEST(WindowDifference, PeriodsRefusedInEveryForm) {
  const auto none = std::nullopt;
  for_each_rate_path<2>([&](const char* name, double, std::uint64_t extra, auto one, auto assets, auto options) {
    expect_engine_period_checks(
        name, [&](auto i, auto o) { return one(i, o, none); }, [&](auto a, auto o) { return assets(a, o, none); },
        [&](auto i, auto s) { return options(i, s, none); }, extra);
  });
  expect_engine_period_checks(
      "cmo", [&](auto i, auto o) { return ind::cmo::indicator(i, o); },
      [&](auto a, auto o) { return by_asset::cmo::indicator_by_assets<2>(a, o, none); },
      [&](auto i, auto s) { return by_option::cmo::indicator_by_options<2>(i, s, none); }, 2);
  expect_engine_period_checks(
      "dpo", [&](auto i, auto o) { return ind::dpo::indicator(i, o); },
      [&](auto a, auto o) { return by_asset::dpo::indicator_by_assets<2>(a, o, none); },
      [&](auto i, auto s) { return by_option::dpo::indicator_by_options<2>(i, s, none); }, 1);
  expect_engine_period_checks(
      "mom", [&](auto i, auto o) { return ind::mom::indicator(i, o); },
      [&](auto a, auto o) { return by_asset::mom::indicator_by_assets<2>(a, o, none); },
      [&](auto i, auto s) { return by_option::mom::indicator_by_options<2>(i, s, none); }, 0);
  expect_period_checks(
      "qstick", [&](const Series& x, double p) { return error_of(ind::qstick::indicator(in(x, x), {p})); },
      [&](const Series& a, const Series& b, double p) {
        return error_of(by_asset::qstick::indicator_by_assets<2>(std::array{in(a, a), in(b, b)}, {p}));
      },
      [&](const Series& x, double p0, double p1) {
        return error_of(by_option::qstick::indicator_by_options<2>(in(x, x), std::array{std::array{p0}, std::array{p1}}));
      },
      0);
}

// mom and qstick check lane by lane in the core's order, the first
// failing lane in the caller's order deciding.
TEST(WindowDifference, PerLaneFramesReportTheFirstFailingLane) {
  const Series x = walk(20, 1), four(4, 1.0);
  const std::array assets{in(x), in(four), in(x), in(x)};
  EXPECT_EQ(error_of(by_asset::mom::indicator_by_assets<4>(assets, {4.0})), IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(by_asset::mom::indicator_by_assets<4>(assets, {0.5})), IndicatorError::InvalidOptions);
  using Sets = std::array<std::array<double, 1>, 2>;
  EXPECT_EQ(error_of(by_option::mom::indicator_by_options<2>(in(x), Sets{{{30.0}, {0.0}}})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(by_option::mom::indicator_by_options<2>(in(x), Sets{{{0.0}, {30.0}}})),
            IndicatorError::InvalidOptions);

  const Series close_short(19, 1.0);
  const std::array q{in(x, x), in(x, x), in(x, close_short), in(x, x)};
  EXPECT_EQ(error_of(by_asset::qstick::indicator_by_assets<4>(q, {5.0})), IndicatorError::InvalidInputs);
  const std::array q0{in(four, four), in(x, x), in(x, close_short), in(x, x)};
  EXPECT_EQ(error_of(by_asset::qstick::indicator_by_assets<4>(q0, {5.0})), IndicatorError::NotEnoughData);
}

// ---- lanes against the one-series path -----------------------------------------

// Assets of mixed lengths (the engine regroups lanes whenever one joins) with
// NaN and infinities inside, and a series of exactly the minimum length;
// every third asset `stride` longer than its neighbours.
template <std::size_t N>
std::array<Series, N> mixed_assets(std::size_t shortest, std::size_t stride = 0) {
  std::array<Series, N> a;
  for (std::size_t i = 0; i < N; ++i) {
    a[i] = walk(i == N - 1 ? shortest : shortest + 1 + (i * 7) % 23 + (i % 3) * stride, static_cast<unsigned>(i) + 11);
    if (i % 3 == 1) a[i][a[i].size() / 2] = NaN;
    if (i % 4 == 2) a[i][a[i].size() / 3] = (i % 8 == 2) ? Inf : -Inf;
    if (i % 5 == 3) a[i][1] = 0.0;
  }
  return a;
}

template <class Calc, class Batch>
void expect_lanes_equal(const char* what, const Calc& one, const Batch& batch, std::size_t lane) {
  ASSERT_TRUE(one) << what << " lane " << lane;
  ASSERT_EQ(one->outputs.size(), batch.outputs[lane].size()) << what;
  for (std::size_t k = 0; k < one->outputs.size(); ++k)
    EXPECT_TRUE(identical_bits(one->outputs[k], batch.outputs[lane][k])) << what << " lane " << lane << " line " << k;
  EXPECT_EQ(orvik::json::to_json(one->state), orvik::json::to_json(batch.states[lane])) << what << " lane " << lane;
}

// `longer` bars more in every series (and in every third asset `stride`
// more again).
template <std::size_t N, class One, class ByAssets, class ByOptions>
void expect_lanes(const char* name, double period, std::uint64_t extra, One one, ByAssets by_assets,
                  ByOptions by_options, std::size_t longer = 0, std::size_t stride = 0) {
  SCOPED_TRACE(name);
  for (OptionalOutputs flags : {OptionalOutputs{}, kFirst}) {
    const auto data = mixed_assets<N>(longer + static_cast<std::size_t>(period) + extra, stride);
    std::array<Inputs<1>, N> assets;
    for (std::size_t i = 0; i < N; ++i) assets[i] = in(data[i]);
    auto r = by_assets(assets, std::array{period}, flags);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < N; ++i) expect_lanes_equal("assets", one(assets[i], std::array{period}, flags), *r, i);

    // Periods falling from N to 1, so the longest period starts last.
    Series x = walk(longer + N + 30, 5);
    x[N / 2] = NaN;
    x[longer + N + 7] = -Inf;
    x[longer + N + 8] = 0.0;
    std::array<std::array<double, 1>, N> sets;
    for (std::size_t i = 0; i < N; ++i) sets[i] = {static_cast<double>(N - i) + 0.9};
    auto o = by_options(in(x), sets, flags);
    ASSERT_TRUE(o);
    for (std::size_t i = 0; i < N; ++i) expect_lanes_equal("options", one(in(x), sets[i], flags), *o, i);
  }
}

template <std::size_t N>
void expect_all_lanes() {
  for_each_rate_path<N>([](const char* name, double period, std::uint64_t extra, auto one, auto assets,
                           auto options) { expect_lanes<N>(name, period, extra, one, assets, options); });
  expect_lanes<N>(
      "cmo", 5.0, 2, [](auto i, auto o, auto f) { return ind::cmo::indicator(i, o, f); },
      [](auto a, auto o, auto f) { return by_asset::cmo::indicator_by_assets<N>(a, o, f); },
      [](auto i, auto s, auto f) { return by_option::cmo::indicator_by_options<N>(i, s, f); });
  expect_lanes<N>(
      "dpo", 6.0, 1, [](auto i, auto o, auto f) { return ind::dpo::indicator(i, o, f); },
      [](auto a, auto o, auto f) { return by_asset::dpo::indicator_by_assets<N>(a, o, f); },
      [](auto i, auto s, auto f) { return by_option::dpo::indicator_by_options<N>(i, s, f); });
  expect_lanes<N>(
      "mom", 2.0, 1, [](auto i, auto o, auto f) { return ind::mom::indicator(i, o, f); },
      [](auto a, auto o, auto f) { return by_asset::mom::indicator_by_assets<N>(a, o, f); },
      [](auto i, auto s, auto f) { return by_option::mom::indicator_by_options<N>(i, s, f); });
}

TEST(WindowDifference, LanesEqualOneSeriesBitForBit) {
  expect_all_lanes<2>();
  expect_all_lanes<4>();
  expect_all_lanes<8>();
  expect_all_lanes<16>();
}

// Lanes long enough to take turns on stretches of their cells, some ending
// thousands of cells before the others of their group.
template <std::size_t N>
void expect_long_lanes() {
  constexpr std::size_t longer = 9000, stride = 3001;
  for_each_rate_path<N>(
      [](const char* name, double period, std::uint64_t extra, auto one, auto assets, auto options) {
        expect_lanes<N>(name, period, extra, one, assets, options, longer, stride);
      });
  expect_lanes<N>(
      "mom", 2.0, 1, [](auto i, auto o, auto f) { return ind::mom::indicator(i, o, f); },
      [](auto a, auto o, auto f) { return by_asset::mom::indicator_by_assets<N>(a, o, f); },
      [](auto i, auto s, auto f) { return by_option::mom::indicator_by_options<N>(i, s, f); }, longer, stride);
}

TEST(WindowDifference, LongLanesEqualOneSeriesBitForBit) {
  expect_long_lanes<2>();
  expect_long_lanes<8>();
  expect_long_lanes<16>();
}

// ---- roc and rocr: both batch paths over periods, lengths and data ---------------

// What a lane must carry like its one-series call: a walk; bursts of NaN
// with an infinity, zero and negative bases beside them; or a still stretch,
// a stretch of zeros and one below zero (bases floored at EPS).
enum class RateData { walk, bursts, still };

Series rate_data(RateData kind, std::size_t n, unsigned seed) {
  Series x = walk(n, seed);
  if (kind == RateData::bursts) {
    for (std::size_t i = n / 7; i < n; i += n / 4 + 1)
      for (std::size_t k = 0; k < 3 && i + k < n; ++k) x[i + k] = NaN;
    if (n > 8) x[n / 2] = Inf, x[n / 2 + 1] = 0.0, x[n / 2 + 2] = -x[n / 2 + 2];
  } else if (kind == RateData::still) {
    for (std::size_t i = n / 4; i < n / 2; ++i) x[i] = x[n / 4];
    for (std::size_t i = n / 2; i < n / 2 + n / 8; ++i) x[i] = 0.0;
    for (std::size_t i = n / 2 + n / 8; i < n / 2 + n / 4; ++i) x[i] = -1.5;
  }
  return x;
}

// Lane i of `batch` against one(i): outputs and state, and the state
// continued over `more`.
template <class Batch, class One>
void expect_rate_lanes(const Batch& batch, std::size_t lanes, One&& one, const Series& more, OptionalOutputs flags,
                       const std::string& what) {
  ASSERT_TRUE(batch) << what;
  for (std::size_t i = 0; i < lanes; ++i) {
    auto single = one(i);
    expect_lanes_equal(what.c_str(), single, *batch, i);
    auto state = batch->states[i];
    auto a = state.batch_indicator(in(more), flags);
    auto b = single->state.batch_indicator(in(more), flags);
    ASSERT_TRUE(a && b) << what;
    for (std::size_t k = 0; k < a->size(); ++k)
      EXPECT_TRUE(identical_bits((*a)[k], (*b)[k])) << what << " lane " << i << " continued, line " << k;
  }
}

// N assets of the lengths' table (one of exactly the minimum, and lanes that
// join thousands of bars after the first), and N option sets of the periods'
// table over one series, under every period of the table.
template <std::size_t N, class One, class ByAssets, class ByOptions>
void expect_rate_paths(const std::string& name, std::uint64_t extra, One one, ByAssets by_assets,
                       ByOptions by_options) {
  constexpr std::array<std::size_t, 8> kLonger = {0, 1, 2, 5, 31, 64, 400, 2100};
  constexpr std::array<double, 8> kPeriods = {1.0, 14.0, 15.0, 250.0, 2.0, 14.9, 1.5, 37.0};
  const Series more = rate_data(RateData::bursts, 40, 99);
  for (const RateData kind : {RateData::walk, RateData::bursts, RateData::still}) {
    for (const OptionalOutputs flags : {OptionalOutputs{}, kFirst}) {
      const std::string what = name + " data " + std::to_string(static_cast<int>(kind)) + (flags ? " mom" : "");
      for (const double period : {1.0, 14.0, 15.0, 250.0}) {
        std::array<Series, N> data;
        std::array<Inputs<1>, N> assets;
        for (std::size_t i = 0; i < N; ++i) {
          const std::size_t n = static_cast<std::size_t>(period) + extra + kLonger[(i * 3) % 8] + 7 * (i / 8);
          data[i] = rate_data(kind, n, static_cast<unsigned>(i) + 21);
          assets[i] = in(data[i]);
        }
        expect_rate_lanes(
            by_assets(assets, std::array{period}, flags), N,
            [&](std::size_t i) { return one(assets[i], std::array{period}, flags); }, more, flags,
            what + " assets, period " + std::to_string(period));
      }
      const Series x = rate_data(kind, 250 + extra + 700, 5);
      std::array<std::array<double, 1>, N> sets;
      for (std::size_t i = 0; i < N; ++i) sets[i] = {kPeriods[(i * 5) % 8]};
      expect_rate_lanes(
          by_options(in(x), sets, flags), N, [&](std::size_t i) { return one(in(x), sets[i], flags); }, more, flags,
          what + " options");
    }
  }
}

template <std::size_t N>
void expect_rate_paths_of_every_form() {
  for_each_rate_path<N>([](const char* name, double, std::uint64_t extra, auto one, auto assets, auto options) {
    expect_rate_paths<N>(name, extra, one, assets, options);
  });
}

TEST(RateOfChangeFrames, BothPathsEqualOneSeriesOverPeriodsLengthsAndData) {
  expect_rate_paths_of_every_form<2>();
  expect_rate_paths_of_every_form<4>();
  expect_rate_paths_of_every_form<16>();
}

// A returned lane state continues like the one-series state.
TEST(WindowDifference, LaneStatesContinue) {
  const Series x = walk(60, 9), more = walk(17, 10);
  auto lanes = by_asset::cmo::indicator_by_assets<2>(std::array{in(x), in(Series(x.begin(), x.begin() + 30))}, {7.0});
  auto whole = ind::cmo::indicator(in(x), {7.0});
  ASSERT_TRUE(lanes && whole);
  auto a = lanes->states[0].batch_indicator(in(more));
  auto b = whole->state.batch_indicator(in(more));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(identical_bits((*a)[0], (*b)[0]));

  auto d = by_option::dpo::indicator_by_options<2>(in(x), std::array{std::array{4.0}, std::array{9.0}}, kFirst);
  auto dw = ind::dpo::indicator(in(x), {9.0}, kFirst);
  ASSERT_TRUE(d && dw);
  auto da = d->states[1].batch_indicator(in(more), kFirst);
  auto db = dw->state.batch_indicator(in(more), kFirst);
  ASSERT_TRUE(da && db);
  EXPECT_TRUE(identical_bits((*da)[0], (*db)[0]) && identical_bits((*da)[1], (*db)[1]));
}

// ---- saved states ----------------------------------------------------------------

template <class S>
std::string refusal(const std::string& text) {
  auto r = orvik::json::from_json<S>(text);
  return r ? std::string() : r.error().message;
}

TEST(WindowDifference, BrokenSavedStatesRefused) {
  struct Case {
    std::string (*read)(const std::string&);
    const char* text;
    const char* reason;  // empty: accepted
  };
  const Case cases[] = {
      {refusal<ind::mom::IndicatorState>, R"({"real":[1.0,2.0],"period":2})", ""},
      {refusal<ind::mom::IndicatorState>, R"({"real":[1.0],"period":2})", "`real` holds 1 values"},
      {refusal<ind::roc::IndicatorState>, R"({"real":[],"period":0})", "`period` must be at least 1"},
      {refusal<ind::rocr::IndicatorState>, R"([[1.0,2.0,3.0],2])", "`real` holds 3 values"},
      {refusal<ind::cmo::IndicatorState>, R"({"real":[1.0,2.0,3.0],"state":{"up_sum":1.0,"down_sum":0.0},"period":2})",
       ""},
      {refusal<ind::cmo::IndicatorState>, R"({"real":[1.0,2.0],"state":[1.0,0.0],"period":2})", "`real` holds 2"},
      // period + 1 wraps to 0 at the largest count: an empty window must not pass.
      {refusal<ind::cmo::IndicatorState>, R"({"real":[],"state":[0.0,0.0],"period":18446744073709551615})",
       "`real` holds 0"},
      {refusal<ind::dpo::IndicatorState>, R"({"real":[1.0,2.0],"multiplier":0.5,"sum":3.0,"dpo_period":2,"period":2})",
       ""},
      {refusal<ind::dpo::IndicatorState>, R"({"real":[1.0,2.0],"multiplier":0.5,"sum":3.0,"dpo_period":3,"period":2})",
       "`dpo_period` = 3"},
      {refusal<ind::dpo::IndicatorState>, R"({"real":[1.0,2.0],"multiplier":0.5,"sum":3.0,"dpo_period":0,"period":2})",
       "`dpo_period` = 0"},
      {refusal<ind::dpo::IndicatorState>, R"({"real":[1.0],"multiplier":0.5,"sum":3.0,"dpo_period":2,"period":2})",
       "`real` holds 1"},
      {refusal<ind::qstick::IndicatorState>, R"({"open":[1.0,2.0],"close":[1.0],"period":2,"sum":0.0,"multiplier":0.5})",
       "`open` and `close` hold 2 and 1"},
      {refusal<ind::qstick::IndicatorState>, R"({"open":[],"close":[],"period":0,"sum":0.0,"multiplier":0.5})",
       "`period` must be at least 1"},
  };
  for (const Case& c : cases) {
    const std::string message = c.read(c.text);
    if (*c.reason == '\0') {
      EXPECT_EQ(message, "") << c.text;
    } else {
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.text << " -> " << message;
      EXPECT_NE(message.find(" at line "), std::string::npos) << message;
    }
  }
  // The reader's field order and missing-field message.
  EXPECT_NE(refusal<ind::cmo::IndicatorState>(R"({"real":[1.0,2.0],"period":1})").find("missing field `state`"),
            std::string::npos);
}

}  // namespace

}  // namespace test_window_difference
