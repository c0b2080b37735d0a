// Accumulation and distribution: ad, adosc and chaikinmf. Worked values and
// saved texts, the range guards, check orders in every form, streaming
// against one whole call, refused saved states, and the lanes: bit for bit
// against the documented lane arithmetic (and, for chaikinmf, against the
// one-series call, saved rings included), S = L in both frames, and the
// NaN-high / NaN-low / range-exactly-epsilon bars on which every lane follows
// the one-series guard.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicators/ad.hpp"
#include "indicators/adosc.hpp"
#include "indicators/chaikinmf.hpp"
#include "indicators/window_age.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_ASSETS_FORM(ad)
ORVIK_BATCH_FORMS(adosc)
ORVIK_BATCH_FORMS(chaikinmf)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_accumulation {

using namespace orvik;
using namespace orvik::test;
using types::IndicatorError;
namespace adc = indicators::ad;
namespace osc = indicators::adosc;
namespace cmf = indicators::chaikinmf;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;

namespace {

using In4 = indicator_types::Inputs<4>;

const std::array<bool, 3> kAll = {true, true, true};

// The lanes' accumulation as documented: the product rounded, then added;
// the bar skipped where its range is at most the epsilon (not where NaN).
double unfused(double ad, double high, double low, double close, double volume) {
  const double range = high - low;
  const double candidate = adc::multiplier(high, low, close, range) * volume + ad;
  return range <= adc::kEpsilon ? ad : candidate;
}

// The line as the lanes take it, from 0.0.
Vec unfused_line(const Bars& b) {
  Vec out;
  double v = 0.0;
  for (std::size_t i = 0; i < b.size(); ++i)
    out.push_back(v = unfused(v, b.high[i], b.low[i], b.close[i], b.volume[i]));
  return out;
}

// The oscillator's four lines as the lanes compute them: the one-series
// warm-up over bars 0 .. L − 2, then the lanes' accumulation and the shared
// averaging step.
std::vector<Vec> lane_adosc(const Bars& b, double short_period, double long_period) {
  const std::uint64_t S = common::to_count(short_period), L = common::to_count(long_period);
  const std::size_t n = b.size();
  std::vector<Vec> out = {Vec(n - L + 1), Vec(n - S), Vec(n - L + 1), Vec(n)};
  osc::State s = osc::State::init_state(b.hlcv(), S, L, out[1], out[3]);
  const osc::Multipliers m = osc::multipliers(S, L);
  for (std::size_t i = L - 1; i < n; ++i) {
    s.ad = unfused(s.ad, b.high[i], b.low[i], b.close[i], b.volume[i]);
    out[0][i - (L - 1)] = osc::smooth(s.ad, s.short_ema, s.long_ema, m.first.first, m.first.second,
                                      m.second.first, m.second.second);
    if (i >= S) out[1][i - S] = s.short_ema;
    out[2][i - (L - 1)] = s.long_ema;
    out[3][i] = s.ad;
  }
  return out;
}

void expect_close(std::span<const double> a, std::span<const double> b, double rtol, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) || std::isnan(b[i])) {
      EXPECT_TRUE(std::isnan(a[i]) && std::isnan(b[i])) << what << " cell " << i;
      continue;
    }
    EXPECT_LE(std::fabs(a[i] - b[i]), rtol * std::max(1.0, std::fabs(b[i]))) << what << " cell " << i;
  }
}

// The next double above x: x and it differ by exactly the epsilon at 1.0.
const double kOneUp = std::nextafter(1.0, 2.0);

}  // namespace

// ---- ad -----------------------------------------------------------------

TEST(Ad, WorkedBarsAndTheRangeGuard) {
  struct Case {
    const char* what;
    Bars bars;
    Vec expected;
  };
  const std::vector<Case> cases = {
      {"one bar, multiplier 0.5", hlcv_bars({2}, {1}, {1.75}, {100}), {50}},
      {"flat bars keep the line at 0", hlcv_bars({3, 3}, {3, 3}, {3, 3}, {10, 20}), {0, 0}},
      {"a flat bar keeps the previous value", hlcv_bars({2, 3}, {1, 3}, {1.75, 3}, {100, 50}), {50, 50}},
      {"range exactly the epsilon is skipped", hlcv_bars({kOneUp}, {1.0}, {kOneUp}, {10}), {0}},
      {"range 2^-51 counts", hlcv_bars({std::nextafter(kOneUp, 2.0)}, {1.0}, {1.0}, {10}), {-10}},
      {"high below low is skipped", hlcv_bars({1, 2}, {2, 1}, {5, 2}, {100, 10}), {0, 10}},
      {"NaN volume on a skipped bar", hlcv_bars({2, 3}, {1, 3}, {2, 3}, {10, NaN}), {10, 10}},
      {"NaN high makes the line NaN for good", hlcv_bars({2, NaN, 2}, {1, 1, 1}, {2, 1, 2}, {10, 10, 10}),
       {10, NaN, NaN}},
      {"NaN low likewise", hlcv_bars({2, 2}, {1, NaN}, {2, 1}, {10, 10}), {10, NaN}},
  };
  for (const Case& c : cases) {
    auto r = adc::indicator(c.bars.hlcv());
    ASSERT_TRUE(r) << c.what;
    expect_same(r->outputs[0], c.expected, c.what);
    EXPECT_TRUE(same_bits(r->state.ad, c.expected.back())) << c.what;
  }
}

