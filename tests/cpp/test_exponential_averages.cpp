// Exponential averages (ema, wilders, dema, tema): the cores against a
// bar-by-bar restatement of the cascade, the placement of the fused
// multiply-adds, the error rules of every form, the batch frames lane for
// lane against the cores (period 1 with the `ema` line included) and the
// saved-state texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicators/dema.hpp"
#include "indicators/ema.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tema.hpp"
#include "indicators/wilders.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

// Reference results are built in two steps. A scalar loop, `cascade`, restates the smoothing
// stages and the one-series calculations of ema, dema and tema are held to it bit for bit; the
// one-series calculations, Wilder's included, then stand as the reference for each lane of the
// by-assets and by-options frames. Outputs are mostly compared by bits, and frame states through
// their JSON text, so a change in rounding or in the order of operations shows up as a failure
// even where the numbers look equal. Error results and saved-state texts are checked against
// literal tables instead. The tests share no mutable state and can run in any order.
ORVIK_BATCH_FORMS(dema)
ORVIK_BATCH_FORMS(ema)
ORVIK_BATCH_FORMS(tema)
ORVIK_BATCH_FORMS(wilders)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_exponential_averages {

using namespace orvik;
using types::IndicatorError;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;

namespace {

using test::flags;
using test::in;
using test::Inf;
using test::NaN;
using test::normal_walk;
using test::same_bits;
using Vec = std::vector<double>;

// The cascade restated bar by bar: the first stage from x[0]; the second
// starts equal to it after bar p − 1, the third equal to the second after bar
// 2p − 2. `fused` false gives the same sums with every product rounded.
struct Cascade {
  Vec tema, dema, ema;  // values of bars 3p − 3.., 2p − 2.., p..
  // After the loop these hold the stages at the last bar, which is what a calculation must leave
  // in its saved state.
  double e1 = 0, e2 = 0, e3 = 0;
};
// Needs p of at least 1: with p = 0 the unsigned `2 * p - 2` would wrap to a huge bar number. For
// p = 3 the `ema` values begin at bar 3, `dema` at bar 4 and `tema` at bar 6, so seven bars give
// exactly one `tema` value.
Cascade cascade(const Vec& x, std::uint64_t p, bool fused = true) {
  // The carry factor is taken as 1 − a, not as (p − 1)/(p + 1): the two can differ in the last
  // bit, and the comparisons are bit for bit.
  const double a = 2.0 / (static_cast<double>(p) + 1.0), b = 1.0 - a;
  // The fused form rounds v·a and then the final sum, leaving e·b exact; the plain form rounds
  // both products and the sum. Swapping which product sits inside the `fma` would change the low
  // bits.
  auto smooth = [&](double e, double v) { return fused ? std::fma(e, b, v * a) : e * b + v * a; };
  Cascade c;
  for (std::size_t i = 0; i < x.size(); ++i) {
    c.e1 = i == 0 ? x[0] : smooth(c.e1, x[i]);
    // Order matters within a bar: each stage reads the value the stage before it has just taken at
    // this same bar. With p = 1 this line and the seed of `e3` both fire at bar 0, so `e2` must be
    // set before it is copied on.
    if (i + 1 == p) c.e2 = c.e1;
    else if (i >= p) c.e2 = smooth(c.e2, c.e1);
    if (i == 2 * p - 2) c.e3 = c.e2;
    else if (i > 2 * p - 2) c.e3 = smooth(c.e3, c.e2);
    // Bar p − 1 only seeds the second stage and yields no `ema` value. The series therefore needs
    // p + 1 bars, one more than the seed takes.
    if (i >= p) c.ema.push_back(c.e1);
    if (i >= 2 * p - 2) c.dema.push_back(fused ? std::fma(c.e1, 2.0, -c.e2) : 2.0 * c.e1 - c.e2);
    // Nested so that −3·e2 + e3 is rounded once and adding 3·e1 once more, two roundings against
    // four in the plain expression.
    if (i >= 3 * p - 3)
      c.tema.push_back(fused ? std::fma(c.e1, 3.0, std::fma(c.e2, -3.0, c.e3)) : 3.0 * c.e1 - 3.0 * c.e2 + c.e3);
  }
  return c;
}

// Lets states of different types be compared as strings, so a mismatch prints both states in full.
template <class S>
std::string text(const S& s) {
  return json::to_json(s);
}

// ---------------------------------------------------------------------------
// Cores

TEST(ExponentialCores, FollowTheCascadeBarForBar) {
  // Both optional lines are requested. They follow the main line in the outputs: `dema` then `ema`
  // for tema, and `ema` alone for dema.
  const std::array<bool, 2> all{true, true};
  struct Case {
    double period;
    std::size_t length;
  };
  // Exact minimum lengths, period 1, and a fractional period (10.7 is 10).
  for (const Case c : {Case{1, 1}, Case{1, 6}, Case{2, 3}, Case{2, 4}, Case{3, 5}, Case{3, 7}, Case{7, 40},
                       Case{10.7, 61}, Case{14, 200}}) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " length " << c.length);
    const Vec x = normal_walk(c.length, 1);
    const std::uint64_t p = static_cast<std::uint64_t>(c.period);
    const Cascade want = cascade(x, p);

    auto t = indicators::tema::indicator(in(x), {c.period}, flags(all));
    // The minimum is 3p − 2 bars: period 2 fails with 3 bars and gives one value with 4. Asserting
    // success and failure alike keeps the `if` below from silently skipping a calculation that
    // should have worked.
    ASSERT_EQ(t.has_value(), c.length >= 3 * p - 2);
    if (t) {
      EXPECT_TRUE(same_bits(t->outputs[0], want.tema));
      EXPECT_TRUE(same_bits(t->outputs[1], want.dema));
      EXPECT_TRUE(same_bits(t->outputs[2], want.ema));
      EXPECT_EQ(t->state.state.ema3, want.e3);
    }
    auto d = indicators::dema::indicator(in(x), {c.period}, flags(all));
    // One bar fewer than 2p − 1 has no main value. At period 1 a single bar is enough here, while
    // the plain ema still refuses it because it needs p + 1 = 2.
    ASSERT_EQ(d.has_value(), c.length >= 2 * p - 1);
    if (d) {
      EXPECT_TRUE(same_bits(d->outputs[0], want.dema));
      EXPECT_TRUE(same_bits(d->outputs[1], want.ema));
      EXPECT_EQ(d->state.state.ema1, want.e1);
      EXPECT_EQ(d->state.state.ema2, want.e2);
    }
    auto e = indicators::ema::indicator(in(x), {c.period});
    ASSERT_EQ(e.has_value(), c.length >= p + 1);
    if (e) {
      EXPECT_TRUE(same_bits(e->outputs[0], want.ema));
      EXPECT_EQ(e->state.ema, want.e1);
    }
  }
}

