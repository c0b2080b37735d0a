// True range family (tr, atr, natr): the worked values, the comparison
// order of the true range with its NaN behaviour, the Wilder step's fused
// multiply-add and factor pair, the seeding modes, the error order of every
// form, the lanes against the one-series path on awkward bars, the lane
// state's gather and scatter, and the saved-state texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fault.hpp"
#include "indicators/atr.hpp"
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/atr_simd.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tr.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(atr)
ORVIK_BATCH_FORMS(natr)
ORVIK_ASSETS_FORM(tr)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_true_range {

using namespace orvik;
using types::IndicatorError;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;

namespace {

using test::Bars;
using test::flags;
using test::gap_bars;
using test::Inf;
using test::NaN;
using test::same_bits;
using Vec = std::vector<double>;

const std::array<bool, 2> kBoth{true, true};

// The largest of |l − pc|, |h − pc| and h − l, restated with the comparison
// order that decides NaN: a NaN high or low gives NaN, a NaN pc gives h − l.
double restated_tr(double h, double l, double pc) {
  double m = std::fabs(h - pc) > h - l ? std::fabs(h - pc) : h - l;
  return std::fabs(l - pc) > m ? std::fabs(l - pc) : m;
}

// The average true range restated bar by bar; `fused` false rounds the
// product atr × t too.
Vec restated_atr(const Bars& b, std::uint64_t p, bool fused = true) {
  double sum = b.high[0] - b.low[0];
  for (std::uint64_t i = 1; i < p; ++i) sum += restated_tr(b.high[i], b.low[i], b.close[i - 1]);
  double atr = sum / static_cast<double>(p);
  const double t = static_cast<double>(p - 1) / static_cast<double>(p), a = 1.0 - t;
  Vec out;
  for (std::size_t i = p; i < b.close.size(); ++i) {
    const double tr = restated_tr(b.high[i], b.low[i], b.close[i - 1]);
    atr = fused ? std::fma(atr, t, a * tr) : atr * t + a * tr;
    out.push_back(atr);
  }
  return out;
}

// ---------------------------------------------------------------------------
// True range

TEST(TrueRange, ComparisonOrderDecidesNaNAndInvertedBars) {
  struct Case {
    double h, l, pc, want;
  };
  for (const Case c : {Case{10, 8, 9, 2}, Case{10, 8, 13, 5}, Case{10, 8, 4, 6},
                       Case{10, 8, NaN, 2},    // no previous close: the bar's own range
                       Case{NaN, 8, 9, NaN}, Case{10, NaN, 9, NaN}, Case{NaN, NaN, 9, NaN},
                       Case{1, 3, 2, 1},       // low above high: not clamped, the largest term
                       Case{Inf, Inf, 5, NaN}, Case{-Inf, -Inf, 5, NaN}}) {
    SCOPED_TRACE(::testing::Message() << c.h << " " << c.l << " " << c.pc);
    EXPECT_TRUE(same_bits(indicators::tr::true_range(c.h, c.l, c.pc), c.want));
  }
}

TEST(TrueRange, OneSeriesStreamingAndErrors) {
  // Bar 2's NaN high spoils only bar 2; bar 3 has no previous close.
  const Bars b{.high = {10, 11, NaN, 12, 14}, .low = {9, 10, 9, 11, 13}, .close = {9.5, 10.5, NaN, 11.5, 13.5}};
  auto r = indicators::tr::indicator(b.hlc(), {}, flags(kBoth));  // flags change nothing
  ASSERT_TRUE(r);
  ASSERT_EQ(r->outputs.size(), 1u);
  EXPECT_TRUE(same_bits(r->outputs[0], {1.5, NaN, 1, 2.5}));
  EXPECT_EQ(r->state.prev_close, 13.5);

  for (std::size_t m = 2; m < 5; ++m) {
    const Bars head = b.slice(0, m);
    auto part = indicators::tr::indicator(head.hlc());
    ASSERT_TRUE(part);
    auto rest = part->state.batch_indicator(indicators::tr::from_bar(b.hlc(), m));
    ASSERT_TRUE(rest);
    Vec joined = orvik::test::vec(part->outputs[0]);
    joined.insert(joined.end(), (*rest)[0].begin(), (*rest)[0].end());
    EXPECT_TRUE(same_bits(joined, r->outputs[0]));
  }

  const Vec five(5, 1.0), four(4, 1.0), one(1, 1.0), three(3, 1.0);
  EXPECT_EQ(indicators::tr::indicator({five, four, five}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(indicators::tr::indicator({one, three, three}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicators::tr::indicator({}).error(), IndicatorError::NotEnoughData);
  indicators::tr::IndicatorState s{101.5};
  EXPECT_EQ(s.batch_indicator({}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(s.batch_indicator({five, four, five}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(s.prev_close, 101.5);
}

TEST(TrueRange, AssetsRunTheOneSeriesCalculationAndTheFirstFailureDecides) {
  const std::array<Bars, 4> assets{gap_bars(2, 1), gap_bars(10, 2), gap_bars(100, 3), gap_bars(5, 4)};
  std::array<indicator_types::Inputs<3>, 4> in;
  for (std::size_t i = 0; i < 4; ++i) in[i] = assets[i].hlc();
  auto r = ia::tr::indicator_by_assets<4>(in, {});
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < 4; ++i) {
    auto one = indicators::tr::indicator(in[i]);
    EXPECT_TRUE(same_bits(r->outputs[i][0], one->outputs[0]));
    EXPECT_EQ(r->states[i].prev_close, one->state.prev_close);
  }
  in[2][0] = in[2][0].first(1);  // third asset too short
  EXPECT_EQ(ia::tr::indicator_by_assets<4>(in, {}).error(), IndicatorError::NotEnoughData);
  in[0][1] = in[0][1].first(1);  // the first asset's unequal series decide
  EXPECT_EQ(ia::tr::indicator_by_assets<4>(in, {}).error(), IndicatorError::InvalidInputs);
}

// ---------------------------------------------------------------------------
// Average true range

TEST(AverageTrueRange, WorkedExampleAndFactorPair) {
  const Bars b{.high = {6, 3, 3, 8, 11, 11}, .low = {5, 1, 1, 7, 7, 6}, .close = {5, 1, 3, 7, 10, 8}};
  auto r = indicators::atr::indicator(b.hlc(), {3.0}, flags(std::array<bool, 1>{true}));
  ASSERT_TRUE(r);
  const double t = 2.0 / 3.0, a = 1.0 - t;
  EXPECT_NE(a, 1.0 / 3.0);  // the second factor is 1 − t, whose last bits differ from 1/3
  double atr = 7.0 / 3.0;
  Vec want;
  for (double tr : {5.0, 4.0, 5.0}) want.push_back(atr = std::fma(atr, t, a * tr));
  EXPECT_EQ(r->outputs[0], want);
  EXPECT_NEAR(want[0], 29.0 / 9, 1e-14);
  EXPECT_NEAR(want[1], 94.0 / 27, 1e-14);
  EXPECT_NEAR(want[2], 323.0 / 81, 1e-14);
  EXPECT_EQ(r->outputs[1], (Vec{4, 2, 5, 4, 5}));  // the first p − 1 from the seeding
  EXPECT_EQ(r->state.state.atr, want[2]);
  EXPECT_EQ(r->state.state.prev_close, 8);
  EXPECT_EQ(r->state.multipliers, std::make_pair(t, a));

  // 14.9 is 14; no flags, [] or [false] leave tr empty.
  const Bars x = gap_bars(60, 5);
  auto p14 = indicators::atr::indicator(x.hlc(), {14.0});
  auto p149 = indicators::atr::indicator(x.hlc(), {14.9}, flags(std::array<bool, 1>{false}));
  ASSERT_TRUE(p14 && p149);
  EXPECT_EQ(p14->outputs, p149->outputs);
  EXPECT_TRUE(p14->outputs[1].empty());
}

TEST(AverageTrueRange, FusedWilderStepFollowsTheRestatementAndNotPlainArithmetic) {
  const Bars x = gap_bars(400, 6);
  auto r = indicators::atr::indicator(x.hlc(), {14.0});
  ASSERT_TRUE(r);
  EXPECT_TRUE(same_bits(r->outputs[0], restated_atr(x, 14)));
  EXPECT_FALSE(same_bits(r->outputs[0], restated_atr(x, 14, false)));
  // Period 1: t = 0, a = 1, every value is the bar's true range.
  auto p1 = indicators::atr::indicator(x.hlc(), {1.0}, flags(kBoth));
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->outputs[0], p1->outputs[1]);
  EXPECT_EQ(p1->outputs[0].size(), 399u);
}

TEST(AverageTrueRange, SeedingInMeanAndSumMode) {
  // True ranges 2, 1, 3 for bars 0, 1, 2.
  const Bars b{.high = {3, 2.5, 5, 9}, .low = {1, 1.5, 2, 8}, .close = {2, 2, 4, 8.5}};
  Vec tr(2);
  const auto sum = indicators::atr::State::init_state(b.high, b.low, b.close, 3, tr, true);
  EXPECT_EQ(sum.atr, 6);
  EXPECT_EQ(sum.prev_close, 4);
  EXPECT_EQ(tr, (Vec{1, 3}));
  const auto mean = indicators::atr::State::init_state(b.high, b.low, b.close, 3, {}, false);
  EXPECT_EQ(mean.atr, 2);
  EXPECT_EQ(mean.prev_close, 4);
  // Without p + 1 bars the caller broke its own check.
  EXPECT_THROW(indicators::atr::State::init_state(b.high, b.low, b.close, 4, {}, false), InternalFault);
  EXPECT_THROW(indicators::atr::State::init_state(b.high, b.low, b.close, 0, {}, false), InternalFault);
}

TEST(AverageTrueRange, NaNBarsSpoilWhatTheyReach) {
  Bars b = gap_bars(30, 7);
  b.close[20] = NaN;  // only bar 21's true range changes: high − low
  auto r = indicators::atr::indicator(b.hlc(), {5.0}, flags(kBoth));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[1][20], b.high[21] - b.low[21]);
  EXPECT_FALSE(std::isnan(r->outputs[0].back()));
  b.high[12] = NaN;  // every value from bar 12 on
  r = indicators::atr::indicator(b.hlc(), {5.0});
  EXPECT_FALSE(std::isnan(r->outputs[0][6]));
  EXPECT_TRUE(std::isnan(r->outputs[0][7]));
  EXPECT_TRUE(std::isnan(r->state.state.atr));
}

// Every form of atr and natr, with the order of its checks. A NaN period
// would count as 0 and seed from no bar: refused like any period below 1.
TEST(AverageTrueRange, ErrorsOfEveryFormInTheirOrder) {
  const Bars x = gap_bars(20, 8);
  Bars short_low = x;
  short_low.low.pop_back();
  const Bars tiny = gap_bars(3, 9), none{};
  const auto bad = IndicatorError::InvalidOptions, few = IndicatorError::NotEnoughData,
             uneven = IndicatorError::InvalidInputs;
  struct Case {
    const char* what;
    double period;
    const Bars* first;
    const Bars* second;
    IndicatorError one_series, by_assets, by_options;
  };
  for (const Case c : {
           Case{"NaN period", NaN, &x, &x, bad, bad, bad},
           Case{"period 0.5", 0.5, &x, &x, bad, bad, bad},
           Case{"period 0.5, short low", 0.5, &short_low, &x, bad, uneven, uneven},
           Case{"period 0.5, too few bars", 0.5, &x, &none, bad, few, bad},
           Case{"20 bars, period 20", 20, &x, &x, few, few, few},
           Case{"huge period", 1e300, &x, &x, few, few, few},
           Case{"short then uneven", 5, &tiny, &short_low, few, few, few},
           Case{"uneven then short", 5, &short_low, &tiny, uneven, uneven, uneven},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(indicators::atr::indicator(c.first->hlc(), {c.period}).error(), c.one_series);
    EXPECT_EQ(indicators::natr::indicator(c.first->hlc(), {c.period}).error(), c.one_series);
    const std::array<indicator_types::Inputs<3>, 2> assets{c.first->hlc(), c.second->hlc()};
    EXPECT_EQ(ia::atr::indicator_by_assets<2>(assets, {c.period}).error(), c.by_assets);
    EXPECT_EQ(ia::natr::indicator_by_assets<2>(assets, {c.period}).error(), c.by_assets);
    const std::array<std::array<double, 1>, 2> sets{{{2.0}, {c.period}}};
    EXPECT_EQ(io::atr::indicator_by_options<2>(c.first->hlc(), sets).error(), c.by_options);
    EXPECT_EQ(io::natr::indicator_by_options<2>(c.first->hlc(), sets).error(), c.by_options);
  }
  indicators::atr::IndicatorState s{{1.5, 2.0}, {0.5, 0.5}};
  EXPECT_EQ(s.batch_indicator({}).error(), few);
  EXPECT_EQ(s.batch_indicator(short_low.hlc()).error(), uneven);
  EXPECT_EQ(s.state.atr, 1.5);
  EXPECT_EQ(s.state.prev_close, 2.0);
}

// ---------------------------------------------------------------------------
// Normalised average true range

TEST(NormalisedAverageTrueRange, WorkedExampleAndSelections) {
  const Bars b{.high = {6, 3, 3, 11, 11, 13}, .low = {5, 1, 1, 7, 5, 6}, .close = {5, 1, 3, 11, 5, 13}};
  auto r = indicators::natr::indicator(b.hlc(), {3.0}, flags(kBoth));
  ASSERT_TRUE(r);
  const double t = 2.0 / 3.0, a = 1.0 - t;
  double atr = 7.0 / 3.0;
  Vec want_atr, want_natr;
  const Vec closes{11, 5, 13};
  const Vec trs{8, 6, 8};
  for (std::size_t i = 0; i < 3; ++i) {
    want_atr.push_back(atr = std::fma(atr, t, a * trs[i]));
    want_natr.push_back((atr / closes[i]) * 100.0);
  }
  EXPECT_EQ(r->outputs[0], want_natr);
  EXPECT_EQ(r->outputs[1], want_atr);
  EXPECT_EQ(r->outputs[2], (Vec{4, 2, 8, 6, 8}));
  EXPECT_NEAR(want_natr[0], 3800.0 / 99, 1e-12);
  EXPECT_NEAR(want_natr[2], 47600.0 / 1053, 1e-12);

  // Flags pick lines independently; the result always holds three series.
  const Bars x = gap_bars(50, 10);
  auto atr_r = indicators::atr::indicator(x.hlc(), {7.0}, flags(kBoth));
  struct Sel {
    std::optional<std::vector<char>> f;
    bool atr, tr;
  };
  for (const Sel& s : {Sel{{}, false, false}, Sel{std::vector<char>{}, false, false},
                      Sel{std::vector<char>{1}, true, false}, Sel{std::vector<char>{0, 1}, false, true},
                      Sel{std::vector<char>{1, 1, 1}, true, true}}) {
    std::array<bool, 3> raw{};
    for (std::size_t i = 0; s.f && i < s.f->size(); ++i) raw[i] = (*s.f)[i];
    const indicator_types::OptionalOutputs f =
        s.f ? indicator_types::OptionalOutputs(std::span<const bool>(raw.data(), s.f->size())) : std::nullopt;
    auto n = indicators::natr::indicator(x.hlc(), {7.0}, f);
    ASSERT_TRUE(n);
    ASSERT_EQ(n->outputs.size(), 3u);
    EXPECT_EQ(n->outputs[0].size(), 43u);
    EXPECT_EQ(n->outputs[1], s.atr ? atr_r->outputs[0] : indicator_types::Line{});  // atr's own values, bit for bit
    EXPECT_EQ(n->outputs[2], s.tr ? atr_r->outputs[1] : indicator_types::Line{});
  }
}

TEST(NormalisedAverageTrueRange, ZeroAndNaNClosesAreTheBarsOwnIEEEResults) {
  Bars b = gap_bars(20, 11);
  b.close[10] = 0.0;
  b.close[14] = NaN;
  auto r = indicators::natr::indicator(b.hlc(), {4.0}, flags(kBoth));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][6], Inf);
  EXPECT_TRUE(std::isfinite(r->outputs[0][7]));
  EXPECT_TRUE(std::isnan(r->outputs[0][10]));
  EXPECT_EQ(r->outputs[2][14], b.high[15] - b.low[15]);
  EXPECT_TRUE(std::isfinite(r->outputs[0][11]));
}

// ---------------------------------------------------------------------------
// Lanes

// Bars after the warm-up whose true range needs the comparison order: NaN
// highs and lows, inverted bars, infinite bars, a NaN close.
Bars awkward(std::size_t n, unsigned seed) {
  Bars b = gap_bars(n, seed);
  const std::size_t at = n - 12;
  b.high[at] = 1, b.low[at] = 3, b.close[at] = 2;
  b.high[at + 2] = NaN;
  b.low[at + 4] = NaN;
  b.high[at + 5] = NaN, b.low[at + 5] = NaN;
  b.close[at + 7] = NaN;
  b.high[at + 9] = Inf, b.low[at + 9] = Inf;
  return b;
}

// The lanes run the one-series step itself: every asset and option set
// equals its one-series calculation on every bar, the awkward ones included.
TEST(TrueRangeLanes, EqualTheOneSeriesPathOnEveryBar) {
  std::array<Bars, 8> assets;
  std::array<indicator_types::Inputs<3>, 8> in;
  for (std::size_t i = 0; i < 8; ++i) {
    assets[i] = i % 2 ? awkward(40 + 13 * i, unsigned(i)) : gap_bars(40 + 13 * i, unsigned(i));
    in[i] = assets[i].hlc();
  }
  auto atr = ia::atr::indicator_by_assets<8>(in, {6.0}, flags(kBoth));
  auto natr = ia::natr::indicator_by_assets<8>(in, {6.0}, flags(kBoth));
  ASSERT_TRUE(atr && natr);
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    auto one = indicators::atr::indicator(in[i], {6.0}, flags(kBoth));
    auto none = indicators::natr::indicator(in[i], {6.0}, flags(kBoth));
    for (std::size_t k = 0; k < 2; ++k) EXPECT_TRUE(same_bits(atr->outputs[i][k], one->outputs[k]));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(natr->outputs[i][k], none->outputs[k]));
    EXPECT_EQ(json::to_json(atr->states[i]), json::to_json(one->state));
    EXPECT_EQ(json::to_json(natr->states[i]), json::to_json(none->state));
  }

  const Bars x = awkward(60, 20);
  const std::array<std::array<double, 1>, 4> sets{{{14.0}, {1.0}, {21.9}, {14.0}}};
  auto by_atr = io::atr::indicator_by_options<4>(x.hlc(), sets, flags(kBoth));
  auto by_natr = io::natr::indicator_by_options<4>(x.hlc(), sets, flags(std::array<bool, 1>{true}));
  ASSERT_TRUE(by_atr && by_natr);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto one = indicators::atr::indicator(x.hlc(), sets[i], flags(kBoth));
    auto none = indicators::natr::indicator(x.hlc(), sets[i], flags(std::array<bool, 1>{true}));
    for (std::size_t k = 0; k < 2; ++k) EXPECT_TRUE(same_bits(by_atr->outputs[i][k], one->outputs[k]));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(by_natr->outputs[i][k], none->outputs[k]));
    EXPECT_EQ(json::to_json(by_atr->states[i]), json::to_json(one->state));
    EXPECT_EQ(json::to_json(by_natr->states[i]), json::to_json(none->state));
  }
  EXPECT_EQ(by_atr->outputs[0][0].size(), 46u);
  EXPECT_EQ(by_atr->outputs[2][0].size(), 39u);
  EXPECT_TRUE(by_natr->outputs[1][2].empty());
}

TEST(TrueRangeLanes, GatherAndScatterTouchOnlyTheFirstKStates) {
  using indicators::atr::State;
  namespace simd = indicators::simd_indicators::atr_simd;
  std::array<State, 5> states{State{1, 2}, State{NaN, -Inf}, State{3, 4}, State{5, 6}, State{7, 8}};
  std::array<State*, 5> refs;
  for (std::size_t i = 0; i < 5; ++i) refs[i] = &states[i];
  auto lanes = simd::SimdState<4>::gather(refs);
  EXPECT_TRUE(std::isnan(lanes.atr[1]));
  EXPECT_EQ(lanes.prev_close[1], -Inf);
  lanes.atr = lanes.atr + 10.0;
  lanes.write_states(refs);
  EXPECT_EQ(states[0].atr, 11);
  EXPECT_EQ(states[3].atr, 15);
  EXPECT_EQ(states[4].atr, 7);  // beyond K
  EXPECT_THROW(simd::SimdState<4>::gather(std::span<State* const>(refs).first(3)), InternalFault);
  lanes.atr.set(1, 42.0);
  EXPECT_THROW(lanes.write_states(std::span<State* const>(refs).first(2)), InternalFault);
  EXPECT_EQ(states[1].atr, 42.0);  // lanes below the short list's length were written
}

// ---------------------------------------------------------------------------
// Saved states

TEST(TrueRangeJson, TextsAndReaderMessages) {
  EXPECT_EQ(json::to_json(indicators::tr::IndicatorState{101.5}), R"({"prev_close":101.5})");
  EXPECT_EQ(json::from_json<indicators::tr::IndicatorState>("[101.5]")->prev_close, 101.5);
  EXPECT_EQ(json::from_json<indicators::tr::IndicatorState>(R"({"x":[1,{}],"prev_close":2})")->prev_close, 2);
  EXPECT_NE(json::from_json<indicators::tr::IndicatorState>("{}").error().message.find("missing field `prev_close`"),
            std::string::npos);
  const std::string nan_text = json::to_json(indicators::tr::IndicatorState{NaN});
  EXPECT_EQ(nan_text, R"({"prev_close":null})");
  auto nan_back = json::from_json<indicators::tr::IndicatorState>(nan_text);
  ASSERT_TRUE(nan_back) << nan_back.error().message;
  EXPECT_TRUE(std::isnan(nan_back->prev_close));
  EXPECT_EQ(json::to_json(*nan_back), nan_text);

  const indicators::atr::IndicatorState s{{1.25, 101.5}, {0.5, 0.5}};
  const std::string text = R"({"state":{"atr":1.25,"prev_close":101.5},"multipliers":[0.5,0.5]})";
  EXPECT_EQ(json::to_json(s), text);
  // natr's state has atr's form: each reads the other's text.
  const auto as_natr = json::from_json<indicators::natr::IndicatorState>(text);
  ASSERT_TRUE(as_natr);
  EXPECT_EQ(json::to_json(*as_natr), text);
  EXPECT_EQ(json::from_json<indicators::atr::IndicatorState>("[[1.25,101.5],[0.5,0.5]]")->state.prev_close, 101.5);
  EXPECT_NE(json::from_json<indicators::atr::IndicatorState>(R"({"state":{"atr":1,"prev_close":2}})")
                .error()
                .message.find("missing field `multipliers`"),
            std::string::npos);
  EXPECT_NE(json::from_json<indicators::atr::IndicatorState>(R"({"state":{"atr":1,"prev_close":2},"multipliers":[1]})")
                .error()
                .message.find("invalid length"),
            std::string::npos);
  EXPECT_NE(json::from_json<indicators::atr::State>("[1.5]").error().message.find("struct State with 2 elements"),
            std::string::npos);
}

}  // namespace

}  // namespace test_true_range