TEST(Ad, ErrorsStreamingAndSavedText) {
  const Vec e, one = {1.0}, two = {1.0, 2.0};
  EXPECT_EQ(adc::indicator({e, two, one, two}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(adc::indicator({two, two, one, two}).error(), IndicatorError::InvalidInputs);

  const Bars b = make_bars(60, 1);
  auto whole = adc::indicator(b.hlcv());
  auto head = adc::indicator(b.hlcv(0, 23));
  ASSERT_TRUE(whole && head);
  adc::IndicatorState s = head->state;
  EXPECT_EQ(s.batch_indicator(In4{}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(s.batch_indicator({one, two, two, two}).error(), IndicatorError::InvalidInputs);
  EXPECT_TRUE(same_bits(s.ad, head->state.ad));
  auto tail = s.batch_indicator(b.hlcv(23, 60));
  ASSERT_TRUE(tail);
  expect_same((*tail)[0], Vec(whole->outputs[0].begin() + 23, whole->outputs[0].end()));
  EXPECT_TRUE(same_bits(s.ad, whole->state.ad));

  EXPECT_EQ(json::to_json(adc::IndicatorState{12.5}), R"({"ad":12.5})");
  for (auto [text, value] : std::vector<std::pair<std::string, double>>{
           {R"({"ad":3})", 3.0}, {R"({"ad":1,"x":2})", 1.0}, {"[7.5]", 7.5}, {R"( {"ad":12.5} )", 12.5}}) {
    auto r = json::from_json<adc::IndicatorState>(text);
    ASSERT_TRUE(r) << text << ": " << r.error().message;
    EXPECT_EQ(r->ad, value) << text;
  }
  for (const char* text : {R"({"ad":true})", "[]", "[1,2]", "{}", R"({"ad":1,"ad":2})", "3"})
    EXPECT_FALSE(json::from_json<adc::IndicatorState>(text)) << text;
  EXPECT_NE(json::from_json<adc::IndicatorState>("[]").error().message.find(
                "invalid length 0, expected struct IndicatorState with 1 element"),
            std::string::npos);
}

TEST(AdLanes, AssetsOfDifferentLengthsFollowTheLaneStep) {
  std::array<Bars, 4> bars = {make_bars(50, 2), make_bars(30, 3), make_bars(1, 4), make_bars(50, 5)};
  std::array<In4, 4> assets;
  for (std::size_t i = 0; i < 4; ++i) assets[i] = bars[i].hlcv();
  auto r = ia::ad::indicator_by_assets<4>(assets, {});
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec lane = unfused_line(bars[i]);
    expect_same(r->outputs[i][0], lane, "asset " + std::to_string(i));
    EXPECT_TRUE(same_bits(r->states[i].ad, lane.back()));
    expect_close(r->outputs[i][0], adc::indicator(assets[i])->outputs[0], 1e-12, "asset vs one series");
  }
  // The first failing asset, in the caller's order, decides.
  const Vec e, one = {1.0}, two = {1.0, 2.0};
  EXPECT_EQ((ia::ad::indicator_by_assets<2>({In4{two, one, two, two}, In4{e, e, e, e}}, {})).error(),
            IndicatorError::InvalidInputs);
  EXPECT_EQ((ia::ad::indicator_by_assets<2>({In4{e, e, e, e}, In4{two, one, two, two}}, {})).error(),
            IndicatorError::NotEnoughData);
}

// ---- the guard in every lane form -----------------------------------------

// One bar of each kind in the middle of ordinary bars: the lanes take the
// one-series guard, so each lane is `indicator` up to the rounding of the
// unfused sum, NaN where it is NaN.
TEST(AccumulationLanes, NanHighNanLowAndRangeOfExactlyEpsilonFollowTheOneSeriesGuard) {
  struct Case {
    const char* what;
    double high, low, close;
  };
  const std::vector<Case> cases = {
      {"NaN high", NaN, 1.0, 1.0},
      {"NaN low", 2.0, NaN, 1.0},
      {"range exactly the epsilon", kOneUp, 1.0, kOneUp},
  };
  for (const Case& c : cases) {
    Bars b = make_bars(40, 9);
    b.high[25] = c.high;
    b.low[25] = c.low;
    b.close[25] = c.close;
    const In4 one = b.hlcv();

    auto line = adc::indicator(one);
    auto lines = ia::ad::indicator_by_assets<2>({one, one}, {});
    ASSERT_TRUE(line && lines) << c.what;
    for (std::size_t i = 0; i < 2; ++i) expect_close(lines->outputs[i][0], line->outputs[0], 1e-12, c.what);
    EXPECT_EQ(std::isnan(line->outputs[0][30]), std::isnan(c.high) || std::isnan(c.low)) << c.what;

    const std::array<double, 2> opts = {3.0, 10.0};
    auto single = osc::indicator(one, opts, kAll);
    auto assets = ia::adosc::indicator_by_assets<2>({one, one}, opts, kAll);
    auto sets = io::adosc::indicator_by_options<4>(one, {opts, std::array{2.0, 5.0}, opts, std::array{1.0, 20.0}},
                                                   kAll);
    ASSERT_TRUE(single && assets && sets) << c.what;
    for (std::size_t k = 0; k < 4; ++k)
      expect_close(assets->outputs[0][k], single->outputs[k], 1e-12, std::string(c.what) + " asset line");
    for (std::size_t s = 0; s < 4; ++s) {
      const std::array<double, 2> o = s == 1 ? std::array{2.0, 5.0} : s == 3 ? std::array{1.0, 20.0} : opts;
      auto alone = osc::indicator(one, o, kAll);
      ASSERT_TRUE(alone);
      for (std::size_t k = 0; k < 4; ++k) expect_close(sets->outputs[s][k], alone->outputs[k], 1e-12, c.what);
    }
  }
}

// A fused warm-up can leave the line at −0.0 (a product below half the
// smallest subnormal rounds to −0.0); the lanes' skipped bars keep it there,
// as the one-series step does.
TEST(AccumulationLanes, ALineAtNegativeZeroStaysThereOnSkippedBars) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const Bars b = hlcv_bars({2, 3, 3, 3}, {0, 3, 3, 3}, {0.5, 3, 3, 3}, {tiny, 10, 10, 10});
  auto single = osc::indicator(b.hlcv(), {1, 2}, kAll);
  auto assets = ia::adosc::indicator_by_assets<2>({b.hlcv(), b.hlcv()}, {1, 2}, kAll);
  auto sets = io::adosc::indicator_by_options<2>(b.hlcv(), {std::array{1.0, 2.0}, std::array{1.0, 2.0}}, kAll);
  ASSERT_TRUE(single && assets && sets);
  EXPECT_TRUE(std::signbit(single->outputs[3][3]) && single->outputs[3][3] == 0.0);
  expect_same(assets->outputs[0], single->outputs, "assets");
  expect_same(sets->outputs[1], single->outputs, "sets");
}

// ---- adosc ----------------------------------------------------------------

TEST(Adosc, WorkedExamplesAndSavedText) {
  const Bars three = hlcv_bars({2, 2, 2}, {0, 0, 0}, {2, 0, 1}, {10, 10, 10});
  auto r = osc::indicator(three.hlcv(), {1, 2}, kAll);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state.multipliers.first, std::make_pair(1.0, 0.0));
  EXPECT_EQ(r->state.multipliers.second, std::make_pair(0.6666666666666666, 0.33333333333333337));
  expect_same(r->outputs[0], Vec{-3.333333333333334, -1.1111111111111114});
  expect_same(r->outputs[1], Vec{0, 0});
  expect_same(r->outputs[2], Vec{3.333333333333334, 1.1111111111111114});
  expect_same(r->outputs[3], Vec{10, 0, 0});
  EXPECT_EQ(json::to_json(r->state.state), R"({"ad":0.0,"short_ema":0.0,"long_ema":1.1111111111111114})");

  const Bars five = hlcv_bars({2, 2, 2, 4, 3}, {0, 0, 0, 1, 3}, {2, 0, 1, 3, 3}, {10, 10, 10, 20, 5});
  auto w = osc::indicator(five.hlcv(), {2, 3}, kAll);
  ASSERT_TRUE(w);
  expect_same(w->outputs[0], Vec{-1.3888888888888886, 0.23148148148148096, 0.42438271604938205});
  expect_same(w->outputs[1], Vec{1.1111111111111114, 4.814814814814814, 6.049382716049382});
  expect_same(w->outputs[2], Vec{2.5, 4.583333333333333, 5.625});
  expect_same(w->outputs[3], Vec{10, 0, 0, 6.666666666666666, 6.666666666666666});
  const std::string text = json::to_json(w->state);
  EXPECT_EQ(text,
            R"({"multipliers":[[0.6666666666666666,0.33333333333333337],[0.5,0.5]],)"
            R"("state":{"ad":6.666666666666666,"short_ema":6.049382716049382,"long_ema":5.625}})");
  auto back = json::from_json<osc::IndicatorState>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(json::to_json(*back), text);
  auto arr = json::from_json<osc::IndicatorState>(R"([[[0.5,0.5],[0.5,0.5]],[1,2,3]])");
  ASSERT_TRUE(arr) << arr.error().message;
  EXPECT_EQ(arr->state.long_ema, 3.0);
  for (const char* bad : {"{}", R"({"multipliers":[[1,0],[1,0]],"state":[1,2]})",
                          R"({"multipliers":[[1,0],[1,0]],"state":{"ad":1,"short_ema":"x","long_ema":0}})"})
    EXPECT_FALSE(json::from_json<osc::IndicatorState>(bad)) << bad;
  EXPECT_NE(json::from_json<osc::IndicatorState>("{}").error().message.find("multipliers"), std::string::npos);

  // Split after bar 2: the continuation repeats the last two values of every line.
  auto head = osc::indicator(five.hlcv(0, 3), {2, 3}, kAll);
  ASSERT_TRUE(head);
  osc::IndicatorState s = head->state;
  EXPECT_EQ(s.batch_indicator(In4{}, kAll).error(), IndicatorError::NotEnoughData);
  auto tail = s.batch_indicator(five.hlcv(3, 5), kAll);
  ASSERT_TRUE(tail);
  for (std::size_t k = 0; k < 4; ++k)
    expect_same((*tail)[k], Vec(w->outputs[k].end() - 2, w->outputs[k].end()), "line " + std::to_string(k));
}

TEST(Adosc, OptionsLengthsAndSelections) {
  const Bars b = make_bars(30, 6);
  const Vec shortish(9, 1.0), other(8, 1.0);
  struct Case {
    std::array<double, 2> options;
    const In4 inputs;
    std::optional<IndicatorError> error;
  };
  const std::vector<Case> cases = {
      {{3, 3}, b.hlcv(), IndicatorError::InvalidOptions},
      {{10, 3}, b.hlcv(), IndicatorError::InvalidOptions},
      {{0.5, 10}, b.hlcv(), IndicatorError::InvalidOptions},
      {{NaN, 10}, b.hlcv(), IndicatorError::InvalidOptions},
      {{3, NaN}, b.hlcv(), IndicatorError::InvalidOptions},
      {{3, 1e300}, b.hlcv(), IndicatorError::NotEnoughData},
      {{3, 10}, {shortish, other, other, other}, IndicatorError::NotEnoughData},
      {{3, 10}, {b.high, b.low, b.close, other}, IndicatorError::InvalidInputs},
      {{0.5, 10}, {shortish, other, other, other}, IndicatorError::InvalidOptions},  // options first
  };
  for (const Case& c : cases) {
    auto r = osc::indicator(c.inputs, c.options);
    EXPECT_EQ(r ? std::nullopt : std::optional(r.error()), c.error) << c.options[0] << ", " << c.options[1];
  }

  // Lengths per option pair (n = 30): adosc, short_ema, long_ema, ad.
  struct Lengths {
    std::array<double, 2> options;
    std::array<std::size_t, 4> lengths;
  };
  for (const Lengths& c : std::vector<Lengths>{{{1, 2}, {29, 29, 29, 30}},
                                               {{2.2, 2.7}, {29, 28, 29, 30}},
                                               {{1, 1.5}, {30, 29, 30, 30}},
                                               {{3.7, 10}, {21, 27, 21, 30}}}) {
    auto r = osc::indicator(b.hlcv(), c.options, kAll);
    ASSERT_TRUE(r);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(r->outputs[k].size(), c.lengths[k]) << c.options[0];
    // S = L: both averages are the same, every oscillator value 0.
    if (common::to_count(c.options[0]) == common::to_count(c.options[1])) {
      for (double v : r->outputs[0]) EXPECT_EQ(v, 0.0);
    }
  }
  EXPECT_EQ(osc::multipliers(3, 10).first.first, 0.5);  // from the count of 3.7

  // Selections: only what is selected is filled.
  const std::array<bool, 1> first = {true};
  const std::array<bool, 4> fourth = {false, false, true, true};
  auto a = osc::indicator(b.hlcv(), {3, 10}, first);
  auto d = osc::indicator(b.hlcv(), {3, 10}, fourth);
  ASSERT_TRUE(a && d);
  EXPECT_EQ(a->outputs[1].size(), 27u);
  EXPECT_TRUE(a->outputs[2].empty() && a->outputs[3].empty());
  EXPECT_TRUE(d->outputs[1].empty() && d->outputs[2].empty());
  EXPECT_EQ(d->outputs[3].size(), 30u);
}

TEST(Adosc, InitStateWritesRightAlignedWindows) {
  const Bars b = make_bars(12, 7);
  auto r = osc::indicator(b.hlcv(), {2, 6}, kAll);
  ASSERT_TRUE(r);
  // Windows of the output lengths land where the outputs have them.
  Vec short_w(10, -1.0), ad_w(12, -1.0);
  const osc::State s = osc::State::init_state(b.hlcv(), 2, 6, short_w, ad_w);
  expect_same(Vec(short_w.begin(), short_w.begin() + 3), Vec(r->outputs[1].begin(), r->outputs[1].begin() + 3));
  EXPECT_EQ(short_w[3], -1.0);
  expect_same(Vec(ad_w.begin(), ad_w.begin() + 5), Vec(r->outputs[3].begin(), r->outputs[3].begin() + 5));
  EXPECT_EQ(ad_w[5], -1.0);
  // Shorter windows take only the bars that reach into them; empty ones nothing.
  Vec tail_ad(8, -1.0);
  const osc::State t = osc::State::init_state(b.hlcv(), 2, 6, {}, tail_ad);
  expect_same(Vec(tail_ad.begin(), tail_ad.begin() + 1), Vec{r->outputs[3][4]});
  EXPECT_EQ(tail_ad[1], -1.0);
  EXPECT_TRUE(same_bits(s.ad, t.ad) && same_bits(s.long_ema, t.long_ema));
  // L = 1: the zero state, nothing read or written.
  Vec untouched(12, -1.0);
  const osc::State z = osc::State::init_state(b.hlcv(), 1, 1, untouched, untouched);
  EXPECT_EQ(json::to_json(z), R"({"ad":0.0,"short_ema":0.0,"long_ema":0.0})");
  EXPECT_EQ(untouched, Vec(12, -1.0));
}

TEST(AdoscLanes, AssetsFollowTheLaneArithmeticAndContinueOnTheOneSeriesStep) {
  const std::vector<std::array<double, 2>> option_pairs = {{3, 10}, {2, 3}, {2.2, 2.7}, {1, 1.5}, {4, 5}};
  for (const auto& opts : option_pairs) {
    std::array<Bars, 4> bars = {make_bars(40, 11), make_bars(25, 12), make_bars(10, 13), make_bars(40, 14)};
    std::array<In4, 4> assets;
    for (std::size_t i = 0; i < 4; ++i) assets[i] = bars[i].hlcv();
    auto r = ia::adosc::indicator_by_assets<4>(assets, opts, kAll);
    ASSERT_TRUE(r) << opts[0];
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string what = "options " + std::to_string(opts[0]) + " asset " + std::to_string(i);
      const std::vector<Vec> lane = lane_adosc(bars[i], opts[0], opts[1]);
      expect_same(r->outputs[i], lane, what);
      auto single = osc::indicator(assets[i], opts, kAll);
      ASSERT_TRUE(single);
      for (std::size_t k = 0; k < 4; ++k) expect_close(r->outputs[i][k], single->outputs[k], 1e-12, what);
      EXPECT_EQ(r->states[i].multipliers, single->state.multipliers);
      // The lane's state continues like the one-series one.
      const Bars more = make_bars(15, 90 + unsigned(i));
      osc::IndicatorState a = r->states[i], b = single->state;
      auto x = a.batch_indicator(more.hlcv(), kAll);
      auto y = b.batch_indicator(more.hlcv(), kAll);
      ASSERT_TRUE(x && y);
      for (std::size_t k = 0; k < 4; ++k) expect_close((*x)[k], (*y)[k], 1e-12, what + " continued");
    }
  }
}

