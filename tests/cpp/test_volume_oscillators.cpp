// Volume oscillators: kvo, mfi and vosc. Worked values and saved texts, the
// force's and the index's guards, check orders in every form, refused saved
// states, and the lanes of both batch forms against the one-series call, bit
// for bit, saved states included, over series with NaN, flat and zero bars
// and option sets whose lanes join at different bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "indicators/kvo.hpp"
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vosc.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(kvo)
ORVIK_BATCH_FORMS(mfi)
ORVIK_BATCH_FORMS(vosc)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_volume_oscillators {

using namespace orvik;
using namespace orvik::test;
using types::IndicatorError;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;

namespace {

using In4 = indicator_types::Inputs<4>;
using In1 = indicator_types::Inputs<1>;
using Err = std::optional<IndicatorError>;

template <class R>
Err error_of(const R& r) {
  return r ? std::nullopt : Err(r.error());
}

const std::array<bool, 2> kBoth = {true, true};

// Random bars on a coarse grid (equal typical prices, flat bars and moves of
// high + low + close that tie), with a zero range, a run of zero volumes and,
// near the end (NaN spreads into running sums and averages for good), a NaN
// high and a NaN volume.
Bars awkward_bars(std::size_t n, unsigned seed) {
  Bars b = make_bars(n, seed, 0.5);
  b.high[30] = b.low[30] = b.close[30];
  for (std::size_t i = 33; i < 40; ++i) b.volume[i] = 0.0;
  b.high[n - 12] = NaN;
  b.volume[n - 6] = NaN;
  return b;
}

// Every lane of both batch forms equals the one-series call of its asset or
// option set: every output cell and the saved state, bit for bit.
template <class Core, std::size_t I, std::size_t O, class ByAssets, class ByOptions>
void expect_lanes_equal_one_series(const std::array<indicator_types::Inputs<I>, 4>& assets,
                                   const std::array<double, O>& options,
                                   const std::array<std::array<double, O>, 8>& sets, ByAssets by_assets,
                                   ByOptions by_options, const std::string& what) {
  auto a = by_assets(assets, options, kBoth);
  ASSERT_TRUE(a) << what;
  for (std::size_t i = 0; i < 4; ++i) {
    auto one = Core::indicator(assets[i], options, kBoth);
    ASSERT_TRUE(one) << what;
    expect_same(a->outputs[i], one->outputs, what + " asset " + std::to_string(i));
    EXPECT_EQ(json::to_json(a->states[i]), json::to_json(one->state)) << what << " asset " << i;
  }
  auto s = by_options(assets[0], sets, kBoth);
  ASSERT_TRUE(s) << what;
  for (std::size_t i = 0; i < 8; ++i) {
    auto one = Core::indicator(assets[0], sets[i], kBoth);
    ASSERT_TRUE(one) << what;
    expect_same(s->outputs[i], one->outputs, what + " set " + std::to_string(i));
    EXPECT_EQ(json::to_json(s->states[i]), json::to_json(one->state)) << what << " set " << i;
  }
}

}  // namespace

// ---- kvo ------------------------------------------------------------------

namespace kvo = indicators::kvo;

struct KvoCore {
  static auto indicator(const In4& in, const std::array<double, 2>& o, indicator_types::OptionalOutputs f) {
    return kvo::indicator(in, o, f);
  }
};

TEST(Kvo, WorkedExampleAndSavedText) {
  // Bar 1 has bar 0's high + low + close: the trend stays −2 and the force
  // 200 × 1 × 100 × (−2) seeds both averages; bar 2 moves up, bar 3 down.
  const Bars b = hlcv_bars({10, 11, 12, 13}, {8, 8, 11, 10}, {9, 8, 11, 9}, {100, 200, 300, 400});
  auto r = kvo::indicator(b.hlcv(), {1, 3}, kBoth);
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{-3750});
  expect_same(r->outputs[1], Vec{-40000, 15000, -20000});
  expect_same(r->outputs[2], Vec{-16250});
  EXPECT_EQ(json::to_json(r->state),
            R"({"state":{"short_ema":-20000.0,"long_ema":-16250.0,"cm":4.0,"trend":-1.0,"prev_hlc":32.0,)"
            R"("prev_high":13.0,"prev_low":10.0},"multipliers":[[1.0,0.0],[0.5,0.5]]})");
  EXPECT_EQ(json::to_json(kvo::multipliers(4, 19)), "[[0.4,0.6],[0.1,0.9]]");

  // The array forms are read too; short arrays name the record's length.
  auto arr = json::from_json<kvo::IndicatorState>("[[1,2,3,4,5,6,7],[[0.5,0.5],[0.25,0.75]]]");
  ASSERT_TRUE(arr) << arr.error().message;
  EXPECT_EQ(arr->state.trend, 4.0);
  EXPECT_EQ(arr->multipliers.second.second, 0.75);
  EXPECT_NE(json::from_json<kvo::State>("[1,2]").error().message.find("struct State with 7 elements"),
            std::string::npos);
  EXPECT_NE(json::from_json<kvo::IndicatorState>("[]").error().message.find("struct IndicatorState with 2 elements"),
            std::string::npos);
  EXPECT_NE(json::from_json<kvo::IndicatorState>("{}").error().message.find("state"), std::string::npos);
}

