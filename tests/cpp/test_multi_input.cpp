// Multi-input oscillators (ultosc, cci, ao, bop): worked values, the option
// and length checks with their order, NaN and saturated periods refused in
// every form, streaming equal to one call, the two deviation summation orders
// of cci, a typical price far larger than the rest leaving cci's ring, and
// saved states that would index outside their rings refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicators/ao.hpp"
#include "indicators/bop.hpp"
#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/ultosc.hpp"
#include "json/json.hpp"

ORVIK_ASSETS_FORM_AS(ao, indicator_by_assets_each)
ORVIK_BATCH_FORMS(cci)
ORVIK_BATCH_FORMS(ultosc)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_multi_input {

namespace {

namespace ind = orvik::indicators;
namespace by_asset = orvik::indicators::simd_indicators::by_asset;
namespace by_option = orvik::indicators::simd_indicators::by_option;
using orvik::types::IndicatorError;
using Series = std::span<const double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps = 2.220446049250313e-16;

struct Bars {
  std::vector<double> open, high, low, close;
};

Bars bars(std::size_t n, unsigned seed = 1) {
  Bars b;
  double x = 100.0;
  std::uint64_t s = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const double r = static_cast<double>(s >> 11) / 9007199254740992.0;
    const double o = x;
    x += (r - 0.5) * 3.0;
    b.open.push_back(o);
    b.close.push_back(x);
    b.high.push_back(std::max(o, x) + r);
    b.low.push_back(std::min(o, x) - (1.0 - r));
  }
  return b;
}

std::array<Series, 3> hlc(const Bars& b, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, b.high.size());
  auto cut = [&](const std::vector<double>& v) { return Series(v).subspan(from, to - from); };
  return {cut(b.high), cut(b.low), cut(b.close)};
}

void expect_bits(std::span<const double> a, std::span<const double> b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(std::isnan(a[i]) && std::isnan(b[i]))) {
      EXPECT_EQ(a[i], b[i]) << "at " << i;
    }
  }
}

// The tail of every output of one call equals a call over a head followed by
// streaming the rest.
template <class Run, class Batch>
void expect_streaming_continues(Run run_on, Batch batch_on, std::size_t n, std::size_t cut) {
  auto whole = run_on(n);
  auto head = run_on(cut);
  auto more = batch_on(head.state, cut, n);
  ASSERT_TRUE(more);
  for (std::size_t k = 0; k < whole.outputs.size(); ++k) {
    const auto& w = whole.outputs[k];
    const std::size_t tail = (*more)[k].size();
    ASSERT_LE(tail, w.size());
    expect_bits(std::vector<double>(w.end() - static_cast<std::ptrdiff_t>(tail), w.end()), (*more)[k]);
  }
  EXPECT_EQ(orvik::json::to_json(whole.state), orvik::json::to_json(head.state));
}

const bool kAllFlags[] = {true, true, true};
const orvik::indicator_types::OptionalOutputs kAll = std::span<const bool>(kAllFlags);

// ---- ultosc -----------------------------------------------------------------

TEST(Ultosc, EqualPeriodsGiveTheRatioWeightedSevenTimes) {
  const Bars b = bars(40);
  auto r = ind::ultosc::indicator(hlc(b), {5.0, 5.0, 5.0});
  ASSERT_TRUE(r);
  const auto& s = r->state.state;
  EXPECT_EQ(s.bp_sums_2x[0], s.bp_long_sum);
  EXPECT_EQ(s.bp_sums_2x[1], s.bp_long_sum);
  const double q = s.bp_long_sum / s.tr_long_sum;
  EXPECT_EQ(r->outputs[0].back(), (q + ((2 * s.bp_long_sum) / s.tr_long_sum + (4 * s.bp_long_sum) / s.tr_long_sum)) *
                                      14.285714285714286);
}

