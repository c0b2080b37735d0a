// Cycle filters (highpass, supersmoother, roofingfilter): the coefficients
// and every value against a bar-by-bar restatement of the formulas, the
// warm-up from an all-zero state, the roofing filter's two lines and its
// seeding, the check order of every form, the lane states' gather and
// scatter, the batch frames lane for lane against the one-series calls, and
// the saved texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicators/highpass.hpp"
#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/cycle_walk.hpp"
#include "indicators/simd_indicators/filter_frames.hpp"
#include "indicators/simd_indicators/highpass_simd.hpp"
#include "numeric/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/roofingfilter_simd.hpp"
#include "indicators/simd_indicators/supersmoother_simd.hpp"
#include "indicators/supersmoother.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(highpass)
ORVIK_BATCH_FORMS(roofingfilter)
ORVIK_BATCH_FORMS(supersmoother)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_cycle_filters {

using namespace orvik;
using namespace orvik::test;
using types::IndicatorError;
namespace hp = indicators::highpass;
namespace ss = indicators::supersmoother;
namespace rf = indicators::roofingfilter;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;
namespace sim = indicators::simd_indicators;

namespace {

const std::array<bool, 1> kOn = {true};
const std::array<bool, 1> kOff = {false};
const std::array<bool, 2> kSecondOnly = {false, true};
const indicator_types::OptionalOutputs kHighpass = std::span<const bool>(kOn);

// ---- the formulas restated, with sine and cosine as separate calls -------

struct HpRef {
  double a1, g;
};
HpRef hp_coefficients(std::uint64_t n) {
  const double theta = 6.283185307179586 / static_cast<double>(n);
  const double a1 = (1.0 - std::sin(theta)) / std::cos(theta);
  return {a1, (1.0 + a1) * 0.5};
}

struct SsRef {
  double c2, c3, c1;
};
SsRef ss_coefficients(std::uint64_t n) {
  const double u = 3.141592653589793 / static_cast<double>(n);
  const double e = std::exp(-1.414 * u), k = std::cos(1.414 * u), d = std::exp(u * -2.828);
  const double c2 = k * (e + e);
  return {c2, -d, (1.0 - c2) + d};
}

// Every bar's high-pass value from bar 0, the previous input starting at 0.
Vec hp_all(const Vec& x, const HpRef& c) {
  Vec out;
  double y = 0.0, prev = 0.0;
  for (const double v : x) {
    y = std::fma(c.a1, y, (v - prev) * c.g);
    prev = v;
    out.push_back(y);
  }
  return out;
}

// Every bar's super-smoother value from bar 0, all zero before it.
Vec ss_all(const Vec& x, const SsRef& c) {
  Vec out;
  double y1 = 0.0, y2 = 0.0, prev = 0.0;
  const double h = c.c1 * 0.5;
  for (const double v : x) {
    const double f = std::fma(h, prev + v, std::fma(c.c2, y1, y2 * c.c3));
    y2 = y1;
    y1 = f;
    prev = v;
    out.push_back(f);
  }
  return out;
}

Vec tail(std::span<const double> v, std::size_t from) { return Vec(v.begin() + std::ptrdiff_t(from), v.end()); }

}  // namespace

// ---------------------------------------------------------------------------
// Coefficients

TEST(CycleCoefficients, FollowTheFormulasFromTheTruncatedCount) {
  for (const double period : {1.0, 2.0, 3.0, 10.0, 10.7, 48.0, 1000.0}) {
    SCOPED_TRACE(period);
    const auto n = static_cast<std::uint64_t>(period);
    const HpRef h = hp_coefficients(n);
    const SsRef s = ss_coefficients(n);
    EXPECT_TRUE(same_bits(hp::multipliers(n).first, h.a1));
    EXPECT_TRUE(same_bits(hp::multipliers(n).second, h.g));
    const auto [c2, c3, c1] = ss::multipliers(n);
    EXPECT_TRUE(same_bits(c2, s.c2));
    EXPECT_TRUE(same_bits(c3, s.c3));
    EXPECT_TRUE(same_bits(c1, s.c1));
    // The one-series calls store exactly these.
    const Vec x = closes(n + 5, 1);
    EXPECT_EQ(hp::indicator(in(x), {period})->state.multipliers, hp::multipliers(n));
    EXPECT_EQ(ss::indicator(in(x), {period})->state.multipliers, ss::multipliers(n));
    EXPECT_EQ(rf::indicator(in(x), {period, period})->state.multipliers, rf::multipliers(n, n));
  }
  // Period 1: a1 a hair above 1 and g exactly 1; period 2: a1 a hair above −1
  // and g about 5.6e-17.
  EXPECT_GT(hp::multipliers(1).first, 1.0);
  EXPECT_EQ(hp::multipliers(1).second, 1.0);
  EXPECT_GT(hp::multipliers(2).first, -1.0);
  EXPECT_NEAR(hp::multipliers(2).second, 5.6e-17, 1e-18);
  // Period 1 of the smoother: small negative feedback, c1 slightly above 1.
  const auto [c2, c3, c1] = ss::multipliers(1);
  EXPECT_LT(c2, 0.0);
  EXPECT_LT(c3, 0.0);
  EXPECT_GT(c1, 1.0);
  // d is its own exp call, not e²: the two differ in the last bits for some n.
  bool differs = false;
  for (std::uint64_t n = 1; n < 200 && !differs; ++n) {
    const double u = 3.141592653589793 / static_cast<double>(n), e = std::exp(-1.414 * u);
    differs = std::get<1>(ss::multipliers(n)) != -(e * e);
  }
  EXPECT_TRUE(differs);
}

// ---------------------------------------------------------------------------
// One-series values

TEST(CycleFilters, EveryValueFollowsTheRestatementFromAZeroState) {
  struct Case {
    double period;
    std::size_t length;
  };
  // Exact minimum lengths, periods 1 and 2, and a fractional period.
  for (const Case c : {Case{1, 2}, Case{1, 30}, Case{2, 3}, Case{2, 40}, Case{10, 11}, Case{10.7, 80}, Case{30, 200}}) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " length " << c.length);
    const auto n = static_cast<std::size_t>(c.period);
    const Vec x = closes(c.length, 2);

    const Vec hp_want = hp_all(x, hp_coefficients(n));
    auto h = hp::indicator(in(x), {c.period});
    ASSERT_TRUE(h);
    ASSERT_EQ(h->outputs.size(), 1u);
    expect_same(h->outputs[0], tail(hp_want, n));
    EXPECT_TRUE(same_bits(h->state.state.y1, hp_want.back()));
    EXPECT_EQ(h->state.state.prev_real, x.back());

    const Vec ss_want = ss_all(x, ss_coefficients(n));
    auto s = ss::indicator(in(x), {c.period});
    ASSERT_TRUE(s);
    ASSERT_EQ(s->outputs.size(), 1u);
    expect_same(s->outputs[0], tail(ss_want, n));
    EXPECT_TRUE(same_bits(s->state.state.y1, ss_want.back()));
    EXPECT_TRUE(same_bits(s->state.state.y2, ss_want[ss_want.size() - 2]));
    EXPECT_EQ(s->state.state.prev_real, x.back());
  }
  // The first step sees a previous input of 0: bar 0 of the warm-up gives
  // x0 × g (high-pass) and h × x0 (smoother), not x0; n + 1 bars give one value.
  const auto [a1, g] = hp::multipliers(1);
  EXPECT_EQ(hp::indicator(in(Vec{5.0, 7.0}), {1.0})->outputs[0], Vec({std::fma(a1, 5.0 * g, (7.0 - 5.0) * g)}));
  const auto [c2, c3, c1] = ss::multipliers(1);
  const double h = c1 * 0.5;
  EXPECT_EQ(ss::indicator(in(Vec{5.0, 5.0}), {1.0})->outputs[0],
            Vec({std::fma(h, 5.0 + 5.0, std::fma(c2, h * 5.0, 0.0 * c3))}));
  EXPECT_EQ(hp::indicator(in(Vec(10, 1.0)), {10.0}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(ss::indicator(in(Vec(10, 1.0)), {10.0}).error(), IndicatorError::NotEnoughData);
}

TEST(CycleFilters, PeriodOneFollowsTheInputAndPeriodTwoStaysNearZero) {
  const Vec x = closes(50, 3);
  auto one = hp::indicator(in(x), {1.0});
  ASSERT_TRUE(one);
  for (std::size_t i = 0; i < one->outputs[0].size(); ++i)
    EXPECT_NEAR(one->outputs[0][i], x[i + 1], 1e-9 * std::fabs(x[i + 1]));
  auto two = hp::indicator(in(x), {2.0});
  ASSERT_TRUE(two);
  for (const double v : two->outputs[0]) EXPECT_LT(std::fabs(v), 1e-12);
  // A constant series settles at itself in the smoother (c1 + c2 + c3 = 1).
  auto settled = ss::indicator(in(Vec(400, 7.0)), {10.0});
  ASSERT_TRUE(settled);
  EXPECT_NEAR(settled->outputs[0].back(), 7.0, 1e-12);
}

TEST(RoofingFilter, RunsTheSmootherOverUnsettledHighPassValuesFromBarZero) {
  const Vec x = closes(100, 4);
  struct Case {
    double ss_period, hp_period;
    std::size_t roofing, highpass;
  };
  // W = 48 either way; with the smoother's period the larger, the first 38
  // high-pass values come from the warm-up.
  for (const Case c : {Case{10, 48, 52, 52}, Case{48, 10, 52, 90}, Case{10.9, 10.2, 90, 90}, Case{1, 1, 99, 99}}) {
    SCOPED_TRACE(::testing::Message() << c.ss_period << ", " << c.hp_period);
    const auto n_ss = static_cast<std::size_t>(c.ss_period), n_hp = static_cast<std::size_t>(c.hp_period);
    const Vec hp_want = hp_all(x, hp_coefficients(n_hp));
    const Vec rf_want = ss_all(hp_want, ss_coefficients(n_ss));
    const std::size_t w = std::max(n_ss, n_hp);
    auto r = rf::indicator(in(x), {c.ss_period, c.hp_period}, kHighpass);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->outputs.size(), 2u);
    ASSERT_EQ(r->outputs[0].size(), c.roofing);
    ASSERT_EQ(r->outputs[1].size(), c.highpass);
    expect_same(r->outputs[0], tail(rf_want, w));
    expect_same(r->outputs[1], tail(hp_want, n_hp));
    // The high-pass line is the high-pass filter's own.
    expect_same(r->outputs[1], hp::indicator(in(x), {c.hp_period})->outputs[0]);
    EXPECT_EQ(r->state.state.ss_state.prev_real, r->state.state.hp_state.y1);
    EXPECT_TRUE(same_bits(r->state.state.ss_state.y1, rf_want.back()));
  }
  // Only the first flag selects the high-pass line.
  for (const indicator_types::OptionalOutputs flags :
       {indicator_types::OptionalOutputs{}, indicator_types::OptionalOutputs(std::span<const bool>()),
        indicator_types::OptionalOutputs(kOff), indicator_types::OptionalOutputs(kSecondOnly)}) {
    auto r = rf::indicator(in(x), {10.0, 48.0}, flags);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outputs[0].size(), 52u);
    EXPECT_TRUE(r->outputs[1].empty());
  }
  // W + 1 bars give one roofing value; W bars are not enough.
  EXPECT_EQ(rf::indicator(in(tail(x, 100 - 49)), {10.0, 48.0})->outputs[0].size(), 1u);
  EXPECT_EQ(rf::indicator(in(tail(x, 100 - 48)), {48.0, 10.0}).error(), IndicatorError::NotEnoughData);
}

