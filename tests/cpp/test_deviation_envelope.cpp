// Mean deviation and the SMA envelope: worked values, the partial-sum widths
// of the deviation total and the lanes that keep them, refused periods (NaN
// included) and percentages, the frames' order of checks, and refused saved
// states.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicators/md.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/smaenvelope.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(md)
ORVIK_BATCH_FORMS(smaenvelope)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_deviation_envelope {

namespace {

namespace md = orvik::indicators::md;
namespace env = orvik::indicators::smaenvelope;
namespace simd = orvik::indicators::simd_indicators;
using orvik::indicator_types::Inputs;
using orvik::indicator_types::OptionalOutputs;
using orvik::types::IndicatorError;
using orvik::test::closes;
using orvik::test::expect_same;
using orvik::test::Inf;
using orvik::test::in;
using orvik::test::NaN;
using orvik::test::Vec;

const bool kTrue[] = {true};
const OptionalOutputs kWithSma = std::span<const bool>(kTrue);

template <class T>
std::string json_of(const T& v) {
  return orvik::json::to_json(v);
}

// Sixteen series of different lengths, so that the engine runs lane groups of
// 16, 8, 4, 2 and 1; `extra` lengthens the run of all sixteen.
std::array<Inputs<1>, 16> sixteen(std::vector<Vec>& store, std::uint64_t period, std::size_t extra = 0) {
  store.clear();
  for (unsigned i = 0; i < 16; ++i) store.push_back(closes(period + 1 + extra + 7 * i, 40 + i));
  std::array<Inputs<1>, 16> a;
  for (std::size_t i = 0; i < 16; ++i) a[i] = in(store[i]);
  return a;
}

// ---- md ----------------------------------------------------------------------

TEST(Md, WorkedValuesAndSavedState) {
  auto r = md::indicator(in({1, 2, 3, 4, 5, 6}), {3.0}, kWithSma);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Vec{0.6666666666666666, 0.6666666666666666, 0.6666666666666666}));
  EXPECT_EQ(r->outputs[1], (Vec{3.0, 4.0, 5.0}));
  // The watch: the smallest power of two at least every value the sum took
  // in, and the bars since the newest value not far below it.
  EXPECT_EQ(json_of(r->state), R"({"real":[4.0,5.0,6.0],"multiplier":0.3333333333333333,"sum":15.0,"period":3,)"
                               R"("watch":{"peak":8.0,"quiet":0,"since":0}})");
}

TEST(Md, TheMeanIsTheMultiplierTimesTheRunningSum) {
  // 0.3 five times sums to 1.5; 0.2 × 1.5 is the double above 0.3, so every
  // deviation is 2^−54, not 0.
  auto r = md::indicator(in(Vec(8, 0.3)), {5.0}, kWithSma);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], Vec(3, std::ldexp(1.0, -54)));
  EXPECT_EQ(r->outputs[1], Vec(3, std::nextafter(0.3, 1.0)));
}

TEST(Md, PartialSumsFromPeriodEight) {
  // Width 4, two blocks: 1.275, where a left-to-right sum gives the double
  // below it. The asset lanes keep the partial sums and agree.
  const Vec x = {0.1, 0.2, 3.0, 3.0, 0.2, 0.7, 0.2, 3.0, 0.1};
  auto r = md::indicator(in(x), {8.0}, kWithSma);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], Vec{1.275});
  EXPECT_EQ(r->outputs[1], Vec{1.3});
  auto lanes = simd::by_asset::md::indicator_by_assets<2>({in(x), in(x)}, {8.0}, kWithSma);
  ASSERT_TRUE(lanes);
  for (const auto& outputs : lanes->outputs) expect_same(outputs, r->outputs);
}