TEST(Ultosc, OneBarWindowsFromFirstPrinciples) {
  // high, low, close; with [1, 1, 1] every window is the bar itself.
  const std::vector<double> h = {10, 12, 11, 9}, l = {9, 10, 8, 7}, c = {9.5, 11, 10, 8};
  auto r = ind::ultosc::indicator({Series(h), Series(l), Series(c)}, {1.0, 1.0, 1.0}, kAll);
  ASSERT_TRUE(r);
  // bar 1: tl = min(10, 9.5) = 9.5, th = 12; bp = 1.5, tr = 2.5.
  // bar 2: tl = 8, th = 11 (pc 11); bp = 2, tr = 3. bar 3: tl = 7, th = 10; bp 1, tr 3.
  expect_bits(r->outputs[1], std::vector<double>{2.5, 3.0, 3.0});
  expect_bits(r->outputs[2], std::vector<double>{1.5, 2.0, 1.0});
  const double q = 1.5 / 2.5;
  EXPECT_EQ(r->outputs[0][0], (q + ((2 * 1.5) / 2.5 + (4 * 1.5) / 2.5)) * 14.285714285714286);
  EXPECT_EQ(r->outputs[0].size(), 3u);
}

TEST(Ultosc, NanLowOrPreviousCloseTakesTheOtherSide) {
  const std::vector<double> h = {10, 12, 12}, l = {9, kNaN, 10}, c = {kNaN, 11, 11};
  auto r = ind::ultosc::indicator({Series(h), Series(l), Series(c)}, {1.0, 1.0, 2.0}, kAll);
  ASSERT_TRUE(r);
  // bar 1: previous close NaN and low NaN -> tl NaN; bar 2: pc 11, low 10 -> tl 10, th 12.
  EXPECT_TRUE(std::isnan(r->outputs[1][0]));
  EXPECT_EQ(r->outputs[1][1], 2.0);
  EXPECT_EQ(r->outputs[2][1], 1.0);
}

TEST(Ultosc, NanLowOrHighBesideAFinitePreviousCloseIsNan) {
  // Bar 2's low is missing and its close lies below the previous close 11:
  // with 11 as its true low the buying pressure was 10.5 - 11 = -0.5, and the
  // oscillator went below 0. The bar is NaN now, and so is every value from
  // it on, as after a NaN close; a missing high is the same.
  for (const bool high_missing : {false, true}) {
    std::vector<double> h = {10, 12, 12, 13, 13}, l = {9, 10, kNaN, 11, 12}, c = {9.5, 11, 10.5, 12, 12.5};
    if (high_missing) {
      l[2] = 10;
      h[2] = kNaN;
    }
    auto r = ind::ultosc::indicator({Series(h), Series(l), Series(c)}, {1.0, 1.0, 2.0}, kAll);
    ASSERT_TRUE(r);
    // Outputs from bar 2 (long = 2).
    EXPECT_TRUE(std::isnan(r->outputs[0][0]) && std::isnan(r->outputs[0][1]) && std::isnan(r->outputs[0][2]));
    EXPECT_TRUE(std::isnan(r->outputs[1][1]));  // tr of bar 2
    EXPECT_EQ(std::isnan(r->outputs[2][1]), !high_missing);  // bp of bar 2 needs its low only
    EXPECT_EQ(r->outputs[1][2], 2.5);           // bar 3: pc 10.5 below its low 11, high 13
  }
}

TEST(Ultosc, InconsistentBarsStayWithin0And100) {
  // One-bar windows. Bar 2's high lies below its low and both beside the
  // previous close 10.5: true high and low 10.5, a pressure of 1.5 over a
  // range of 0 (+inf), held at 100. Bar 3's close lies below its low and the
  // previous close 12: a pressure of -0.5 over 1 (-50), held at 0.
  const std::vector<double> h = {10, 11, 10, 13}, l = {9, 10, 11, 12}, c = {9.5, 10.5, 12, 11.5};
  auto r = ind::ultosc::indicator({Series(h), Series(l), Series(c)}, {1.0, 1.0, 1.0}, kAll);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->outputs[0].size(), 3u);
  EXPECT_NEAR(r->outputs[0][0], 200.0 / 3.0, 1e-12);  // bar 1: 1 over 1.5
  EXPECT_EQ(r->outputs[0][1], 100.0);
  EXPECT_EQ(r->outputs[0][2], 0.0);
}

