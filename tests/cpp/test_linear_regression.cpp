// Linear regression, time series forecast and forecast oscillator: worked
// values and saved forms, the refused options and states, where the one-series
// path and the lanes round (fused multiply-adds), lanes independent of their
// group, and the batch frames' order of checks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "indicators/fosc.hpp"
#include "indicators/linreg.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tsf.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(fosc)
ORVIK_BATCH_FORMS(linreg)
ORVIK_BATCH_FORMS(tsf)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_linear_regression {

namespace {

namespace linreg = orvik::indicators::linreg;
namespace tsf = orvik::indicators::tsf;
namespace fosc = orvik::indicators::fosc;
namespace by_asset = orvik::indicators::simd_indicators::by_asset;
namespace by_option = orvik::indicators::simd_indicators::by_option;
using orvik::indicator_types::Inputs;
using orvik::indicator_types::OptionalOutputs;
using orvik::types::IndicatorError;
using orvik::test::identical_bits;
using orvik::test::in;
using orvik::test::Inf;
using orvik::test::NaN;
using orvik::test::walk;

using Series = std::vector<double>;

const bool kAll[] = {true, true, true, true};
const OptionalOutputs kAllFlags = std::span<const bool>(kAll);

// ---- worked values and saved forms ----------------------------------------

TEST(Regression, WorkedValuesAndSavedForms) {
  const Series x{1, 2, 3, 4, 5};
  const std::string sums = R"({"sum_x":6.0,"sum_y":9.0,"sum_xy":14.0,"per":0.16666666666666666})";

  auto l = linreg::indicator(in(x), {3.0}, kAllFlags);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->outputs, (std::vector<Series>{{4, 5}, {1, 1}, {1, 2}}));
  // Each state carries the watch of its window (window_watch.hpp): the
  // largest value it holds, 5, under the power of two 8, and no bar since.
  const std::string watched = R"({"sum_x":6.0,"sum_y":9.0,"sum_xy":14.0,"per":0.16666666666666666,)"
                              R"("watch":{"peak":8.0,"quiet":0,"since":0}})";
  EXPECT_EQ(orvik::json::to_json(l->state), R"({"state":)" + watched + R"(,"real":[4.0,5.0],"period":3})");

  auto t = tsf::indicator(in(x), {3.0}, kAllFlags);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->outputs, (std::vector<Series>{{5, 6}, {4, 5}, {1, 1}, {1, 2}}));
  EXPECT_EQ(orvik::json::to_json(t->state), orvik::json::to_json(l->state));

  auto f = fosc::indicator(in(x), {3.0}, kAllFlags);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->outputs, (std::vector<Series>{{0}, {5, 6}, {4, 5}, {1, 1}, {1, 2}}));
  EXPECT_EQ(orvik::json::to_json(f->state),
            R"({"state":{"linreg_state":)" + watched + R"(,"tsf":6.0},"real":[4.0,5.0],"period":3})");

  const Series y{10, 11, 12, 11, 13};
  auto g = fosc::indicator(in(y), {2.0}, kAllFlags);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->outputs, (std::vector<Series>{{-200.0 / 11.0, 300.0 / 13.0}, {13, 10, 15}, {12, 11, 13},
                                             {1, -1, 2}, {10, 13, 9}}));
  EXPECT_EQ(orvik::json::to_json(g->state),
            R"({"state":{"linreg_state":{"sum_x":3.0,"sum_y":13.0,"sum_xy":13.0,"per":1.0,)"
            R"("watch":{"peak":16.0,"quiet":0,"since":0}},"tsf":15.0},)"
            R"("real":[13.0],"period":2})");

  // Each value against the forecast made one bar earlier: 1, 2, 4, 8, ... with p = 3.
  auto h = fosc::indicator(in(Series{1, 2, 4, 8, 16, 32}), {3.0});
  ASSERT_TRUE(h);
  EXPECT_EQ(h->outputs[0], (Series{100.0 / 3.0, 100.0 / 3.0}));
}