TEST(ExponentialCores, FusedMultiplyAddsSitWhereTheStepSaysSoTheyDifferFromPlainArithmetic) {
  const std::array<bool, 2> all{true, true};
  const Vec x = normal_walk(400, 2);
  // Only the rounding differs from the reference used above, so equal bits would mean the
  // calculation had lost its fused steps. The 400 bars give the last-bit differences room to
  // appear.
  const Cascade plain = cascade(x, 7, false);
  auto t = indicators::tema::indicator(in(x), {7.0}, flags(all));
  ASSERT_TRUE(t);
  EXPECT_FALSE(same_bits(t->outputs[0], plain.tema));
  EXPECT_FALSE(same_bits(t->outputs[1], plain.dema));
  EXPECT_FALSE(same_bits(t->outputs[2], plain.ema));
  // (The fused values are FollowTheCascadeBarForBar's.)

  // 2·ema1 − ema2 overflows where the fused form does not.
  const Vec big{1e308, 1e308};
  // Doubling is exact in binary, so away from overflow the final dema step rounds the same fused
  // or plain, and the differences found above come from the smoothing. Overflow is what exposes
  // this step: 2·1e308 is infinite by itself, but the fused 2·1e308 − 1e308 is rounded only at the
  // end and gives 1e308.
  auto d = indicators::dema::indicator(in(big), {1.0});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->outputs[0], (Vec{1e308, 1e308}));
  EXPECT_EQ(cascade(big, 1, false).dema[0], Inf);
}