// S = L: the lanes' first bar (L − 1) has no short-average cell; every lane's
// short_ema is the one-series one, of the same length, in both frames.
TEST(AdoscLanes, EqualCountsGiveTheOneSeriesShortAverageInBothFrames) {
  for (const auto& opts : std::vector<std::array<double, 2>>{{2.2, 2.7}, {1, 1.5}}) {
    const Bars b = make_bars(20, 15), edge = make_bars(2, 16);
    auto single = osc::indicator(b.hlcv(), opts, kAll);
    auto assets = ia::adosc::indicator_by_assets<2>({b.hlcv(), edge.hlcv()}, opts, kAll);
    auto sets = io::adosc::indicator_by_options<2>(b.hlcv(), {opts, std::array{2.0, 5.0}}, kAll);
    ASSERT_TRUE(single && assets && sets);
    for (const indicator_types::Outputs* lane : {&assets->outputs[0], &sets->outputs[0]}) {
      expect_same(*lane, lane_adosc(b, opts[0], opts[1]));
      ASSERT_EQ((*lane)[1].size(), single->outputs[1].size());
      expect_close((*lane)[1], single->outputs[1], 1e-12, "short_ema");
      for (double v : (*lane)[0]) EXPECT_EQ(v, 0.0);
    }
    // An asset of two bars: its short average of [2.2, 2.7] is empty even when selected.
    EXPECT_EQ(assets->outputs[1][1].size(), opts[0] > 2 ? 0u : 1u);
    expect_same(assets->outputs[1], lane_adosc(edge, opts[0], opts[1]));
  }
}