TEST(Md, PeriodsAndLengths) {
  const Vec x = closes(12, 1);
  struct Case {
    double period;
    std::size_t length;
    std::optional<IndicatorError> error;
  };
  const Case cases[] = {
      {0.5, 12, IndicatorError::InvalidOptions},
      {NaN, 12, IndicatorError::InvalidOptions},  // would otherwise run as period 0
      {-3.0, 12, IndicatorError::InvalidOptions},
      {1e20, 12, IndicatorError::NotEnoughData},
      {Inf, 12, IndicatorError::NotEnoughData},
      {4.0, 4, IndicatorError::NotEnoughData},
      {4.0, 5, std::nullopt},
      {4.9, 5, std::nullopt},
      {1.0, 1, IndicatorError::NotEnoughData},
      {1.0, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    const Vec head(x.begin(), x.begin() + std::ptrdiff_t(c.length));
    auto r = md::indicator(in(head), {c.period});
    if (c.error) {
      ASSERT_FALSE(r) << c.period;
      EXPECT_EQ(r.error(), *c.error) << c.period;
    } else {
      ASSERT_TRUE(r) << c.period;
      EXPECT_EQ(r->outputs[0].size(), c.length - static_cast<std::size_t>(c.period));
    }
  }
}

TEST(Md, OnlyTheFirstFlagSelectsTheMean) {
  const Vec x = closes(30, 2);
  const bool f[] = {false}, ft[] = {false, true}, tf[] = {true, false};
  const std::pair<OptionalOutputs, bool> cases[] = {
      {std::nullopt, false}, {std::span<const bool>(), false}, {std::span<const bool>(f), false},
      {std::span<const bool>(ft), false}, {std::span<const bool>(tf), true}};
  for (const auto& [flags, with_sma] : cases) {
    auto r = md::indicator(in(x), {5.0}, flags);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outputs[1].size(), with_sma ? 25u : 0u);
    auto more = r->state.batch_indicator(in({1.0, 2.0}), flags);
    ASSERT_TRUE(more);
    EXPECT_EQ((*more)[1].size(), with_sma ? 2u : 0u);
  }
}

TEST(Md, BrokenValuesStayInTheRunningSum) {
  // A NaN poisons the running sum for good; an infinity gives an infinite
  // total while inside the window and is forgotten once it has left, as any
  // value far beyond the rest is (window_watch.hpp): the sum is taken afresh
  // from the window then.
  Vec x = closes(20, 3);
  x[6] = NaN;
  auto r = md::indicator(in(x), {3.0}, kWithSma);
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < r->outputs[0].size(); ++i) {
    const bool after = i + 3 >= 6;
    EXPECT_EQ(std::isnan(r->outputs[0][i]), after) << i;
    EXPECT_EQ(std::isnan(r->outputs[1][i]), after) << i;
  }
  x[6] = Inf;
  r = md::indicator(in(x), {3.0}, kWithSma);
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < r->outputs[0].size(); ++i) {
    const std::size_t bar = i + 3;
    if (bar < 6) EXPECT_TRUE(std::isfinite(r->outputs[0][i])) << i;
    else if (bar < 9) EXPECT_TRUE(std::isinf(r->outputs[1][i]) && std::isnan(r->outputs[0][i])) << i;
    else EXPECT_TRUE(std::isfinite(r->outputs[0][i]) && std::isfinite(r->outputs[1][i])) << i;
  }
}

// A window of three or fewer values is summed afresh at every bar: each
// cell is its definition, the window's sum from +0 oldest first, its mean
// that sum times 1 / period, the mean deviation its absolute distances in
// order times 1 / period, through a -0, a value far beyond the rest and an
// infinity, with or without the mean line, over runs that end in every
// place of a four-cell group; from a NaN on, every cell is NaN (the sum
// keeps it), and the saved sum is the last window's.
TEST(Md, ShortWindowsAreTheirDefinition) {
  struct Case {
    std::uint64_t period;
    std::size_t length;
    bool with_sma;
    std::size_t nan_at;  // 0: none
  };
  const Case cases[] = {
      {1, 2600, true, 0},    {1, 2601, false, 2500}, {2, 2602, true, 2000}, {2, 2603, false, 0},
      {3, 2600, true, 1500}, {3, 2605, false, 0},    {3, 9, true, 0},       {1, 6, false, 4},
  };
  for (const Case& c : cases) {
    const std::string what = "period " + std::to_string(c.period) + " length " + std::to_string(c.length);
    Vec x(c.length, 0.0);
    for (std::size_t i = 0; i < c.length; ++i) x[i] = static_cast<double>(i % 7) * 0.3 + 1.0 / (1.0 + double(i % 5));
    if (c.length > 1000) {
      x[100] = -0.0;
      x[101] = -0.0;
      x[300] = 1e15;
      x[700] = Inf;
      x[701] = -Inf;
    }
    if (c.nan_at != 0) x[c.nan_at] = NaN;
    const bool t[] = {true}, f[] = {false};
    auto r = md::indicator(in(x), {double(c.period)}, std::span<const bool>(c.with_sma ? t : f));
    ASSERT_TRUE(r) << what;
    const std::size_t cells = c.length - c.period;
    ASSERT_EQ(r->outputs[0].size(), cells) << what;
    ASSERT_EQ(r->outputs[1].size(), c.with_sma ? cells : 0u) << what;
    const double m = 1.0 / double(c.period);
    double last_sum = 0.0;
    for (std::size_t i = 0; i < cells; ++i) {
      const double* w = x.data() + i + 1;
      double s = 0.0;
      for (std::uint64_t k = 0; k < c.period; ++k) s = s + w[k];
      const double mean = m * s;
      double total = std::fabs(w[0] - mean);
      for (std::uint64_t k = 1; k < c.period; ++k) total = total + std::fabs(w[k] - mean);
      const bool poisoned = c.nan_at != 0 && i + c.period >= c.nan_at;
      last_sum = poisoned ? NaN : s;
      const double want_md = poisoned ? NaN : total * m, want_mean = poisoned ? NaN : mean;
      EXPECT_TRUE(orvik::test::same_bits(r->outputs[0][i], want_md)) << what << " cell " << i;
      if (c.with_sma) {
        EXPECT_TRUE(orvik::test::same_bits(r->outputs[1][i], want_mean)) << what << " cell " << i;
      }
    }
    EXPECT_TRUE(orvik::test::same_bits(r->state.sum, last_sum)) << what;
  }
}

