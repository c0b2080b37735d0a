// Range volatility (cvi, trvi, mass): the worked values and saved states,
// the minimum lengths and the order of the checks in every form, refused
// periods (NaN included) and refused saved rings, and every lane of both
// batch forms against the one-series calculation on awkward bars (NaN,
// inverted and flat bars, period 1, assets of unequal lengths, option sets
// of mixed periods), saved states included.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "indicators/cvi.hpp"
#include "indicators/mass.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trvi.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(cvi)
ORVIK_BATCH_FORMS(mass)
ORVIK_BATCH_FORMS(trvi)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_range_volatility {

namespace {

using namespace orvik;
using orvik::indicator_types::Inputs;
using orvik::indicator_types::OptionalOutputs;
using orvik::types::IndicatorError;
using test::Bars;
using test::expect_same;
using test::Inf;
using test::NaN;
using test::Vec;
namespace cvi = indicators::cvi;
namespace trvi = indicators::trvi;
namespace mass = indicators::mass;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;

const bool kBothFlags[] = {true, true};
const OptionalOutputs kBoth = std::span<const bool>(kBothFlags);

template <class T>
std::string json_of(const T& v) {
  return json::to_json(v);
}

// Random bars, then the awkward ones the lanes must take like one series: a
// NaN high, a NaN low, a NaN close, bars with the high below the low and
// flat bars (a run of them spans lanes' starts in the option forms).
Bars awkward(std::size_t n, unsigned seed, bool spoil = true) {
  Bars x = test::make_bars(n, seed, 0.25);
  if (!spoil) return x;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = (i * 7 + seed) % 29;
    if (k == 3) x.high[i] = NaN;
    if (k == 5) x.low[i] = NaN;
    if (k == 11) x.close[i] = NaN;
    if (k == 13) std::swap(x.high[i], x.low[i]);
    if (k == 17 || k == 18) x.high[i] = x.low[i];
  }
  return x;
}

// Flat from bar 12 to bar 40: the ranges of the mass index's warm-ups and of
// the first running bars of shorter periods are all 0.
Bars flat_stretch(std::size_t n, unsigned seed) {
  Bars x = awkward(n, seed, false);
  for (std::size_t i = 12; i < 41 && i < n; ++i) x.high[i] = x.low[i] = x.close[i] = 100.0;
  return x;
}

// One lane of a batch result against the one-series result: every line bit
// for bit, and the saved state's text.
template <class Batch, class One>
void expect_lane(const Batch& batch, std::size_t lane, const One& one, const std::string& what) {
  ASSERT_TRUE(one) << what;
  expect_same(batch.outputs[lane], one->outputs, what);
  EXPECT_EQ(json_of(batch.states[lane]), json_of(one->state)) << what;
}

// ===========================================================================
// Chaikin volatility

TEST(ChaikinVolatility, WorkedValuesAndSavedStates) {
  // Period 3: α = β = 0.5; ranges 2 on bars 0 .. 5, then 4, 4.
  const Vec high{2, 2, 2, 2, 2, 2, 4, 4}, low(8, 0.0);
  auto r = cvi::indicator({high, low}, {3.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs, (std::vector<Vec>{{0, 50, 75}}));
  const std::string saved =
      R"({"state":{"vals":[3.0,3.5,2.0],"index":2,"capacity":3,"count":3,"prev_idx":1},"multiplier":[0.5,0.5]})";
  EXPECT_EQ(json_of(r->state), saved);
  // The saved text continues as the state itself.
  auto restored = json::from_json<cvi::IndicatorState>(saved);
  ASSERT_TRUE(restored);
  const Vec more_high{3, 1, 6}, more_low{0, 0, 1};
  auto a = r->state.batch_indicator({more_high, more_low});
  auto b = restored->batch_indicator({more_high, more_low});
  ASSERT_TRUE(a && b);
  expect_same((*a)[0], (*b)[0]);
  EXPECT_EQ(json_of(r->state), json_of(*restored));

  // Period 1: α = 1, β = 0, each average is its bar's range; the change of
  // the range against the previous bar's.
  auto p1 = cvi::indicator({Vec{10, 11, 12, 11, 13}, Vec{9, 9, 10, 10, 11}}, {1.0});
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->outputs, (std::vector<Vec>{{100, 0, -50, 100}}));
  EXPECT_EQ(json_of(p1->state),
            R"({"state":{"vals":[2.0],"index":0,"capacity":1,"count":1,"prev_idx":0},"multiplier":[1.0,0.0]})");
}

TEST(ChaikinVolatility, NoRangeAndFractionalPeriods) {
  // Flat and inverted bars count as no range, so a series of nothing but
  // those gives averages of 0 and changes of 0; a NaN high or low makes the
  // average NaN for good.
  const Vec high{5, 5, 4, 5, 7, 5, 5}, low{5, 5, 6, 5, 7, 5, 5};
  auto r = cvi::indicator({high, low}, {2.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], Vec(4, 0.0));
  for (double v : r->state.state.vals) EXPECT_EQ(v, 0.0);
  auto gap = cvi::indicator({Vec{6, 6, 6, 6, NaN, 6, 6}, Vec(7, 5.0)}, {2.0});
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->outputs[0][0], 0.0);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(std::isnan(gap->outputs[0][i])) << i;

  // p truncates, the minimum doubles the double: 2.5 is period 2 needing 5
  // bars, 3.9 is period 3 needing 7.
  const test::Bars x = test::make_bars(30, 3);
  auto p2 = cvi::indicator({x.high, x.low}, {2.0});
  auto p25 = cvi::indicator({x.high, x.low}, {2.5});
  ASSERT_TRUE(p2 && p25);
  EXPECT_EQ(p2->outputs, p25->outputs);
  EXPECT_EQ(p25->outputs[0].size(), 27u);
  EXPECT_EQ(cvi::min_length({2.5}), 5u);
  EXPECT_EQ(cvi::min_length({3.9}), 7u);
  EXPECT_EQ(cvi::min_length({1e300}), std::numeric_limits<std::uint64_t>::max());
  const Vec four(4, 1.0), five(5, 1.0);
  EXPECT_EQ(cvi::indicator({four, four}, {2.5}).error(), IndicatorError::NotEnoughData);
  EXPECT_TRUE(cvi::indicator({five, five}, {2.5}));
}

