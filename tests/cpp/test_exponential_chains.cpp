// Exponential chain overlays (trix, elderray): the cores against a bar-by-bar
// restatement with the fused multiply-adds where the step places them, the
// worked values, the error rules and their order in every form (NaN periods
// refused as InvalidOptions), the batch frames lane for lane against the
// cores, and the saved-state texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicators/elderray.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trix.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

// Checks two EMA-based indicators in layers, each resting on the one before. Small loops here
// recompute the expected lines from seeded series, and the one-series cores must match them. The
// multi-asset and multi-option forms are then compared with those cores, so a core failure should
// be settled before a frame failure is read. Final states are compared as well as outputs, as
// fields or as JSON text, because a later batch continues from them. The error tests give one call
// several faults at once, so the code that comes back shows which check runs first.
ORVIK_BATCH_FORMS(elderray)
ORVIK_BATCH_FORMS(trix)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_exponential_chains {

using namespace orvik;
using types::IndicatorError;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;

namespace {

using test::Bars;
using test::flags;
using test::in;
using test::Inf;
using test::NaN;
using test::normal_walk;
using test::same_bits;
using Vec = std::vector<double>;

// TRIX restated bar by bar: the first stage from x[0], the second equal to
// it after bar p − 1, the third equal to the second after bar 2p − 2; every
// smoothing fma(e, b, v · a), the combinations fused as the step writes them.
struct Trix {
  // Each line has its own first bar, so equal indexes in two vectors mean different bars. With p =
  // 2 and 5 bars, trix has 1 value, tema 2, dema 3 and ema 3.
  Vec trix, tema, dema, ema;  // values of bars 3p − 2.., 3p − 3.., 2p − 2.., p..
  // After the last bar these hold the final averages, which the core's saved state must equal.
  double e1 = 0, e2 = 0, e3 = 0;
};
// Expects p of at least 1 and already truncated: the bounds below are unsigned, and 2p − 2 would
// wrap for p = 0.
Trix restate(const Vec& x, std::uint64_t p) {
  const double a = 2.0 / (static_cast<double>(p) + 1.0), b = 1.0 - a;
  // The product v · a is rounded first and only the addition is fused. Fusing the other product
  // could change the last bit, and the comparisons are exact.
  auto smooth = [&](double e, double v) { return std::fma(e, b, v * a); };
  Trix c;
  for (std::size_t i = 0; i < x.size(); ++i) {
    c.e1 = i == 0 ? x[0] : smooth(c.e1, x[i]);
    // The stages run in order within a bar, so e2 reads the e1 of this same bar and e3 reads this
    // bar's e2. Before its start bar a stage stays 0 and reaches no output.
    if (i + 1 == p) c.e2 = c.e1;
    else if (i >= p) c.e2 = smooth(c.e2, c.e1);
    // Has to be taken before e3 moves, since trix needs the third average of the previous bar as
    // well as the current one.
    const double before = c.e3;
    if (i == 2 * p - 2) c.e3 = c.e2;
    else if (i > 2 * p - 2) c.e3 = smooth(c.e3, c.e2);
    // The ema line starts at bar p, one bar after e2 is seeded, while dema already starts at the
    // bar that seeds e3. For p = 1 this gives ema one value fewer than dema.
    if (i >= p) c.ema.push_back(c.e1);
    if (i >= 2 * p - 2) c.dema.push_back(std::fma(c.e1, 2.0, -c.e2));
    // This is 3·e1 − 3·e2 + e3, with the inner part rounded before the outer one. Another grouping
    // is equal on paper but can differ in the last bit.
    if (i >= 3 * p - 3) c.tema.push_back(std::fma(c.e1, 3.0, std::fma(c.e2, -3.0, c.e3)));
    // The change is divided by the current average, not the previous one: going from 1 to 2 gives
    // 50, not 100. The first value needs a third average from the bar before, hence 3p − 2 where
    // tema has 3p − 3.
    if (i >= 3 * p - 2) c.trix.push_back((c.e3 - before) * 100.0 / c.e3);
  }
  return c;
}

// Period 1 restarts bar 0 in every stage, which the restatement above skips;
// with a = 1 and b = 0 those restarts reproduce bar 0, so it still holds.

Bars bars(std::size_t n, unsigned seed) {
  // The high and low walks use shifted seeds so that they differ from the close walk. At this
  // point they are only raw offsets, not prices.
  Bars b{.high = normal_walk(n, seed + 100, 1.0), .low = normal_walk(n, seed + 200, 1.0),
         .close = normal_walk(n, seed)};
  // The absolute values put high at or above close and low at or below it on every bar, whatever
  // sign the walks have.
  for (std::size_t i = 0; i < n; ++i) {
    b.high[i] = b.close[i] + std::abs(b.high[i]);
    b.low[i] = b.close[i] - std::abs(b.low[i]);
  }
  return b;
}

// ---------------------------------------------------------------------------
// TRIX core

TEST(TrixCore, FollowsTheCascadeBarForBarWithEveryLine) {
  const std::array<bool, 3> all{true, true, true};
  struct Case {
    double period;
    std::size_t length;
  };
  // Exact minimum lengths (3p − 1), period 1, a fractional period (10.7 is 10).
  for (const Case c : {Case{1, 2}, Case{1, 6}, Case{2, 5}, Case{2, 9}, Case{3, 8}, Case{5, 60}, Case{10.7, 29},
                       Case{14, 200}}) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " length " << c.length);
    const Vec x = normal_walk(c.length, 3);
    // The restatement takes the truncated count while the core gets the raw period, so 10.7 also
    // tests the core's own truncation to 10, whose minimum is 29 bars.
    const std::uint64_t p = static_cast<std::uint64_t>(c.period);
    const Trix want = restate(x, p);
    auto r = indicators::trix::indicator(in(x), {c.period}, flags(all));
    ASSERT_TRUE(r.has_value());
    // Output order is trix, tema, dema, ema. The three flags cover the last three; trix has no
    // flag.
    EXPECT_TRUE(same_bits(r->outputs[0], want.trix));
    EXPECT_TRUE(same_bits(r->outputs[1], want.tema));
    EXPECT_TRUE(same_bits(r->outputs[2], want.dema));
    EXPECT_TRUE(same_bits(r->outputs[3], want.ema));
    // The state has to match after the last bar too, because correct outputs alone would not show
    // that a later batch starts from the right averages.
    EXPECT_EQ(r->state.state.dema_state.ema1, want.e1);
    EXPECT_EQ(r->state.state.dema_state.ema2, want.e2);
    EXPECT_EQ(r->state.state.ema3, want.e3);
  }
}