// Every width (1: periods 1-4, 4: 5-200, 8: from 201) with its blocks and
// tails: streaming in pieces, the asset lanes (groups of every size, runs
// longer than the lanes' interleaved stretch) and the option sets all give
// the one-series bits, outputs and states.
TEST(Md, EveryPathAgreesBitForBitAtEveryWidth) {
  const std::pair<std::uint64_t, std::size_t> cases[] = {{1, 0},   {2, 0},   {4, 0},    {5, 0},   {7, 0},
                                                         {8, 0},   {13, 0},  {200, 0},  {201, 0}, {203, 0},
                                                         {250, 0}, {3, 1100}, {13, 1100}, {250, 600}};
  for (const auto& [p, extra] : cases) {
    const double period = static_cast<double>(p);
    std::vector<Vec> store;
    const auto assets = sixteen(store, p, extra);
    auto lanes = simd::by_asset::md::indicator_by_assets<16>(assets, {period}, kWithSma);
    ASSERT_TRUE(lanes) << p;
    for (std::size_t i = 0; i < 16; ++i) {
      auto one = md::indicator(assets[i], {period}, kWithSma);
      ASSERT_TRUE(one);
      expect_same(lanes->outputs[i], one->outputs, "period " + std::to_string(p) + " asset " + std::to_string(i));
      EXPECT_EQ(json_of(lanes->states[i]), json_of(one->state)) << p << " " << i;
    }

    const Vec& x = store[15];
    auto whole = md::indicator(in(x), {period}, kWithSma);
    const std::size_t head = p + 1 + 3;
    auto part = md::indicator(in(Vec(x.begin(), x.begin() + std::ptrdiff_t(head))), {period}, kWithSma);
    ASSERT_TRUE(whole && part);
    Vec streamed = orvik::test::vec(part->outputs[0]);
    for (std::size_t at = head, step = 1; at < x.size(); at += step, step = step * 3 % 17 + 1) {
      const std::size_t to = std::min(x.size(), at + step);
      auto more = part->state.batch_indicator(in(Vec(x.begin() + std::ptrdiff_t(at), x.begin() + std::ptrdiff_t(to))));
      ASSERT_TRUE(more);
      streamed.insert(streamed.end(), (*more)[0].begin(), (*more)[0].end());
    }
    expect_same(streamed, whole->outputs[0], "streamed, period " + std::to_string(p));
    EXPECT_EQ(json_of(part->state), json_of(whole->state));
  }

  const Vec x = closes(300, 9);
  auto sets = simd::by_option::md::indicator_by_options<4>(in(x), {{{5.0}, {250.0}, {2.0}, {8.0}}}, kWithSma);
  ASSERT_TRUE(sets);
  for (std::size_t i = 0; i < 4; ++i) {
    const double period = std::array{5.0, 250.0, 2.0, 8.0}[i];
    auto one = md::indicator(in(x), {period}, kWithSma);
    expect_same(sets->outputs[i], one->outputs);
    EXPECT_EQ(json_of(sets->states[i]), json_of(one->state));
  }
}