TEST(RoofingFilter, InitStateWritesTheWarmUpHighPassValuesAlignedToTheEnd) {
  const Vec x = closes(60, 5);
  const auto m = rf::multipliers(20, 5);
  const Vec hp_want = hp_all(x, hp_coefficients(5));
  // The lane's own line (L − n_hp cells): bars 5 .. 19 at cells 0 .. 14; the
  // rest of the window is left alone.
  Vec line(55, -1.0);
  const rf::State s = rf::State::init_state(x, 20, 5, m, line);
  for (std::size_t i = 0; i < 15; ++i) EXPECT_TRUE(same_bits(line[i], hp_want[i + 5])) << i;
  for (std::size_t i = 15; i < 55; ++i) EXPECT_EQ(line[i], -1.0) << i;
  EXPECT_TRUE(same_bits(s.hp_state.y1, hp_want[19]));
  EXPECT_EQ(s.hp_state.prev_real, x[19]);
  // The state is the one-series state after bar 19.
  auto r = rf::indicator(in(Vec(x.begin(), x.begin() + 20)), {20.0, 5.0});
  EXPECT_EQ(r.error(), IndicatorError::NotEnoughData);
  auto whole = rf::indicator(in(Vec(x.begin(), x.begin() + 21)), {20.0, 5.0});
  ASSERT_TRUE(whole);
  rf::State next = s;
  double hpv = 0.0;
  EXPECT_TRUE(same_bits(next.update(x[20], rf::coefficients(m), hpv), whole->outputs[0][0]));

  // A window longer than the series, or an empty one, receives nothing; a
  // series shorter than the warm-up stops early; W = 0 is the zero state.
  Vec oversized(61, -1.0);
  const rf::State a = rf::State::init_state(x, 20, 5, m, oversized);
  EXPECT_EQ(oversized, Vec(61, -1.0));
  EXPECT_EQ(json::to_json(a), json::to_json(s));
  EXPECT_EQ(json::to_json(rf::State::init_state(x, 20, 5, m, {})), json::to_json(s));
  const Vec shorter(x.begin(), x.begin() + 8);
  Vec small(3, -1.0);
  const rf::State b = rf::State::init_state(shorter, 20, 5, m, small);
  EXPECT_EQ(b.hp_state.prev_real, x[7]);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(small[i], hp_want[5 + i]));
  EXPECT_EQ(json::to_json(rf::State::init_state(x, 0, 0, m, {})), json::to_json(rf::State{}));
}