TEST(TrixCore, WorkedValues) {
  const std::array<bool, 3> all{true, true, true};
  // Period 1: every average is the bar, so trix is the one-bar change over the bar.
  auto one_bar = indicators::trix::indicator(in({1, 2, 3, 4, 5, 6}), {1.0}, flags(all));
  ASSERT_TRUE(one_bar.has_value());
  // From 2 to 3 the change is 1 · 100 / 3. There are five values for six bars because bar 0 has no
  // predecessor.
  EXPECT_EQ(one_bar->outputs[0], (Vec{50.0, 100.0 / 3.0, 25.0, 20.0, 50.0 / 3.0}));
  EXPECT_EQ(one_bar->outputs[1], (Vec{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(one_bar->outputs[2], (Vec{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(one_bar->outputs[3], (Vec{2, 3, 4, 5, 6}));
  // The multipliers are written as the pair a, b, here 2 / (1 + 1) = 1 and 1 − 1 = 0.
  EXPECT_EQ(json::to_json(one_bar->state),
            R"({"state":{"dema_state":{"ema1":6.0,"ema2":6.0},"ema3":6.0},"multipliers":[1.0,0.0]})");

  // Five bars are the minimum for period 2, so trix has exactly one value, and that value is 0
  // because a constant series has no change.
  auto flat = indicators::trix::indicator(in({4, 4, 4, 4, 4}), {2.0}, flags(all));
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(flat->outputs, (indicator_types::Outputs{{0.0}, {4, 4}, {4, 4, 4}, {4, 4, 4}}));

  // 2.9 is period 2: a = 2/3 and b one unit above the double nearest 1/3.
  auto p29 = indicators::trix::indicator(in({1, 2, 3, 4, 5}), {2.9});
  ASSERT_TRUE(p29.has_value());
  EXPECT_EQ(p29->state.multipliers.first, 0.6666666666666666);
  // The subtraction 1 − a is exact here, so b carries the rounding error of a and lands one step
  // above the nearest double to 1/3. Computing b as 1/3 directly would fail this line.
  EXPECT_EQ(p29->state.multipliers.second, std::nextafter(1.0 / 3.0, 1.0));
  EXPECT_EQ(p29->outputs, indicators::trix::indicator(in({1, 2, 3, 4, 5}), {2.0})->outputs);

  // No guard on the division: a zero average gives 0/0.
  auto zeros = indicators::trix::indicator(in(Vec(7, 0.0)), {2.0}, flags(all));
  ASSERT_TRUE(zeros.has_value());
  // NaN compares unequal to itself, so these values need isnan where the tema line below can use
  // plain equality.
  for (double v : zeros->outputs[0]) EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(zeros->outputs[1], Vec(4, 0.0));
}

TEST(TrixCore, SelectionPicksLinesByFlag) {
  const Vec x = normal_walk(20, 4);
  struct Case {
    std::vector<char> flags;
    std::array<bool, 3> filled;
  };
  // Flags map by position to tema, dema and ema. A list that is too short leaves the remaining
  // lines off, and entries past the third have no effect.
  for (const Case& c : {Case{{}, {false, false, false}}, Case{{0, 1}, {false, true, false}},
                        Case{{1}, {true, false, false}}, Case{{0, 0, 1, 1, 1}, {false, false, true}}}) {
    std::vector<bool> v(c.flags.begin(), c.flags.end());
    // A vector of bool is packed and cannot back a span of bool, so the flags are copied into a
    // plain array. The extra element gives the empty case storage too and stays outside the span.
    std::unique_ptr<bool[]> raw(new bool[v.size() + 1]);
    for (std::size_t i = 0; i < v.size(); ++i) raw[i] = v[i];
    auto r = indicators::trix::indicator(in(x), {3.0}, std::span<const bool>(raw.get(), v.size()));
    ASSERT_TRUE(r.has_value());
    // Trix is filled whatever the flags say. For period 3 its first value is at bar 7, which
    // leaves 13 of 20.
    EXPECT_EQ(r->outputs[0].size(), 20u - 7u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(!r->outputs[k + 1].empty(), c.filled[k]) << k;
  }
}

TEST(TrixCore, RefusesBadPeriodsAndShortSeries) {
  const Vec x = normal_walk(30, 5);
  struct Case {
    double period;
    std::size_t length;
    IndicatorError error;
  };
  // A count below 1 is an option error, while a huge period is only too long for the data. 6.2e18
  // fits in 64 bits, but three times it, 1.86e19, does not, so the length rule must survive that
  // overflow.
  for (const Case c : {Case{0.5, 30, IndicatorError::InvalidOptions}, Case{NaN, 30, IndicatorError::InvalidOptions},
                       Case{-Inf, 30, IndicatorError::InvalidOptions}, Case{4.0, 10, IndicatorError::NotEnoughData},
                       Case{1.0, 1, IndicatorError::NotEnoughData}, Case{1e19, 30, IndicatorError::NotEnoughData},
                       Case{6.2e18, 30, IndicatorError::NotEnoughData}, Case{Inf, 30, IndicatorError::NotEnoughData}}) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " length " << c.length);
    const Vec y(x.begin(), x.begin() + std::ptrdiff_t(c.length));
    auto r = indicators::trix::indicator(in(y), {c.period});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(indicators::trix::min_data(0), std::numeric_limits<std::uint64_t>::max());
  // Modulo 2^64, 3 · 2^63 is 2^63, so a wrapped result would be 2^63 − 1. Expecting the maximum
  // pins saturation, which no real series length can satisfy.
  EXPECT_EQ(indicators::trix::min_data(std::uint64_t(1) << 63), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(indicators::trix::min_data(14), 41u);
}

TEST(TrixCore, StreamingContinuesBitForBitAndRefusesAnEmptyBatch) {
  const std::array<bool, 3> all{true, true, true};
  const Vec x = normal_walk(50, 6);
  auto whole = indicators::trix::indicator(in(x), {4.0}, flags(all));
  // Eleven bars are exactly 3p − 1 for period 4, the earliest point at which a state can be handed
  // on.
  auto part = indicators::trix::indicator(in(Vec(x.begin(), x.begin() + 11)), {4.0}, flags(all));
  ASSERT_TRUE(whole && part);
  // The text is kept to show that the refused empty batch leaves the state as it was, so the same
  // state can still be continued below.
  const std::string before = json::to_json(part->state);
  ASSERT_EQ(part->state.batch_indicator(in(Vec{})).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(json::to_json(part->state), before);
  auto rest = part->state.batch_indicator(in(Vec(x.begin() + 11, x.end())), flags(all));
  ASSERT_TRUE(rest.has_value());
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& w = whole->outputs[k];
    // A continued state has no warm-up, so every line yields one value for each of the 39 new
    // bars. The whole run has more values, 40 for trix and 46 for ema, hence the comparison with
    // its tail.
    EXPECT_TRUE(same_bits((*rest)[k], Vec(w.end() - 39, w.end()))) << k;
  }
  EXPECT_EQ(json::to_json(part->state), json::to_json(whole->state));
}

// ---------------------------------------------------------------------------
// TRIX frames

template <std::size_t N>
void expect_trix_assets_match(const std::array<Vec, N>& series, double period, indicator_types::OptionalOutputs f) {
  // Fatal assertions return only from this helper, not from the test that calls it, so the calls
  // after a failed one still run.
  std::array<indicator_types::Inputs<1>, N> assets;
  for (std::size_t i = 0; i < N; ++i) assets[i] = in(series[i]);
  auto r = ia::trix::indicator_by_assets<N>(assets, {period}, f);
  ASSERT_TRUE(r.has_value());
  for (std::size_t i = 0; i < N; ++i) {
    auto want = indicators::trix::indicator(assets[i], {period}, f);
    ASSERT_TRUE(want.has_value());
    for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(r->outputs[i][k], want->outputs[k])) << i << " " << k;
    EXPECT_EQ(json::to_json(r->states[i]), json::to_json(want->state)) << i;
  }
}

TEST(TrixFrames, EveryAssetEqualsItsOneSeriesCalculation) {
  const std::array<bool, 3> all{true, true, true};
  const std::array<bool, 2> dema_only{false, true};
  // Unequal lengths start lanes at different clocks; 16 runs every group width.
  std::array<Vec, 16> s16;
  // Lengths cycle through 30, 33, 36, 39 and 42, so some lanes share a length while others end
  // earlier or later.
  for (std::size_t i = 0; i < 16; ++i) s16[i] = normal_walk(30 + (i % 5) * 3, unsigned(i));
  expect_trix_assets_match<16>(s16, 3.0, flags(all));
  expect_trix_assets_match<2>({Vec{1, 2, 3, 4, 5}, Vec{1, 2, 3, 4, 5, 6, 7, 8}}, 2.0, flags(all));
  // The last asset has 2 bars, the minimum for period 1, so its lane gives a single trix value
  // beside longer ones. The first and third assets are identical and must give identical results.
  expect_trix_assets_match<4>({normal_walk(9, 1), normal_walk(12, 2), normal_walk(9, 1), normal_walk(2, 3)},
                              1.0, flags(all));
  // Eight consecutive lengths put each lane at a different offset. The two-entry flag list also
  // checks that a short list selects the same lines here as in the core.
  expect_trix_assets_match<8>({normal_walk(40, 1), normal_walk(41, 2), normal_walk(42, 3), normal_walk(43, 4),
                               normal_walk(44, 5), normal_walk(45, 6), normal_walk(46, 7), normal_walk(47, 8)},
                              4.0, flags(dema_only));
}

TEST(TrixFrames, EveryOptionSetEqualsItsOneSeriesCalculation) {
  const std::array<bool, 3> all{true, true, true};
  const Vec x = normal_walk(60, 9);
  // N is deduced from the array argument, which is why the calls below spell out the array type: a
  // bare braced list could not be deduced.
  auto check = [&]<std::size_t N>(const std::array<std::array<double, 1>, N>& sets,
                                  indicator_types::OptionalOutputs f) {
    auto r = io::trix::indicator_by_options<N>(in(x), sets, f);
    ASSERT_TRUE(r.has_value());
    for (std::size_t i = 0; i < N; ++i) {
      auto want = indicators::trix::indicator(in(x), sets[i], f);
      ASSERT_TRUE(want.has_value());
      for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(r->outputs[i][k], want->outputs[k])) << i << " " << k;
      EXPECT_EQ(json::to_json(r->states[i]), json::to_json(want->state)) << i;
    }
  };
  check(std::array<std::array<double, 1>, 2>{{{5.0}, {2.0}}}, flags(all));
  // The periods are unsorted, and 2.9 and 2.0 both count as 2, so results must come back in the
  // order of the sets, with repeats kept.
  check(std::array<std::array<double, 1>, 4>{{{1.0}, {2.9}, {2.0}, {7.0}}}, flags(all));
  // The longest period, 15, needs 44 of the 60 bars. Period 3 appears twice, in distant lanes.
  check(std::array<std::array<double, 1>, 16>{{{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13},
                                               {14}, {15}, {3}}},
        std::nullopt);
}

TEST(TrixFrames, ErrorRules) {
  const Vec x = normal_walk(20, 10);
  const Vec short_x = normal_walk(7, 11);
  struct Case {
    double period;
    IndicatorError error;
  };
  // Below 1 the count 0 fails the length rule; NaN is refused as an option.
  for (const Case c : {Case{0.5, IndicatorError::NotEnoughData}, Case{NaN, IndicatorError::InvalidOptions},
                       Case{1e19, IndicatorError::NotEnoughData}, Case{Inf, IndicatorError::NotEnoughData}}) {
    SCOPED_TRACE(c.period);
    auto a = ia::trix::indicator_by_assets<2>({in(x), in(x)}, {c.period});
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error(), c.error);
    // The other set, period 3, would pass alone with its 8 of 20 bars. One bad set refuses the
    // whole call and no partial result comes back.
    auto o = io::trix::indicator_by_options<2>(in(x), {{{3.0}, {c.period}}});
    ASSERT_FALSE(o.has_value());
    EXPECT_EQ(o.error(), c.error);
  }
  // One asset short of 3p − 1 fails the call; so does the longest set.
  EXPECT_EQ(ia::trix::indicator_by_assets<2>({in(x), in(short_x)}, {3.0}).error(), IndicatorError::NotEnoughData);
  // Eight bars are exactly 3 · 3 − 1, the accepting side of the limit that the 7-bar series
  // misses.
  EXPECT_TRUE(ia::trix::indicator_by_assets<2>({in(x), in(Vec(8, 1.0))}, {3.0}).has_value());
  // Seven bars would do for period 2, which needs 5, but not for period 3, which needs 8.
  EXPECT_EQ(io::trix::indicator_by_options<2>(in(short_x), {{{2.0}, {3.0}}}).error(), IndicatorError::NotEnoughData);
}

// ---------------------------------------------------------------------------
// Elder-ray

TEST(ElderRayCore, WorkedValuesAndState) {
  const Vec close{8, 8, 8, 16, 16};
  Bars b{.high = {9, 9, 9, 17, 17}, .low = {7, 7, 7, 15, 15}, .close = close};
  const std::array<bool, 1> ema{true};
  auto r = indicators::elderray::indicator(b.hlc(), {3.0}, flags(ema));
  ASSERT_TRUE(r.has_value());
  // With a = 0.5 the average is 8 after three bars, then 8 · 0.5 + 16 · 0.5 = 12, then 14. The
  // first line is high minus average, 17 − 12 = 5 and 17 − 14 = 3; the second is low minus
  // average, 15 − 12 = 3 and 15 − 14 = 1.
  EXPECT_EQ(r->outputs, (indicator_types::Outputs{{5.0, 3.0}, {3.0, 1.0}, {12.0, 14.0}}));
  EXPECT_EQ(json::to_json(r->state), R"({"multipliers":[0.5,0.5],"ema":14.0})");
  // 3.9 counts as 3; without the flag the third line is empty.
  auto r39 = indicators::elderray::indicator(b.hlc(), {3.9});
  ASSERT_TRUE(r39.has_value());
  EXPECT_EQ(r39->outputs, (indicator_types::Outputs{{5.0, 3.0}, {3.0, 1.0}, {}}));
}

TEST(ElderRayCore, FollowsTheEmaStepBarForBar) {
  const Bars b = bars(40, 12);
  const std::array<bool, 1> ema{true};
  // Period 39 leaves exactly one output bar out of 40. With period 1 the warm-up loop below does
  // not run at all.
  for (double period : {1.0, 2.0, 2.9, 7.0, 39.0}) {
    SCOPED_TRACE(period);
    const std::uint64_t p = static_cast<std::uint64_t>(period);
    const double a = 2.0 / (static_cast<double>(p) + 1.0), c = 1.0 - a;
    double e = b.close[0];
    // Bars 1 to p − 1 move the average but give no output. It is seeded with the first close, not
    // with a mean of the first p closes.
    for (std::size_t t = 1; t < p; ++t) e = std::fma(e, c, b.close[t] * a);
    Vec bull, bear, line;
    for (std::size_t t = p; t < 40; ++t) {
      // The average takes in the current close before it is subtracted, so each value uses the
      // average of its own bar.
      e = std::fma(e, c, b.close[t] * a);
      bull.push_back(b.high[t] - e);
      bear.push_back(b.low[t] - e);
      line.push_back(e);
    }
    auto r = indicators::elderray::indicator(b.hlc(), {period}, flags(ema));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(same_bits(r->outputs[0], bull));
    EXPECT_TRUE(same_bits(r->outputs[1], bear));
    EXPECT_TRUE(same_bits(r->outputs[2], line));
    EXPECT_EQ(r->state.ema, e);
  }
}

TEST(ElderRayCore, ChecksInOrder) {
  const Bars b = bars(5, 13);
  const Vec four(4, 1.0), empty;
  struct Case {
    indicator_types::Inputs<3> in;
    double period;
    IndicatorError error;
  };
  // Most rows hold one fault or two competing ones. In the fourth, high is one bar short of p + 1
  // = 5 and the lengths also differ, and the length rule wins; in the fifth, high has 5 bars, so
  // the mismatch is reported.
  const Case cases[] = {
      {{empty, empty, empty}, 0.5, IndicatorError::InvalidOptions},  // the option first
      {b.hlc(), NaN, IndicatorError::InvalidOptions},                 // NaN is no period of 0
      {b.hlc(), 5.0, IndicatorError::NotEnoughData},                  // n = p
      {{four, b.low, b.close}, 4.0, IndicatorError::NotEnoughData},  // only high is measured
      {{b.high, b.low, four}, 4.0, IndicatorError::InvalidInputs},
      {b.hlc(), Inf, IndicatorError::NotEnoughData},  // p + 1 does not wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    auto r = indicators::elderray::indicator(c.in, {c.period});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
  auto ok = indicators::elderray::indicator(b.hlc(), {4.0});
  ASSERT_TRUE(ok.has_value());
  // A continued state still refuses a batch of no bars, and it checks that the three series have
  // equal lengths just as the first call does.
  EXPECT_EQ(ok->state.batch_indicator({empty, empty, empty}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(ok->state.batch_indicator({four, four, Vec(3, 1.0)}).error(), IndicatorError::InvalidInputs);
}

TEST(ElderRayFrames, EveryLaneEqualsItsOneSeriesCalculation) {
  const std::array<bool, 1> ema{true};
  // The batch result is dereferenced without a check here, so callers must assert that it has a
  // value first.
  auto expect_same = [](const auto& got, std::size_t i, const auto& want) {
    ASSERT_TRUE(want.has_value());
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(got->outputs[i][k], want->outputs[k])) << i << " " << k;
    EXPECT_EQ(json::to_json(got->states[i]), json::to_json(want->state)) << i;
  };
  // Assets of 10 and 7 bars; 16 assets seed through the 16-lane EMA warm-up.
  std::array<Bars, 16> all;
  // Asset 1 is the short one with 7 bars. The others have 10 or 12 to 25, so the lanes finish at
  // different bars.
  for (std::size_t i = 0; i < 16; ++i) all[i] = bars(i == 1 ? 7 : 10 + i, unsigned(i));
  std::array<indicator_types::Inputs<3>, 16> a16;
  for (std::size_t i = 0; i < 16; ++i) a16[i] = all[i].hlc();
  auto r16 = ia::elderray::indicator_by_assets<16>(a16, {3.0}, flags(ema));
  ASSERT_TRUE(r16.has_value());
  for (std::size_t i = 0; i < 16; ++i) expect_same(r16, i, indicators::elderray::indicator(a16[i], {3.0}, flags(ema)));
  auto r2 = ia::elderray::indicator_by_assets<2>({a16[0], a16[1]}, {1.0});
  ASSERT_TRUE(r2.has_value());
  for (std::size_t i = 0; i < 2; ++i) expect_same(r2, i, indicators::elderray::indicator(a16[i], {1.0}));

  const Bars x = bars(10, 20);
  // 3.9 must give the same result as 3.0 in a different lane, and the longest period is not in the
  // first one.
  const std::array<std::array<double, 1>, 4> sets{{{3.0}, {5.0}, {1.0}, {3.9}}};
  auto o = io::elderray::indicator_by_options<4>(x.hlc(), sets, flags(ema));
  ASSERT_TRUE(o.has_value());
  for (std::size_t i = 0; i < 4; ++i) expect_same(o, i, indicators::elderray::indicator(x.hlc(), sets[i], flags(ema)));
}

TEST(ElderRayFrames, ChecksInOrder) {
  const Bars b = bars(4, 21);
  const Vec three(3, 1.0), empty;
  // Over assets: each asset's lengths in turn, then the period.
  EXPECT_EQ(ia::elderray::indicator_by_assets<2>({b.hlc(), {empty, empty, empty}}, {0.5}).error(),
            IndicatorError::NotEnoughData);
  // With lengths that pass, a count of 0 is an option error here, unlike the TRIX frames, which
  // report it as too little data.
  EXPECT_EQ(ia::elderray::indicator_by_assets<2>({b.hlc(), b.hlc()}, {0.5}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(ia::elderray::indicator_by_assets<2>({b.hlc(), b.hlc()}, {NaN}).error(), IndicatorError::InvalidOptions);
  // Asset 1 has unequal lengths and asset 2 is too short for period 3. The error belongs to asset
  // 1, so each asset goes through both checks before the next is looked at.
  EXPECT_EQ(ia::elderray::indicator_by_assets<4>(
                {b.hlc(), indicator_types::Inputs<3>{b.high, three, b.close}, {three, three, three}, b.hlc()}, {3.0})
                .error(),
            IndicatorError::InvalidInputs);
  EXPECT_EQ(ia::elderray::indicator_by_assets<2>({b.hlc(), b.hlc()}, {4.0}).error(), IndicatorError::NotEnoughData);
  // Over option sets: the longest set's length, then every period.
  using Sets = std::array<std::array<double, 1>, 2>;
  // Period 4 needs 5 bars and there are 4, so the length error hides the bad 0.5. The next call
  // lowers the longest period to 3, which fits, and the bad option shows.
  EXPECT_EQ(io::elderray::indicator_by_options<2>(b.hlc(), Sets{{{0.5}, {4.0}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(io::elderray::indicator_by_options<2>(b.hlc(), Sets{{{0.5}, {3.0}}}).error(),
            IndicatorError::InvalidOptions);
  // A NaN in the first set must not disturb the search for the longest period: 3 still fits the
  // data, and the NaN is then refused as an option.
  EXPECT_EQ(io::elderray::indicator_by_options<2>(b.hlc(), Sets{{{NaN}, {3.0}}}).error(),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(io::elderray::indicator_by_options<2>({b.high, b.low, three}, Sets{{{2.0}, {3.0}}}).error(),
            IndicatorError::InvalidInputs);
  // 1e20 is above the 64-bit range, about 1.8e19, and must still count as a very long period, not
  // as a small or invalid one.
  EXPECT_EQ(io::elderray::indicator_by_options<2>(b.hlc(), Sets{{{2.0}, {1e20}}}).error(),
            IndicatorError::NotEnoughData);
}

// ---------------------------------------------------------------------------
// Saved states

TEST(ExponentialChainStates, ReadAnyOrderAndNameWhatIsMissing) {
  // Keys may come in another order, the unknown key is ignored and the integer 14 is accepted.
  // Writing the state back restores the fixed key order and the 14.0 form.
  auto e = json::from_json<indicators::elderray::IndicatorState>(R"({"ema":14,"multipliers":[0.5,0.5],"period":3})");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(json::to_json(*e), R"({"multipliers":[0.5,0.5],"ema":14.0})");
  auto me = json::from_json<indicators::elderray::IndicatorState>(R"({"ema":14})");
  ASSERT_FALSE(me.has_value());
  // Only the start of the message is compared, so the wording after it can change without breaking
  // the test.
  EXPECT_EQ(me.error().message.substr(0, 29), "missing field `multipliers` a");
  // With everything missing, the field named is the one that is written first: multipliers here,
  // state for TRIX below.
  auto none = json::from_json<indicators::elderray::IndicatorState>("{}");
  EXPECT_EQ(none.error().message.substr(0, 27), "missing field `multipliers`");

  const std::string trix = R"({"state":{"dema_state":{"ema1":6.0,"ema2":6.0},"ema3":6.0},"multipliers":[1.0,0.0]})";
  // The nested averages are also accepted as a positional array, ema1 then ema2, but are written
  // back as an object with names.
  auto t = json::from_json<indicators::trix::IndicatorState>(
      R"({"multipliers":[1,0],"period":1,"state":{"ema3":6,"dema_state":[6,6]}})");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(json::to_json(*t), trix);
  EXPECT_EQ(json::from_json<indicators::trix::IndicatorState>("{}").error().message.substr(0, 21),
            "missing field `state`");
  // A number in quotes is refused, not converted, even though the rest of the text is valid.
  EXPECT_FALSE(json::from_json<indicators::trix::IndicatorState>(
                   R"({"state":{"dema_state":{"ema1":"6","ema2":6.0},"ema3":6.0},"multipliers":[1.0,0.0]})")
                   .has_value());
}

}  // namespace

}  // namespace test_exponential_chains