TEST(Regression, SelectionOfOptionalLines) {
  const Series x{1, 2, 3, 4, 5};
  struct Case {
    std::vector<bool> flags;
    std::vector<std::size_t> lengths;  // linreg, linregslope, linregintercept
  };
  const Case cases[] = {{{}, {2, 0, 0}}, {{true}, {2, 2, 0}}, {{false, true}, {2, 0, 2}}, {{true, true, true}, {2, 2, 2}}};
  for (const Case& c : cases) {
    bool flags[3] = {};
    for (std::size_t i = 0; i < c.flags.size(); ++i) flags[i] = c.flags[i];
    auto r = linreg::indicator(in(x), {3.0}, std::span<const bool>(flags, c.flags.size()));
    ASSERT_TRUE(r);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(r->outputs[k].size(), c.lengths[k]) << c.flags.size() << k;
  }
  auto none = fosc::indicator(in(x), {3.0});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->outputs, (std::vector<Series>{{0}, {}, {}, {}, {}}));
}

TEST(Regression, PeriodOneIsUnguardedAndItsStateIsRestored) {
  auto r = tsf::indicator(in(Series{1, 2, 3, 4}), {1.0}, kAllFlags);
  ASSERT_TRUE(r);
  for (const auto& line : r->outputs) {
    ASSERT_EQ(line.size(), 3u);
    for (double v : line) EXPECT_TRUE(std::isnan(v));
  }
  EXPECT_TRUE(r->state.real.empty());
  EXPECT_EQ(r->state.state.per, Inf);
  const std::string text = orvik::json::to_json(r->state);
  // The infinite `per` is written beyond every double and read back as it
  // was; the restored state continues like the original.
  EXPECT_NE(text.find(R"("per":1e999)"), std::string::npos);
  auto back = orvik::json::from_json<tsf::IndicatorState>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->state.per, Inf);
  EXPECT_EQ(orvik::json::to_json(*back), text);
  auto ahead = r->state.batch_indicator(in(Series{5, 6}), kAllFlags);
  auto again = back->batch_indicator(in(Series{5, 6}), kAllFlags);
  ASSERT_TRUE(ahead && again);
  orvik::test::expect_same(*ahead, *again);
  EXPECT_EQ(orvik::json::to_json(*back), orvik::json::to_json(r->state));
}

// ---- refused options and series --------------------------------------------

TEST(Regression, RefusedOptionsAndShortSeries) {
  const Series x = walk(10, 1);
  struct Case {
    double period;
    std::size_t n;
    IndicatorError linreg_error;  // also tsf's
    IndicatorError fosc_error;
  };
  const auto Opt = IndicatorError::InvalidOptions, Short = IndicatorError::NotEnoughData;
  const Case cases[] = {{0.5, 10, Opt, Opt}, {-3.0, 10, Opt, Opt}, {NaN, 10, Opt, Opt},
                        {1e20, 10, Short, Short}, {9.0, 9, Short, Short}, {9.0, 10, {}, Short}};
  for (const Case& c : cases) {
    const Series s(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(c.n));
    auto l = linreg::indicator(in(s), {c.period});
    auto t = tsf::indicator(in(s), {c.period});
    auto f = fosc::indicator(in(s), {c.period});
    if (c.linreg_error == IndicatorError{}) {
      ASSERT_TRUE(l && t);
      EXPECT_EQ(l->outputs[0].size(), 1u);
    } else {
      ASSERT_FALSE(l);
      EXPECT_EQ(l.error(), c.linreg_error) << c.period;
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error(), c.linreg_error) << c.period;
    }
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), c.fosc_error) << c.period;
  }
  // A fractional period counts as its integer part.
  auto a = linreg::indicator(in(x), {2.9});
  auto b = linreg::indicator(in(x), {2.0});
  EXPECT_TRUE(identical_bits(a->outputs[0], b->outputs[0]));
}

TEST(Regression, BarZeroNeverEntersAWindow) {
  Series x = walk(30, 2);
  auto before = fosc::indicator(in(x), {5.0}, kAllFlags);
  x[0] = 1e300;
  auto after = fosc::indicator(in(x), {5.0}, kAllFlags);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->outputs, after->outputs);
  EXPECT_EQ(orvik::json::to_json(before->state), orvik::json::to_json(after->state));
}