// ---------------------------------------------------------------------------
// Streaming and saved states

TEST(CycleFilters, SavedTextsAndTheirReaders) {
  const Vec x = {1.0, 2.0, 4.0};
  auto h = hp::indicator(in(x), {2.0});
  ASSERT_TRUE(h);
  const auto [a1, g] = hp::multipliers(2);
  EXPECT_EQ(json::to_json(h->state), R"({"multipliers":[)" + json::to_json(a1) + "," + json::to_json(g) +
                                         R"(],"state":{"y1":)" + json::to_json(h->state.state.y1) +
                                         R"(,"prev_real":4.0}})");
  auto r = rf::indicator(in(x), {2.0, 1.0});
  ASSERT_TRUE(r);
  const std::string rt = json::to_json(r->state);
  EXPECT_EQ(rt.rfind(R"({"multipliers":[[)", 0), 0u);
  EXPECT_NE(rt.find(R"(,"state":{"ss_state":{"y1":)"), std::string::npos);
  EXPECT_NE(rt.find(R"(,"hp_state":{"y1":)"), std::string::npos);
  auto back = json::from_json<rf::IndicatorState>(rt);
  ASSERT_TRUE(back);
  EXPECT_EQ(json::to_json(*back), rt);

  struct Refusal {
    std::string text;
    const char* says;
  };
  const Refusal hp_refusals[] = {
      {R"({"multipliers":[1.0],"state":{"y1":0,"prev_real":0}})", "expected a tuple of size 2"},
      {R"({"multipliers":[1.0,2.0,3.0],"state":{"y1":0,"prev_real":0}})", "trailing characters"},
      {R"({"multipliers":["a",1.0],"state":{"y1":0,"prev_real":0}})", "invalid type: string \"a\", expected f64"},
      {R"({"multipliers":[1.0,1.0],"state":{"y1":0}})", "missing field `prev_real`"},
      {R"({"state":{"y1":0,"prev_real":0}})", "missing field `multipliers`"},
      {R"({"multipliers":[1.0,1.0],"state":5})", "expected struct State"},
  };
  for (const Refusal& c : hp_refusals) {
    auto q = json::from_json<hp::IndicatorState>(c.text);
    ASSERT_FALSE(q) << c.text;
    EXPECT_NE(q.error().message.find(c.says), std::string::npos) << q.error().message;
  }
  // A high-pass text has two multipliers where the smoother needs three.
  auto wrong = json::from_json<ss::IndicatorState>(json::to_json(h->state));
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().message.find("expected a tuple of size 3"), std::string::npos) << wrong.error().message;
  // The array form, nested records included.
  auto arrays = json::from_json<ss::IndicatorState>("[[0.5,-0.25,0.75],[1.0,2.0,3.0]]");
  ASSERT_TRUE(arrays);
  EXPECT_EQ(arrays->state.y2, 2.0);
  // NaN values are written as null and read back as NaN; the restored state
  // continues like the original.
  hp::IndicatorState nan_state{{NaN, 1.0}, {NaN, 1.0}};
  const std::string nan_text = json::to_json(nan_state);
  EXPECT_EQ(nan_text, R"({"multipliers":[null,1.0],"state":{"y1":null,"prev_real":1.0}})");
  auto nan_back = json::from_json<hp::IndicatorState>(nan_text);
  ASSERT_TRUE(nan_back) << nan_back.error().message;
  EXPECT_EQ(json::to_json(*nan_back), nan_text);
  const Vec more = {2.0, 3.0, 2.5};
  auto ahead = nan_state.batch_indicator(in(more));
  auto again = nan_back->batch_indicator(in(more));
  ASSERT_TRUE(ahead && again);
  expect_same(*ahead, *again);
  EXPECT_EQ(json::to_json(*nan_back), json::to_json(nan_state));
}