TEST(AdoscLanes, OptionSetsAreIndependentOfTheirCompanyAndKeepTheirFactors) {
  const Bars b = make_bars(60, 17);
  const std::array<std::array<double, 2>, 8> sets = {{{3, 10}, {2, 21}, {1, 1.5}, {3, 10}, {5, 6}, {2.2, 2.7},
                                                      {10, 40}, {1, 2}}};
  auto r = io::adosc::indicator_by_options<8>(b.hlcv(), sets, kAll);
  ASSERT_TRUE(r);
  for (std::size_t s = 0; s < 8; ++s) {
    expect_same(r->outputs[s], lane_adosc(b, sets[s][0], sets[s][1]), "set " + std::to_string(s));
    auto single = osc::indicator(b.hlcv(), sets[s], kAll);
    ASSERT_TRUE(single);
    EXPECT_EQ(r->states[s].multipliers, single->state.multipliers);
    auto pair = io::adosc::indicator_by_options<2>(b.hlcv(), {sets[s], sets[(s + 3) % 8]}, kAll);
    ASSERT_TRUE(pair);
    expect_same(pair->outputs[0], r->outputs[s]);
    EXPECT_EQ(json::to_json(pair->states[0]), json::to_json(r->states[s]));
  }
  expect_same(r->outputs[0], r->outputs[3]);

  // Without a selection only adosc is filled.
  auto bare = io::adosc::indicator_by_options<2>(b.hlcv(), {sets[0], sets[1]});
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->outputs[1][1].empty() && bare->outputs[1][2].empty() && bare->outputs[1][3].empty());
  expect_same(bare->outputs[1][0], r->outputs[1][0]);
}