TEST(Regression, EmptyBatchLeavesTheStateAlone) {
  auto r = fosc::indicator(in(walk(20, 3)), {4.0});
  ASSERT_TRUE(r);
  const std::string saved = orvik::json::to_json(r->state);
  const Series none;
  auto b = r->state.batch_indicator(in(none));
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(orvik::json::to_json(r->state), saved);
}

// ---- saved states ------------------------------------------------------------

TEST(Regression, SavedStatesAreCheckedBeforeUse) {
  const std::string sums = R"({"sum_x":6.0,"sum_y":9.0,"sum_xy":14.0,"per":0.16666666666666666})";
  struct Case {
    std::string text;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {R"({"state":)" + sums + R"(,"real":[4.0,5.0],"period":3})", ""},
      {R"({"period":3,"extra":[{}],"real":[4.0,5.0],"state":)" + sums + "}", ""},
      {"[[6.0,9.0,14.0,0.16666666666666666],[4.0,5.0],3]", ""},
      {R"({"state":)" + sums + R"(,"real":[4.0],"period":3})",
       "invalid state: `real` holds 1 values, expected `period` - 1 = 2"},
      {R"({"state":)" + sums + R"(,"real":[],"period":0})", "invalid state: `period` must be at least 1"},
      {R"({"state":)" + sums + R"(,"real":[4.0,5.0],"period":3.0})", "invalid type"},
      {R"({"state":{"linreg_state":)" + sums + R"(,"tsf":6.0},"real":[4.0,5.0],"period":3})",
       "missing field `sum_x`"},
      {"[[6.0,9.0,14.0,0.1],[4.0,5.0]]", "invalid length 2, expected struct IndicatorState with 3 elements"},
      // The watch decides where the sums are taken afresh: a peak that is
      // no power of two is no watch's.
      {R"({"state":{"sum_x":6.0,"sum_y":9.0,"sum_xy":14.0,"per":0.16666666666666666,)"
       R"("watch":{"peak":6.0,"quiet":0}},"real":[4.0,5.0],"period":3})",
       "watch peak is not 0, a power of two, infinity or NaN"},
  };
  // A state saved before the watch existed gets its window's: the largest
  // value it holds, 5, under the power of two 8, and no bar since.
  const std::string watched = R"({"sum_x":6.0,"sum_y":9.0,"sum_xy":14.0,"per":0.16666666666666666,)"
                              R"("watch":{"peak":8.0,"quiet":0,"since":0}})";
  for (const Case& c : cases) {
    auto l = orvik::json::from_json<linreg::IndicatorState>(c.text);
    auto t = orvik::json::from_json<tsf::IndicatorState>(c.text);
    if (c.message.empty()) {
      ASSERT_TRUE(l && t) << c.text;
      EXPECT_EQ(orvik::json::to_json(*t), R"({"state":)" + watched + R"(,"real":[4.0,5.0],"period":3})");
    } else {
      ASSERT_FALSE(l) << c.text;
      ASSERT_FALSE(t) << c.text;
      EXPECT_EQ(l.error().message.rfind(c.message, 0), 0u) << l.error().message;
    }
  }
  auto f = orvik::json::from_json<fosc::IndicatorState>(
      R"({"state":{"linreg_state":)" + sums + R"(,"tsf":6.0},"real":[4.0,5.0,6.0],"period":3})");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().message.rfind("invalid state: `real` holds 3 values", 0), 0u) << f.error().message;
}

// ---- rounding of the one-series path and of the lanes -----------------------

// The first bar after the seed of period p over x, with the documented
// roundings: fused = false is the one-series step, true the lanes'.
std::array<double, 4> first_bar(const Series& x, std::uint64_t p, bool fused) {
  const linreg::State s0 = linreg::seed(x, p);
  const double y = x[p], w = static_cast<double>(p), sx = s0.sum_x;
  const double sxy = fused ? std::fma(y, w, s0.sum_xy) : s0.sum_xy + y * w;
  const double sy = s0.sum_y + y;
  const double slope = (fused ? std::fma(sx, -sy, w * sxy) : w * sxy - sx * sy) * s0.per;
  const double intercept = (fused ? std::fma(slope, -sx, sy) : sy - sx * slope) / w;
  const double end = fused ? std::fma(slope, w, intercept) : slope * w + intercept;
  return {std::fma(slope, w + 1.0, intercept), end, slope, intercept};
}