TEST(RoofingFilter, RestoredSmootherInputIsUsedOnTheFirstNewBarOnly) {
  const Vec x = closes(40, 6);
  auto r = rf::indicator(in(x), {8.0, 12.0});
  ASSERT_TRUE(r);
  rf::IndicatorState changed = r->state;
  changed.state.ss_state.prev_real += 0.5;
  auto restored = json::from_json<rf::IndicatorState>(json::to_json(changed));
  ASSERT_TRUE(restored);
  const Vec next = {x[10], x[20], x[30]};
  auto plain = r->state.batch_indicator(in(next), kHighpass);
  auto shifted = restored->batch_indicator(in(next), kHighpass);
  ASSERT_TRUE(plain && shifted);
  expect_same((*plain)[1], (*shifted)[1]);  // the high-pass stage is untouched
  // Bar 0 pairs the stored smoother input with the new high-pass value; from
  // bar 1 on the smoother's input is the high-pass value just computed.
  const auto [c2, c3, c1] = r->state.multipliers.first;
  const rf::State& before = changed.state;
  const double first = std::fma(c1 * 0.5, before.ss_state.prev_real + (*plain)[1][0],
                                std::fma(c2, before.ss_state.y1, before.ss_state.y2 * c3));
  EXPECT_TRUE(same_bits((*shifted)[0][0], first));
  EXPECT_FALSE(same_bits((*shifted)[0][0], (*plain)[0][0]));
  EXPECT_EQ(restored->state.ss_state.prev_real, restored->state.hp_state.y1);
}