TEST(Md, LanesKeepZeroAndNaN) {
  // No floor under the lanes' deviation: a still window gives 0.0 and a NaN
  // stays NaN, as the one-series path gives.
  Vec zeros(12, 0.0), broken = closes(12, 4);
  broken[5] = NaN;
  auto lanes = simd::by_asset::md::indicator_by_assets<2>({in(zeros), in(broken)}, {3.0}, kWithSma);
  ASSERT_TRUE(lanes);
  EXPECT_EQ(lanes->outputs[0][0], Vec(9, 0.0));
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(std::isnan(lanes->outputs[1][0][i]), i + 3 >= 5) << i;
  expect_same(lanes->outputs[1], md::indicator(in(broken), {3.0}, kWithSma)->outputs);
}

TEST(Md, FramesCheckInTheirOrder) {
  const Vec x = closes(20, 5), one = {1.0}, none;
  using simd::by_asset::md::indicator_by_assets;
  using simd::by_option::md::indicator_by_options;
  // Over assets every length comes first, then the period.
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(none)}, {0.5}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(one)}, {0.5}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(one)}, {NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(x)}, {1e300}).error(), IndicatorError::NotEnoughData);
  // Over option sets each set's own calculation decides, in order.
  EXPECT_EQ((indicator_by_options<2>(in(x), {{{5.0}, {0.5}}}).error()), IndicatorError::InvalidOptions);
  EXPECT_EQ((indicator_by_options<2>(in(x), {{{30.0}, {0.5}}}).error()), IndicatorError::NotEnoughData);
  EXPECT_EQ((indicator_by_options<2>(in(x), {{{5.0}, {NaN}}}).error()), IndicatorError::InvalidOptions);
  auto sets = indicator_by_options<2>(in(x), {{{5.0}, {10.0}}});
  ASSERT_TRUE(sets);
  EXPECT_EQ(sets->outputs[0][0].size(), 15u);
  EXPECT_EQ(sets->outputs[1][0].size(), 10u);
  EXPECT_TRUE(sets->outputs[0][1].empty());
}