TEST(Regression, FusedMultiplyAddsWhereEachPathPlacesThem) {
  // Data on which the two roundings differ in the first bar.
  const Series x = walk(40, 9);
  const std::uint64_t p = 7;
  const auto plain = first_bar(x, p, false), fused = first_bar(x, p, true);
  ASSERT_NE(plain, fused);

  auto one = tsf::indicator(in(x), {7.0}, kAllFlags);
  auto lanes = by_option::tsf::indicator_by_options<2>(in(x), {{{7.0}, {3.0}}}, kAllFlags);
  ASSERT_TRUE(one && lanes);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(one->outputs[k][0], plain[k]) << k;
    EXPECT_EQ(lanes->outputs[0][k][0], fused[k]) << k;
  }
}

TEST(Regression, LanesAgreeWithOneSeriesWithinRounding) {
  const Series x = walk(200, 4);
  auto lanes = by_option::fosc::indicator_by_options<4>(in(x), {{{14.0}, {5.0}, {2.0}, {30.0}}}, kAllFlags);
  ASSERT_TRUE(lanes);
  const double periods[] = {14.0, 5.0, 2.0, 30.0};
  bool any_difference = false;
  for (std::size_t i = 0; i < 4; ++i) {
    auto one = fosc::indicator(in(x), {periods[i]}, kAllFlags);
    ASSERT_TRUE(one);
    for (std::size_t k = 0; k < 5; ++k) {
      const auto& a = lanes->outputs[i][k];
      const auto& b = one->outputs[k];
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(a[j], b[j], 1e-9 * (1.0 + std::fabs(b[j])));
      any_difference = any_difference || !identical_bits(a, b);
    }
    // The optional lines' first cell comes from the scalar warm-up.
    for (std::size_t k = 1; k < 5; ++k) EXPECT_EQ(lanes->outputs[i][k][0], one->outputs[k][0]);
  }
  EXPECT_TRUE(any_difference);

  // Period 2 over integer values: every product and quotient exact, so equal.
  Series ints(60);
  for (std::size_t j = 0; j < ints.size(); ++j) ints[j] = static_cast<double>((j * 37) % 101);
  auto exact = by_asset::linreg::indicator_by_assets<2>({in(ints), in(ints)}, {2.0}, kAllFlags);
  auto single = linreg::indicator(in(ints), {2.0}, kAllFlags);
  ASSERT_TRUE(exact && single);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(identical_bits(exact->outputs[1][k], single->outputs[k]));
}

TEST(Regression, OscillatorLanesCompareWithTheForecastOfTheBarBefore) {
  const Series x = walk(80, 5);
  auto r = by_asset::fosc::indicator_by_assets<2>({in(x), in(walk(50, 6))}, {6.0}, kAllFlags);
  ASSERT_TRUE(r);
  const auto& osc = r->outputs[0][0];
  const auto& forecast = r->outputs[0][1];
  ASSERT_EQ(forecast.size(), osc.size() + 1);
  for (std::size_t j = 0; j < osc.size(); ++j) {
    const double y = x[7 + j];
    EXPECT_EQ(osc[j], ((y - forecast[j]) * 100.0) / y) << j;
  }
  EXPECT_EQ(r->states[0].state.tsf, forecast.back());
}

// A lane's values and final state do not depend on its group or its neighbours.
template <std::size_t N, class Call>
void expect_lanes_independent(Call call, std::size_t outputs) {
  auto wide = call(std::integral_constant<std::size_t, N>{}, 0);
  ASSERT_TRUE(wide);
  for (std::size_t i = 0; i < N; ++i) {
    auto pair = call(std::integral_constant<std::size_t, 2>{}, i);
    ASSERT_TRUE(pair);
    for (std::size_t k = 0; k < outputs; ++k) EXPECT_TRUE(identical_bits(wide->outputs[i][k], pair->outputs[0][k])) << i;
    EXPECT_EQ(orvik::json::to_json(wide->states[i]), orvik::json::to_json(pair->states[0])) << i;
  }
}