TEST(CycleFilters, EmptyBatchLeavesTheStateAndAnyStateAdoptsTheMultipliersItReads) {
  const Vec x = closes(60, 7);
  auto ten = hp::indicator(in(Vec(x.begin(), x.begin() + 30)), {10.0});
  auto twenty = hp::indicator(in(Vec(x.begin(), x.begin() + 30)), {20.0});
  ASSERT_TRUE(ten && twenty);
  const std::string before = json::to_json(ten->state);
  EXPECT_EQ(ten->state.batch_indicator(in(Vec{})).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(json::to_json(ten->state), before);
  auto adopted = json::from_json<hp::IndicatorState>(json::to_json(twenty->state));
  ASSERT_TRUE(adopted);
  const Vec rest(x.begin() + 30, x.end());
  EXPECT_EQ(adopted->batch_indicator(in(rest)), twenty->state.batch_indicator(in(rest)));
  rf::IndicatorState roof = rf::indicator(in(x), {5.0, 9.0})->state;
  const std::string roof_before = json::to_json(roof);
  EXPECT_EQ(roof.batch_indicator(in(Vec{}), kHighpass).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(json::to_json(roof), roof_before);
}

// ---------------------------------------------------------------------------
// Check order of every form

TEST(CycleFilters, CheckOrderOfEveryForm) {
  const Vec x = closes(20, 8);
  const Vec empty;
  struct Case {
    const Vec* series;
    double period;
    IndicatorError one, frames;  // one-series: options first; frames: lengths first
  };
  const Case cases[] = {
      {&x, 0.5, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {&x, -3.0, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {&x, NaN, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {&empty, 0.5, IndicatorError::InvalidOptions, IndicatorError::NotEnoughData},
      {&empty, NaN, IndicatorError::InvalidOptions, IndicatorError::NotEnoughData},
      {&x, 20.0, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
      {&x, 1e20, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
      {&x, Inf, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " length " << c.series->size());
    const std::array<indicator_types::Inputs<1>, 2> assets = {in(x), in(*c.series)};
    EXPECT_EQ(hp::indicator(in(*c.series), {c.period}).error(), c.one);
    EXPECT_EQ(ss::indicator(in(*c.series), {c.period}).error(), c.one);
    EXPECT_EQ(ia::highpass::indicator_by_assets<2>(assets, {c.period}).error(), c.frames);
    EXPECT_EQ(ia::supersmoother::indicator_by_assets<2>(assets, {c.period}).error(), c.frames);
    EXPECT_EQ(io::highpass::indicator_by_options<2>(in(*c.series), {{{3.0}, {c.period}}}).error(), c.frames);
    EXPECT_EQ(io::supersmoother::indicator_by_options<2>(in(*c.series), {{{c.period}, {3.0}}}).error(), c.frames);
    // The roofing filter: the bad value as either period; the length needed
    // follows the larger period, a NaN one ignored.
    for (const std::array<double, 2> opts : {std::array{c.period, 3.0}, std::array{3.0, c.period}}) {
      EXPECT_EQ(rf::indicator(in(*c.series), opts).error(), c.one);
      EXPECT_EQ(ia::roofingfilter::indicator_by_assets<2>(assets, opts).error(), c.frames);
      EXPECT_EQ(io::roofingfilter::indicator_by_options<2>(in(*c.series), {{{3.0, 3.0}, opts}}).error(), c.frames);
    }
  }
  // A NaN beside a period too long for the series: the frames report the
  // length, which the other period decides.
  const std::array<indicator_types::Inputs<1>, 2> assets = {in(x), in(x)};
  EXPECT_EQ(ia::roofingfilter::indicator_by_assets<2>(assets, {NaN, 20.0}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(ia::roofingfilter::indicator_by_assets<2>(assets, {NaN, 19.0}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(io::roofingfilter::indicator_by_options<2>(in(x), {{{20.0, NaN}, {3.0, 3.0}}}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(io::roofingfilter::indicator_by_options<2>(in(x), {{{19.0, NaN}, {3.0, 3.0}}}).error(),
            IndicatorError::InvalidOptions);
  // The first asset, in the caller's order, that is too short decides, before
  // any option; n + 1 bars are enough.
  const Vec eleven(x.begin(), x.begin() + 11), ten(x.begin(), x.begin() + 10);
  EXPECT_TRUE(ia::highpass::indicator_by_assets<2>({in(eleven), in(x)}, {10.0}));
  EXPECT_EQ(ia::highpass::indicator_by_assets<2>({in(x), in(ten)}, {10.0}).error(), IndicatorError::NotEnoughData);
  EXPECT_TRUE(io::supersmoother::indicator_by_options<2>(in(eleven), {{{10.0}, {2.0}}}));
  EXPECT_EQ(io::supersmoother::indicator_by_options<2>(in(ten), {{{10.0}, {2.0}}}).error(),
            IndicatorError::NotEnoughData);
}

// ---------------------------------------------------------------------------
// Lane states

TEST(CycleLaneStates, GatherAndScatterCopyBitsLaneByLane) {
  std::vector<rf::State> states(16);
  for (std::size_t j = 0; j < states.size(); ++j) {
    const double b = static_cast<double>(j);
    states[j] = {{b + 0.1, b + 0.2, b + 0.3}, {b + 0.4, b + 0.5}};
  }
  // A NaN with a payload survives the round trip bit for bit.
  std::uint64_t bits = 0x7ff8000000001234ull;
  std::memcpy(&states[5].hp_state.y1, &bits, sizeof bits);
  const std::vector<rf::State> original = states;
  std::array<rf::State*, 16> refs;
  for (std::size_t j = 0; j < 16; ++j) refs[j] = &states[j];

  auto lanes = sim::roofingfilter_simd::SimdState<16>::gather(refs);
  for (std::size_t j = 0; j < 16; ++j) {
    EXPECT_EQ(lanes.ss_state.y2[j], original[j].ss_state.y2);
    EXPECT_EQ(lanes.hp_state.prev_real[j], original[j].hp_state.prev_real);
  }
  for (rf::State& s : states) s = rf::State{};
  lanes.write_states(refs);
  for (std::size_t j = 0; j < 16; ++j) EXPECT_EQ(std::memcmp(&states[j], &original[j], sizeof(rf::State)), 0) << j;

  // Lane j comes from and returns to the j-th reference; a scatter into fewer
  // references writes only those lanes.
  std::array<rf::State*, 4> reversed = {refs[3], refs[2], refs[1], refs[0]};
  auto four = sim::roofingfilter_simd::SimdState<4>::gather(reversed);
  EXPECT_EQ(four.ss_state.y1[0], original[3].ss_state.y1);
  EXPECT_EQ(four.hp_state.y1[0], original[3].hp_state.y1);
  for (rf::State& s : states) s = rf::State{};
  four.write_states(std::span<rf::State* const>(reversed).first(2));
  EXPECT_EQ(states[3].ss_state.y1, original[3].ss_state.y1);
  EXPECT_EQ(states[2].hp_state.prev_real, original[2].hp_state.prev_real);
  EXPECT_EQ(json::to_json(states[1]), json::to_json(rf::State{}));
  EXPECT_EQ(json::to_json(states[0]), json::to_json(rf::State{}));
}

// The lane runs of the three filters over K lanes of 301 bars (an odd run,
// so the bar after the last pair of bars is stepped alone; the high-pass line
// written for some lanes only) give every lane the bits of the one-series
// restatement, from the zero state.
template <std::size_t K>
void expect_lane_runs_equal_the_restatement() {
  SCOPED_TRACE(std::to_string(K) + " lanes");
  namespace rt = sim::road_train;
  constexpr std::size_t kBars = 301;
  std::array<Vec, K> x, roof, hpv, hp_only, ss_only;
  std::array<std::array<rt::InWindow, 1>, K> in;
  std::array<std::array<rt::OutWindow, 2>, K> roof_out;
  std::array<std::array<rt::OutWindow, 1>, K> hp_out, ss_out;
  std::array<rt::InList, K> ins;
  std::array<rt::OutList, K> roof_lists, hp_lists, ss_lists;
  std::array<sim::roofingfilter_simd::Lane<double>, K> rl;
  std::array<sim::highpass_simd::Lane<double>, K> hl;
  std::array<sim::supersmoother_simd::Lane<double>, K> sl;
  std::array<sim::roofingfilter_simd::Lane<double>*, K> rp;
  std::array<sim::highpass_simd::Lane<double>*, K> hpp;
  std::array<sim::supersmoother_simd::Lane<double>*, K> ssp;
  const auto m = rf::multipliers(10, 30);
  for (std::size_t j = 0; j < K; ++j) {
    x[j] = closes(kBars, 40 + unsigned(j));
    roof[j] = hpv[j] = hp_only[j] = ss_only[j] = Vec(kBars);
    in[j] = {x[j]};
    // Lane 1's high-pass line is absent: the others' stores go on.
    roof_out[j] = {roof[j], j == 1 ? rt::OutWindow() : rt::OutWindow(hpv[j])};
    hp_out[j] = {hp_only[j]};
    ss_out[j] = {ss_only[j]};
    ins[j] = in[j];
    roof_lists[j] = roof_out[j];
    hp_lists[j] = hp_out[j];
    ss_lists[j] = ss_out[j];
    rl[j] = sim::roofingfilter_simd::lane_of(rf::State{}, m);
    hl[j] = sim::highpass_simd::lane_of(hp::State{}, m.second);
    sl[j] = sim::supersmoother_simd::lane_of(ss::State{}, m.first);
    rp[j] = &rl[j];
    hpp[j] = &hl[j];
    ssp[j] = &sl[j];
  }
  sim::roofingfilter_simd::run<K>(ins, roof_lists, rp, false);
  sim::filter_frames::run<sim::highpass_simd::Filter, K>(ins, hp_lists, hpp, false);
  sim::filter_frames::run<sim::supersmoother_simd::Filter, K>(ins, ss_lists, ssp, false);
  for (std::size_t j = 0; j < K; ++j) {
    const Vec hp_want = hp_all(x[j], hp_coefficients(30));
    if (j == 1) {
      EXPECT_TRUE(std::ranges::all_of(hpv[j], [](double v) { return v == 0.0; })) << "absent line written";
    } else {
      expect_same(hpv[j], hp_want, "roofing high-pass lane " + std::to_string(j));
    }
    expect_same(roof[j], ss_all(hp_want, ss_coefficients(10)), "roofing lane " + std::to_string(j));
    expect_same(hp_only[j], hp_want, "high-pass lane " + std::to_string(j));
    expect_same(ss_only[j], ss_all(x[j], ss_coefficients(10)), "smoother lane " + std::to_string(j));
    const rf::State end = sim::roofingfilter_simd::state_of(rl[j]);
    EXPECT_TRUE(same_bits(end.ss_state.y1, roof[j].back()));
    EXPECT_EQ(end.ss_state.prev_real, end.hp_state.y1);
    EXPECT_EQ(sim::highpass_simd::state_of(hl[j]).prev_real, x[j].back());
    EXPECT_TRUE(same_bits(sim::supersmoother_simd::state_of(sl[j]).y1, ss_only[j].back()));
  }
}

// The bar loop itself at every width, whichever one the build level's runs
// use: four, two and one lanes over 301 bars (pairs of bars, then the last
// bar alone), lane 2's line absent.
template <std::size_t G>
void expect_walk_equals_the_restatement() {
  SCOPED_TRACE(std::to_string(G) + " lanes walked together");
  constexpr std::size_t kBars = 301;
  const auto m = ss::multipliers(10);
  std::array<Vec, G> x, out;
  std::array<const double*, G> in;
  std::array<std::array<double*, G>, 1> lines;
  std::array<sim::supersmoother_simd::Lane<double>, G> lanes;
  std::array<sim::supersmoother_simd::Lane<double>*, G> at;
  for (std::size_t g = 0; g < G; ++g) {
    x[g] = closes(kBars, 70 + unsigned(g));
    out[g] = Vec(kBars);
    in[g] = x[g].data();
    lines[0][g] = g == 2 ? nullptr : out[g].data();
    lanes[g] = sim::supersmoother_simd::lane_of(ss::State{}, m);
    at[g] = &lanes[g];
  }
  auto walked = sim::cycle_walk::walk<G, 1>(sim::cycle_walk::gather<G, sim::supersmoother_simd::Lane>(at.data()), in,
                                            lines, kBars, [](auto& s, const auto& v) {
                                              return std::array{sim::supersmoother_simd::Filter::step(s, v)};
                                            });
  sim::cycle_walk::scatter<G, sim::supersmoother_simd::Lane>(walked, at.data());
  for (std::size_t g = 0; g < G; ++g) {
    const Vec want = ss_all(x[g], ss_coefficients(10));
    if (g != 2) expect_same(out[g], want, "lane " + std::to_string(g));
    EXPECT_TRUE(same_bits(sim::supersmoother_simd::state_of(lanes[g]).y1, want.back()));
    EXPECT_EQ(lanes[g].h, ss::input_weight(m));
  }
}

TEST(CycleLaneStates, TheWalkAtEveryWidthGivesTheOneSeriesBits) {
  expect_walk_equals_the_restatement<4>();
  expect_walk_equals_the_restatement<2>();
  expect_walk_equals_the_restatement<1>();
}

TEST(CycleLaneStates, LaneRunsGiveTheOneSeriesBits) {
  // A fused multiply-add whose unfused value differs: the lanes' fma fuses.
  const double a = 1.0 + EPS, b = 1.0 - EPS;
  const auto fused = sim::fma(sim::Lanes<2>::splat(a), sim::Lanes<2>::splat(b), sim::Lanes<2>::splat(-1.0));
  EXPECT_EQ(fused[0], -EPS * EPS);
  EXPECT_EQ(fused[1], -EPS * EPS);
  expect_lane_runs_equal_the_restatement<16>();
  expect_lane_runs_equal_the_restatement<2>();
  expect_lane_runs_equal_the_restatement<1>();
}

// ---------------------------------------------------------------------------
// Batch frames

namespace {

template <class R, class One>
void expect_lane_equals(const R& lane_outputs, const std::string& lane_state, const One& one, const std::string& what) {
  ASSERT_TRUE(one) << what;
  expect_same(lane_outputs, one->outputs, what);
  EXPECT_EQ(lane_state, json::to_json(one->state)) << what;
}

}  // namespace

TEST(CycleFrames, AssetsOfDifferentLengthsEqualTheirOneSeriesCalls) {
  std::array<Vec, 16> data;
  for (std::size_t i = 0; i < 16; ++i) data[i] = closes(49 + 7 * ((i * 5) % 16), 20 + unsigned(i));
  std::array<indicator_types::Inputs<1>, 16> a16;
  for (std::size_t i = 0; i < 16; ++i) a16[i] = in(data[i]);

  auto h = ia::highpass::indicator_by_assets<16>(a16, {10.0});
  auto s = ia::supersmoother::indicator_by_assets<16>(a16, {10.9});
  ASSERT_TRUE(h && s);
  for (std::size_t i = 0; i < 16; ++i) {
    const std::string what = "asset " + std::to_string(i);
    expect_lane_equals(h->outputs[i], json::to_json(h->states[i]), hp::indicator(a16[i], {10.0}), what);
    expect_lane_equals(s->outputs[i], json::to_json(s->states[i]), ss::indicator(a16[i], {10.0}), what);
  }
  // The roofing filter with either period the larger, with and without the
  // high-pass line, and over 2, 4 and 8 assets.
  for (const std::array<double, 2> opts : {std::array{10.0, 48.0}, std::array{48.0, 10.0}, std::array{3.0, 3.0}}) {
    for (const indicator_types::OptionalOutputs flags :
         {kHighpass, indicator_types::OptionalOutputs(kSecondOnly), indicator_types::OptionalOutputs{}}) {
      auto r = ia::roofingfilter::indicator_by_assets<16>(a16, opts, flags);
      ASSERT_TRUE(r);
      for (std::size_t i = 0; i < 16; ++i)
        expect_lane_equals(r->outputs[i], json::to_json(r->states[i]), rf::indicator(a16[i], opts, flags),
                           "roofing asset " + std::to_string(i));
    }
  }
  auto r2 = ia::roofingfilter::indicator_by_assets<2>({a16[3], a16[0]}, {48.0, 10.0}, kHighpass);
  auto r4 = ia::roofingfilter::indicator_by_assets<4>({a16[3], a16[0], a16[9], a16[1]}, {48.0, 10.0}, kHighpass);
  auto r8 = ia::supersmoother::indicator_by_assets<8>({a16[0], a16[1], a16[2], a16[3], a16[4], a16[5], a16[6], a16[7]},
                                                      {5.0});
  ASSERT_TRUE(r2 && r4 && r8);
  expect_lane_equals(r2->outputs[0], json::to_json(r2->states[0]), rf::indicator(a16[3], {48.0, 10.0}, kHighpass),
                     "2 lanes");
  expect_lane_equals(r4->outputs[2], json::to_json(r4->states[2]), rf::indicator(a16[9], {48.0, 10.0}, kHighpass),
                     "4 lanes");
  expect_lane_equals(r8->outputs[7], json::to_json(r8->states[7]), ss::indicator(a16[7], {5.0}), "8 lanes");
}

TEST(CycleFrames, OptionSetsComeBackInTheCallersOrder) {
  const Vec x = closes(50, 30);
  // Warm-ups 10, 10, 3 and 20: the (3, 3) set runs first, the (20, 20) set joins last.
  const std::array<std::array<double, 2>, 4> sets = {{{10, 4}, {4, 10}, {3, 3}, {20, 20}}};
  const std::size_t roofing[] = {40, 40, 47, 30}, highpass[] = {46, 40, 47, 30};
  for (const indicator_types::OptionalOutputs flags : {kHighpass, indicator_types::OptionalOutputs{}}) {
    auto r = io::roofingfilter::indicator_by_options<4>(in(x), sets, flags);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(r->outputs[i][0].size(), roofing[i]);
      EXPECT_EQ(r->outputs[i][1].size(), flags ? highpass[i] : 0u);
      expect_lane_equals(r->outputs[i], json::to_json(r->states[i]), rf::indicator(in(x), sets[i], flags),
                         "set " + std::to_string(i));
    }
  }
  // Sixteen sets of the other two filters, periods repeated and fractional.
  std::array<std::array<double, 1>, 16> periods;
  for (std::size_t i = 0; i < 16; ++i) periods[i] = {1.0 + static_cast<double>((i * 7) % 16) * 2.5};
  auto h = io::highpass::indicator_by_options<16>(in(x), periods);
  auto s = io::supersmoother::indicator_by_options<16>(in(x), periods);
  ASSERT_TRUE(h && s);
  for (std::size_t i = 0; i < 16; ++i) {
    expect_lane_equals(h->outputs[i], json::to_json(h->states[i]), hp::indicator(in(x), periods[i]),
                       "high-pass set " + std::to_string(i));
    expect_lane_equals(s->outputs[i], json::to_json(s->states[i]), ss::indicator(in(x), periods[i]),
                       "smoother set " + std::to_string(i));
  }
}

}  // namespace test_cycle_filters