// One bar's force from a given recurrence: the turns, the restart of the
// accumulated range from the previous raw range, bars without range, NaN
// bars and a saved trend of 0.
TEST(Kvo, ForceTurnsRestartsAndFloors) {
  struct Case {
    const char* what;
    kvo::State before;  // cm, trend, prev_hlc, prev_high, prev_low are read
    std::array<double, 4> bar;
    double force, cm, trend;
  };
  auto st = [](double cm, double trend, double hlc, double high, double low) {
    return kvo::State{0, 0, cm, trend, hlc, high, low};
  };
  const std::vector<Case> cases = {
      {"flat start: no move, trend −2", st(0, -2, 27, 10, 8), {10, 8, 9, 100}, -20000, 2, -2},
      {"first move up turns from −2", st(2, -2, 27, 10, 8), {14, 8, 11, 100}, 5000, 8, 1},
      {"a further rise keeps the trend and grows cm", st(8, 1, 20, 8, 5), {30, 6, 10, 10}, 500, 32, 1},
      {"turn down restarts from the raw previous range", st(9, 1, 30, 5, 5), {4, 2, 3, 10}, -1000, 2, -1},
      {"a flat bar adds no range", st(3, 1, 30, 11, 9), {10, 10, 10, 50}, 5000, 3, 1},
      {"an inverted bar adds none either", st(3, 1, 30, 11, 9), {9, 11, 10, 50},
       (50 * std::fabs(std::fma(-2.0 / 3.0, 2.0, -1.0))) * 100, 3, 1},
      {"a flat bar after bars without range: cm 0, quotient 0", st(0, -2, 30, 10, 10), {10, 10, 10, 50}, -10000, 0,
       -2},
      {"equal high + low + close is no move", st(4, -1, 30, 12, 8), {12, 8, 10, 10}, -0.0, 8, -1},
      {"NaN high: no move, no range, NaN force", st(3, 1, 30, 11, 9), {NaN, 10, 10, 50}, NaN, 3, 1},
      {"NaN high with cm 0: still a NaN force", st(0, 1, 30, 11, 9), {NaN, 10, 10, 50}, NaN, 0, 1},
      {"a saved trend of 0 zeroes the force", st(2, 0, 30, 11, 9), {13, 7, 10, 50}, 0.0, 8, 0},
      {"and turns on the first move", st(2, 0, 30, 11, 9), {15, 9, 8, 50}, 2500, 8, 1},
  };
  for (const Case& c : cases) {
    kvo::State s = c.before;
    const double vf = s.force(c.bar[0], c.bar[1], c.bar[2], c.bar[3]);
    EXPECT_TRUE(same_bits(vf, c.force)) << c.what << ": " << vf;
    EXPECT_TRUE(same_bits(s.cm, c.cm)) << c.what << ": cm " << s.cm;
    EXPECT_EQ(s.trend, c.trend) << c.what;
    EXPECT_TRUE(same_bits(s.prev_high, c.bar[0]) && same_bits(s.prev_low, c.bar[1])) << c.what;
  }
}

// No absolute constant: the same bars at prices times 2^-60 or 2^40 (ranges
// far below the machine epsilon, or far above 1) give every output bit for
// bit, bars without range and flat stretches included.
TEST(Kvo, PowerOfTwoPricesGiveTheSameBits) {
  Bars b = make_bars(120, 21, 0.5);
  for (std::size_t i = 40; i < 60; ++i) b.high[i] = b.low[i] = b.close[i] = b.close[39];
  b.high[70] = b.low[70];
  auto base = kvo::indicator(b.hlcv(), {3, 10}, kBoth);
  ASSERT_TRUE(base);
  for (double scale : {std::ldexp(1.0, -60), std::ldexp(1.0, 40)}) {
    Bars s = b;
    for (Vec* prices : {&s.high, &s.low, &s.close})
      for (double& x : *prices) x *= scale;
    auto scaled = kvo::indicator(s.hlcv(), {3, 10}, kBoth);
    ASSERT_TRUE(scaled);
    expect_same(scaled->outputs, base->outputs, "scale " + std::to_string(scale));
    EXPECT_TRUE(same_bits(scaled->state.state.cm, base->state.state.cm * scale));
  }
}