TEST(Md, StreamingStateAndItsChecks) {
  auto r = md::indicator(in({1, 2, 3, 4, 5, 6}), {3.0}, kWithSma);
  ASSERT_TRUE(r);
  const std::string before = json_of(r->state);
  EXPECT_EQ(r->state.batch_indicator(in({})).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(json_of(r->state), before);
  auto more = r->state.batch_indicator(in({7.0}), kWithSma);
  ASSERT_TRUE(more);
  EXPECT_EQ((*more)[0], Vec{0.6666666666666666});
  EXPECT_EQ((*more)[1], Vec{6.0});
  EXPECT_EQ(json_of(r->state), R"({"real":[5.0,6.0,7.0],"multiplier":0.3333333333333333,"sum":18.0,"period":3,)"
                               R"("watch":{"peak":8.0,"quiet":0,"since":0}})");

  using md::IndicatorState;
  EXPECT_TRUE(orvik::json::from_json<IndicatorState>(R"([[1,2],0.5,3,2])"));
  const std::pair<const char*, const char*> refused[] = {
      {R"({"multiplier":0.5,"sum":3,"period":2})", "missing field `real`"},
      {R"({"real":[1,2],"real":[1,2],"multiplier":0.5,"sum":3,"period":2})", "duplicate field `real`"},
      {R"([[1,2],0.5,3])", "invalid length 3, expected struct IndicatorState with 5 elements"},
      {R"({"real":[],"multiplier":false,"sum":0,"period":0})", "invalid type: boolean `false`"},
      // Windows the routine cannot run over: a longer one would be written past.
      {R"({"real":[1,2,3],"multiplier":0.5,"sum":3,"period":2})", "invalid state: `real` holds 3"},
      {R"({"real":[1],"multiplier":0.5,"sum":3,"period":2})", "invalid state: `real` holds 1"},
      {R"({"real":[],"multiplier":0.5,"sum":0,"period":0})", "invalid state: `period`"},
  };
  for (const auto& [text, message] : refused) {
    auto bad = orvik::json::from_json<IndicatorState>(text);
    ASSERT_FALSE(bad) << text;
    EXPECT_NE(bad.error().message.find(message), std::string::npos) << bad.error().message;
  }
}

// ---- smaenvelope -----------------------------------------------------------

TEST(SmaEnvelope, WorkedValuesAndSavedState) {
  auto r = env::indicator(in({1, 2, 3, 4, 5, 6}), {3.0, 10.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs, (std::vector<Vec>{{2.7, 3.6, 4.5}, {3.0, 4.0, 5.0}, {3.3, 4.4, 5.5}}));
  EXPECT_EQ(json_of(r->state), R"({"real":[4.0,5.0,6.0],"sum":15.0,"period":3,"multipliers":[0.3333333333333333,0.1],)"
                               R"("watch":{"peak":8.0,"quiet":0,"since":0}})");

  // 100 percent: the lower band is exactly 0 and the upper twice the middle.
  const Vec x = closes(40, 6);
  r = env::indicator(in(x), {7.0, 100.0});
  ASSERT_TRUE(r);
  for (std::size_t j = 0; j < r->outputs[0].size(); ++j) {
    EXPECT_EQ(r->outputs[0][j], 0.0);
    EXPECT_FALSE(std::signbit(r->outputs[0][j]));
    EXPECT_EQ(r->outputs[2][j], 2.0 * r->outputs[1][j]);
  }
  // A fractional period is truncated before its reciprocal is taken.
  r = env::indicator(in(x), {20.9, 2.5});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state.multipliers, (env::Multipliers{0.05, 0.025}));
  EXPECT_EQ(r->outputs[0].size(), 20u);
}

TEST(SmaEnvelope, OptionsAndLengths) {
  const Vec x = closes(12, 7);
  struct Case {
    double period, percentage;
    std::size_t length;
    std::optional<IndicatorError> error;
  };
  const Case cases[] = {
      {0.5, 2.5, 12, IndicatorError::InvalidOptions},
      {NaN, 2.5, 12, IndicatorError::InvalidOptions},  // would otherwise run as period 0
      {3.0, 0.0, 12, IndicatorError::InvalidOptions},
      {3.0, -0.0, 12, IndicatorError::InvalidOptions},
      {3.0, -1.0, 12, IndicatorError::InvalidOptions},
      {0.5, 0.0, 1, IndicatorError::InvalidOptions},  // options before the length
      {1e20, 2.5, 12, IndicatorError::NotEnoughData},
      {Inf, 2.5, 12, IndicatorError::NotEnoughData},
      {3.0, 2.5, 3, IndicatorError::NotEnoughData},
      {3.0, 2.5, 4, std::nullopt},
      {3.0, NaN, 12, IndicatorError::InvalidOptions},
      {3.0, NaN, 1, IndicatorError::InvalidOptions},
      {3.0, Inf, 12, std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = env::indicator(in(Vec(x.begin(), x.begin() + std::ptrdiff_t(c.length))), {c.period, c.percentage});
    if (c.error) {
      ASSERT_FALSE(r) << c.period << " " << c.percentage;
      EXPECT_EQ(r.error(), *c.error) << c.period << " " << c.percentage;
    } else {
      ASSERT_TRUE(r) << c.period << " " << c.percentage;
      EXPECT_EQ(r->outputs[1].size(), c.length - 3);
    }
  }
}

TEST(SmaEnvelope, InfinitePercentages) {
  const Vec x = closes(10, 8);
  auto plain = env::indicator(in(x), {3.0, 2.5});
  auto inf = env::indicator(in(x), {3.0, Inf});
  ASSERT_TRUE(plain && inf);
  EXPECT_EQ(inf->outputs[1], plain->outputs[1]);
  for (std::size_t j = 0; j < 7; ++j) {
    EXPECT_EQ(inf->outputs[0][j], -Inf);
    EXPECT_EQ(inf->outputs[2][j], Inf);
  }
}

TEST(SmaEnvelope, LanesAndStreamingAreTheOneSeriesBits) {
  std::vector<Vec> store;
  const auto assets = sixteen(store, 9);
  auto lanes = simd::by_asset::smaenvelope::indicator_by_assets<16>(assets, {9.0, 2.5});
  ASSERT_TRUE(lanes);
  for (std::size_t i = 0; i < 16; ++i) {
    auto one = env::indicator(assets[i], {9.0, 2.5});
    expect_same(lanes->outputs[i], one->outputs, "asset " + std::to_string(i));
    EXPECT_EQ(json_of(lanes->states[i]), json_of(one->state));
  }

  const Vec& x = store[15];
  const std::array<std::array<double, 2>, 8> sets = {
      {{5.0, 2.5}, {20.0, 1.0}, {1.0, 100.0}, {5.0, 2.5}, {13.0, Inf}, {2.0, 250.0}, {20.9, 0.1}, {7.0, 3.0}}};
  auto options = simd::by_option::smaenvelope::indicator_by_options<8>(in(x), sets);
  ASSERT_TRUE(options);
  for (std::size_t i = 0; i < 8; ++i) {
    auto one = env::indicator(in(x), sets[i]);
    expect_same(options->outputs[i], one->outputs, "set " + std::to_string(i));
    EXPECT_EQ(json_of(options->states[i]), json_of(one->state));
  }

  auto part = env::indicator(in(Vec(x.begin(), x.begin() + 12)), {9.0, 2.5});
  ASSERT_TRUE(part);
  auto rest = part->state.batch_indicator(in(Vec(x.begin() + 12, x.end())));
  ASSERT_TRUE(rest);
  auto whole = env::indicator(in(x), {9.0, 2.5});
  for (std::size_t k = 0; k < 3; ++k)
    expect_same((*rest)[k], std::span<const double>(whole->outputs[k]).subspan(3), "streamed line " + std::to_string(k));
  EXPECT_EQ(json_of(part->state), json_of(whole->state));
}

TEST(SmaEnvelope, FramesCheckTheDataFirst) {
  const Vec x = closes(30, 9), short_ = closes(5, 10);
  using simd::by_asset::smaenvelope::indicator_by_assets;
  using simd::by_option::smaenvelope::indicator_by_options;
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(short_)}, {5.0, -1.0}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(short_)}, {4.0, -0.0}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(short_)}, {NaN, 2.0}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(short_)}, {5.0, NaN}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(x)}, {5.0, NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(x)}, {1e300, 2.0}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ((indicator_by_options<2>(in(short_), {{{3.0, 0.0}, {5.0, 2.0}}}).error()), IndicatorError::NotEnoughData);
  EXPECT_EQ((indicator_by_options<2>(in(x), {{{3.0, 1.0}, {5.0, 0.0}}}).error()), IndicatorError::InvalidOptions);
  EXPECT_EQ((indicator_by_options<2>(in(x), {{{NaN, 1.0}, {5.0, 1.0}}}).error()), IndicatorError::InvalidOptions);
  EXPECT_EQ((indicator_by_options<2>(in(short_), {{{5.0, NaN}, {3.0, 1.0}}}).error()), IndicatorError::NotEnoughData);
  EXPECT_EQ((indicator_by_options<2>(in(x), {{{3.0, 1.0}, {5.0, NaN}}}).error()), IndicatorError::InvalidOptions);
  auto sets = indicator_by_options<2>(in(x), {{{5.0, 2.0}, {20.0, 2.0}}});
  ASSERT_TRUE(sets);
  EXPECT_EQ(sets->outputs[0][2].size(), 25u);
  EXPECT_EQ(sets->outputs[1][2].size(), 10u);
}