TEST(AdoscLanes, CheckOrderOfBothFrames) {
  const Bars b = make_bars(8, 18);
  const Vec shorter(7, 1.0), e;
  // Over assets: the data first, asset by asset, then the options.
  EXPECT_EQ((ia::adosc::indicator_by_assets<2>({b.hlcv(), In4{shorter, shorter, shorter, shorter}}, {3, 10})).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ((ia::adosc::indicator_by_assets<2>({In4{b.high, b.low, b.close, shorter}, In4{e, e, e, e}}, {2, 5}))
                .error(),
            IndicatorError::InvalidInputs);
  EXPECT_EQ((ia::adosc::indicator_by_assets<2>({b.hlcv(), b.hlcv()}, {10, 3})).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ((ia::adosc::indicator_by_assets<2>({b.hlcv(), b.hlcv()}, {3, NaN})).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ((ia::adosc::indicator_by_assets<2>({In4{e, e, e, e}, b.hlcv()}, {NaN, 3})).error(),
            IndicatorError::NotEnoughData);
  // Over option sets: the longest L first, then equal lengths, then each set.
  EXPECT_EQ((io::adosc::indicator_by_options<2>(b.hlcv(), {std::array{2.0, 9.0}, std::array{5.0, 5.0}})).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ((io::adosc::indicator_by_options<2>({b.high, b.low, shorter, b.volume},
                                                {std::array{2.0, 5.0}, std::array{5.0, 5.0}}))
                .error(),
            IndicatorError::InvalidInputs);
  for (const auto& bad : {std::array{5.0, 5.0}, std::array{0.5, 5.0}, std::array{NaN, 5.0}, std::array{2.0, NaN}})
    EXPECT_EQ((io::adosc::indicator_by_options<2>(b.hlcv(), {std::array{2.0, 5.0}, bad})).error(),
              IndicatorError::InvalidOptions);
}

// ---- chaikinmf --------------------------------------------------------------

TEST(ChaikinMf, WorkedExampleFlatAndInvertedBars) {
  const Bars b = hlcv_bars({10, 12, 11, 11}, {8, 10, 9, 11}, {9.5, 10.5, 11, 11}, {100, 200, 300, 100});
  auto r = cmf::indicator(b.hlcv(), {2});
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{0.4, 0.75});
  EXPECT_EQ(json::to_json(r->state),
            R"({"buffer":{"vals":[[300.0,300.0],[0.0,100.0]],"index":0,"capacity":2,"count":2,"prev_idx":1},)"
            R"("sums":[300.0,400.0],"watch":{"peak":1024.0,"quiet":0,"since":0}})");

  auto flat = cmf::indicator(hlcv_bars({10, 12, 12}, {10, 10, 10}, {10, 11.5, 10.5}, {100, 200, 100}).hlcv(), {2});
  ASSERT_TRUE(flat);
  expect_same(flat->outputs[0], Vec{0.16666666666666666});

  // A range at most the epsilon divides by infinity: no money flow, its
  // sign kept (t = (−0.25) − (−0.75) = 0.5 for a high below its low, where
  // the epsilon gave 2.25e15; 1 for a close above a flat bar); a NaN stays.
  EXPECT_TRUE(same_bits(cmf::money_flow_volume(9.0, 10.0, 9.75, 1.0), 0.0));
  EXPECT_TRUE(same_bits(cmf::money_flow_volume(9.0, 10.0, 9.25, 1.0), -0.0));
  EXPECT_TRUE(same_bits(cmf::money_flow_volume(10.0, 10.0, 10.5, 2.0), 0.0));
  EXPECT_TRUE(std::isnan(cmf::money_flow_volume(NaN, 10.0, 9.75, 1.0)));
  EXPECT_TRUE(std::isnan(cmf::money_flow_volume(9.0, 10.0, 9.75, NaN)));
}

// Where the running sums' residue would decide, the window does: a window
// without a traded bar is 0 / 0 (NaN). The quotient stays within [−1, 1],
// where residue pushed it past the bound and a bar whose high is below its
// low (divided by the epsilon) made it 2e15; such a bar now has no flow.
// Every form agrees, a state read back included (the window's age is not
// saved).
TEST(ChaikinMf, UntradedWindowsAndTheBounds) {
  // Traded bars, then none: the residue alone made this 2.0.
  const Bars untraded = hlcv_bars({10.600000000000001, 11, 9.799999999999999, 10},
                                  {10.200000000000001, 10.200000000000001, 8.399999999999999, 9},
                                  {10.3, 10.3, 9.2, 9.9}, {0.9, 0.1, 0, 0});
  auto r = cmf::indicator(untraded.hlcv(), {2});
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->outputs[0][0], -0.75, 1e-14);
  EXPECT_TRUE(std::isnan(r->outputs[0][1]));

  // Every bar of the last window closes at its low: −1, where the sums' residue
  // gave −1.0000000000000002. A window of two bars is summed afresh at every
  // bar, so its sums hold no residue at all.
  const Bars low = hlcv_bars({100.1, 99.9, 100.1, 99.9, 99.8}, {100.0, 99.8, 99.7, 99.6, 99.5},
                             {100.0, 99.8, 99.9, 99.6, 99.5}, {0.7, 0.7, 3.0, 0.2, 1.0});
  auto at_low = cmf::indicator(low.hlcv(), {2});
  ASSERT_TRUE(at_low);
  EXPECT_TRUE(same_bits(at_low->outputs[0][2], -1.0));
  EXPECT_EQ(at_low->state.sums[0], -at_low->state.sums[1]);

  // A bar whose high is below its low: no flow; a close outside the range:
  // held at the bound; a NaN kept.
  auto inverted = cmf::indicator(hlcv_bars({10, 9, 10, 10}, {8, 10, 8, 8}, {9, 9.75, 7, NaN}, {1, 1, 1, 1}).hlcv(), {1});
  ASSERT_TRUE(inverted);
  expect_same(inverted->outputs[0], Vec{0.0, -1.0, NaN});

  // A moving market with an untraded stretch: lanes, and a state saved and
  // read back inside the stretch, give the one-series values.
  Bars b = make_bars(120, 35);
  for (std::size_t i = 0; i < b.size(); ++i) b.volume[i] *= 0.1;  // sums that keep a residue
  for (std::size_t i = 60; i < 90; ++i) b.volume[i] = 0.0;
  auto whole = cmf::indicator(b.hlcv(), {4});
  ASSERT_TRUE(whole);
  for (std::size_t bar = 63; bar < 90; ++bar) EXPECT_TRUE(std::isnan(whole->outputs[0][bar - 4])) << bar;
  for (double v : whole->outputs[0]) EXPECT_TRUE(std::isnan(v) || (v >= -1.0 && v <= 1.0)) << v;
  auto head = cmf::indicator(b.hlcv(0, 75), {4});
  ASSERT_TRUE(head);
  auto back = json::from_json<cmf::IndicatorState>(json::to_json(head->state));
  ASSERT_TRUE(back);
  auto rest = back->batch_indicator(b.hlcv(75, b.size()));
  ASSERT_TRUE(rest);
  expect_same((*rest)[0], std::span<const double>(whole->outputs[0]).subspan(71), "read back");
  const std::array<std::array<double, 1>, 4> sets = {{{4}, {1}, {2}, {9}}};
  auto options = io::chaikinmf::indicator_by_options<4>(b.hlcv(), sets);
  auto assets = ia::chaikinmf::indicator_by_assets<2>({b.hlcv(), low.hlcv()}, {2});
  ASSERT_TRUE(options && assets);
  for (std::size_t s = 0; s < 4; ++s) {
    auto single = cmf::indicator(b.hlcv(), sets[s]);
    ASSERT_TRUE(single);
    expect_same(options->outputs[s][0], single->outputs[0], "set " + std::to_string(s));
  }
  expect_same(assets->outputs[1][0], at_low->outputs[0], "asset");
}

TEST(ChaikinMf, PeriodsLengthsVolumesAndErrors) {
  const Bars b = make_bars(15, 20);
  struct Case {
    double period;
    In4 inputs;
    std::optional<IndicatorError> error;
  };
  const Vec fourteen(14, 1.0), thirteen(13, 1.0);
  for (const Case& c : std::vector<Case>{{0.99, b.hlcv(), IndicatorError::InvalidOptions},
                                         {NaN, b.hlcv(), IndicatorError::InvalidOptions},
                                         {1e20, b.hlcv(), IndicatorError::NotEnoughData},
                                         {Inf, b.hlcv(), IndicatorError::NotEnoughData},
                                         {14, {fourteen, fourteen, fourteen, fourteen}, IndicatorError::NotEnoughData},
                                         {14, {fourteen, thirteen, fourteen, fourteen}, IndicatorError::NotEnoughData},
                                         {3, {b.high, b.low, b.close, fourteen}, IndicatorError::InvalidInputs},
                                         {0, {fourteen, fourteen, fourteen}, IndicatorError::InvalidOptions}}) {
    auto r = cmf::indicator(c.inputs, {c.period});
    EXPECT_EQ(r ? std::nullopt : std::optional(r.error()), c.error) << c.period;
  }
  auto one = cmf::indicator(b.hlcv(), {14});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->outputs[0].size(), 1u);

  // Period 1.9 counts 1: each value is the bar's own multiplier, up to the running sums.
  auto p1 = cmf::indicator(b.hlcv(), {1.9});
  ASSERT_TRUE(p1);
  for (std::size_t i = 1; i < b.size(); ++i)
    EXPECT_NEAR(p1->outputs[0][i - 1], cmf::money_flow_volume(b.high[i], b.low[i], b.close[i], 1.0), 1e-9);

  // Zero volumes: 0 / 0 everywhere. After non-zero volumes a window of zero
  // volumes alone is far below what its sums took in: they are taken afresh
  // (window_watch.hpp) and hold no residue, and the window has no traded
  // bar: still 0 / 0.
  Bars z = b;
  for (double& v : z.volume) v = 0.0;
  auto zero = cmf::indicator(z.hlcv(), {3});
  ASSERT_TRUE(zero);
  for (double v : zero->outputs[0]) EXPECT_TRUE(std::isnan(v));
  auto residue = cmf::indicator(hlcv_bars({2, 2, 2, 2}, {1, 1, 1, 1}, {2, 2, 2, 2}, {0.1, 0.2, 0, 0}).hlcv(), {2});
  ASSERT_TRUE(residue);
  EXPECT_EQ(residue->state.sums[1], 0.0);
  EXPECT_TRUE(std::isnan(residue->outputs[0][1]));

  // A NaN volume in the seeding window poisons every output.
  Bars n = b;
  n.volume[1] = NaN;
  auto poisoned = cmf::indicator(n.hlcv(), {3});
  ASSERT_TRUE(poisoned);
  for (double v : poisoned->outputs[0]) EXPECT_TRUE(std::isnan(v));
}

TEST(ChaikinMf, StreamingAndSavedStates) {
  const Bars b = make_bars(80, 21);
  auto whole = cmf::indicator(b.hlcv(), {7});
  auto head = cmf::indicator(b.hlcv(0, 30), {7});
  ASSERT_TRUE(whole && head);
  cmf::IndicatorState s = head->state;
  const std::string before = json::to_json(s);
  EXPECT_EQ(s.batch_indicator(In4{}).error(), IndicatorError::NotEnoughData);
  const Vec one = {1.0}, two = {1.0, 2.0};
  EXPECT_EQ(s.batch_indicator({two, two, one, two}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(s), before);
  Vec streamed;
  for (std::size_t at = 30; at < 80; at += 9) {
    auto part = s.batch_indicator(b.hlcv(at, std::min<std::size_t>(at + 9, 80)));
    ASSERT_TRUE(part);
    streamed.insert(streamed.end(), (*part)[0].begin(), (*part)[0].end());
  }
  expect_same(streamed, Vec(whole->outputs[0].begin() + 23, whole->outputs[0].end()));
  EXPECT_EQ(json::to_json(s), json::to_json(whole->state));

  // The array form reads as the object form.
  const std::string ring = R"({"vals":[[1.0,2.0],[3.0,4.0]],"index":1,"capacity":2,"count":2,"prev_idx":0})";
  auto obj = json::from_json<cmf::IndicatorState>(R"({"buffer":)" + ring + R"(,"sums":[4.0,6.0]})");
  auto arr = json::from_json<cmf::IndicatorState>("[" + ring + ",[4.0,6.0]]");
  ASSERT_TRUE(obj && arr);
  EXPECT_EQ(json::to_json(*obj), json::to_json(*arr));

  // Rings the step could not use are refused when read.
  struct Bad {
    std::string buffer;
    const char* message;
  };
  for (const Bad& c : std::vector<Bad>{
           {R"({"vals":[],"index":0,"capacity":0,"count":0,"prev_idx":0})", "capacity must be at least 1"},
           {R"({"vals":[[1,2],[3,4]],"index":2,"capacity":2,"count":2,"prev_idx":0})", "index 2"},
           {R"({"vals":[[1,2],[3,4]],"index":0,"capacity":2,"count":2,"prev_idx":5})", "prev_idx 5"},
           {R"({"vals":[[1,2],[3,4]],"index":0,"capacity":2,"count":1,"prev_idx":1})", "count 1"},
           {R"({"vals":[[1,2],[3,4],[5,6]],"index":0,"capacity":2,"count":2,"prev_idx":1})", "holds"},
           {R"({"vals":[[1,2],[3,4],[5,6],[7,8]],"index":0,"capacity":2,"count":2,"prev_idx":1})", "holds 4"},
       }) {
    auto r = json::from_json<cmf::IndicatorState>(R"({"buffer":)" + c.buffer + R"(,"sums":[1,2]})");
    ASSERT_FALSE(r) << c.buffer;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
  }
  for (const char* bad : {"{}", R"({"buffer":{},"sums":[1,2]})", R"([1])", R"({"sums":[1,2,3]})"})
    EXPECT_FALSE(json::from_json<cmf::IndicatorState>(bad)) << bad;
  EXPECT_NE(json::from_json<cmf::IndicatorState>("{}").error().message.find("buffer"), std::string::npos);
}

TEST(ChaikinMfLanes, AssetsEqualTheOneSeriesCallBitForBitSavedRingsIncluded) {
  for (double period : {1.0, 3.0, 7.5, 19.0}) {
    std::array<Bars, 4> bars = {make_bars(20, 30, 0.5), make_bars(30, 31), make_bars(40, 32, 0.5),
                                make_bars(50, 33)};
    bars[1].volume[12] = 0.0;
    // Stretches without a trade, longer and shorter than the windows.
    for (std::size_t i = 4; i < 9; ++i) bars[0].volume[i] = 0.0;
    for (std::size_t i = 8; i < 33; ++i) bars[2].volume[i] = 0.0;
    bars[3].high[40] = bars[3].low[40] = bars[3].close[40];  // a flat bar
    std::swap(bars[2].high[25], bars[2].low[25]);            // a bad tick
    std::array<In4, 4> assets;
    for (std::size_t i = 0; i < 4; ++i) assets[i] = bars[i].hlcv();
    auto r = ia::chaikinmf::indicator_by_assets<4>(assets, {period});
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 4; ++i) {
      auto single = cmf::indicator(assets[i], {period});
      ASSERT_TRUE(single);
      expect_same(r->outputs[i][0], single->outputs[0], "asset " + std::to_string(i));
      EXPECT_EQ(json::to_json(r->states[i]), json::to_json(single->state)) << "asset " << i << " period " << period;
    }
  }
  // Lengths first, asset by asset, then the period.
  const Bars b = make_bars(10, 34);
  const Vec e, nine(9, 1.0), three(3, 1.0);
  EXPECT_EQ((ia::chaikinmf::indicator_by_assets<2>({b.hlcv(), In4{e, e, e, e}}, {0.5})).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ((ia::chaikinmf::indicator_by_assets<2>({b.hlcv(), b.hlcv()}, {0.5})).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ((ia::chaikinmf::indicator_by_assets<2>({b.hlcv(), b.hlcv()}, {NaN})).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ((ia::chaikinmf::indicator_by_assets<2>({In4{b.high, b.low, b.close, nine}, In4{three, three, three, three}},
                                                   {3}))
                .error(),
            IndicatorError::InvalidInputs);
  EXPECT_EQ((ia::chaikinmf::indicator_by_assets<2>({b.hlcv(), b.hlcv()}, {1e300})).error(), IndicatorError::NotEnoughData);
}

TEST(ChaikinMfLanes, OptionSetsEqualTheOneSeriesCallBitForBitSavedRingsIncluded) {
  // Long enough for several blocks of the shared history.
  Bars b = make_bars(2600, 40, 0.25);
  b.high[700] = b.low[700] = b.close[700];
  std::swap(b.high[900], b.low[900]);
  const std::array<std::array<double, 1>, 16> sets = {{{3}, {7}, {1}, {14}, {3}, {20.5}, {2}, {1500},
                                                       {5}, {9}, {30}, {11}, {4}, {1200}, {6}, {8}}};
  auto r = io::chaikinmf::indicator_by_options<16>(b.hlcv(), sets);
  ASSERT_TRUE(r);
  for (std::size_t s = 0; s < 16; ++s) {
    auto single = cmf::indicator(b.hlcv(), sets[s]);
    ASSERT_TRUE(single);
    expect_same(r->outputs[s][0], single->outputs[0], "set " + std::to_string(s));
    EXPECT_EQ(json::to_json(r->states[s]), json::to_json(single->state)) << "set " << s;
  }
  // Beside any one other set, the same results.
  auto pair = io::chaikinmf::indicator_by_options<2>(b.hlcv(), {sets[5], sets[7]});
  ASSERT_TRUE(pair);
  expect_same(pair->outputs[0][0], r->outputs[5][0]);

  // Check order: the longest period's length first, then each period.
  const Vec three(3, 1.0);
  EXPECT_EQ((io::chaikinmf::indicator_by_options<2>({three, three, three, three}, {std::array{5.0}, std::array{0.0}}))
                .error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ((io::chaikinmf::indicator_by_options<2>(b.hlcv(), {std::array{5.0}, std::array{0.5}})).error(),
            IndicatorError::InvalidOptions);
  EXPECT_EQ((io::chaikinmf::indicator_by_options<2>(b.hlcv(), {std::array{NaN}, std::array{5.0}})).error(),
            IndicatorError::InvalidOptions);
  EXPECT_EQ((io::chaikinmf::indicator_by_options<2>(b.hlcv(), {std::array{5.0}, std::array{Inf}})).error(),
            IndicatorError::NotEnoughData);
}

// The asset lanes ask whether a window holds a traded bar only where a lane
// reads NaN, each look scanning from where the last left off: the answer
// must be a whole scan's at every bar asked, for windows that lose and
// regain their traded bars, asked bar after bar or with gaps of every size.
TEST(ChaikinMfLanes, TradedBarLookupsAnswerAsAScanOfTheWindow) {
  constexpr std::int64_t kBars = 400;
  for (std::uint64_t p : {1u, 2u, 5u, 14u, 60u}) {
    const auto window = static_cast<std::int64_t>(p);
    // Traded or not for bars -p .. kBars - 1 (the first p before the run),
    // in runs of 1 to 24 bars.
    std::vector<bool> traded(static_cast<std::size_t>(kBars + window));
    std::uint64_t seed = 12345 + p;
    const auto next = [&seed](std::uint64_t bound) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      return (seed >> 33) % bound;
    };
    for (std::size_t i = 0; i < traded.size();) {
      const bool on = next(2) == 0;
      for (std::uint64_t n = 1 + next(24); n > 0 && i < traded.size(); --n) traded[i++] = on;
    }
    const auto at = [&](std::int64_t bar) { return traded[static_cast<std::size_t>(bar + window)]; };
    indicators::window_age::Asked asked;
    for (std::int64_t t = 0; t < kBars; t += next(4) == 0 ? 1 + static_cast<std::int64_t>(next(3 * p)) : 1) {
      bool scan = false;
      for (std::int64_t k = 0; k < window; ++k) scan = scan || at(t - k);
      EXPECT_EQ(asked.holds(t, p, [&](std::uint64_t k) { return at(t - static_cast<std::int64_t>(k)); }), scan)
          << "p " << p << " bar " << t;
    }
  }
}

// A window of zero volumes gives the NaN of 0 / 0 in every lane, whatever
// residue its sums carry, exactly as the one-series call does.
TEST(ChaikinMfLanes, ZeroVolumeWindowsOverOptionSetsGiveTheOneSeriesNaN) {
  Bars b = make_bars(40, 41);
  for (std::size_t i = 10; i < 30; ++i) b.volume[i] = 0.0;
  Bars all_zero = b;
  for (double& v : all_zero.volume) v = 0.0;
  for (const Bars* bars : {&b, &all_zero}) {
    const std::array<std::array<double, 1>, 4> sets = {{{3}, {5}, {1}, {8}}};
    auto r = io::chaikinmf::indicator_by_options<4>(bars->hlcv(), sets);
    ASSERT_TRUE(r);
    for (std::size_t s = 0; s < 4; ++s) {
      auto single = cmf::indicator(bars->hlcv(), sets[s]);
      ASSERT_TRUE(single);
      expect_same(r->outputs[s][0], single->outputs[0], "set " + std::to_string(s));
      const std::size_t p = common::to_count(sets[s][0]);
      if (bars == &all_zero) {
        for (double v : r->outputs[s][0]) EXPECT_TRUE(std::isnan(v));
      } else {
        // The windows ending at bars 9 + p .. 29 hold only zero volumes.
        for (std::size_t bar = 9 + p; bar < 30; ++bar)
          EXPECT_TRUE(std::isnan(r->outputs[s][0][bar - p])) << "set " << s << " bar " << bar;
      }
    }
  }
}

}  // namespace test_accumulation