TEST(Ultosc, OptionsAndLengthsInOrder) {
  const Bars b = bars(29);
  struct Case {
    std::array<double, 3> options;
    std::size_t n;
    IndicatorError error;
  };
  const Case cases[] = {
      {{0, 1, 2}, 1, IndicatorError::InvalidOptions},
      {{2.9, 2.5, 10}, 29, IndicatorError::InvalidOptions},
      {{7, 14, 10}, 29, IndicatorError::InvalidOptions},
      {{7, 14, kNaN}, 29, IndicatorError::InvalidOptions},
      {{kNaN, 14, 28}, 29, IndicatorError::InvalidOptions},
      {{7, 14, 1e300}, 29, IndicatorError::NotEnoughData},
      {{7, 14, 28}, 28, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    auto r = ind::ultosc::indicator(hlc(b, 0, c.n), c.options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  // A close of another length: InvalidInputs once high is long enough, else NotEnoughData.
  auto in = hlc(b);
  in[2] = in[2].subspan(1);
  EXPECT_EQ(ind::ultosc::indicator(in, {7, 14, 28}).error(), IndicatorError::InvalidInputs);
  in[0] = in[0].subspan(1);
  EXPECT_EQ(ind::ultosc::indicator(in, {7, 14, 28}).error(), IndicatorError::NotEnoughData);
  // Fractional periods truncate after the ordering test on the doubles.
  auto a = ind::ultosc::indicator(hlc(b), {2.5, 2.9, 10}, kAll);
  auto d = ind::ultosc::indicator(hlc(b), {2, 2, 10}, kAll);
  ASSERT_TRUE(a && d);
  for (int k = 0; k < 3; ++k) expect_bits(a->outputs[k], d->outputs[k]);
}

TEST(Ultosc, FlagsSelectTrueRangeThenBuyingPressure) {
  const Bars b = bars(40);
  const bool only_bp[] = {false, true};
  auto r = ind::ultosc::indicator(hlc(b), {7, 14, 28}, std::span<const bool>(only_bp));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0].size(), 12u);
  EXPECT_TRUE(r->outputs[1].empty());
  EXPECT_EQ(r->outputs[2].size(), 39u);
}

TEST(Ultosc, StreamingContinuesOneCall) {
  const Bars b = bars(120);
  for (const auto& options : {std::array<double, 3>{7, 14, 28}, {1, 1, 1}, {3, 3, 9}}) {
    expect_streaming_continues(
        [&](std::size_t n) { return *ind::ultosc::indicator(hlc(b, 0, n), options, kAll); },
        [&](ind::ultosc::IndicatorState& s, std::size_t from, std::size_t to) {
          std::optional<orvik::types::Result<orvik::indicator_types::Outputs>> out;
          for (std::size_t at = from; at < to; at += 7) {
            auto r = s.batch_indicator(hlc(b, at, std::min(to, at + 7)), kAll);
            if (!r) return r;
            if (!out) out = std::move(r);
            else
              for (std::size_t k = 0; k < r->size(); ++k) (**out)[k].insert((**out)[k].end(), (*r)[k].begin(), (*r)[k].end());
          }
          return std::move(*out);
        },
        120, 40);
  }
}

TEST(Ultosc, SavedStatesThatWouldLeaveTheRingAreRefused) {
  const Bars b = bars(40);
  auto r = ind::ultosc::indicator(hlc(b), {2, 3, 4});
  ASSERT_TRUE(r);
  const std::string good = orvik::json::to_json(r->state);
  ASSERT_TRUE(orvik::json::from_json<ind::ultosc::IndicatorState>(good));
  auto broken = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    t.replace(at, from.size(), to);
    return orvik::json::from_json<ind::ultosc::IndicatorState>(t).has_value();
  };
  EXPECT_FALSE(broken("\"capacity\":4", "\"capacity\":5"));      // lanes shorter than the ring
  EXPECT_FALSE(broken("\"periods\":[2,3]", "\"periods\":[2,5]"));  // medium beyond the ring
  EXPECT_FALSE(broken("\"periods\":[2,3]", "\"periods\":[0,3]"));
  EXPECT_FALSE(broken("\"periods\":[2,3]", "\"periods\":[3,2]"));
  EXPECT_TRUE(broken("\"periods\":[2,3]", "\"periods\":[4,4]"));
}