TEST(ExponentialCores, FactorsComeFromTheTruncatedCountBySubtraction) {
  // 10.7 counts as 10, so the factor is 2/11 and not 2/11.7.
  auto e = indicators::ema::indicator(in(normal_walk(20, 3)), {10.7});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->state.multipliers.first, 2.0 / 11.0);
  // 1 − 2/11 lands one step below the double nearest to 9/11. Computing the quotient directly
  // would fail here.
  EXPECT_EQ(e->state.multipliers.second, std::nextafter(9.0 / 11.0, 0.0));

  // Wilder's pair: m0 = (n − 1)/n carries, m1 = 1 − m0 weights the new value.
  EXPECT_EQ(indicators::wilders::multipliers(14).second, std::nextafter(std::nextafter(1.0 / 14.0, 0.0), 0.0));
  EXPECT_EQ(indicators::wilders::multipliers(3).second, std::nextafter(1.0 / 3.0, 1.0));
  auto w = indicators::wilders::indicator(in(Vec{1, 2, 3, 4}), {3.9});
  ASSERT_TRUE(w);
  const double m0 = 2.0 / 3.0, m1 = 1.0 - m0;
  // The period 3.9 counts as 3: the seed is the mean of 1, 2 and 3, which is 2, and the fourth bar
  // gives the single output 2·2/3 + 4·1/3, about 2.667. The seed itself is not an output.
  EXPECT_EQ(w->outputs[0], (Vec{std::fma(2.0, m0, 4.0 * m1)}));
  EXPECT_EQ(w->state.multipliers, std::make_pair(m0, m1));
  // Period 1 reproduces the input after the seed bar.
  auto w1 = indicators::wilders::indicator(in(Vec{5, -2, 7}), {1.0});
  ASSERT_TRUE(w1);
  EXPECT_EQ(w1->outputs[0], (Vec{-2, 7}));
}

// A NaN period counts 0 when converted; accepted it would give a factor of 2
// (EMA) or an all-NaN series (Wilder's) reported as a result.
TEST(ExponentialCores, PeriodAndLengthRules) {
  const Vec x = normal_walk(30, 4);
  struct Case {
    double period;
    std::size_t length;
    // An empty optional means that a result is expected.
    std::optional<IndicatorError> ema, dema, tema;  // wilders as ema
  };
  const auto bad = IndicatorError::InvalidOptions, short_ = IndicatorError::NotEnoughData;
  // A bad period wins over missing data: 0.5 with no bars is still InvalidOptions. 1e20 is beyond
  // an unsigned 64-bit integer, while 1e19 fits but its double does not; both must come out as too
  // little data, as infinity does. For period 5 the first accepted lengths are 6, 9 and 13, each
  // tried together with the length just below it.
  for (const Case c : {Case{NaN, 30, bad, bad, bad}, Case{0.999, 30, bad, bad, bad}, Case{-Inf, 30, bad, bad, bad},
                       Case{0.5, 0, bad, bad, bad}, Case{Inf, 30, short_, short_, short_},
                       Case{1e20, 30, short_, short_, short_}, Case{1e19, 30, short_, short_, short_},
                       Case{5, 0, short_, short_, short_}, Case{5, 5, short_, short_, short_},
                       Case{5, 6, {}, short_, short_}, Case{5, 8, {}, short_, short_}, Case{5, 9, {}, {}, short_},
                       Case{5, 12, {}, {}, short_}, Case{5, 13, {}, {}, {}}}) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " length " << c.length);
    const auto s = in(x);
    // A prefix of the one walk, so only the length changes from case to case.
    const indicator_types::Inputs<1> part{s[0].first(c.length)};
    // The ASSERT leaves only this lambda, so after a failure the remaining calculations of the
    // case are still checked.
    auto check = [&](const auto& r, std::optional<IndicatorError> want) {
      if (want) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), *want);
      } else {
        EXPECT_TRUE(r.has_value());
      }
    };
    check(indicators::ema::indicator(part, {c.period}), c.ema);
    check(indicators::wilders::indicator(part, {c.period}), c.ema);
    check(indicators::dema::indicator(part, {c.period}), c.dema);
    check(indicators::tema::indicator(part, {c.period}), c.tema);
  }
}