TEST(Regression, LanesDoNotDependOnTheirGroup) {
  // 16 assets of different lengths join the lanes at different bars, so they
  // run in groups of every size; each alone beside a fixed partner must agree.
  std::vector<Series> assets;
  for (unsigned i = 0; i < 16; ++i) assets.push_back(walk(40 + 7 * i, i));
  const Series partner = walk(33, 99);
  expect_lanes_independent<16>(
      [&]<std::size_t N>(std::integral_constant<std::size_t, N>, std::size_t i) {
        std::array<Inputs<1>, N> a;
        if constexpr (N == 16) {
          for (std::size_t j = 0; j < N; ++j) a[j] = in(assets[j]);
        } else {
          a = {in(assets[i]), in(partner)};
        }
        return by_asset::tsf::indicator_by_assets<N>(a, {9.0}, kAllFlags);
      },
      4);

  const Series x = walk(120, 7);
  const double periods[] = {20, 5, 10, 2, 1, 3, 30, 7};
  expect_lanes_independent<8>(
      [&]<std::size_t N>(std::integral_constant<std::size_t, N>, std::size_t i) {
        std::array<std::array<double, 1>, N> sets;
        if constexpr (N == 8) {
          for (std::size_t j = 0; j < N; ++j) sets[j] = {periods[j]};
        } else {
          sets = {{{periods[i]}, {4.0}}};
        }
        return by_option::fosc::indicator_by_options<N>(in(x), sets, kAllFlags);
      },
      5);
}

// ---- a value far larger than the rest of its window --------------------------

using Sets = std::array<std::array<double, 1>, 4>;

// A member's one-series call, its two batch forms over four lanes and its
// saved state read back.
template <class One, class Options, class Assets, class Read>
struct Member {
  const char* name;
  One one;
  Options options;
  Assets assets;
  Read read;
};
template <class... F>
Member(const char*, F...) -> Member<F...>;

const auto kMembers = std::make_tuple(
    Member{"linreg", [](const Series& x, double p) { return linreg::indicator(in(x), {p}, kAllFlags); },
           [](const Series& x, const Sets& s) { return by_option::linreg::indicator_by_options<4>(in(x), s, kAllFlags); },
           [](const std::array<Inputs<1>, 4>& a, double p) {
             return by_asset::linreg::indicator_by_assets<4>(a, {p}, kAllFlags);
           },
           [](const std::string& t) { return orvik::json::from_json<linreg::IndicatorState>(t); }},
    Member{"tsf", [](const Series& x, double p) { return tsf::indicator(in(x), {p}, kAllFlags); },
           [](const Series& x, const Sets& s) { return by_option::tsf::indicator_by_options<4>(in(x), s, kAllFlags); },
           [](const std::array<Inputs<1>, 4>& a, double p) {
             return by_asset::tsf::indicator_by_assets<4>(a, {p}, kAllFlags);
           },
           [](const std::string& t) { return orvik::json::from_json<tsf::IndicatorState>(t); }},
    Member{"fosc", [](const Series& x, double p) { return fosc::indicator(in(x), {p}, kAllFlags); },
           [](const Series& x, const Sets& s) { return by_option::fosc::indicator_by_options<4>(in(x), s, kAllFlags); },
           [](const std::array<Inputs<1>, 4>& a, double p) {
             return by_asset::fosc::indicator_by_assets<4>(a, {p}, kAllFlags);
           },
           [](const std::string& t) { return orvik::json::from_json<fosc::IndicatorState>(t); }});

template <class F>
void each_member(F&& f) {
  std::apply([&](const auto&... m) { (f(m), ...); }, kMembers);
}

// Every line's cells for bars `from` on (lines end with the series).
template <class Lines>
void expect_forgotten(const Lines& got, const Lines& clean, std::size_t bars, const std::string& what) {
  ASSERT_EQ(got.size(), clean.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k)
    EXPECT_LE(orvik::test::relative_gap(got[k], clean[k], bars), 1e-9) << what << " line " << k;
}