TEST(ChaikinVolatility, ChecksInTheirOrderInEveryForm) {
  const Vec v5(5, 1.0), v6(6, 1.0), v3(3, 1.0), v9(9, 1.0), v20(20, 1.0), empty;
  struct Case {
    const char* what;
    Vec high, low;
    double period;
    IndicatorError want;
  };
  // The core judges the period first, then the lengths.
  for (const Case& c : {Case{"period below 1 before short series", v3, v6, 0.5, IndicatorError::InvalidOptions},
                        Case{"NaN period", v20, v20, NaN, IndicatorError::InvalidOptions},
                        Case{"short high before unequal low", v3, v6, 2.0, IndicatorError::NotEnoughData},
                        Case{"unequal low", v5, v6, 2.0, IndicatorError::InvalidInputs},
                        Case{"saturated minimum", v20, v20, 1e300, IndicatorError::NotEnoughData}}) {
    EXPECT_EQ(cvi::indicator({c.high, c.low}, {c.period}).error(), c.want) << c.what;
  }

  // The frames judge the data first: every asset in order, then the period.
  std::array<Inputs<2>, 2> assets{Inputs<2>{v20, v20}, Inputs<2>{empty, empty}};
  EXPECT_EQ(ia::cvi::indicator_by_assets<2>(assets, {0.7}).error(), IndicatorError::NotEnoughData);
  assets[1] = {v9, v9};
  EXPECT_EQ(ia::cvi::indicator_by_assets<2>(assets, {0.7}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(ia::cvi::indicator_by_assets<2>(assets, {NaN}).error(), IndicatorError::InvalidOptions);
  assets[0] = {v20, v9};  // the first failing asset decides
  assets[1] = {v3, v3};
  EXPECT_EQ(ia::cvi::indicator_by_assets<2>(assets, {2.0}).error(), IndicatorError::InvalidInputs);

  // Over option sets the largest minimum decides before any period.
  using Sets = std::array<std::array<double, 1>, 2>;
  EXPECT_EQ(io::cvi::indicator_by_options<2>({v9, v9}, Sets{{{2.0}, {5.0}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(io::cvi::indicator_by_options<2>({v5, v5}, Sets{{{3.0}, {0.5}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(io::cvi::indicator_by_options<2>({v6, v6}, Sets{{{3.0}, {0.5}}}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(io::cvi::indicator_by_options<2>({v6, v6}, Sets{{{3.0}, {NaN}}}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(io::cvi::indicator_by_options<2>({v20, v9}, Sets{{{3.0}, {2.0}}}).error(), IndicatorError::InvalidInputs);

  cvi::IndicatorState s = cvi::indicator({v20, v20}, {2.0})->state;
  const std::string before = json_of(s);
  EXPECT_EQ(s.batch_indicator({empty, empty}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(s.batch_indicator({v3, v5}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json_of(s), before);
}

TEST(ChaikinVolatility, EveryLaneIsTheOneSeriesCalculation) {
  // Assets of unequal lengths join the groups run by run.
  std::array<Bars, 16> data;
  std::array<Inputs<2>, 16> assets;
  for (std::size_t i = 0; i < 16; ++i) {
    data[i] = awkward(40 + 13 * i % 61, unsigned(i));
    assets[i] = data[i].hl();
  }
  for (double period : {1.0, 5.0, 7.5}) {
    auto r = ia::cvi::indicator_by_assets<16>(assets, {period});
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 16; ++i)
      expect_lane(*r, i, cvi::indicator(assets[i], {period}), "asset " + std::to_string(i));
  }

  // Periods 2, 5, 3, 5 over 30 bars: the short warm-ups run first, the two
  // period-5 sets come out identical.
  const Bars x = awkward(30, 9);
  using Sets4 = std::array<std::array<double, 1>, 4>;
  auto four = io::cvi::indicator_by_options<4>(x.hl(), Sets4{{{2.0}, {5.0}, {3.0}, {5.0}}});
  ASSERT_TRUE(four);
  for (std::size_t k = 0; k < 4; ++k) {
    static constexpr double periods[] = {2.0, 5.0, 3.0, 5.0};
    static constexpr std::size_t lengths[] = {27, 21, 25, 21};
    EXPECT_EQ(four->outputs[k][0].size(), lengths[k]);
    expect_lane(*four, k, cvi::indicator(x.hl(), {periods[k]}), "set " + std::to_string(k));
  }
  const Bars y = awkward(200, 4);
  std::array<std::array<double, 1>, 16> sets;
  for (std::size_t k = 0; k < 16; ++k) sets[k] = {1.0 + double(k * 7 % 23) + (k % 3) * 0.5};
  auto sixteen = io::cvi::indicator_by_options<16>(y.hl(), sets);
  ASSERT_TRUE(sixteen);
  for (std::size_t k = 0; k < 16; ++k)
    expect_lane(*sixteen, k, cvi::indicator(y.hl(), sets[k]), "set " + std::to_string(k));
}

// Moving bars around a still stretch of 40 bars at 100 (high = low = close).
Bars still_stretch(unsigned seed) {
  Bars x = test::make_bars(100, seed);
  for (std::size_t i = 30; i < 70; ++i) x.high[i] = x.low[i] = x.close[i] = 100.0;
  return x;
}

// cvi and trvi over a still stretch: an average that has decayed below the
// rounding unit of the price compares as no range (0 against no range, +inf
// from it), not as a quotient of 1e17 and more; one that decayed less keeps
// its quotient. Every form agrees, and a power-of-two price scale keeps
// every bit.
TEST(RangeVolatility, StillStretchesGiveNoRangeNotItsResidue) {
  const Bars x = still_stretch(21);
  Bars scaled = x;
  for (Vec* v : {&scaled.high, &scaled.low, &scaled.close})
    for (double& e : *v) e = std::ldexp(e, -40);
  for (double period : {1.0, 2.0, 4.0}) {
    auto c = cvi::indicator(x.hl(), {period});
    auto t = trvi::indicator(x.hlc(), {period});
    auto c_small = cvi::indicator(scaled.hl(), {period});
    auto t_small = trvi::indicator(scaled.hlc(), {period});
    ASSERT_TRUE(c && t && c_small && t_small);
    expect_same(c_small->outputs, c->outputs, "cvi times 2^-40");
    expect_same(t_small->outputs, t->outputs, "trvi times 2^-40");
    // Over 40 still bars an average keeps β^40 of itself: 0 for period 1,
    // 1e-19 for period 2 (below the unit of 100, 2.2e-14), 1e-9 for period
    // 4, which is a range still. Output k belongs to bar k + 2p − 1.
    const std::size_t first = static_cast<std::size_t>(2 * period - 1);
    for (const Vec& out : {test::vec(c->outputs[0]), test::vec(t->outputs[0])}) {
      std::size_t from_none = 0;
      for (std::size_t k = 30; k < out.size(); ++k) {
        const double v = out[k];
        EXPECT_FALSE(std::isnan(v)) << period << " bar " << k + first;
        if (period < 4.0 && std::isfinite(v)) {
          EXPECT_LT(std::fabs(v), 1e6) << period << " bar " << k + first;
        }
        from_none += v == Inf;
        if (v == Inf) {
          EXPECT_GE(k + first, 70u);  // the first moves after the stretch
        }
      }
      EXPECT_EQ(from_none, period < 4.0 ? static_cast<std::size_t>(period) : 0u) << period;
    }
    // Period 1: each average is its bar's range, 0 on the stretch.
    if (period == 1.0) {
      EXPECT_EQ(test::vec(std::span<const double>(c->outputs[0]).subspan(30, 39)), Vec(39, 0.0));
      EXPECT_EQ(c->outputs[0][69], Inf);
    }
  }
  // Every lane form.
  using Sets = std::array<std::array<double, 1>, 4>;
  const Sets sets{{{1.0}, {4.0}, {2.0}, {10.0}}};
  auto co = io::cvi::indicator_by_options<4>(x.hl(), sets);
  auto to = io::trvi::indicator_by_options<4>(x.hlc(), sets);
  ASSERT_TRUE(co && to);
  for (std::size_t k = 0; k < 4; ++k) {
    expect_lane(*co, k, cvi::indicator(x.hl(), sets[k]), "cvi set " + std::to_string(k));
    expect_lane(*to, k, trvi::indicator(x.hlc(), sets[k]), "trvi set " + std::to_string(k));
  }
  const Bars y = still_stretch(22);
  auto ca = ia::cvi::indicator_by_assets<2>({y.hl(), x.hl()}, {4.0});
  auto ta = ia::trvi::indicator_by_assets<2>({y.hlc(), x.hlc()}, {2.0});
  ASSERT_TRUE(ca && ta);
  expect_lane(*ca, 1, cvi::indicator(x.hl(), {4.0}), "cvi asset");
  expect_lane(*ta, 1, trvi::indicator(x.hlc(), {2.0}), "trvi asset");
}

// ===========================================================================
// True range volatility

Bars trvi_example() {
  return {.high = {11.5, 12.5, 16.5, 10.5, 16.5, 11.5, 16.5, 12.5}, .low = Vec(8, 10.5), .close = Vec(8, 10.5)};
}

TEST(TrueRangeVolatility, WorkedValuesSplitAndContinued) {
  const Bars x = trvi_example();
  auto r = trvi::indicator(x.hlc(), {3.0}, kBoth);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs, (std::vector<Vec>{{-37.5, 112.5, -21.875}, {2, 6, 0, 6, 1, 6, 2}, {4, 2.5, 4.25, 3.125}}));
  EXPECT_EQ(json_of(r->state),
            R"({"state":{"buffer":{"vals":[3.125,2.5,4.25],"index":1,"capacity":3,"count":3,"prev_idx":0},)"
            R"("prev_close":10.5},"multiplier":[0.5,0.5]})");

  // Bars 0 .. 5, then 6 and 7.
  auto head = trvi::indicator(x.hlc(0, 6), {3.0}, kBoth);
  ASSERT_TRUE(head);
  auto rest = head->state.batch_indicator(x.hlc(6), kBoth);
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, (std::vector<Vec>{{112.5, -21.875}, {6, 2}, {4.25, 3.125}}));
  EXPECT_EQ(json_of(head->state), json_of(r->state));

  // Lines unselected stay empty; period 3.9 gives the same values, needing 7 bars.
  auto plain = trvi::indicator(x.hlc(), {3.9});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->outputs, (std::vector<Vec>{{-37.5, 112.5, -21.875}, {}, {}}));
  EXPECT_EQ(trvi::indicator(x.hlc(0, 6), {3.9}).error(), IndicatorError::NotEnoughData);
}

TEST(TrueRangeVolatility, PeriodOneComparesWithTheEmptySlot) {
  // The warm-up pushes nothing: the first value compares with the slot's 0.0.
  const Bars x{.high = {10, 11, 12, 11, 13}, .low = {9, 9, 10, 10, 11}, .close = {9.5, 10, 11, 10.5, 12}};
  auto r = trvi::indicator(x.hlc(), {1.0}, kBoth);
  ASSERT_TRUE(r);
  const Vec tr{2, 2, 1, 2.5};
  EXPECT_EQ(r->outputs[trvi::kTr], tr);
  EXPECT_EQ(r->outputs[trvi::kEma], (Vec{2, 1, 2.5}));  // bars 2 .. 4: bar 1 has no cell
  EXPECT_EQ(r->outputs[trvi::kTrvi], (Vec{Inf, 0, -50, 150}));
  EXPECT_EQ(json_of(r->state),
            R"({"state":{"buffer":{"vals":[2.5],"index":0,"capacity":1,"count":0,"prev_idx":0},)"
            R"("prev_close":12.0},"multiplier":[1.0,0.0]})");
  // A zero first true range against the slot's 0.0 is no change; two bars
  // leave a selected ema empty.
  auto flat = trvi::indicator({Vec{5, 5}, Vec{5, 5}, Vec{5, 5}}, {1.0}, kBoth);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->outputs[0][0], 0.0);
  EXPECT_EQ(flat->outputs[trvi::kTr], Vec{0});
  EXPECT_TRUE(flat->outputs[trvi::kEma].empty());
}

TEST(TrueRangeVolatility, ChecksInTheirOrderAndRefusedRings) {
  const Vec v1(1, 1.0), v3(3, 1.0), v4(4, 1.0), v5(5, 1.0), v6(6, 1.0);
  struct Case {
    const char* what;
    Vec high, low, close;
    double period;
    IndicatorError want;
  };
  for (const Case& c : {Case{"period below 1 first", v1, v1, v1, 0.5, IndicatorError::InvalidOptions},
                        Case{"NaN period", v6, v6, v6, NaN, IndicatorError::InvalidOptions},
                        Case{"period 1 needs two bars", v1, v1, v1, 1.0, IndicatorError::NotEnoughData},
                        Case{"short high before unequal series", v3, v6, v6, 2.0, IndicatorError::NotEnoughData},
                        Case{"unequal low", v5, v6, v5, 2.0, IndicatorError::InvalidInputs},
                        Case{"unequal close", v5, v5, v4, 2.0, IndicatorError::InvalidInputs}}) {
    EXPECT_EQ(trvi::indicator({c.high, c.low, c.close}, {c.period}).error(), c.want) << c.what;
  }
  const Vec empty;
  std::array<Inputs<3>, 2> assets{Inputs<3>{v6, v6, v5}, Inputs<3>{empty, empty, empty}};
  EXPECT_EQ(ia::trvi::indicator_by_assets<2>(assets, {0.5}).error(), IndicatorError::InvalidInputs);
  assets[0] = {v6, v6, v6};
  EXPECT_EQ(ia::trvi::indicator_by_assets<2>(assets, {0.5}).error(), IndicatorError::NotEnoughData);
  assets[1] = {v4, v4, v4};
  EXPECT_EQ(ia::trvi::indicator_by_assets<2>(assets, {NaN}).error(), IndicatorError::InvalidOptions);
  using Sets = std::array<std::array<double, 1>, 2>;
  EXPECT_EQ(io::trvi::indicator_by_options<2>({v5, v5, v5}, Sets{{{1.0}, {3.0}}}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(io::trvi::indicator_by_options<2>({v6, v6, v5}, Sets{{{1.0}, {3.0}}}).error(),
            IndicatorError::InvalidInputs);
  EXPECT_EQ(io::trvi::indicator_by_options<2>({v6, v6, v6}, Sets{{{NaN}, {3.0}}}).error(),
            IndicatorError::InvalidOptions);

  // A saved ring that would take the step outside its slots is refused;
  // count 0 (a period-1 ring) is not.
  const std::string head = R"({"state":{"buffer":)", tail = R"(,"prev_close":1.0},"multiplier":[0.5,0.5]})";
  EXPECT_TRUE(json::from_json<trvi::IndicatorState>(
      head + R"({"vals":[7.0],"index":0,"capacity":1,"count":0,"prev_idx":0})" + tail));
  for (const char* ring : {R"({"vals":[],"index":0,"capacity":0,"count":0,"prev_idx":0})",
                           R"({"vals":[1.0,2.0],"index":0,"capacity":3,"count":3,"prev_idx":1})",
                           R"({"vals":[1.0,2.0,3.0,1.0,2.0,3.0],"index":0,"capacity":3,"count":3,"prev_idx":2})",
                           R"({"vals":[1.0,2.0,3.0],"index":3,"capacity":3,"count":3,"prev_idx":2})",
                           R"({"vals":[1.0,2.0,3.0],"index":0,"capacity":3,"count":3,"prev_idx":7})",
                           R"({"vals":[1.0,2.0,3.0],"index":0,"capacity":3,"count":4,"prev_idx":2})"}) {
    EXPECT_FALSE(json::from_json<trvi::IndicatorState>(head + ring + tail)) << ring;
    EXPECT_FALSE(json::from_json<cvi::IndicatorState>(std::string(R"({"state":)") + ring +
                                                      R"(,"multiplier":[0.5,0.5]})"))
        << ring;
  }
}

TEST(TrueRangeVolatility, AssetLanesTakeNaNAndInvertedBarsAsTheOneSeriesStep) {
  // Bar 4 of each asset is the awkward one; its neighbours are plain.
  struct Bar {
    const char* what;
    double high, low, prev_close;
  };
  const std::array<Bar, 8> bars{{{"NaN high", NaN, 9, 10},
                                 {"NaN low", 11, NaN, 10},
                                 {"both NaN", NaN, NaN, 10},
                                 {"NaN previous close", 11, 9, NaN},
                                 {"high below low", 9, 11, 10},
                                 {"high below low, close outside", 9, 11, 14},
                                 {"flat", 10, 10, 10},
                                 {"plain", 12, 8, 10}}};
  std::array<Bars, 8> data;
  std::array<Inputs<3>, 8> assets;
  for (std::size_t i = 0; i < 8; ++i) {
    data[i] = awkward(12, unsigned(20 + i), false);
    data[i].close[3] = bars[i].prev_close;
    data[i].high[4] = bars[i].high;
    data[i].low[4] = bars[i].low;
    assets[i] = data[i].hlc();
  }
  for (double period : {1.0, 2.0}) {
    auto r = ia::trvi::indicator_by_assets<8>(assets, {period}, kBoth);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 8; ++i)
      expect_lane(*r, i, trvi::indicator(assets[i], {period}, kBoth),
                  std::string(bars[i].what) + " period " + std::to_string(period));
  }
}

TEST(TrueRangeVolatility, PeriodOneLanesOverSeveralRuns) {
  // Unequal lengths cut the assets' bars into several runs; every run after
  // the first gathers a ring whose count is 0 and whose slot holds the last
  // average. An asset of two bars has an empty ema while the others fill theirs.
  std::array<Bars, 4> data{awkward(2, 1), awkward(9, 2), awkward(30, 3), awkward(17, 4)};
  std::array<Inputs<3>, 4> assets;
  for (std::size_t i = 0; i < 4; ++i) assets[i] = data[i].hlc();
  const bool ema_only[] = {false, true};
  for (OptionalOutputs flags : {kBoth, OptionalOutputs{std::span<const bool>(ema_only)}, OptionalOutputs{}}) {
    auto r = ia::trvi::indicator_by_assets<4>(assets, {1.0}, flags);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 4; ++i)
      expect_lane(*r, i, trvi::indicator(assets[i], {1.0}, flags), "asset " + std::to_string(i));
    EXPECT_TRUE(r->outputs[0][trvi::kEma].empty());
  }

  // Over option sets period 1 runs alone first, then with the others.
  const Bars x = awkward(60, 8);
  using Sets = std::array<std::array<double, 1>, 8>;
  const Sets sets{{{1.0}, {5.0}, {3.0}, {1.5}, {5.0}, {10.0}, {2.5}, {1.0}}};
  for (OptionalOutputs flags : {kBoth, OptionalOutputs{}}) {
    auto r = io::trvi::indicator_by_options<8>(x.hlc(), sets, flags);
    ASSERT_TRUE(r);
    for (std::size_t k = 0; k < 8; ++k)
      expect_lane(*r, k, trvi::indicator(x.hlc(), sets[k], flags), "set " + std::to_string(k));
  }
  // Two bars: every period is 1, a selected ema is empty.
  using Sets2 = std::array<std::array<double, 1>, 2>;
  auto two = io::trvi::indicator_by_options<2>(x.hlc(0, 2), Sets2{{{1.0}, {1.4}}}, kBoth);
  ASSERT_TRUE(two);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(two->outputs[k][trvi::kTr].size(), 1u);
    EXPECT_TRUE(two->outputs[k][trvi::kEma].empty());
  }
}

TEST(TrueRangeVolatility, EveryLaneIsTheOneSeriesCalculation) {
  std::array<Bars, 16> data;
  std::array<Inputs<3>, 16> assets;
  for (std::size_t i = 0; i < 16; ++i) {
    data[i] = awkward(20 + 11 * i % 53, unsigned(40 + i));
    assets[i] = data[i].hlc();
  }
  for (double period : {2.0, 6.5}) {
    for (OptionalOutputs flags : {kBoth, OptionalOutputs{}}) {
      auto r = ia::trvi::indicator_by_assets<16>(assets, {period}, flags);
      ASSERT_TRUE(r);
      for (std::size_t i = 0; i < 16; ++i)
        expect_lane(*r, i, trvi::indicator(assets[i], {period}, flags), "asset " + std::to_string(i));
    }
  }
  const Bars y = awkward(150, 5);
  std::array<std::array<double, 1>, 16> sets;
  for (std::size_t k = 0; k < 16; ++k) sets[k] = {1.0 + double(k * 5 % 17)};
  auto r = io::trvi::indicator_by_options<16>(y.hlc(), sets, kBoth);
  ASSERT_TRUE(r);
  for (std::size_t k = 0; k < 16; ++k)
    expect_lane(*r, k, trvi::indicator(y.hlc(), sets[k], kBoth), "set " + std::to_string(k));
}

// ===========================================================================
// Mass index

TEST(MassIndex, WorkedValuesAndSavedState) {
  // A range of 1 on every bar: both averages are exactly 1, every ratio 1.
  const Vec high(20, 2.0), low(20, 1.0);
  auto r = mass::indicator({high, low}, {2.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs, (std::vector<Vec>{{2, 2, 2}}));
  const std::string saved =
      R"({"state":{"buffer":{"vals":[1.0,1.0],"index":0,"capacity":2,"count":2,"prev_idx":1},)"
      R"("sum":2.0,"ema":1.0,"ema_signal":1.0},"multipliers":[0.2,0.8]})";
  EXPECT_EQ(json_of(r->state), saved);
  auto restored = json::from_json<mass::IndicatorState>(saved);
  ASSERT_TRUE(restored);
  EXPECT_EQ(json_of(*restored), saved);

  // Exactly p + 16 bars: the seeding sum alone; 2.9 is period 2.
  auto one = mass::indicator({Vec(18, 2.0), Vec(18, 1.0)}, {2.9});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->outputs, (std::vector<Vec>{{2}}));
}

TEST(MassIndex, WarmUpTakesRawRangesAndTheRunningStepFloorsAtZero) {
  // Flat bars: both averages 0, every ratio 0/0 → 0, in the warm-up and
  // after it (no floor makes a range of nothing a ratio near 5).
  const Vec flat(19, 3.0);
  auto r = mass::indicator({flat, flat}, {2.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Vec{0.0, 0.0}));

  // A NaN high after the warm-up: NaN from then on, not a ratio of 0.
  test::Bars g = test::make_bars(30, 5);
  g.high[22] = NaN;
  auto gap = mass::indicator({g.high, g.low}, {3.0});
  ASSERT_TRUE(gap);
  for (std::size_t i = 0; i < gap->outputs[0].size(); ++i)
    EXPECT_EQ(std::isnan(gap->outputs[0][i]), i + 18 >= 22) << i;

  // Scale-free: prices times 2^-40 give the same bits, flat bars included.
  test::Bars y = test::make_bars(60, 8);
  for (std::size_t i = 25; i < 35; ++i) y.high[i] = y.low[i];
  Vec small_high = y.high, small_low = y.low;
  for (double& v : small_high) v = std::ldexp(v, -40);
  for (double& v : small_low) v = std::ldexp(v, -40);
  auto big = mass::indicator({y.high, y.low}, {9.0}), small = mass::indicator({small_high, small_low}, {9.0});
  ASSERT_TRUE(big && small);
  EXPECT_EQ(small->outputs, big->outputs);

  // An inverted bar in the warm-up enters the averages as it is; after the
  // warm-up it counts as no range.
  test::Bars x = test::make_bars(40, 6);
  const auto with_bar = [&](std::size_t at) {
    Vec h = x.high, l = x.low;
    std::swap(h[at], l[at]);
    return mass::indicator({h, l}, {5.0});
  };
  auto early = with_bar(3), late = with_bar(30);
  Vec h = x.high;
  h[30] = x.low[30];  // a flat bar after the warm-up: also no range
  auto late_flat = mass::indicator({h, x.low}, {5.0});
  ASSERT_TRUE(early && late && late_flat);
  EXPECT_EQ(late->outputs, late_flat->outputs);
  EXPECT_NE(early->outputs, mass::indicator({x.high, x.low}, {5.0})->outputs);
}

TEST(MassIndex, ChecksInTheirOrder) {
  const Vec v10(10, 1.0), v17(17, 1.0), v18(18, 1.0), v19(19, 1.0), v20(20, 1.0), v30(30, 1.0), empty;
  struct Case {
    const char* what;
    Vec high, low;
    double period;
    IndicatorError want;
  };
  for (const Case& c : {Case{"period below 1 first", v17, v20, 0.5, IndicatorError::InvalidOptions},
                        Case{"NaN period", v30, v30, NaN, IndicatorError::InvalidOptions},
                        Case{"short high", v17, v20, 2.0, IndicatorError::NotEnoughData},
                        Case{"unequal low", v19, v20, 2.0, IndicatorError::InvalidInputs},
                        Case{"saturated period", v30, v30, 1e30, IndicatorError::NotEnoughData},
                        Case{"largest count", v30, v30, 18446744073709551615.0, IndicatorError::NotEnoughData}}) {
    EXPECT_EQ(mass::indicator({c.high, c.low}, {c.period}).error(), c.want) << c.what;
  }
  EXPECT_EQ(mass::min_data(~std::uint64_t{0}), 15u);  // the Python answer wraps
  std::array<Inputs<2>, 2> assets{Inputs<2>{v20, v20}, Inputs<2>{v10, v10}};
  EXPECT_EQ(ia::mass::indicator_by_assets<2>(assets, {0.5}).error(), IndicatorError::NotEnoughData);
  assets[1] = {v18, v18};
  EXPECT_EQ(ia::mass::indicator_by_assets<2>(assets, {0.5}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(ia::mass::indicator_by_assets<2>(assets, {NaN}).error(), IndicatorError::InvalidOptions);
  using Sets = std::array<std::array<double, 1>, 2>;
  EXPECT_EQ(io::mass::indicator_by_options<2>({v20, v20}, Sets{{{2.0}, {5.0}}}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(io::mass::indicator_by_options<2>({v20, v20}, Sets{{{2.0}, {0.5}}}).error(),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(io::mass::indicator_by_options<2>({v20, v20}, Sets{{{NaN}, {4.0}}}).error(),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(io::mass::indicator_by_options<2>({v20, v19}, Sets{{{2.0}, {4.0}}}).error(),
            IndicatorError::InvalidInputs);
  mass::IndicatorState s = mass::indicator({v30, v30}, {2.0})->state;
  const std::string before = json_of(s);
  EXPECT_EQ(s.batch_indicator({empty, empty}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(s.batch_indicator({v17, v18}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json_of(s), before);
  EXPECT_FALSE(json::from_json<mass::IndicatorState>(
      R"({"state":{"buffer":{"vals":[1.0,1.0,1.0,1.0],"index":0,"capacity":2,"count":2,"prev_idx":1},)"
      R"("sum":1.0,"ema":1.0,"ema_signal":1.0},"multipliers":[0.2,0.8]})"));
}

TEST(MassIndex, InvertedBarsOptionLanesKeepTheirOwnAverages) {
  // Periods 2 and 9 over bars whose high lies below the low: the period-9
  // warm-up takes bars 18 .. 24 as they are, while the period-2 lane, running
  // from bar 18, counts them as no range. When the two lanes meet their
  // averages differ; each keeps its own.
  const Vec high(40, 7.0), low(40, 7.5);
  using Sets = std::array<std::array<double, 1>, 2>;
  auto r = io::mass::indicator_by_options<2>({high, low}, Sets{{{2.0}, {9.0}}});
  ASSERT_TRUE(r);
  auto p2 = mass::indicator({high, low}, {2.0}), p9 = mass::indicator({high, low}, {9.0});
  expect_lane(*r, 0, p2, "period 2");
  expect_lane(*r, 1, p9, "period 9");
  EXPECT_NE(p2->state.state.ema, p9->state.state.ema);
}

TEST(MassIndex, EveryLaneIsTheOneSeriesCalculation) {
  std::array<Bars, 16> data;
  std::array<Inputs<2>, 16> assets;
  for (std::size_t i = 0; i < 16; ++i) {
    data[i] = i % 2 ? awkward(30 + 9 * i % 41, unsigned(60 + i)) : flat_stretch(45 + i, unsigned(60 + i));
    assets[i] = data[i].hl();
  }
  for (double period : {1.0, 9.0}) {
    auto r = ia::mass::indicator_by_assets<16>(assets, {period});
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 16; ++i)
      expect_lane(*r, i, mass::indicator(assets[i], {period}), "asset " + std::to_string(i));
  }
  // Periods 9, 25, 9, 2 over 60 bars give 36, 20, 36 and 43 values; with a
  // flat stretch between the lanes' starts the groups meet unequal averages,
  // on random bars they share them.
  using Sets = std::array<std::array<double, 1>, 4>;
  for (const Bars& x : {awkward(60, 3, false), flat_stretch(60, 3), awkward(60, 3)}) {
    auto r = io::mass::indicator_by_options<4>(x.hl(), Sets{{{9.0}, {25.0}, {9.0}, {2.0}}});
    ASSERT_TRUE(r);
    static constexpr double periods[] = {9.0, 25.0, 9.0, 2.0};
    static constexpr std::size_t lengths[] = {36, 20, 36, 43};
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(r->outputs[k][0].size(), lengths[k]);
      expect_lane(*r, k, mass::indicator(x.hl(), {periods[k]}), "set " + std::to_string(k));
    }
  }
  const Bars y = flat_stretch(120, 7);
  std::array<std::array<double, 1>, 16> sets;
  for (std::size_t k = 0; k < 16; ++k) sets[k] = {1.0 + double(k * 3 % 29)};
  auto r = io::mass::indicator_by_options<16>(y.hl(), sets);
  ASSERT_TRUE(r);
  for (std::size_t k = 0; k < 16; ++k)
    expect_lane(*r, k, mass::indicator(y.hl(), sets[k]), "set " + std::to_string(k));
}

// ===========================================================================
// Long runs: the lanes lay each ring out straight and move it on in
// stretches of a few thousand bars (or twice the longest period); runs much
// longer than a stretch, periods of 1 and periods longer than a stretch's
// floor, and pairs of lanes with different periods must all come out as the
// one-series calculation, rings included.

TEST(RangeVolatilityLanes, LongRunsAcrossStretches) {
  std::array<Bars, 4> data;
  std::array<Inputs<2>, 4> hl;
  std::array<Inputs<3>, 4> hlc;
  for (std::size_t i = 0; i < 4; ++i) {
    data[i] = awkward(9000 - 1000 * i, unsigned(90 + i));
    hl[i] = data[i].hl();
    hlc[i] = data[i].hlc();
  }
  for (double period : {1.0, 3.0, 1500.0}) {
    const std::string what = "period " + std::to_string(period) + " asset ";
    auto c = ia::cvi::indicator_by_assets<4>(hl, {period});
    auto t = ia::trvi::indicator_by_assets<4>(hlc, {period}, kBoth);
    auto m = ia::mass::indicator_by_assets<4>(hl, {period});
    ASSERT_TRUE(c && t && m);
    for (std::size_t i = 0; i < 4; ++i) {
      expect_lane(*c, i, cvi::indicator(hl[i], {period}), "cvi " + what + std::to_string(i));
      expect_lane(*t, i, trvi::indicator(hlc[i], {period}, kBoth), "trvi " + what + std::to_string(i));
      expect_lane(*m, i, mass::indicator(hl[i], {period}), "mass " + what + std::to_string(i));
    }
  }
  using Sets = std::array<std::array<double, 1>, 8>;
  const Sets sets{{{1.0}, {2.0}, {1500.0}, {700.0}, {3.0}, {3.0}, {2100.0}, {1.0}}};
  auto c = io::cvi::indicator_by_options<8>(hl[0], sets);
  auto t = io::trvi::indicator_by_options<8>(hlc[0], sets, kBoth);
  auto m = io::mass::indicator_by_options<8>(hl[0], sets);
  ASSERT_TRUE(c && t && m);
  for (std::size_t k = 0; k < 8; ++k) {
    expect_lane(*c, k, cvi::indicator(hl[0], sets[k]), "cvi set " + std::to_string(k));
    expect_lane(*t, k, trvi::indicator(hlc[0], sets[k], kBoth), "trvi set " + std::to_string(k));
    expect_lane(*m, k, mass::indicator(hl[0], sets[k]), "mass set " + std::to_string(k));
  }
}

}  // namespace

}  // namespace test_range_volatility