// ---------------------------------------------------------------------------
// Batch frames

template <class Batch, class One>
void expect_lanes_are_one_series(const Batch& r, std::size_t lanes, One&& one) {
  ASSERT_EQ(r.outputs.size(), lanes);
  ASSERT_EQ(r.states.size(), lanes);
  for (std::size_t i = 0; i < lanes; ++i) {
    SCOPED_TRACE(::testing::Message() << "lane " << i);
    auto c = one(i);
    ASSERT_TRUE(c.has_value());
    // The number of lines must agree as well as their values; an optional line that was not
    // requested still has its place, as an empty one.
    ASSERT_EQ(r.outputs[i].size(), c->outputs.size());
    for (std::size_t k = 0; k < c->outputs.size(); ++k) EXPECT_TRUE(same_bits(r.outputs[i][k], c->outputs[k])) << k;
    EXPECT_EQ(text(r.states[i]), text(c->state));
  }
}

// Assets of different lengths join late and run in groups of 2 and 1 first.
TEST(ExponentialFrames, EveryAssetIsItsOneSeriesCalculation) {
  const std::array<bool, 2> all{true, true};
  std::array<Vec, 4> data{normal_walk(100, 10), normal_walk(100, 11), normal_walk(90, 12),
                          normal_walk(100, 13)};
  std::array<indicator_types::Inputs<1>, 4> assets;
  for (std::size_t i = 0; i < 4; ++i) assets[i] = in(data[i]);
  const std::array<double, 1> period{10.0};
  // The inner lambda copies `indicator`, because the outer parameter is gone once the outer call
  // returns; the assets, period and flags are locals of the test and stay references. The flags go
  // to ema and wilders too, whose frames are called without any, so flags must not add a line
  // there.
  auto one = [&](auto indicator) { return [&, indicator](std::size_t i) { return indicator(assets[i], period, flags(all)); }; };
  expect_lanes_are_one_series(*ia::ema::indicator_by_assets<4>(assets, period), 4,
                              one([](auto&&... a) { return indicators::ema::indicator(a...); }));
  expect_lanes_are_one_series(*ia::dema::indicator_by_assets<4>(assets, period, flags(all)), 4,
                              one([](auto&&... a) { return indicators::dema::indicator(a...); }));
  expect_lanes_are_one_series(*ia::tema::indicator_by_assets<4>(assets, period, flags(all)), 4,
                              one([](auto&&... a) { return indicators::tema::indicator(a...); }));
  expect_lanes_are_one_series(*ia::wilders::indicator_by_assets<4>(assets, period), 4,
                              one([](auto&&... a) { return indicators::wilders::indicator(a...); }));
}

TEST(ExponentialFrames, EveryOptionSetIsItsOneSeriesCalculation) {
  const std::array<bool, 2> all{true, true};
  const Vec x = normal_walk(100, 14);
  // 5.0 and 5.9 truncate to the same count, so two lanes must agree although their options differ.
  // The longest, 20, needs 58 bars for tema, well within the 100.
  const std::array<std::array<double, 1>, 4> sets{{{10.0}, {5.0}, {5.9}, {20.0}}};
  auto one = [&](auto indicator) { return [&, indicator](std::size_t i) { return indicator(in(x), sets[i], flags(all)); }; };
  expect_lanes_are_one_series(*io::ema::indicator_by_options<4>(in(x), sets), 4,
                              one([](auto&&... a) { return indicators::ema::indicator(a...); }));
  expect_lanes_are_one_series(*io::dema::indicator_by_options<4>(in(x), sets, flags(all)), 4,
                              one([](auto&&... a) { return indicators::dema::indicator(a...); }));
  expect_lanes_are_one_series(*io::tema::indicator_by_options<4>(in(x), sets, flags(all)), 4,
                              one([](auto&&... a) { return indicators::tema::indicator(a...); }));
  expect_lanes_are_one_series(*io::wilders::indicator_by_options<4>(in(x), sets), 4,
                              one([](auto&&... a) { return indicators::wilders::indicator(a...); }));
}