TEST(Ultosc, FramesCheckLengthsBeforeOptionsAndEqualOneSeries) {
  const Bars b = bars(40), c = bars(60, 2);
  const std::array<std::array<Series, 3>, 2> assets = {hlc(b), hlc(c)};
  auto r = by_asset::ultosc::indicator_by_assets<2>(assets, {7, 14, 28}, kAll);
  ASSERT_TRUE(r);
  for (int a = 0; a < 2; ++a) {
    auto one = ind::ultosc::indicator(assets[a], {7, 14, 28}, kAll);
    for (int k = 0; k < 3; ++k) expect_bits(r->outputs[a][k], one->outputs[k]);
  }
  EXPECT_EQ(by_asset::ultosc::indicator_by_assets<2>({hlc(b, 0, 20), hlc(c)}, {14, 7, 28}).error(),
            IndicatorError::NotEnoughData);
  const std::array<std::array<double, 3>, 2> sets = {{{2, 3, 4}, {7, 14, 28}}};
  EXPECT_EQ(by_option::ultosc::indicator_by_options<2>(hlc(b, 0, 20), {{{2, 3, 4}, {14, 7, 28}}}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(by_option::ultosc::indicator_by_options<2>(hlc(b), {{{2, 3, 4}, {5, 3, 10}}}).error(),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(by_option::ultosc::indicator_by_options<2>(hlc(b), {{{2, 3, 4}, {kNaN, 3, 10}}}).error(),
            IndicatorError::InvalidOptions);
  auto o = by_option::ultosc::indicator_by_options<2>(hlc(b), sets, kAll);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->outputs[0][0].size(), 36u);
  EXPECT_EQ(o->outputs[1][0].size(), 12u);
}

// ---- cci --------------------------------------------------------------------

TEST(Cci, OutputsAlignOnTheLastBars) {
  const Bars b = bars(30);
  auto r = ind::cci::indicator(hlc(b), {4.0}, kAll);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0].size(), 30u - 6u);
  EXPECT_EQ(r->outputs[1].size(), 26u);
  EXPECT_EQ(r->outputs[2].size(), 26u);
  ASSERT_EQ(r->outputs[3].size(), 30u);
  // Bar 29 from first principles, the mean deviation summed slot by slot.
  const auto& tp = r->outputs[3];
  for (std::size_t i = 0; i < 30; ++i)
    EXPECT_EQ(tp[i], ((b.high[i] + b.low[i]) + b.close[i]) * 0.3333333333333333);
  const double mean = r->outputs[1].back();
  double md = 0.0;
  for (std::size_t i = 26; i < 30; ++i) md += std::abs(tp[i] - mean);
  EXPECT_NEAR(r->outputs[2].back(), md / 4.0, 1e-12);
  EXPECT_NEAR(r->outputs[0].back(), (tp[29] - mean) / (r->outputs[2].back() * 0.015), 1e-9);
}

TEST(Cci, ZeroDeviationGivesZeroAndPeriodOneKeepsCountZero) {
  const std::vector<double> flat(10, 5.0);
  auto r = ind::cci::indicator({Series(flat), Series(flat), Series(flat)}, {3.0});
  ASSERT_TRUE(r);
  for (double v : r->outputs[0]) EXPECT_EQ(v, 0.0);

  const Bars b = bars(10);
  auto one = ind::cci::indicator(hlc(b), {1.0}, kAll);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->outputs[0].size(), 10u);
  EXPECT_EQ(one->outputs[1].size(), 9u);
  EXPECT_EQ(one->state.state.buffer.count, 0u);
  auto back = orvik::json::from_json<ind::cci::IndicatorState>(orvik::json::to_json(one->state));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->batch_indicator(hlc(b, 0, 3)));
}

TEST(Cci, StreamingContinuesWithEitherSummationOrder) {
  const Bars b = bars(260, 3);
  for (double period : {50.0, 51.0, 1.0, 2.0}) {
    expect_streaming_continues(
        [&](std::size_t n) { return *ind::cci::indicator(hlc(b, 0, n), {period}, kAll); },
        [&](ind::cci::IndicatorState& s, std::size_t from, std::size_t to) {
          return s.batch_indicator(hlc(b, from, to), kAll);
        },
        260, 130);
  }
}