// Equal high + low + close for several bars: the forces keep the −2
// multiplier (a zero quotient gives −0.0) and cm sums the floored ranges.
TEST(Kvo, FlatStartMultipliesByMinusTwo) {
  const Bars b = hlcv_bars({10, 10, 10, 11, 20}, {8, 8, 8, 7, 8}, {9, 9, 9, 9, 5}, {100, 100, 100, 100, 100});
  auto r = kvo::indicator(b.hlcv(), {1, 2}, kBoth);  // s = 1: the short average is the force itself
  ASSERT_TRUE(r);
  expect_same(r->outputs[1], Vec{-20000, -0.0, -0.0, 5000});
  auto head = kvo::indicator(b.hlcv(0, 4), {1, 2});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->state.state.trend, -2.0);
  EXPECT_EQ(head->state.state.cm, 8.0);
}

TEST(Kvo, ChecksLengthsAndSelections) {
  const Bars b = make_bars(12, 1);
  const Vec ten(10, 1.0), eleven(11, 1.0);
  struct Case {
    std::array<double, 2> options;
    In4 inputs;
    Err error;
  };
  const std::vector<Case> cases = {
      {{0.5, 3}, b.hlcv(), IndicatorError::InvalidOptions},
      {{3, 3}, b.hlcv(), IndicatorError::InvalidOptions},
      {{NaN, 3}, b.hlcv(), IndicatorError::InvalidOptions},
      {{3, NaN}, b.hlcv(), IndicatorError::InvalidOptions},
      {{0.5, 3}, {ten, eleven, ten, ten}, IndicatorError::InvalidOptions},  // options first
      {{3, 10}, {ten, ten, ten, ten}, IndicatorError::NotEnoughData},
      {{3, 1e20}, b.hlcv(), IndicatorError::NotEnoughData},
      {{3, 10}, {eleven, eleven, ten, eleven}, IndicatorError::InvalidInputs},
      {{3, 10}, {eleven, eleven, eleven, eleven}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(kvo::indicator(c.inputs, c.options)), c.error) << c.options[0];

  // Fractional periods truncate after the checks: counts 2 and 2 give 0 everywhere.
  auto eq = kvo::indicator(b.hlcv(), {2.5, 2.9}, kBoth);
  ASSERT_TRUE(eq);
  for (double v : eq->outputs[0]) EXPECT_EQ(v, 0.0);
  // l = 1: nothing seeded, the averages start from 0 with factors 1 and 0.
  auto one = kvo::indicator(b.hlcv(), {1, 1.5}, kBoth);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->outputs[0].size(), 11u);
  for (double v : one->outputs[0]) EXPECT_EQ(v, 0.0);

  struct Selection {
    std::optional<std::vector<bool>> flags;
    std::array<std::size_t, 3> lengths;
  };
  for (const Selection& c : std::vector<Selection>{{std::nullopt, {2, 0, 0}},
                                                   {std::vector<bool>{}, {2, 0, 0}},
                                                   {std::vector<bool>{true}, {2, 9, 0}},
                                                   {std::vector<bool>{false, true}, {2, 0, 2}},
                                                   {std::vector<bool>{true, true, true}, {2, 9, 2}}}) {
    bool storage[3] = {};
    indicator_types::OptionalOutputs flags;
    if (c.flags) {
      std::copy(c.flags->begin(), c.flags->end(), storage);
      flags = std::span<const bool>(storage, c.flags->size());
    }
    auto r = kvo::indicator(b.hlcv(), {3, 10}, flags);
    ASSERT_TRUE(r);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(r->outputs[k].size(), c.lengths[k]) << k;
  }

  // An empty or ragged batch changes nothing.
  auto r = kvo::indicator(b.hlcv(), {3, 10});
  ASSERT_TRUE(r);
  kvo::IndicatorState s = r->state;
  const std::string before = json::to_json(s);
  EXPECT_EQ(s.batch_indicator(In4{}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(s.batch_indicator({ten, ten, eleven, ten}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(s), before);
}

// Over assets the data is judged before the options; over option sets the
// length for the longest set before any set.
TEST(KvoLanes, CheckOrders) {
  const Bars b = make_bars(12, 2);
  const Vec two(2, 1.0), one(1, 1.0);
  const Vec eleven(11, 1.0);  // a series must outlive the views onto it
  const In4 shortest = {two, two, two, two}, ragged = {b.high, b.low, b.close, eleven};
  EXPECT_EQ(error_of(ia::kvo::indicator_by_assets<2>({b.hlcv(), shortest}, {5, 3})), IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(ia::kvo::indicator_by_assets<2>({ragged, shortest}, {3, 5})), IndicatorError::InvalidInputs);
  EXPECT_EQ(error_of(ia::kvo::indicator_by_assets<2>({b.hlcv(), b.hlcv()}, {5, 3})), IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(ia::kvo::indicator_by_assets<2>({b.hlcv(), b.hlcv()}, {3, NaN})), IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(io::kvo::indicator_by_options<2>(b.hlcv(), {std::array{3.0, 5.0}, std::array{3.0, 12.0}})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(io::kvo::indicator_by_options<2>(b.hlcv(), {std::array{10.0, 10.0}, std::array{3.0, 12.0}})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(io::kvo::indicator_by_options<2>(b.hlcv(), {std::array{3.0, 5.0}, std::array{NaN, 10.0}})),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(io::kvo::indicator_by_options<2>(ragged, {std::array{3.0, 5.0}, std::array{3.0, 10.0}})),
            IndicatorError::InvalidInputs);
}

TEST(KvoLanes, EveryLaneIsTheOneSeriesCall) {
  const std::array<Bars, 4> bars = {awkward_bars(80, 3), make_bars(45, 4, 0.5), make_bars(11, 5), make_bars(80, 6)};
  std::array<In4, 4> assets;
  for (std::size_t i = 0; i < 4; ++i) assets[i] = bars[i].hlcv();
  const std::array<std::array<double, 2>, 8> sets = {
      {{3, 10}, {1, 1.5}, {2.2, 2.7}, {5, 21}, {3, 10}, {1, 2}, {9, 60}, {4, 79}}};
  for (const auto& options : {std::array{3.0, 10.0}, std::array{1.0, 1.5}, std::array{2.2, 2.7}})
    expect_lanes_equal_one_series<KvoCore>(assets, options, sets, ia::kvo::indicator_by_assets<4>,
                                           io::kvo::indicator_by_options<8>,
                                           "kvo " + std::to_string(options[1]));
}

// ---- mfi ------------------------------------------------------------------

namespace mfi = indicators::mfi;

struct MfiCore {
  static auto indicator(const In4& in, const std::array<double, 1>& o, indicator_types::OptionalOutputs f) {
    return mfi::indicator(in, o, f);
  }
};

TEST(Mfi, WorkedExampleAndSavedText) {
  // Typical prices 2, 3, 2, 4, 4, 3: flows +30, −40, +40, none, −90.
  const Bars b = hlcv_bars({3, 4, 3, 5, 5, 6}, {1, 2, 1, 3, 3, 2}, {2, 3, 2, 4, 4, 1}, {10, 10, 20, 10, 5, 30});
  auto r = mfi::indicator(b.hlcv(), {2}, kBoth);
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{30.0 / 70.0 * 100.0, 50, 100, 0});
  expect_same(r->outputs[1], Vec{2, 3, 2, 4, 4, 3});
  const std::string text = json::to_json(r->state);
  EXPECT_EQ(text,
            R"({"buffer":{"vals":[[0.0,0.0],[0.0,90.0]],"index":0,"capacity":2,"count":2,"prev_idx":1},)"
            R"("typprice":3.0,"pos_sum":0.0,"neg_sum":90.0,"watch":{"peak":128.0,"quiet":0,"since":0}})");
  auto back = json::from_json<mfi::IndicatorState>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(json::to_json(*back), text);
  auto missing = json::from_json<mfi::IndicatorState>(R"({"buffer":{"vals":[[0],[0]],"index":0,"capacity":1,)"
                                                      R"("count":1,"prev_idx":0},"typprice":1})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("missing field `pos_sum`"), std::string::npos) << missing.error().message;
}

// NaN on one bar, by where it sits: in a price, that bar and the next carry
// no flow; a volume on a rising bar makes pos_sum NaN for good, on a falling
// bar neg_sum, and a NaN denominator gives NaN (never pos_sum / ε × 100).
TEST(Mfi, NanBarsAndTheFlooredDenominator) {
  // Typical prices 2, 3, 2, 4, (bar 4), 6, 7; period 3.
  struct Case {
    const char* what;
    std::array<double, 4> bar4;  // high, low, close, volume
    Vec expected;                // mfi of bars 3 .. 6
  };
  const std::vector<Case> cases = {
      {"rising bar 4", {6, 4, 5, 10}, {70.0 / 90.0 * 100.0, 90.0 / 110.0 * 100.0, 100, 100}},
      {"NaN high: no flow on that bar or the next", {NaN, 4, 5, 10}, {70.0 / 90.0 * 100.0, 40.0 / 60.0 * 100.0, 100, 100}},
      {"NaN volume on a rising bar", {6, 4, 5, NaN}, {70.0 / 90.0 * 100.0, NaN, NaN, NaN}},
      {"NaN volume on a falling bar", {3, 1, 2, NaN}, {70.0 / 90.0 * 100.0, NaN, NaN, NaN}},
  };
  for (const Case& c : cases) {
    const Bars b = hlcv_bars({3, 4, 3, 5, c.bar4[0], 7, 8}, {1, 2, 1, 3, c.bar4[1], 5, 6}, {2, 3, 2, 4, c.bar4[2], 6, 7},
                         {10, 10, 10, 10, c.bar4[3], 10, 10});
    auto r = mfi::indicator(b.hlcv(), {3});
    ASSERT_TRUE(r) << c.what;
    expect_same(r->outputs[0], c.expected, c.what);
  }
  // Constant typical prices, or zero volumes: both sums stay 0 and 0 / ε is 0.
  const Bars flat = hlcv_bars(Vec(8, 3), Vec(8, 1), Vec(8, 2), Vec(8, 10));
  const Bars silent = hlcv_bars({3, 4, 5, 6, 7}, {1, 2, 3, 4, 5}, {2, 3, 4, 5, 6}, Vec(5, 0.0));
  for (const Bars* b : {&flat, &silent}) {
    auto r = mfi::indicator(b->hlcv(), {2});
    ASSERT_TRUE(r);
    for (double v : r->outputs[0]) EXPECT_TRUE(same_bits(v, 0.0));
  }
}

// A side without a flow anywhere in its window counts as exactly 0, whatever
// residue its running sum kept from the flows that left: still or untraded
// windows after a moving market give 0, windows that only rose give 100, in
// every form and after a saved state is read back.
TEST(Mfi, WindowsWithoutFlowOnASide) {
  // Still after two rises: the residue alone made this −6400.
  const Vec x = {99.2, 99.6, 100.5, 100.5, 100.5, 100.5};
  auto r = mfi::indicator(hlcv_bars(x, x, x, Vec(6, 1.0)).hlcv(), {2});
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{100, 100, 0, 0});

  // A moving market, then 30 still bars, 30 untraded moving bars and 20
  // rising ones.
  Bars b = make_bars(200, 31);
  for (std::size_t i = 100; i < 130; ++i) b.high[i] = b.low[i] = b.close[i] = b.close[99];
  for (std::size_t i = 130; i < 160; ++i) b.volume[i] = 0.0;
  for (std::size_t i = 160; i < 180; ++i) {
    b.low[i] = b.low[i - 1] + 0.5;
    b.high[i] = b.low[i] + 1.0;
    b.close[i] = b.low[i] + 0.5;
  }
  const std::array<double, 1> period = {5};
  auto whole = mfi::indicator(b.hlcv(), period);
  ASSERT_TRUE(whole);
  const auto& m = whole->outputs[0];
  for (std::size_t bar = 105; bar < 130; ++bar) EXPECT_TRUE(same_bits(m[bar - 5], 0.0)) << bar;
  for (std::size_t bar = 135; bar < 160; ++bar) EXPECT_TRUE(same_bits(m[bar - 5], 0.0)) << bar;
  for (std::size_t bar = 165; bar < 180; ++bar) EXPECT_TRUE(same_bits(m[bar - 5], 100.0)) << bar;

  // Split inside each stretch: the saved text does not carry the window's
  // ages, the state read back finds them in its rings.
  for (std::size_t split : {110u, 140u, 170u}) {
    auto head = mfi::indicator(b.hlcv(0, split), period);
    ASSERT_TRUE(head);
    auto back = json::from_json<mfi::IndicatorState>(json::to_json(head->state));
    ASSERT_TRUE(back);
    auto rest = back->batch_indicator(b.hlcv(split, b.size()));
    ASSERT_TRUE(rest);
    expect_same((*rest)[0], std::span<const double>(m).subspan(split - 5), "split " + std::to_string(split));
  }

  std::array<In4, 4> assets;
  for (In4& a : assets) a = b.hlcv();
  const std::array<std::array<double, 1>, 8> sets = {{{5}, {1}, {2}, {3}, {14}, {30}, {60}, {5}}};
  for (const auto& options : {std::array{5.0}, std::array{1.0}})
    expect_lanes_equal_one_series<MfiCore>(assets, options, sets, ia::mfi::indicator_by_assets<4>,
                                           io::mfi::indicator_by_options<8>, "mfi " + std::to_string(options[0]));

  // Over several blocks of the option lanes' shared history, a still
  // stretch across a block's end: windows longer than every age of a block
  // take the plain index, the others the exact one, and all agree.
  Bars longer = make_bars(2600, 32);
  for (std::size_t i = 1000; i < 1060; ++i) longer.high[i] = longer.low[i] = longer.close[i] = longer.close[999];
  for (std::size_t i = 2100; i < 2130; ++i) longer.volume[i] = 0.0;
  std::array<In4, 4> long_assets;
  for (In4& a : long_assets) a = longer.hlcv();
  const std::array<std::array<double, 1>, 8> long_sets = {{{40}, {14}, {100}, {20}, {14}, {3}, {60}, {1}}};
  expect_lanes_equal_one_series<MfiCore>(long_assets, std::array{14.0}, long_sets, ia::mfi::indicator_by_assets<4>,
                                         io::mfi::indicator_by_options<8>, "mfi over blocks");
}

TEST(Mfi, ChecksLengthsAndRefusedStates) {
  const Bars b = make_bars(15, 7);
  const Vec fourteen(14, 1.0), fifteen(15, 1.0);
  struct Case {
    double period;
    In4 inputs;
    Err error;
  };
  const std::vector<Case> cases = {
      {0.5, b.hlcv(), IndicatorError::InvalidOptions},
      {0, b.hlcv(), IndicatorError::InvalidOptions},
      {-3, b.hlcv(), IndicatorError::InvalidOptions},
      {NaN, b.hlcv(), IndicatorError::InvalidOptions},
      {0.5, {fourteen, fifteen, fourteen, fourteen}, IndicatorError::InvalidOptions},  // options first
      {14, {fourteen, fifteen, fourteen, fourteen}, IndicatorError::NotEnoughData},
      {1e20, b.hlcv(), IndicatorError::NotEnoughData},
      {14, {fifteen, fifteen, fourteen, fifteen}, IndicatorError::InvalidInputs},
      {14.9, b.hlcv(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(mfi::indicator(c.inputs, {c.period})), c.error) << c.period;
  EXPECT_EQ(mfi::indicator(b.hlcv(), {14.9})->outputs[0].size(), 1u);

  // A saved ring the step could not index is refused with a reader error.
  const std::string tail = R"(,"typprice":1.0,"pos_sum":0.0,"neg_sum":0.0})";
  for (const char* buffer : {
           R"({"buffer":{"vals":[[0,0,0,0],[0,0,0,0]],"index":0,"capacity":2,"count":2,"prev_idx":1})",  // mirror
           R"({"buffer":{"vals":[[0,0],[0]],"index":0,"capacity":2,"count":2,"prev_idx":1})",
           R"({"buffer":{"vals":[[],[]],"index":0,"capacity":0,"count":0,"prev_idx":0})",
           R"({"buffer":{"vals":[[0,0],[0,0]],"index":2,"capacity":2,"count":2,"prev_idx":1})",
           R"({"buffer":{"vals":[[0,0]],"index":0,"capacity":2,"count":2,"prev_idx":1})",
       }) {
    auto r = json::from_json<mfi::IndicatorState>(std::string(buffer) + tail);
    EXPECT_FALSE(r) << buffer;
  }
  EXPECT_NE(json::from_json<mfi::IndicatorState>(
                R"({"buffer":{"vals":[[0,0,0,0],[0,0,0,0]],"index":0,"capacity":2,"count":2,"prev_idx":1})" + tail)
                .error()
                .message.find("expected each to hold its capacity 2"),
            std::string::npos);

  // An empty or ragged batch changes nothing.
  mfi::IndicatorState s = mfi::indicator(b.hlcv(), {3})->state;
  const std::string before = json::to_json(s);
  EXPECT_EQ(s.batch_indicator(In4{}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(s.batch_indicator({fifteen, fifteen, fourteen, fifteen}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(s), before);
}

TEST(MfiLanes, CheckOrders) {
  const Bars b = make_bars(15, 8);
  const Vec e;
  const Vec fourteen(14, 1.0);  // a series must outlive the views onto it
  const In4 empty = {e, e, e, e}, ragged = {b.high, b.low, b.close, fourteen};
  EXPECT_EQ(error_of(ia::mfi::indicator_by_assets<2>({empty, b.hlcv()}, {0.5})), IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(ia::mfi::indicator_by_assets<2>({ragged, empty}, {3})), IndicatorError::InvalidInputs);
  EXPECT_EQ(error_of(ia::mfi::indicator_by_assets<2>({b.hlcv(), b.hlcv()}, {NaN})), IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(io::mfi::indicator_by_options<2>(b.hlcv(), {std::array{0.5}, std::array{15.0}})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(io::mfi::indicator_by_options<2>(b.hlcv(), {std::array{3.0}, std::array{NaN}})),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(io::mfi::indicator_by_options<2>(ragged, {std::array{3.0}, std::array{5.0}})),
            IndicatorError::InvalidInputs);
}

// Assets of different lengths start on different runs, and option sets join
// the shared history at their own bars: every lane's rings still come back
// in the one-series layout.
TEST(MfiLanes, EveryLaneIsTheOneSeriesCall) {
  const std::array<Bars, 4> bars = {awkward_bars(90, 9), make_bars(61, 10, 0.5), make_bars(15, 11), make_bars(90, 12)};
  std::array<In4, 4> assets;
  for (std::size_t i = 0; i < 4; ++i) assets[i] = bars[i].hlcv();
  const std::array<std::array<double, 1>, 8> sets = {{{14}, {1}, {3.5}, {30}, {14}, {2}, {60}, {89}}};
  for (const auto& options : {std::array{14.0}, std::array{1.0}, std::array{5.0}})
    expect_lanes_equal_one_series<MfiCore>(assets, options, sets, ia::mfi::indicator_by_assets<4>,
                                           io::mfi::indicator_by_options<8>, "mfi " + std::to_string(options[0]));

  // Walks around 0: a money-flow sum below 0 gives NaN, never a value
  // outside [0, 100], alike on every path.
  const std::array<Bars, 4> around = {make_bars(90, 13, 0.0, 0.0), make_bars(61, 14, 0.0, 0.0),
                                      make_bars(40, 15, 0.0, 0.0), make_bars(90, 16, 0.0, 0.0)};
  for (std::size_t i = 0; i < 4; ++i) assets[i] = around[i].hlcv();
  for (const auto& options : {std::array{14.0}, std::array{3.0}})
    expect_lanes_equal_one_series<MfiCore>(assets, options, sets, ia::mfi::indicator_by_assets<4>,
                                           io::mfi::indicator_by_options<8>, "around 0, mfi " + std::to_string(options[0]));
  auto r = mfi::indicator(assets[0], {3});
  ASSERT_TRUE(r);
  std::size_t nan = 0;
  for (double v : r->outputs[0]) {
    nan += std::isnan(v) ? 1 : 0;
    EXPECT_TRUE(std::isnan(v) || (v >= 0.0 && v <= 100.0)) << v;
  }
  EXPECT_GT(nan, 0u);
  EXPECT_LT(nan, r->outputs[0].size());
}

// ---- vosc -----------------------------------------------------------------

namespace vosc = indicators::vosc;

struct VoscCore {
  static auto indicator(const In1& in, const std::array<double, 2>& o, indicator_types::OptionalOutputs f) {
    return vosc::indicator(in, o, f);
  }
};

TEST(Vosc, WorkedValuesAndSavedText) {
  // Periods 2 and 3: the seeding's short sum switches to the difference form
  // at bar 2, whose average is the short line's first cell.
  const Vec volume = {1, 2, 3, 4, 5};
  auto r = vosc::indicator({volume}, {2, 3}, kBoth);
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{0.5 * 100.0 / 3.0, 12.5});
  expect_same(r->outputs[1], Vec{2.5, 3.5, 4.5});
  expect_same(r->outputs[2], Vec{3, 4});
  const std::string text = json::to_json(r->state);
  EXPECT_EQ(text, R"({"volume":[3.0,4.0,5.0],"state":{"short_sum":9.0,"long_sum":12.0,)"
                  R"("watches":[{"peak":8.0,"quiet":0,"since":0},{"peak":8.0,"quiet":0,"since":0}]},)"
                  R"("multipliers":[0.5,0.3333333333333333],"periods":[2,3]})");
  auto back = json::from_json<vosc::IndicatorState>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(json::to_json(*back), text);
  EXPECT_NE(json::from_json<vosc::IndicatorState>("{}").error().message.find("missing field `volume`"),
            std::string::npos);
}

// A long window of zero volumes gives +0.0 (no epsilon, no NaN), and so does
// one after volumes that entered and left, whose running sum kept a residue:
// a short window without volume averages to exactly 0 (vosc exactly −100,
// where the residue gave −100.00000000000001 and then −150); windows of at
// most three volumes are summed afresh at every bar, their averages exact. A NaN volume
// makes both sums NaN for good; equal counts give 0 on finite volumes.
TEST(Vosc, ZeroWindowsNanVolumesAndEqualCounts) {
  struct Case {
    const char* what;
    Vec volume;
    std::array<double, 2> options;
    Vec expected;
  };
  const std::vector<Case> cases = {
      {"zero window", {0, 0, 0, 0, 0}, {2, 3}, {0.0, 0.0}},
      {"volume leaving into zeros", {6, 6, 0, 0, 0}, {1, 2}, {-100, 0.0, 0.0}},
      {"residue leaving into zeros", {0.1, 0.2, 0.3, 0.4, 0, 0, 0, 0, 0}, {2, 3},
       {16.666666666666664, -14.285714285714272, -100, 0.0, 0.0, 0.0}},
      {"NaN volume", {1, 2, NaN, 4, 5, 6}, {1, 2}, {NaN, NaN, NaN, NaN}},
      {"counts 1 and 1", {1, 2, 3, 4}, {1, 1.5}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto r = vosc::indicator({c.volume}, c.options);
    ASSERT_TRUE(r) << c.what;
    expect_same(r->outputs[0], c.expected, c.what);
  }
  // The averages of those windows are exactly 0 too, in every form and after
  // the state is read back inside the still stretch.
  const Vec v = {0.1, 0.2, 0.3, 0.4, 0, 0, 0, 0, 0};
  auto r = vosc::indicator({v}, {2, 3}, kBoth);
  ASSERT_TRUE(r);
  expect_same(std::span<const double>(r->outputs[1]).subspan(3), Vec{0.0, 0.0, 0.0, 0.0});
  expect_same(std::span<const double>(r->outputs[2]).subspan(3), Vec{0.0, 0.0, 0.0});
  auto head = vosc::indicator(In1{std::span<const double>(v).first(6)}, {2, 3}, kBoth);
  ASSERT_TRUE(head);
  auto back = json::from_json<vosc::IndicatorState>(json::to_json(head->state));
  ASSERT_TRUE(back);
  auto rest = back->batch_indicator(In1{std::span<const double>(v).subspan(6)}, kBoth);
  ASSERT_TRUE(rest);
  expect_same(*rest, std::vector<Vec>(3, Vec{0.0, 0.0, 0.0}), "read back");
  const In1 in{v};
  auto assets = ia::vosc::indicator_by_assets<2>({in, in}, {2, 3}, kBoth);
  auto sets = io::vosc::indicator_by_options<2>(in, {std::array{2.0, 3.0}, std::array{1.0, 4.0}}, kBoth);
  ASSERT_TRUE(assets && sets);
  expect_same(assets->outputs[1], r->outputs, "asset");
  expect_same(sets->outputs[0], r->outputs, "set");
}

TEST(Vosc, ChecksLengthsAndRefusedStates) {
  const Vec v(27, 1.0);
  struct Case {
    std::array<double, 2> options;
    std::size_t n;
    Err error;
  };
  const std::vector<Case> cases = {
      {{2, 2}, 27, IndicatorError::InvalidOptions},
      {{0.5, 3}, 27, IndicatorError::InvalidOptions},
      {{NaN, 3}, 27, IndicatorError::InvalidOptions},
      {{3, NaN}, 27, IndicatorError::InvalidOptions},
      {{26, 12}, 3, IndicatorError::InvalidOptions},  // options first
      {{12, 26}, 26, IndicatorError::NotEnoughData},
      {{12, 1e20}, 27, IndicatorError::NotEnoughData},
      {{12, 26}, 27, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(vosc::indicator({std::span(v).first(c.n)}, c.options)), c.error) << c.options[0];
  auto r = vosc::indicator({v}, {12, 26.9}, kBoth);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0].size(), 1u);
  EXPECT_EQ(r->outputs[1].size(), 15u);

  // A saved state the streaming step could not pair bars in is refused.
  for (const char* text : {
           R"({"volume":[1,2],"state":[0,0],"multipliers":[0.5,0.3333333333333333],"periods":[2,3]})",
           R"({"volume":[1,2,3],"state":[0,0],"multipliers":[1,0.5],"periods":[0,3]})",
           R"({"volume":[1,2,3],"state":[0,0],"multipliers":[0.25,0.3333333333333333],"periods":[4,3]})",
           R"({"volume":[],"state":[0,0],"multipliers":[1,1],"periods":[0,0]})",
       })
    EXPECT_FALSE(json::from_json<vosc::IndicatorState>(text)) << text;

  vosc::IndicatorState s = r->state;
  const std::string before = json::to_json(s);
  EXPECT_EQ(s.batch_indicator(In1{}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(json::to_json(s), before);
}

TEST(VoscLanes, CheckOrders) {
  const Vec ten(10, 1.0), three(3, 1.0);
  EXPECT_EQ(error_of(ia::vosc::indicator_by_assets<2>({In1{ten}, In1{three}}, {12, 5})), IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(ia::vosc::indicator_by_assets<2>({In1{ten}, In1{ten}}, {12, 5})), IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(ia::vosc::indicator_by_assets<2>({In1{ten}, In1{ten}}, {2, NaN})), IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(io::vosc::indicator_by_options<2>({ten}, {std::array{2.0, 5.0}, std::array{3.0, 10.0}})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(io::vosc::indicator_by_options<2>({three}, {std::array{2.0, 5.0}, std::array{6.0, 4.0}})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(io::vosc::indicator_by_options<2>({ten}, {std::array{2.0, 5.0}, std::array{6.0, 4.0}})),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(io::vosc::indicator_by_options<2>({ten}, {std::array{2.0, 5.0}, std::array{2.0, NaN}})),
            IndicatorError::InvalidOptions);
}

TEST(VoscLanes, EveryLaneIsTheOneSeriesCall) {
  const std::array<Bars, 4> bars = {awkward_bars(90, 13), make_bars(61, 14), make_bars(27, 15), make_bars(90, 16)};
  std::array<In1, 4> assets;
  for (std::size_t i = 0; i < 4; ++i) assets[i] = {bars[i].volume};
  const std::array<std::array<double, 2>, 8> sets = {
      {{12, 26}, {1, 1.5}, {2.2, 2.7}, {5, 30}, {12, 26}, {1, 2}, {20, 60}, {3, 89}}};
  for (const auto& options : {std::array{12.0, 26.0}, std::array{1.0, 1.5}, std::array{2.0, 5.0}})
    expect_lanes_equal_one_series<VoscCore>(assets, options, sets, ia::vosc::indicator_by_assets<4>,
                                            io::vosc::indicator_by_options<8>, "vosc " + std::to_string(options[1]));
}

}  // namespace test_volume_oscillators