// With period 1 the lanes start at bar 0, which has no `ema` cell: its value
// must be left out, and the other cells must still hold bars 1, 2, ...
TEST(ExponentialFrames, PeriodOneLeavesOutTheEmaOfBarZero) {
  const std::array<bool, 2> all{true, true};
  // The one-bar asset is the shortest that dema and tema accept at period 1: it has a main value
  // but no bar left for `ema`.
  const Vec x = normal_walk(9, 15), one_bar{42.0};
  const std::array<indicator_types::Inputs<1>, 2> assets{in(one_bar), in(x)};
  auto d = ia::dema::indicator_by_assets<2>(assets, {1.0}, flags(all));
  auto t = ia::tema::indicator_by_assets<2>(assets, {1.0}, flags(all));
  ASSERT_TRUE(d && t);
  EXPECT_EQ(d->outputs[0][1].size(), 0u);
  EXPECT_EQ(t->outputs[0], (indicator_types::Outputs{{42.0}, {42.0}, {}}));
  // At period 1 the new value has weight 1 and the old one weight 0, so `ema` is the input itself
  // from bar 1 on. A stray cell for bar 0 would shift the whole line by one.
  EXPECT_EQ(t->outputs[1][2], Vec(x.begin() + 1, x.end()));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(d->outputs[i], indicators::dema::indicator(assets[i], {1.0}, flags(all))->outputs);
    EXPECT_EQ(t->outputs[i], indicators::tema::indicator(assets[i], {1.0}, flags(all))->outputs);
  }

  // 1.0 and 1.5 both count as 1, so two lanes start at bar 0 beside lanes that start later.
  const std::array<std::array<double, 1>, 4> sets{{{1.0}, {2.0}, {1.5}, {3.0}}};
  auto one = [&](auto indicator) { return [&, indicator](std::size_t i) { return indicator(in(x), sets[i], flags(all)); }; };
  expect_lanes_are_one_series(*io::dema::indicator_by_options<4>(in(x), sets, flags(all)), 4,
                              one([](auto&&... a) { return indicators::dema::indicator(a...); }));
  expect_lanes_are_one_series(*io::tema::indicator_by_options<4>(in(x), sets, flags(all)), 4,
                              one([](auto&&... a) { return indicators::tema::indicator(a...); }));
}

// The TEMA frames read flag 0 as `ema` and flag 1 as `dema`, the reverse of
// the one-series calculation; the lines keep the order tema, dema, ema.
TEST(ExponentialFrames, TemaFramesReadTheFlagsInTheirOwnOrder) {
  const Vec x = normal_walk(30, 16);
  const std::array<indicator_types::Inputs<1>, 2> assets{in(x), in(x)};
  const std::array<std::array<double, 1>, 2> sets{{{3.0}, {4.0}}};
  // A single flag leaves the second unset. In the frames it asks for `ema`, which is why the
  // one-series call compared with it sets flag 1 instead.
  const std::array<bool, 1> first{true};
  const std::array<bool, 2> second{false, true};
  for (const auto& r : {*ia::tema::indicator_by_assets<2>(assets, {3.0}, flags(first)),
                        *io::tema::indicator_by_options<2>(in(x), sets, flags(first))}) {
    EXPECT_TRUE(r.outputs[0][1].empty());
    EXPECT_EQ(r.outputs[0][2], indicators::tema::indicator(in(x), {3.0}, flags(second))->outputs[2]);
  }
  for (const auto& r : {*ia::tema::indicator_by_assets<2>(assets, {3.0}, flags(second)),
                        *io::tema::indicator_by_options<2>(in(x), sets, flags(second))}) {
    EXPECT_TRUE(r.outputs[0][2].empty());
    EXPECT_EQ(r.outputs[0][1], indicators::tema::indicator(in(x), {3.0}, flags(first))->outputs[1]);
  }
}