TEST(Cci, EightWaySumDiffersOnlyInRounding) {
  // The same window summed both ways: equal within a few ulps, the eight-way
  // sum taken for periods past 50.
  const Bars b = bars(200, 4);
  auto r = ind::cci::indicator(hlc(b), {51.0}, kAll);
  ASSERT_TRUE(r);
  const auto& tp = r->outputs[3];
  const double mean = r->outputs[1].back();
  double seq = -0.0;
  for (double v : r->state.state.buffer.vals) seq = seq + std::abs(v - mean);
  EXPECT_NEAR(r->outputs[2].back(), seq * r->state.multiplier, 1e-12);
  EXPECT_EQ(tp.size(), 200u);
}

TEST(Cci, ALargeTypicalPriceLeavingTheRingIsForgottenAlikeOnEveryPath) {
  // Where a typical price far larger than the rest leaves the ring, the sum
  // is taken afresh from the ring: a state cut while the price is in the
  // ring (read back from its text) continues as the one call, and every lane
  // (a wide pass over assets, a pass of mixed periods over option sets) gives
  // its bits. At period 1 the sum is then the price itself: a mean equal to
  // it and a cci of 0.
  constexpr std::size_t n = 260, at = 130;
  const Bars clean = bars(n, 5), other = bars(n, 6);
  for (double factor : {1e4, 1e6}) {
    Bars b = clean;
    for (auto* v : {&b.high, &b.low, &b.close}) (*v)[at] *= factor;
    for (double period : {1.0, 2.0, 5.0, 20.0, 51.0}) {
      const std::string what = "factor " + std::to_string(factor) + " period " + std::to_string(period);
      const auto p = static_cast<std::size_t>(period);
      auto whole = ind::cci::indicator(hlc(b), {period}, kAll);
      ASSERT_TRUE(whole) << what;
      for (std::size_t cut : {at + 1, at + p / 2 + 1}) {
        auto head = ind::cci::indicator(hlc(b, 0, cut), {period}, kAll);
        ASSERT_TRUE(head) << what;
        auto state = orvik::json::from_json<ind::cci::IndicatorState>(orvik::json::to_json(head->state));
        ASSERT_TRUE(state) << what;
        auto more = state->batch_indicator(hlc(b, cut, n), kAll);
        ASSERT_TRUE(more) << what;
        for (std::size_t k = 0; k < 4; ++k)
          expect_bits(Series(whole->outputs[k]).last(n - cut), (*more)[k]);
        EXPECT_EQ(orvik::json::to_json(*state), orvik::json::to_json(whole->state)) << what;
      }
      auto assets = by_asset::cci::indicator_by_assets<8>(
          {hlc(other), hlc(other), hlc(other), hlc(b), hlc(other), hlc(other), hlc(other), hlc(other)}, {period},
          kAll);
      auto sets = by_option::cci::indicator_by_options<4>(hlc(b), {{{3.0}, {period}, {60.0}, {period}}}, kAll);
      ASSERT_TRUE(assets && sets) << what;
      for (const auto& [lines, lane_state] : {std::pair{&assets->outputs[3], &assets->states[3]},
                                              std::pair{&sets->outputs[1], &sets->states[1]},
                                              std::pair{&sets->outputs[3], &sets->states[3]}}) {
        for (std::size_t k = 0; k < 4; ++k) expect_bits((*lines)[k], whole->outputs[k]);
        EXPECT_EQ(orvik::json::to_json(*lane_state), orvik::json::to_json(whole->state)) << what;
      }
      if (p == 1) {
        EXPECT_EQ(whole->outputs[0][at + 1], 0.0);
        EXPECT_EQ(whole->outputs[1][at], whole->outputs[3][at + 1]);
      }
    }
  }
}