TEST(SmaEnvelope, StreamingStateAndItsChecks) {
  auto r = env::indicator(in({1, 2, 3, 4, 5, 6}), {3.0, 10.0});
  ASSERT_TRUE(r);
  const std::string before = json_of(r->state);
  EXPECT_EQ(r->state.batch_indicator(in({})).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(json_of(r->state), before);

  using env::IndicatorState;
  EXPECT_TRUE(orvik::json::from_json<IndicatorState>(R"([[1,2],3,2,[0.5,0.1]])"));
  const std::pair<const char*, const char*> refused[] = {
      {R"({"sum":3,"period":2,"multipliers":[0.5,0.1]})", "missing field `real`"},
      {R"({"real":[1,2],"sum":3,"sum":3,"period":2,"multipliers":[0.5,0.1]})", "duplicate field `sum`"},
      {R"([[1,2],3,2])", "invalid length 3, expected struct IndicatorState with 5 elements"},
      {R"({"real":[1,2,3],"sum":3,"period":2,"multipliers":[0.5,0.1]})", "invalid state: `real` holds 3"},
      {R"({"real":[1],"sum":3,"period":2,"multipliers":[0.5,0.1]})", "invalid state: `real` holds 1"},
      {R"({"real":[],"sum":0,"period":0,"multipliers":[0.5,0.1]})", "invalid state: `period`"},
  };
  for (const auto& [text, message] : refused) {
    auto bad = orvik::json::from_json<IndicatorState>(text);
    ASSERT_FALSE(bad) << text;
    EXPECT_NE(bad.error().message.find(message), std::string::npos) << bad.error().message;
  }
}

}  // namespace

}  // namespace test_deviation_envelope