TEST(ExponentialFrames, ErrorRulesOfEachForm) {
  const Vec x = normal_walk(11, 17), ten(x.begin(), x.begin() + 10), none;
  const auto bad = IndicatorError::InvalidOptions, short_ = IndicatorError::NotEnoughData;
  // Success becomes an empty optional, which no row below expects, so a frame that wrongly accepts
  // its input fails the comparison.
  auto error = [](const auto& r) { return r.has_value() ? std::optional<IndicatorError>{} : r.error(); };
  using Assets = std::array<indicator_types::Inputs<1>, 2>;
  struct AssetCase {
    double period;
    Assets assets;
    std::optional<IndicatorError> single, cascade;  // ema and wilders; dema and tema
  };
  // For ema and wilders an asset without bars is reported before a bad period: NaN with an empty
  // second asset is NotEnoughData. Dema and tema report NaN first, yet answer a period below 1
  // with NotEnoughData, unlike their one-series forms. In the last row the first asset has the 11
  // bars ema needs for period 10 and the second has 10; one short asset fails the whole call.
  for (const AssetCase& c : {AssetCase{NaN, {in(x), in(x)}, bad, bad}, AssetCase{NaN, {in(x), in(none)}, short_, bad},
                             AssetCase{0.5, {in(x), in(x)}, bad, short_}, AssetCase{-3, {in(x), in(x)}, bad, short_},
                             AssetCase{0.5, {in(x), in(none)}, short_, short_},
                             AssetCase{1e19, {in(x), in(x)}, short_, short_},
                             AssetCase{10, {in(x), in(ten)}, short_, short_}}) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << ", second asset of " << c.assets[1][0].size());
    const std::array<double, 1> o{c.period};
    EXPECT_EQ(error(ia::ema::indicator_by_assets<2>(c.assets, o)), c.single);
    EXPECT_EQ(error(ia::wilders::indicator_by_assets<2>(c.assets, o)), c.single);
    EXPECT_EQ(error(ia::dema::indicator_by_assets<2>(c.assets, o)), c.cascade);
    EXPECT_EQ(error(ia::tema::indicator_by_assets<2>(c.assets, o)), c.cascade);
  }
  using Sets = std::array<std::array<double, 1>, 2>;
  struct SetCase {
    Sets sets;
    const Vec* series;
    std::optional<IndicatorError> single, cascade;
  };
  // In the first row ten bars are too few for period 10, and for ema and wilders that outranks the
  // 0.5 beside it. In the second row eleven bars are enough for period 3 in all four, so the error
  // comes from 0.5 alone: InvalidOptions for ema and wilders, NotEnoughData for dema and tema.
  for (const SetCase& c : {SetCase{{{{0.5}, {10.0}}}, &ten, short_, short_}, SetCase{{{{0.5}, {3.0}}}, &x, bad, short_},
                           SetCase{{{{3.0}, {NaN}}}, &x, bad, bad}, SetCase{{{{3.0}, {1e19}}}, &x, short_, short_},
                           SetCase{{{{3.0}, {2.0}}}, &none, short_, short_}}) {
    SCOPED_TRACE(::testing::Message() << "sets " << c.sets[0][0] << ", " << c.sets[1][0] << " over "
                                      << c.series->size());
    EXPECT_EQ(error(io::ema::indicator_by_options<2>(in(*c.series), c.sets)), c.single);
    EXPECT_EQ(error(io::wilders::indicator_by_options<2>(in(*c.series), c.sets)), c.single);
    EXPECT_EQ(error(io::dema::indicator_by_options<2>(in(*c.series), c.sets)), c.cascade);
    EXPECT_EQ(error(io::tema::indicator_by_options<2>(in(*c.series), c.sets)), c.cascade);
  }
}

// The multi-asset Wilder seed sums from +0.0, the others from −0.0.
TEST(ExponentialFrames, WilderSeedOfNegativeZerosDependsOnTheForm) {
  // Three bars make the seed and the fourth runs one smoothing step. The step keeps the sign: −0.0
  // plus −0.0 stays −0.0, while a +0.0 seed plus −0.0 gives +0.0.
  const Vec zeros{-0.0, -0.0, -0.0, -0.0};
  const std::array<indicator_types::Inputs<1>, 2> assets{in(zeros), in(zeros)};
  auto lanes = ia::wilders::indicator_by_assets<2>(assets, {3.0});
  auto sets = io::wilders::indicator_by_options<2>(in(zeros), {{{3.0}, {3.0}}});
  auto single = indicators::wilders::indicator(in(zeros), {3.0});
  ASSERT_TRUE(lanes && sets && single);
  // `signbit` is needed because +0.0 == −0.0 holds, so an ordinary comparison could not tell the
  // forms apart.
  EXPECT_FALSE(std::signbit(lanes->states[0].wilders));
  EXPECT_TRUE(std::signbit(single->state.wilders));
  EXPECT_TRUE(std::signbit(sets->states[0].wilders));
}