TEST(Regression, ALargeValueIsForgottenOnceItHasLeftTheWindow) {
  // At bar 1 it leaves in fosc's warm-up, the seed of every lane; at bar 9
  // it is the newest value of the first window of period 9; at bar 10 and
  // after it enters a running window.
  const Series x = walk(160, 21);
  const std::size_t n = x.size();
  const Sets sets = {{{9.0}, {5.0}, {2.0}, {14.0}}};
  const Series a = walk(150, 22), b = walk(130, 23), c = walk(170, 24);
  each_member([&](const auto& m) {
    for (std::size_t at : {1u, 2u, 9u, 10u, 70u}) {
      Series big = x;
      big[at] *= 1e6;
      const std::string what = std::string(m.name) + " at bar " + std::to_string(at);
      // Bar at + 9 is the first whose window (and whose forecast's) lacks it.
      const std::size_t after = n - (at + 10);
      auto one = m.one(big, 9.0), clean = m.one(x, 9.0);
      ASSERT_TRUE(one && clean);
      expect_forgotten(one->outputs, clean->outputs, after, what);
      auto lanes = m.options(big, sets), clean_lanes = m.options(x, sets);
      ASSERT_TRUE(lanes && clean_lanes);
      for (std::size_t i = 0; i < 4; ++i)
        expect_forgotten(lanes->outputs[i], clean_lanes->outputs[i], n - (at + std::size_t(sets[i][0]) + 1),
                         what + ", option lane " + std::to_string(i));
      auto assets = m.assets({in(a), in(big), in(b), in(c)}, 9.0);
      auto clean_assets = m.assets({in(a), in(x), in(b), in(c)}, 9.0);
      ASSERT_TRUE(assets && clean_assets);
      expect_forgotten(assets->outputs[1], clean_assets->outputs[1], after, what + ", asset lane");
      for (std::size_t i : {0u, 2u, 3u})
        for (std::size_t k = 0; k < assets->outputs[i].size(); ++k)
          EXPECT_TRUE(identical_bits(assets->outputs[i][k], clean_assets->outputs[i][k])) << what << i;
    }
  });
}

TEST(Regression, AStateSavedWithALargeValueInItsWindowContinuesAsOneCall) {
  Series x = walk(120, 25);
  x[40] *= 1e6;
  each_member([&](const auto& m) {
    auto whole = m.one(x, 9.0);
    ASSERT_TRUE(whole);
    // Cut while bar 40 is among the values still to leave.
    for (std::size_t cut : {41u, 44u, 48u}) {
      SCOPED_TRACE(std::string(m.name) + " cut at " + std::to_string(cut));
      auto head = m.one(Series(x.begin(), x.begin() + std::ptrdiff_t(cut)), 9.0);
      ASSERT_TRUE(head);
      auto restored = m.read(orvik::json::to_json(head->state));
      ASSERT_TRUE(restored);
      auto tail = restored->batch_indicator(in(Series(x.begin() + std::ptrdiff_t(cut), x.end())), kAllFlags);
      ASSERT_TRUE(tail);
      for (std::size_t k = 0; k < tail->size(); ++k)
        EXPECT_TRUE(identical_bits((*tail)[k], std::span<const double>(whole->outputs[k]).last((*tail)[k].size())))
            << k;
      EXPECT_EQ(orvik::json::to_json(*restored), orvik::json::to_json(whole->state));
    }
  });
}

TEST(Regression, SumsANanEnteredKeepItForGood) {
  // A missing bar's NaN stays in the sums for good, on every path, though a
  // value far larger than the rest enters after it and leaves the window
  // (a sum that took in a NaN is never taken afresh).
  Series x = walk(100, 26);
  x[50] = NaN;
  x[55] *= 1e6;
  const std::size_t n = x.size();
  const Sets sets = {{{9.0}, {5.0}, {2.0}, {14.0}}};
  const Series other = walk(90, 27);
  each_member([&](const auto& m) {
    SCOPED_TRACE(m.name);
    auto one = m.one(x, 9.0);
    auto lanes = m.options(x, sets);
    auto assets = m.assets({in(other), in(x), in(other), in(other)}, 9.0);
    ASSERT_TRUE(one && lanes && assets);
    for (std::size_t k = 0; k < one->outputs.size(); ++k)
      for (double v : std::span<const double>(one->outputs[k]).last(n - 51)) EXPECT_TRUE(std::isnan(v)) << k;
    // The lanes round otherwise: NaN at the same cells as the one-series
    // call of their period, and its values within rounding elsewhere.
    const auto same_bars = [&](const auto& got, const auto& want, const std::string& what) {
      ASSERT_EQ(got.size(), want.size()) << what;
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].size(), want[k].size()) << what << " line " << k;
        for (std::size_t i = 0; i < got[k].size(); ++i)
          EXPECT_EQ(std::isnan(got[k][i]), std::isnan(want[k][i])) << what << " line " << k << " cell " << i;
        EXPECT_LE(orvik::test::relative_gap(got[k], want[k], got[k].size()), 1e-9) << what << " line " << k;
      }
    };
    for (std::size_t i = 0; i < sets.size(); ++i) {
      auto alone = m.one(x, sets[i][0]);
      ASSERT_TRUE(alone);
      for (std::size_t k = 0; k < alone->outputs.size(); ++k)
        for (double v : std::span<const double>(alone->outputs[k]).last(n - 51))
          EXPECT_TRUE(std::isnan(v)) << sets[i][0] << " line " << k;
      same_bars(lanes->outputs[i], alone->outputs, "option lane " + std::to_string(i));
    }
    same_bars(assets->outputs[1], one->outputs, "asset lane");
  });
}