TEST(Cci, PeriodsRefusedInEveryForm) {
  const Bars b = bars(40);
  for (double period : {0.5, kNaN, -1.0}) {
    EXPECT_EQ(ind::cci::indicator(hlc(b), {period}).error(), IndicatorError::InvalidOptions);
    EXPECT_EQ(by_asset::cci::indicator_by_assets<2>({hlc(b), hlc(b)}, {period}).error(),
              IndicatorError::InvalidOptions);
    EXPECT_EQ(by_option::cci::indicator_by_options<2>(hlc(b), {{{3.0}, {period}}}).error(),
              IndicatorError::InvalidOptions);
  }
  // Lengths come first; 2P - 1 saturates where it would wrap.
  EXPECT_EQ(by_asset::cci::indicator_by_assets<2>({hlc(b, 0, 0), hlc(b)}, {kNaN}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(ind::cci::indicator(hlc(b), {9223372036854775808.0 + 4096.0 * 4}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(ind::cci::indicator(hlc(b, 0, 26), {14.0}).error(), IndicatorError::NotEnoughData);
  EXPECT_TRUE(ind::cci::indicator(hlc(b, 0, 27), {14.0}));
  EXPECT_EQ(ind::cci::min_data(0), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(ind::cci::min_data(14), 27u);
}

TEST(Cci, SavedStatesMustMatchTheirRing) {
  const Bars b = bars(40);
  auto r = ind::cci::indicator(hlc(b), {3.0});
  ASSERT_TRUE(r);
  const std::string good = orvik::json::to_json(r->state);
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return orvik::json::from_json<ind::cci::IndicatorState>(t);
  };
  EXPECT_FALSE(with("\"period\":3", "\"period\":4"));
  EXPECT_FALSE(with("\"capacity\":3", "\"capacity\":4"));
  EXPECT_FALSE(with("\"capacity\":3", "\"capacity\":0"));
  EXPECT_TRUE(with("\"period\":3", "\"period\":3"));
}

// ---- ao ---------------------------------------------------------------------

TEST(Ao, FirstValueFromTheMedians) {
  const Bars b = bars(35);
  auto r = ind::ao::indicator({Series(b.high), Series(b.low)}, {}, kAll);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0].size(), 1u);
  EXPECT_EQ(r->outputs[1].size(), 30u);
  EXPECT_EQ(r->outputs[2].size(), 1u);
  EXPECT_EQ(r->outputs[3].size(), 35u);
  auto med = [&](std::size_t i) { return (b.high[i] + b.low[i]) * 0.5; };
  double s = 0.0, l = 0.0;
  for (std::size_t i = 30; i <= 34; ++i) s += med(i);
  for (std::size_t i = 1; i <= 34; ++i) l += med(i);
  EXPECT_NEAR(r->outputs[0][0], 0.2 * s - 0.029411764705882353 * l, 1e-9);
  EXPECT_NEAR(r->outputs[1][0], 0.2 * (med(1) + med(2) + med(3) + med(4) + med(5)), 1e-12);
  EXPECT_EQ(ind::ao::indicator({Series(b.high).first(34), Series(b.low).first(34)}, {}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(ind::ao::indicator({Series(b.high), Series(b.low).first(34)}, {}).error(), IndicatorError::InvalidInputs);
}

TEST(Ao, StreamingAndAssetsEqualOneCall) {
  const Bars b = bars(150, 5), c = bars(80, 6);
  auto run = [&](const Bars& x, std::size_t n) {
    return *ind::ao::indicator({Series(x.high).first(n), Series(x.low).first(n)}, {}, kAll);
  };
  expect_streaming_continues([&](std::size_t n) { return run(b, n); },
                             [&](ind::ao::IndicatorState& s, std::size_t from, std::size_t to) {
                               return s.batch_indicator({Series(b.high).subspan(from, to - from),
                                                         Series(b.low).subspan(from, to - from)},
                                                        kAll);
                             },
                             150, 61);
  auto r = by_asset::ao::indicator_by_assets_each<2>(
      {{{Series(b.high), Series(b.low)}, {Series(c.high), Series(c.low)}}}, {}, kAll);
  ASSERT_TRUE(r);
  for (int k = 0; k < 4; ++k) expect_bits(r->outputs[1][k], run(c, 80).outputs[k]);
}

TEST(Ao, SixteenLanesOfDifferentLengthsEqualOneSeriesBitForBit) {
  // Assets of lengths that differ from one to the next (either neighbour the
  // longer), runs past a block of bars, every selection, and series long
  // enough for the block loop with optional lines: each asset its own call's
  // lines and state.
  const std::pair<std::size_t, unsigned> shapes[] = {{35, 0}, {35, 1}, {4200, 0}, {4200, 1}};
  for (const auto& [shortest, swap] : shapes) {
    std::vector<Bars> data;
    for (unsigned i = 0; i < 16; ++i) data.push_back(bars(shortest + 70 * (i ^ swap), 10 + i));
    data[3].high[50] = kNaN;  // stays in its own lane
    std::array<std::array<Series, 2>, 16> assets;
    for (std::size_t i = 0; i < 16; ++i) assets[i] = {Series(data[i].high), Series(data[i].low)};
    const bool selections[][3] = {{false, true, false}, {true, true, true}, {true, false, false}, {false, false, true}};
    std::vector<orvik::indicator_types::OptionalOutputs> flags{std::nullopt};
    for (const auto& sel : selections) flags.push_back(std::span<const bool>(sel));
    for (const auto& f : flags) {
      auto r = by_asset::ao::indicator_by_assets_each<16>(assets, {}, f);
      ASSERT_TRUE(r);
      for (std::size_t i = 0; i < 16; ++i) {
        auto one = ind::ao::indicator(assets[i], {}, f);
        for (int k = 0; k < 4; ++k) expect_bits(r->outputs[i][k], one->outputs[k]);
        EXPECT_EQ(orvik::json::to_json(r->states[i]), orvik::json::to_json(one->state));
      }
    }
  }
  const Bars b = bars(60, 3);
  const std::array<Series, 2> whole{Series(b.high), Series(b.low)};
  EXPECT_EQ(by_asset::ao::indicator_by_assets_each<2>({whole, {whole[0], whole[1].first(40)}}, {}).error(),
            IndicatorError::InvalidInputs);
  EXPECT_EQ(
      by_asset::ao::indicator_by_assets_each<2>({whole, {whole[0].first(34), whole[1].first(34)}}, {}).error(),
      IndicatorError::NotEnoughData);
}

TEST(Ao, SavedStatesNeedTheirThirtyFourSlots) {
  const Bars b = bars(40);
  auto r = ind::ao::indicator({Series(b.high), Series(b.low)}, {});
  ASSERT_TRUE(r);
  std::string t = orvik::json::to_json(r->state);
  ASSERT_TRUE(orvik::json::from_json<ind::ao::IndicatorState>(t));
  t.replace(t.find("\"capacity\":34"), 13, "\"capacity\":3");
  EXPECT_FALSE(orvik::json::from_json<ind::ao::IndicatorState>(t));
}

// ---- bop --------------------------------------------------------------------

TEST(Bop, WorkedValuesAndTheEpsilonFloor) {
  struct Case {
    double open, high, low, close, expected;
  };
  const Case cases[] = {
      {10, 12, 9, 11, 0.3333333333333333},
      {10, 5, 5, 11, 4503599627370496.0},  // zero range
      {10, 4, 5, 11, 1.0 / kEps},          // negative range
      {10, kNaN, 5, 11, kNaN},             // NaN range: a missing high, not a flat bar
      {10, 5, kNaN, 11, kNaN},
      {10, 5, 5, 10, 0.0},
      {10, 11, 10.5, 12, 4.0},  // not clamped to +-1
  };
  for (const Case& c : cases) {
    auto r = ind::bop::indicator({Series(&c.open, 1), Series(&c.high, 1), Series(&c.low, 1), Series(&c.close, 1)}, {});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->outputs[0][0] == c.expected || (std::isnan(c.expected) && std::isnan(r->outputs[0][0])))
        << c.high << " " << c.low;
  }
  const std::vector<double> one = {1.0}, none;
  EXPECT_EQ(ind::bop::indicator({Series(none), Series(one), Series(one), Series(one)}, {}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(ind::bop::indicator({Series(one), Series(one), Series(one), Series(none)}, {}).error(),
            IndicatorError::InvalidInputs);
  EXPECT_EQ(orvik::json::to_json(ind::bop::IndicatorState{}), "null");
}

}  // namespace

}  // namespace test_multi_input