// ---------------------------------------------------------------------------
// Saved states

TEST(ExponentialSavedStates, TextsAndReaders) {
  const indicators::ema::IndicatorState e{{0.5, 0.5}, 2.5};
  EXPECT_EQ(text(e), R"({"multipliers":[0.5,0.5],"ema":2.5})");
  // The reader takes the fields in any order, skips an unknown one even when its value is nested,
  // and also accepts a plain array with the values in the order they are written.
  for (const char* same : {R"({"ema":2.5,"x":[1,{"y":[]}],"multipliers":[0.5,0.5]})", "[[0.5,0.5],2.5]"})
    EXPECT_EQ(text(*json::from_json<indicators::ema::IndicatorState>(same)), text(e));
  EXPECT_EQ(text(indicators::wilders::IndicatorState{{0.5, 0.5}, 3.0}), R"({"multipliers":[0.5,0.5],"wilders":3.0})");

  // The nesting is part of the saved format: tema wraps the dema pair under `dema_state` and adds
  // `ema3` beside it. Flattening the structs would change the text and make older saved states
  // unreadable.
  const indicators::tema::IndicatorState t{{{0.5, 0.25}, 0.125}, {0.5, 0.5}};
  const char* saved = R"({"state":{"dema_state":{"ema1":0.5,"ema2":0.25},"ema3":0.125},"multipliers":[0.5,0.5]})";
  EXPECT_EQ(text(t), saved);
  for (const char* same : {saved, "[[[0.5,0.25],0.125],[0.5,0.5]]"})
    EXPECT_EQ(text(*json::from_json<indicators::tema::IndicatorState>(same)), saved);
  EXPECT_EQ(text(indicators::dema::IndicatorState{{0.5, 0.25}, {0.5, 0.5}}),
            R"({"state":{"ema1":0.5,"ema2":0.25},"multipliers":[0.5,0.5]})");

  struct Broken {
    const char* text;
    std::string message;
  };
  // The column is the last character read when the error is found: the closing brace for a missing
  // field (25), the closing bracket for a short tuple (20) and the final letter of `true` for a
  // wrong type (35).
  for (const Broken& b :
       {Broken{R"({"multipliers":[0.5,0.5]})", "missing field `ema` at line 1 column 25"},
        Broken{R"({"multipliers":[0.5],"ema":1})", "invalid length 1, expected a tuple of size 2 at line 1 column 20"},
        Broken{R"({"multipliers":[0.5,0.5],"ema":true})",
               "invalid type: boolean `true`, expected f64 at line 1 column 35"}}) {
    auto r = json::from_json<indicators::ema::IndicatorState>(b.text);
    ASSERT_FALSE(r.has_value()) << b.text;
    EXPECT_EQ(r.error().message, b.message);
  }
  auto d = json::from_json<indicators::dema::IndicatorState>(R"({"state":{"ema1":1.0},"multipliers":[1,0]})");
  ASSERT_FALSE(d.has_value());
  // Only the leading words are compared, 20 characters here and 26 for `dema_state` below, so the
  // position that may follow is left open. Both cases show that a field missing from a nested
  // object is named by its own name.
  EXPECT_EQ(d.error().message.substr(0, 20), "missing field `ema2`");
  auto tm = json::from_json<indicators::tema::IndicatorState>(R"({"state":{"ema3":1.0},"multipliers":[1,0]})");
  ASSERT_FALSE(tm.has_value());
  EXPECT_EQ(tm.error().message.substr(0, 26), "missing field `dema_state`");
}

}  // namespace

}  // namespace test_exponential_averages