// ---- the batch frames -------------------------------------------------------

TEST(Regression, FramesTestLengthsBeforePeriods) {
  const Series one{1.0}, two{1.0, 2.0}, empty;
  const Series x = walk(10, 8);
  struct Case {
    double period;
    const Series* asset;
    IndicatorError linreg_error;
    IndicatorError fosc_error;
  };
  const auto Opt = IndicatorError::InvalidOptions, Short = IndicatorError::NotEnoughData;
  const Case cases[] = {{0.5, &empty, Short, Short}, {0.5, &one, Opt, Short}, {0.5, &two, Opt, Opt},
                        {NaN, &two, Opt, Opt},      {1e20, &x, Short, Short}};
  for (const Case& c : cases) {
    auto l = by_asset::linreg::indicator_by_assets<2>({in(x), in(*c.asset)}, {c.period});
    auto f = by_asset::fosc::indicator_by_assets<2>({in(x), in(*c.asset)}, {c.period});
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error(), c.linreg_error) << c.period << " " << c.asset->size();
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), c.fosc_error) << c.period << " " << c.asset->size();
  }
  // Over option sets the series must serve the longest set first.
  auto o = by_option::tsf::indicator_by_options<2>(in(x), {{{0.5}, {10.0}}});
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error(), Short);
  for (double bad : {0.5, NaN}) {
    auto q = by_option::tsf::indicator_by_options<2>(in(x), {{{bad}, {3.0}}});
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error(), Opt);
  }
}

TEST(Regression, FramesShapeEachLaneByItsOwnLengthAndPeriod) {
  const Series x = walk(50, 10), shorter = walk(31, 11);
  auto a = by_asset::fosc::indicator_by_assets<2>({in(x), in(shorter)}, {10.0}, kAllFlags);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->outputs[1][0].size(), 20u);
  EXPECT_EQ(a->outputs[1][4].size(), 21u);
  EXPECT_EQ(a->states[1].real, Series(shorter.end() - 9, shorter.end()));

  auto o = by_option::linreg::indicator_by_options<4>(in(x), {{{20.0}, {5.0}, {10.0}, {2.0}}});
  ASSERT_TRUE(o);
  const std::size_t periods[] = {20, 5, 10, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(o->outputs[i][0].size(), 50 - periods[i]);
    EXPECT_TRUE(o->outputs[i][1].empty());
    EXPECT_EQ(o->states[i].period, periods[i]);
    EXPECT_EQ(o->states[i].real.size(), periods[i] - 1);
  }
  // A series of exactly the longest set's minimum: one value for that set.
  const Series exact(x.begin(), x.begin() + 22);
  auto m = by_option::fosc::indicator_by_options<2>(in(exact), {{{20.0}, {3.0}}}, kAllFlags);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->outputs[0][0].size(), 1u);
  EXPECT_EQ(m->outputs[0][1].size(), 2u);
  auto fewer = by_option::fosc::indicator_by_options<2>(in(Series(exact.begin(), exact.end() - 1)), {{{20.0}, {3.0}}});
  EXPECT_FALSE(fewer);
}

}  // namespace

}  // namespace test_linear_regression
