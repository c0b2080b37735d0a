// The two Fisher transforms. fisher: the worked bars and the saved example,
// period 1, flat windows, the clamp, the check orders of every entry point,
// streaming against one call across the scan widths, lanes bit for bit
// against the one-series step run with lane_ln, refused saved states.
// lane_ln itself. ccfisher: the α rule, the warm-up phases, the signal, the
// constant series, NaN prices, every lane bit for bit against the
// one-series bar run with the lanes' routines, refused saved states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "indicators/ccfisher.hpp"
#include "indicators/cybercycle.hpp"
#include "indicators/fisher.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "numeric/lane_ln.hpp"
#include "numeric/lane_math.hpp"
#include "numeric/lanes.hpp"
#include "indicators/trendmode.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(ccfisher)
ORVIK_BATCH_FORMS(fisher)
ORVIK_EXTREME_ROWS_FORMS(fisher)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_fisher_transforms {

namespace {

namespace fisher = orvik::indicators::fisher;
namespace ccf = orvik::indicators::ccfisher;
namespace hd = orvik::indicators::homodynediscriminator;
namespace cc = orvik::indicators::cybercycle;
namespace tm = orvik::indicators::trendmode;
namespace simd = orvik::numeric;
using orvik::indicator_types::Inputs;
using orvik::test::expect_same;
using orvik::test::NaN;
using orvik::test::same_bits;
using orvik::test::Vec;
using orvik::types::IndicatorError;
using simd::Lanes;

constexpr bool kAll[3] = {true, true, true};
const orvik::indicator_types::OptionalOutputs kAllFlags = std::span<const bool>(kAll);

Inputs<1> in1(const Vec& x) { return {std::span<const double>(x)}; }
Inputs<2> in2(const Vec& h, const Vec& l) { return {std::span<const double>(h), std::span<const double>(l)}; }
Vec tail(std::span<const double> v, std::size_t from) { return Vec(v.begin() + std::ptrdiff_t(from), v.end()); }
Vec head(std::span<const double> v, std::size_t n) { return Vec(v.begin(), v.begin() + std::ptrdiff_t(n)); }
Vec joined(Vec a, std::span<const double> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- lane_ln --------------------------------------------------------------

TEST(LaneLn, ExactPointsNaNAndAccuracyOverTheFisherRange) {
  EXPECT_TRUE(same_bits(simd::lane_ln(1.0), 0.0));
  EXPECT_TRUE(same_bits(simd::lane_ln(2.0), 0.6931471805599453));
  EXPECT_TRUE(std::isnan(simd::lane_ln(NaN)));
  EXPECT_TRUE(std::isnan(simd::lane_ln(-NaN)));

  // Every lane as the double routine, a NaN lane beside numbers included.
  const std::array<double, 4> xs = {1.0, 2.0, NaN, 0.3};
  Lanes<4> v;
  for (std::size_t j = 0; j < 4; ++j) v.set(j, xs[j]);
  const Lanes<4> r = simd::lane_ln(v);
  for (std::size_t j = 0; j < 4; ++j) EXPECT_TRUE(same_bits(r[j], simd::lane_ln(xs[j]))) << j;

  // Over the arguments the Fisher kernels form ((1 + v) / (1 − v), |v| <=
  // 0.999), within about 1.2e-14 of the C library's logarithm.
  const double lo = 0.001 / 1.999, hi = 1.999 / 0.001;
  double worst = 0.0;
  for (double x = lo; x < hi; x *= 1.0003) worst = std::max(worst, std::fabs(simd::lane_ln(x) - std::log(x)));
  EXPECT_LT(worst, 1.5e-14);
  // Zero and subnormal arguments take the scaled branch and stay finite.
  EXPECT_TRUE(std::isfinite(simd::lane_ln(0x1p-1070)));
  EXPECT_NEAR(simd::lane_ln(0x1p-1070), -1070.0 * 0.6931471805599453, 1e-9);
}

// ---- fisher: worked values ---------------------------------------------------

TEST(Fisher, WorkedExamplePeriodThree) {
  const Vec high = {2, 4, 6, 8, 5}, low = {0, 2, 4, 6, 3};  // mids 1, 3, 5, 7, 4
  auto r = fisher::indicator(in2(high, low), {3.0});
  ASSERT_TRUE(r);
  const auto& f = r->outputs[0];
  const auto& s = r->outputs[1];
  ASSERT_EQ(f.size(), 3u);
  // Bar 2: window 1, 3, 5: x = 0.5.
  const double v0 = std::fma(0.5, 0.66, 0.0);
  EXPECT_TRUE(same_bits(v0, 0.33));
  const double f0 = (std::log((1.0 + v0) / (1.0 - v0)) + 0.0) * 0.5;
  // Bar 3: the minimum ages out, the rescan of 3, 5, 7 gives 3; 7 takes the maximum; x = 0.5.
  const double v1 = std::fma(0.5, 0.66, 0.67 * v0);
  const double f1 = (std::log((1.0 + v1) / (1.0 - v1)) + f0) * 0.5;
  // Bar 4: the minimum ages out again, the rescan of 5, 7, 4 gives 4; x = −0.5.
  const double v2 = std::fma(-0.5, 0.66, 0.67 * v1);
  const double f2 = (std::log((1.0 + v2) / (1.0 - v2)) + f1) * 0.5;
  expect_same(f, Vec{f0, f1, f2});
  expect_same(s, Vec{0.0, f0, f1});

  const fisher::State& st = r->state.state;
  expect_same(st.buffer.vals, Vec{7, 4, 5, 7, 4, 5});
  EXPECT_EQ(st.buffer.index, 2u);
  EXPECT_EQ(st.buffer.count, 3u);
  EXPECT_EQ(st.buffer.prev_idx, 1u);
  EXPECT_EQ(st.min_state.min, 4.0);
  EXPECT_EQ(st.min_state.trail, 0u);
  EXPECT_EQ(st.max_state.max, 7.0);
  EXPECT_EQ(st.max_state.trail, 1u);
  EXPECT_TRUE(same_bits(st.val1, v2));
  EXPECT_TRUE(same_bits(st.fish, f2));
}

TEST(Fisher, SavedExampleAndItsRoundTrip) {
  const Vec high = {0, 2, 1}, low = {0, 0, 0};  // mids 0, 1, 0.5
  auto r = fisher::indicator(in2(high, low), {3.0});
  ASSERT_TRUE(r);
  const std::string text = orvik::json::to_json(r->state);
  EXPECT_EQ(text,
            "{\"state\":{\"buffer\":{\"vals\":[0.0,1.0,0.5,0.0,1.0,0.5],\"index\":0,\"capacity\":3,\"count\":3,"
            "\"prev_idx\":2},\"min_state\":{\"min\":0.0,\"trail\":2},\"max_state\":{\"max\":1.0,\"trail\":1},"
            "\"val1\":0.0,\"fish\":0.0},\"period\":3}");
  auto back = orvik::json::from_json<fisher::IndicatorState>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(orvik::json::to_json(*back), text);
}

TEST(Fisher, PeriodOneIgnoresThePricesAndFlatWindowsUseTheFloor) {
  // Period 1: min = max = mid, the range is 0.001, x = −0.5 on every bar.
  const Vec a = orvik::test::make_bars(40, 1).high, b = orvik::test::make_bars(40, 2).low;
  auto one = fisher::indicator(in2(a, a), {1.0});
  auto other = fisher::indicator(in2(b, b), {1.9});
  ASSERT_TRUE(one && other);
  expect_same(one->outputs, other->outputs);
  double v = 0.0, f = 0.0;
  for (std::size_t i = 0; i < 40; ++i) {
    v = std::fma(-0.5, 0.66, 0.67 * v);
    if (v < -0.99) v = -0.999;
    const double next = (std::log((1.0 + v) / (1.0 - v)) + f) * 0.5;
    EXPECT_TRUE(same_bits(one->outputs[0][i], next)) << i;
    EXPECT_TRUE(same_bits(one->outputs[1][i], f)) << i;
    f = next;
  }
  auto single = fisher::indicator(in2({5.0}, {4.0}), {1.0});
  ASSERT_TRUE(single);
  EXPECT_EQ(single->outputs[0].size(), 1u);
  EXPECT_EQ(single->outputs[1][0], 0.0);

  // A flat window of any period gives the same x = −0.5.
  const Vec flat(30, 7.25);
  auto p5 = fisher::indicator(in2(flat, flat), {5.0});
  auto p20 = fisher::indicator(in2(flat, flat), {20.0});
  ASSERT_TRUE(p5 && p20);
  expect_same(head(p5->outputs[0], p20->outputs[0].size()), p20->outputs[0]);
  EXPECT_TRUE(same_bits(p20->outputs[0][0], one->outputs[0][0]));
}

TEST(Fisher, ClampKeepsNinetyNineHundredthsAndReplacesWhatPassesThem) {
  // x = 0 (mid halfway in the range), so val1 becomes 0.67 · val1 exactly.
  const double exact = 1.4776119402985073;  // 0.67 · exact == 0.99
  ASSERT_EQ(0.67 * exact, 0.99);
  struct Case {
    double val1, expect;
  };
  const Case cases[] = {
      {exact, 0.99},
      {std::nextafter(exact, 2.0), 0.999},
      {-exact, -0.99},
      {std::nextafter(-exact, -2.0), -0.999},
      {NaN, NaN},
  };
  for (const Case& c : cases) {
    double v = c.val1, f = 0.25;
    const double signal = fisher::transform<double>(1.0, 0.0, 2.0, v, f, fisher::LibmLog{});
    EXPECT_TRUE(same_bits(v, c.expect)) << c.val1;
    EXPECT_EQ(signal, 0.25);
    EXPECT_TRUE(same_bits(f, (std::log((1.0 + c.expect) / (1.0 - c.expect)) + 0.25) * 0.5));
  }
  // A NaN range does not pass the floor as a number.
  double v = 0.0, f = 0.0;
  fisher::transform<double>(0.0005, 0.0, NaN, v, f, fisher::LibmLog{});
  EXPECT_TRUE(std::isnan(v));
}

TEST(Fisher, RangeFlooredRelativeToTheWindowsLevel) {
  // The floor is 0.001 where the window's largest magnitude lies in
  // [64, 128), twice that an octave up, and so on; x = (mid − min) / range
  // − ½ with the floored range.
  struct Case {
    double mid, lo, hi, floor;
  };
  const Case cases[] = {
      {100.0004, 100.0, 100.0005, 0.001},
      {127.9994, 127.999, 127.9995, 0.001},
      {128.0004, 128.0, 128.0005, 0.002},   // an octave up
      {200.0004, 200.0, 200.0015, 0.002},
      {-100.0004, -100.0005, -100.0, 0.001},  // magnitudes, not signed prices
      {63.9994, 63.999, 63.9995, 0.0005},
      {100.5, 100.0, 101.0, 0.001},  // a range above the floor is the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mid);
    const double range = std::max(c.hi - c.lo, c.floor);
    const double want = std::fma((c.mid - c.lo) / range - 0.5, 0.66, 0.67 * 0.25);
    EXPECT_TRUE(same_bits(fisher::smoothed<double>(c.mid, c.lo, c.hi, 0.25), want));
    // Every price times a power of two: the same val1 bit for bit.
    for (int k : {-40, -33, 20}) {
      const double s = std::ldexp(1.0, k);
      EXPECT_TRUE(same_bits(fisher::smoothed<double>(c.mid * s, c.lo * s, c.hi * s, 0.25), want)) << k;
    }
    // The lanes' step takes the same floor.
    const Lanes<2> got = fisher::smoothed(Lanes<2>::splat(c.mid), Lanes<2>::splat(c.lo), Lanes<2>::splat(c.hi),
                                          Lanes<2>::splat(0.25));
    EXPECT_TRUE(same_bits(got[0], want) && same_bits(got[1], want));
  }
  // A flat window gives x = −0.5 at any level, zero included.
  for (double level : {0.0, 1e-300, 1e-10, 7.25, 1e300}) {
    SCOPED_TRACE(level);
    EXPECT_TRUE(same_bits(fisher::smoothed<double>(level, level, level, 0.0), std::fma(-0.5, 0.66, 0.0)));
  }
  // A flat series of a coin priced near 1e-8: the same values as near 100.
  const Vec coin(30, 100.25 * 0x1p-33), index(30, 100.25);
  auto a = fisher::indicator(in2(coin, coin), {5.0});
  auto b = fisher::indicator(in2(index, index), {5.0});
  ASSERT_TRUE(a && b);
  expect_same(a->outputs, b->outputs);
}

// ---- fisher: checks ----------------------------------------------------------

TEST(Fisher, CheckOrdersOfEveryEntryPoint) {
  const Vec h10 = orvik::test::make_bars(10, 3).high, l10 = orvik::test::make_bars(10, 3).low;
  const Vec h5 = head(h10, 5), l5 = head(l10, 5);
  const double inf = orvik::test::Inf;
  struct One {
    Vec high, low;
    double period;
    IndicatorError error;
  };
  const One one[] = {
      {h10, l10, 0.5, IndicatorError::InvalidOptions},  {h10, l10, NaN, IndicatorError::InvalidOptions},
      {h5, l5, -3.0, IndicatorError::InvalidOptions},   {h10, l5, 8.0, IndicatorError::InvalidInputs},
      {h5, l10, 8.0, IndicatorError::NotEnoughData},    {{}, {}, 1.0, IndicatorError::NotEnoughData},
      {h10, l10, inf, IndicatorError::NotEnoughData},   {h10, l10, 11.0, IndicatorError::NotEnoughData},
  };
  for (const One& c : one) {
    auto r = fisher::indicator(in2(c.high, c.low), {c.period});
    ASSERT_FALSE(r) << c.period;
    EXPECT_EQ(r.error(), c.error) << c.period;
  }
  EXPECT_EQ(fisher::indicator(in2(h10, l10), {2.9})->outputs[0].size(), 9u);

  // Assets: each asset's two checks in turn, the period after all of them.
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::fisher;
  struct Assets {
    std::array<Inputs<2>, 2> assets;
    double period;
    IndicatorError error;
  };
  const Assets assets[] = {
      {{in2(h10, l10), in2(h10, l5)}, 0.5, IndicatorError::InvalidInputs},
      {{in2(h10, l10), in2(h5, l5)}, NaN, IndicatorError::InvalidOptions},
      {{in2(h5, l5), in2(h10, l5)}, 8.0, IndicatorError::NotEnoughData},
      {{in2(h10, l5), in2(h5, l5)}, 8.0, IndicatorError::InvalidInputs},
      {{in2(h10, l10), in2(h10, l10)}, inf, IndicatorError::NotEnoughData},
      {{in2(h10, l10), in2(h5, l5)}, 0.0, IndicatorError::InvalidOptions},
  };
  for (const Assets& c : assets) {
    auto r = by_asset::indicator_by_assets<2>(c.assets, {c.period});
    ASSERT_FALSE(r) << c.period;
    EXPECT_EQ(r.error(), c.error) << c.period;
  }

  // Option sets: the series against the largest period, then every period.
  namespace by_option = orvik::indicators::simd_indicators::by_option::fisher;
  struct Sets {
    Vec high, low;
    std::array<std::array<double, 1>, 4> sets;
    IndicatorError error;
  };
  const Sets sets[] = {
      {h10, l10, {{{3.0}, {NaN}, {11.0}, {2.0}}}, IndicatorError::NotEnoughData},
      {h10, l5, {{{3.0}, {0.5}, {4.0}, {2.0}}}, IndicatorError::InvalidInputs},
      {h10, l10, {{{3.0}, {4.0}, {-1.0}, {2.0}}}, IndicatorError::InvalidOptions},
      {h10, l10, {{{3.0}, {4.0}, {inf}, {2.0}}}, IndicatorError::NotEnoughData},
  };
  for (const Sets& c : sets) {
    auto r = by_option::indicator_by_options<4>(in2(c.high, c.low), c.sets);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

// ---- fisher: streaming and lanes ----------------------------------------------

// Streaming uses other scan widths than one call for periods 5 to 12 (and the
// lanes others again); on prices on a coarse grid, full of ties, every split
// continues the call bit for bit, the saved state included.
TEST(Fisher, StreamingEqualsOneCallAcrossTheScanWidths) {
  const orvik::test::Bars bars = orvik::test::make_bars(240, 5, 0.5);
  for (std::uint64_t p : {1u, 2u, 4u, 5u, 6u, 8u, 12u, 13u, 14u, 15u, 29u, 30u, 31u, 64u}) {
    SCOPED_TRACE(p);
    auto whole = fisher::indicator(in2(bars.high, bars.low), {double(p)});
    ASSERT_TRUE(whole);
    auto part = fisher::indicator(in2(head(bars.high, p + 3), head(bars.low, p + 3)), {double(p)});
    ASSERT_TRUE(part);
    Vec f = orvik::test::vec(part->outputs[0]), s = orvik::test::vec(part->outputs[1]);
    for (std::size_t from = p + 3; from < bars.size(); from += 17) {
      const std::size_t to = std::min(bars.size(), from + 17);
      const Vec h(bars.high.begin() + std::ptrdiff_t(from), bars.high.begin() + std::ptrdiff_t(to));
      const Vec l(bars.low.begin() + std::ptrdiff_t(from), bars.low.begin() + std::ptrdiff_t(to));
      auto more = part->state.batch_indicator(in2(h, l));
      ASSERT_TRUE(more);
      f = joined(f, (*more)[0]);
      s = joined(s, (*more)[1]);
    }
    expect_same(f, whole->outputs[0]);
    expect_same(s, whole->outputs[1]);
    EXPECT_EQ(orvik::json::to_json(part->state), orvik::json::to_json(whole->state));
  }
  fisher::IndicatorState st = fisher::indicator(in2(bars.high, bars.low), {5.0})->state;
  const std::string before = orvik::json::to_json(st);
  EXPECT_EQ(st.batch_indicator(in2({}, {})).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(st.batch_indicator(in2({1.0, 2.0}, {1.0})).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(orvik::json::to_json(st), before);
}

// The one-series calculation with lane_ln in place of log, bar by bar, its
// windows rescanned with the one-series scans (fisher::kScans).
std::vector<Vec> fisher_with_lane_ln(std::span<const double> high, std::span<const double> low, std::uint64_t p,
                                     fisher::State* final_state) {
  std::vector<Vec> out(2, Vec(high.size() - p + 1));
  fisher::State s = fisher::State::init_state(high, low, p, out[0], out[1]);
  orvik::indicators::rolling_extreme::with_width(fisher::kScans.width(p), [&](auto w) {
    for (std::size_t i = p; i < high.size(); ++i) {
      out[1][i - p + 1] = s.update<decltype(w)::value>(high[i], low[i], fisher::LaneLog{});
      out[0][i - p + 1] = s.fish;
    }
  });
  if (final_state != nullptr) *final_state = s;
  return out;
}

// The same as a calculation: its lines and its IndicatorState.
struct LaneLnCall {
  std::vector<Vec> outputs;
  fisher::IndicatorState state;
};
LaneLnCall fisher_with_lane_ln(const Inputs<2>& in, std::uint64_t p) {
  LaneLnCall c;
  c.outputs = fisher_with_lane_ln(in[0], in[1], p, &c.state.state);
  c.state.period = p;
  return c;
}

TEST(Fisher, EveryLaneIsTheOneSeriesStepWithLaneLn) {
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::fisher;
  namespace by_option = orvik::indicators::simd_indicators::by_option::fisher;
  // Assets of different lengths (lanes join mid-series and regroup), periods
  // on both sides of the lanes' scan switch (14/15), ties from a coarse grid.
  std::vector<orvik::test::Bars> bars;
  for (unsigned i = 0; i < 16; ++i) bars.push_back(orvik::test::make_bars(60 + 23 * i, 10 + i, 0.25));
  for (double period : {1.0, 3.0, 14.0, 15.0, 40.0}) {
    SCOPED_TRACE(period);
    const auto p = std::uint64_t(period);
    std::array<Inputs<2>, 16> assets;
    for (std::size_t i = 0; i < 16; ++i) assets[i] = in2(bars[15 - i].high, bars[15 - i].low);
    auto r = by_asset::indicator_by_assets<16>(assets, {period});
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 16; ++i) {
      fisher::State expect;
      expect_same(r->outputs[i], fisher_with_lane_ln(bars[15 - i].high, bars[15 - i].low, p, &expect),
                  "asset " + std::to_string(i));
      EXPECT_EQ(orvik::json::to_json(r->states[i].state), orvik::json::to_json(expect));
      // Against the C library's log: the same but for the last bits.
      auto one = fisher::indicator(assets[i], {period});
      for (std::size_t k = 0; k < one->outputs[0].size(); ++k)
        EXPECT_NEAR(r->outputs[i][0][k], one->outputs[0][k], 5e-14);
    }
  }
  // Option sets: periods 13/14 (the lanes' scan switch), 1, 2.9 and others.
  const orvik::test::Bars b = orvik::test::make_bars(300, 31, 0.25);
  const std::array<std::array<double, 1>, 8> sets = {{{13.0}, {14.0}, {1.0}, {2.9}, {40.0}, {5.0}, {14.0}, {90.0}}};
  auto r = by_option::indicator_by_options<8>(in2(b.high, b.low), sets);
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < 8; ++i) {
    fisher::State expect;
    expect_same(r->outputs[i], fisher_with_lane_ln(b.high, b.low, std::uint64_t(sets[i][0]), &expect),
                "set " + std::to_string(i));
    EXPECT_EQ(orvik::json::to_json(r->states[i].state), orvik::json::to_json(expect));
    EXPECT_EQ(r->states[i].period, std::uint64_t(sets[i][0]));
  }
}

// The frames' lanes keep their own trackers and rescan a window only when
// its extreme leaves it (single values up to period 14 over assets, 13 over
// option sets, blocks of 8 beyond; a window holding a NaN as the one-series
// path rescans it). Each lane gives the one-series step with lane_ln, its
// state included, and the extreme rows (the path the Python forms take) the
// same bits: walks, ties, missing bars and a still stretch; periods on both
// sides of every switch of scans and a long one; assets of different
// lengths, one of exactly the period; option sets sharing a period and not.
// Every state, saved and read back, continues as that state does.
TEST(Fisher, OwnTrackersGiveTheLaneLnStepAndTheRowsValues) {
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::fisher;
  namespace by_option = orvik::indicators::simd_indicators::by_option::fisher;
  using orvik::test::Shape;
  constexpr std::size_t kMore = 40;  // bars each state continues over
  for (const Shape shape : orvik::test::kShapes) {
    for (const std::uint64_t p : {1, 4, 5, 13, 14, 15, 29, 30, 64}) {
      const std::string what = std::string(orvik::test::name_of(shape)) + ", period " + std::to_string(p);
      const double period = static_cast<double>(p);
      const std::array<std::size_t, 4> lengths{10 * p + 90, 10 * p + 77, p, 10 * p + 103};
      std::array<orvik::test::Bars, 4> bars;
      std::array<Inputs<2>, 4> assets, more;
      for (std::size_t a = 0; a < 4; ++a) {
        bars[a] = orvik::test::shaped_bars(lengths[a] + kMore, unsigned(17 + a), shape);
        assets[a] = bars[a].hl(0, lengths[a]);
        more[a] = bars[a].hl(lengths[a]);
      }
      auto own = by_asset::indicator_by_assets<4>(assets, {period});
      auto rows = by_asset::indicator_by_assets_extreme_rows<4>(assets, {period});
      ASSERT_TRUE(own && rows) << what;
      orvik::test::expect_same_lanes(*own, *rows, what + ", assets against rows");
      for (std::size_t a = 0; a < 4; ++a) {
        const LaneLnCall one = fisher_with_lane_ln(assets[a], p);
        orvik::test::expect_lane_is(*own, a, one, what + ", asset " + std::to_string(a));
        orvik::test::expect_continues_as(own->states[a], one.state, more[a], std::nullopt,
                                         what + ", asset " + std::to_string(a));
      }

      const std::array<std::array<double, 1>, 8> sets{{{period}, {14}, {13}, {1}, {period}, {15}, {5}, {40}}};
      auto own_sets = by_option::indicator_by_options<8>(assets[3], sets);
      auto rows_sets = by_option::indicator_by_options_extreme_rows<8>(assets[3], sets);
      ASSERT_TRUE(own_sets && rows_sets) << what;
      orvik::test::expect_same_lanes(*own_sets, *rows_sets, what + ", option sets against rows");
      for (std::size_t k = 0; k < 8; ++k) {
        const LaneLnCall one = fisher_with_lane_ln(assets[3], std::uint64_t(sets[k][0]));
        orvik::test::expect_lane_is(*own_sets, k, one, what + ", set " + std::to_string(k));
        orvik::test::expect_continues_as(own_sets->states[k], one.state, more[3], std::nullopt,
                                         what + ", set " + std::to_string(k));
      }
    }
  }
}

// The frames check as the rows' forms do, in the same order: each failing
// call of a grid gives the same error on both paths.
TEST(Fisher, OwnTrackersFailAsTheRowsForms) {
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::fisher;
  namespace by_option = orvik::indicators::simd_indicators::by_option::fisher;
  const orvik::test::Bars b = orvik::test::make_bars(30, 3);
  const Vec short_low(b.low.begin(), b.low.end() - 1), empty;
  for (const double period : {0.5, 1.0, 14.0, NaN, 1e20, -3.0, 31.0})
    for (const Vec* low : {&b.low, &short_low, &empty}) {
      SCOPED_TRACE(::testing::Message() << "period " << period << ", low length " << low->size());
      const std::array<Inputs<2>, 2> assets{in2(b.high, b.low), in2(b.high, *low)};
      auto own = by_asset::indicator_by_assets<2>(assets, {period});
      auto rows = by_asset::indicator_by_assets_extreme_rows<2>(assets, {period});
      ASSERT_EQ(own.has_value(), rows.has_value());
      if (!own) {
        EXPECT_EQ(own.error(), rows.error());
      }
      const std::array<std::array<double, 1>, 2> sets{{{14}, {period}}};
      auto own_sets = by_option::indicator_by_options<2>(assets[1], sets);
      auto rows_sets = by_option::indicator_by_options_extreme_rows<2>(assets[1], sets);
      ASSERT_EQ(own_sets.has_value(), rows_sets.has_value());
      if (!own_sets) {
        EXPECT_EQ(own_sets.error(), rows_sets.error());
      }
    }
}

TEST(Fisher, LanesOfShortAssetsAndEqualAssets) {
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::fisher;
  // Lengths 10 and 7 under period 3: 8 and 5 cells; an asset of exactly the
  // period never runs in lanes and comes back as seeded.
  const orvik::test::Bars a = orvik::test::make_bars(10, 41), b = orvik::test::make_bars(7, 42);
  const orvik::test::Bars c = orvik::test::make_bars(3, 43);
  auto r = by_asset::indicator_by_assets<4>({in2(a.high, a.low), in2(b.high, b.low), in2(c.high, c.low),
                                             in2(a.high, a.low)},
                                            {3.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][0].size(), 8u);
  EXPECT_EQ(r->outputs[1][0].size(), 5u);
  EXPECT_EQ(r->outputs[2][0].size(), 1u);
  expect_same(r->outputs[0], r->outputs[3]);
  EXPECT_EQ(orvik::json::to_json(r->states[0]), orvik::json::to_json(r->states[3]));
  EXPECT_EQ(orvik::json::to_json(r->states[2]), orvik::json::to_json(fisher::indicator(in2(c.high, c.low), {3.0})->state));
}

TEST(Fisher, NaNPricesGiveNaNInLanesAsInOneSeries) {
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::fisher;
  orvik::test::Bars a = orvik::test::make_bars(80, 51);
  const orvik::test::Bars b = orvik::test::make_bars(80, 52);
  a.high[40] = NaN;
  auto r = by_asset::indicator_by_assets<2>({in2(a.high, a.low), in2(b.high, b.low)}, {10.0});
  auto one = fisher::indicator(in2(a.high, a.low), {10.0});
  ASSERT_TRUE(r && one);
  for (std::size_t k = 0; k < one->outputs[0].size(); ++k) {
    const bool after = k + 9 >= 40;
    EXPECT_EQ(std::isnan(r->outputs[0][0][k]), after) << k;
    EXPECT_EQ(std::isnan(one->outputs[0][k]), after) << k;
    EXPECT_EQ(std::isnan(r->outputs[0][1][k]), k + 9 >= 41) << k;
  }
  for (double v : r->outputs[1][0]) EXPECT_FALSE(std::isnan(v));
}

// ---- fisher: saved states ----------------------------------------------------

TEST(Fisher, BrokenSavedStatesAreRefused) {
  const orvik::test::Bars b = orvik::test::make_bars(30, 61);
  auto r = fisher::indicator(in2(b.high, b.low), {4.0});
  ASSERT_TRUE(r);
  fisher::IndicatorState good = r->state;
  good.state.min_state.trail = 1;
  good.state.max_state.trail = 2;
  ASSERT_TRUE(orvik::json::from_json<fisher::IndicatorState>(orvik::json::to_json(good)));

  struct Case {
    const char* what;
    void (*breaks)(fisher::IndicatorState&);
  };
  const Case cases[] = {
      {"vals one longer", [](fisher::IndicatorState& s) { s.state.buffer.vals.push_back(1.0); }},
      {"vals of the ring layout", [](fisher::IndicatorState& s) { s.state.buffer.vals.resize(4); }},
      {"capacity beside the period", [](fisher::IndicatorState& s) { s.period = 5; }},
      {"period 0 and capacity 0",
       [](fisher::IndicatorState& s) {
         s.period = 0;
         s.state.buffer.capacity = 0;
         s.state.buffer.vals.clear();
         s.state.buffer.index = s.state.buffer.prev_idx = s.state.buffer.count = 0;
       }},
      {"index at the capacity", [](fisher::IndicatorState& s) { s.state.buffer.index = 4; }},
      {"prev_idx at the capacity", [](fisher::IndicatorState& s) { s.state.buffer.prev_idx = 4; }},
      {"count 0", [](fisher::IndicatorState& s) { s.state.buffer.count = 0; }},
      {"count past the capacity", [](fisher::IndicatorState& s) { s.state.buffer.count = 5; }},
      {"min trail at the count", [](fisher::IndicatorState& s) { s.state.min_state.trail = 4; }},
      {"max trail past the count",
       [](fisher::IndicatorState& s) {
         s.state.buffer.count = 2;
         s.state.max_state.trail = 2;
       }},
  };
  for (const Case& c : cases) {
    fisher::IndicatorState bad = good;
    c.breaks(bad);
    EXPECT_FALSE(orvik::json::from_json<fisher::IndicatorState>(orvik::json::to_json(bad))) << c.what;
  }
  // A partly filled window within its capacity is accepted and advances safely.
  fisher::IndicatorState partial = good;
  partial.state.buffer.count = 2;
  partial.state.buffer.index = 2;
  partial.state.min_state.trail = partial.state.max_state.trail = 1;
  auto back = orvik::json::from_json<fisher::IndicatorState>(orvik::json::to_json(partial));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->batch_indicator(in2(b.high, b.low)));

  // The buffer's reader keeps the later of a repeated key.
  std::string text = orvik::json::to_json(good);
  const std::string key = "\"capacity\":4,";
  text.insert(text.find(key), "\"capacity\":9,");
  auto twice = orvik::json::from_json<fisher::IndicatorState>(text);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->state.buffer.capacity, 4u);
}

// ---- ccfisher --------------------------------------------------------------

Vec closes(std::size_t n, unsigned seed) { return orvik::test::make_bars(n, seed).close; }

TEST(CcFisher, AlphaRuleAndCheckOrders) {
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::ccfisher;
  namespace by_option = orvik::indicators::simd_indicators::by_option::ccfisher;
  const Vec x55 = closes(55, 1), x56 = closes(56, 1), x90 = closes(90, 2);
  struct Case {
    double alpha;
    bool valid;
  };
  const Case cases[] = {{0.0, true},    {-0.0, true},   {0.5, true}, {0.999, true}, {1.0, false},
                        {-0.1, false},  {1.5, false},   {NaN, false}, {orvik::test::Inf, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    const IndicatorError bad = IndicatorError::InvalidOptions;
    EXPECT_EQ(ccf::indicator(in1(x55), {c.alpha}).error(), c.valid ? IndicatorError::NotEnoughData : bad);
    EXPECT_EQ(bool(ccf::indicator(in1(x56), {c.alpha})), c.valid);
    EXPECT_EQ(by_asset::indicator_by_assets<2>({in1(x90), in1(x55)}, {c.alpha}).error(),
              c.valid ? IndicatorError::NotEnoughData : bad);
    EXPECT_EQ(bool(by_asset::indicator_by_assets<2>({in1(x90), in1(x56)}, {c.alpha})), c.valid);
    for (std::size_t pos = 0; pos < 4; ++pos) {
      std::array<std::array<double, 1>, 4> sets = {{{0.0}, {0.07}, {0.5}, {0.3}}};
      sets[pos][0] = c.alpha;
      EXPECT_EQ(by_option::indicator_by_options<4>(in1(x55), sets).error(),
                c.valid ? IndicatorError::NotEnoughData : bad);
      EXPECT_EQ(bool(by_option::indicator_by_options<4>(in1(x90), sets)), c.valid);
    }
  }
  // The stored multipliers: α = 0.5 gives (0.75 · 0.75, 1.0, 0.25); α = 0
  // (either sign) zeros, and −0.0 is kept.
  auto half = ccf::indicator(in1(x56), {0.5});
  EXPECT_EQ(half->state.multipliers, cc::Multipliers(0.5625, 1.0, 0.25));
  auto neg = ccf::indicator(in1(x90), {-0.0});
  auto zero = ccf::indicator(in1(x90), {0.0});
  EXPECT_EQ(neg->state.multipliers, cc::Multipliers(0.0, 0.0, 0.0));
  EXPECT_TRUE(std::signbit(neg->state.alpha));
  expect_same(neg->outputs, zero->outputs);
  // The adaptive factor 0.5 (a smoothed period of 3 or below) gives α =
  // 0.5's weights; a NaN period NaN weights.
  for (double sp : {0.0, 3.0}) {
    const cc::Weights<double> w = tm::AdaptiveWeights{}(sp);
    EXPECT_TRUE(same_bits(w.k0, 0.5625) && same_bits(w.k1, 1.0) && same_bits(w.neg_k2, -0.25)) << sp;
  }
  const cc::Weights<double> none = tm::AdaptiveWeights{}(NaN);
  EXPECT_TRUE(std::isnan(none.k0) && std::isnan(none.k1) && std::isnan(none.neg_k2));
}

// The bar on a one-series State with Math, the homodyne step with `atan`.
template <class Math, class Atan>
ccf::Bar<double> bar(ccf::State& s, double x, double alpha, const Atan& atan) {
  if (ccf::adaptive(alpha)) return ccf::step<double, Math>(s, x, tm::AdaptiveWeights{}, atan);
  return ccf::step<double, Math>(s, x, tm::FixedWeights<double>{cc::weights(ccf::multipliers(alpha))}, atan);
}

// The warm-up bar by bar from its building blocks: the cycle's seed over bars 0 .. 5,
// the Fisher part from bar 6 with the homodyne smoothed period at 0 until
// its warm-up measures one at bar 21, the whole bar from bar 22. Returns the
// fisher values of bars 0 .. n − 1 (0 before bar 6).
Vec ccfisher_by_hand(const Vec& x, double alpha) {
  ccf::State s;
  s.cc = cc::State::seed_warmup(x);
  s.hd = hd::State::init_state(x);
  const cc::Weights<double> fixed = cc::weights(ccf::multipliers(alpha));
  Vec fish(x.size(), 0.0);
  for (std::size_t i = 6; i < x.size(); ++i) {
    if (i < 22) {
      const double sp = i < 21 ? 0.0 : s.hd.smooth_period;
      const cc::Weights<double> w = alpha == 0.0 ? tm::AdaptiveWeights{}(sp) : fixed;
      ccf::fisher_of<double, ccf::OneSeries>(tm::settle_peak(s.pk, tm::cycle_step(s.cc, x[i], w)), s.val1, s.fish);
    } else {
      bar<ccf::OneSeries>(s, x[i], alpha, hd::LibmAtan{});
    }
    fish[i] = s.fish;
  }
  return fish;
}

TEST(CcFisher, WarmUpSignalAndStreaming) {
  const Vec x = closes(160, 3);
  for (double alpha : {0.0, 0.07, 0.5}) {
    SCOPED_TRACE(alpha);
    auto whole = ccf::indicator(in1(x), {alpha}, kAllFlags);
    ASSERT_TRUE(whole);
    const Vec by_hand = ccfisher_by_hand(x, alpha);
    expect_same(whole->outputs[0], tail(by_hand, 55));
    // signal[0] is bar 54's value, never part of fisher; then the fisher before.
    EXPECT_TRUE(same_bits(whole->outputs[1][0], by_hand[54]));
    expect_same(tail(whole->outputs[1], 1), head(whole->outputs[0], whole->outputs[0].size() - 1));

    // 56 values give one cell in every line; streaming the rest continues
    // bit for bit, state included.
    auto first = ccf::indicator(in1(head(x, 56)), {alpha}, kAllFlags);
    ASSERT_TRUE(first);
    for (const auto& line : first->outputs) EXPECT_EQ(line.size(), 1u);
    std::vector<Vec> acc = orvik::test::vecs(first->outputs);
    for (std::size_t from = 56; from < x.size(); from += 31) {
      auto more = first->state.batch_indicator(in1(Vec(x.begin() + std::ptrdiff_t(from),
                                                        x.begin() + std::ptrdiff_t(std::min(x.size(), from + 31)))),
                                               kAllFlags);
      ASSERT_TRUE(more);
      for (std::size_t k = 0; k < 5; ++k) acc[k] = joined(acc[k], (*more)[k]);
    }
    expect_same(acc, whole->outputs);
    EXPECT_EQ(orvik::json::to_json(first->state), orvik::json::to_json(whole->state));
    const std::string before = orvik::json::to_json(first->state);
    EXPECT_EQ(first->state.batch_indicator(in1({})).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(orvik::json::to_json(first->state), before);
  }
  // Selection: flags 0, 1, 2 select trendmode, cycle and peak; more are ignored.
  constexpr bool only_cycle[2] = {false, true};
  constexpr bool four[4] = {true, true, true, true};
  auto c = ccf::indicator(in1(x), {0.07}, std::span<const bool>(only_cycle));
  auto all = ccf::indicator(in1(x), {0.07}, std::span<const bool>(four));
  ASSERT_TRUE(c && all);
  EXPECT_TRUE(c->outputs[2].empty() && c->outputs[4].empty());
  EXPECT_EQ(c->outputs[3].size(), x.size() - 55);
  for (const auto& line : all->outputs) EXPECT_EQ(line.size(), x.size() - 55);
}

TEST(CcFisher, ConstantSeriesStaysAtZeroInEveryForm) {
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::ccfisher;
  namespace by_option = orvik::indicators::simd_indicators::by_option::ccfisher;
  const Vec x(120, 42.5);
  const Vec zeros(120 - 55, 0.0);
  auto one = ccf::indicator(in1(x), {0.0}, kAllFlags);
  auto assets = by_asset::indicator_by_assets<2>({in1(x), in1(x)}, {0.0}, kAllFlags);
  auto sets = by_option::indicator_by_options<2>(in1(x), {{{0.0}, {0.3}}}, kAllFlags);
  ASSERT_TRUE(one && assets && sets);
  for (const auto* lines : {&one->outputs, &assets->outputs[1], &sets->outputs[0], &sets->outputs[1]})
    for (const auto& line : *lines) expect_same(line, zeros);
}

TEST(CcFisher, NaNPriceGivesNaNInLanesAsInOneSeries) {
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::ccfisher;
  namespace by_option = orvik::indicators::simd_indicators::by_option::ccfisher;
  Vec x = closes(140, 4);
  x[90] = NaN;
  const Vec y = closes(140, 5);
  auto one = ccf::indicator(in1(x), {0.0}, kAllFlags);
  auto assets = by_asset::indicator_by_assets<2>({in1(x), in1(y)}, {0.0}, kAllFlags);
  auto sets = by_option::indicator_by_options<2>(in1(x), {{{0.0}, {0.2}}}, kAllFlags);
  ASSERT_TRUE(one && assets && sets);
  for (const auto* lines : {&one->outputs, &assets->outputs[0], &sets->outputs[0], &sets->outputs[1]}) {
    const auto& o = *lines;
    for (std::size_t k = 0; k < o[0].size(); ++k) {
      const std::size_t bar = k + 55;
      EXPECT_EQ(std::isnan(o[0][k]), bar >= 90) << bar;
      EXPECT_EQ(std::isnan(o[1][k]), bar >= 91) << bar;
      EXPECT_EQ(std::isnan(o[3][k]), bar >= 90) << bar;
      EXPECT_EQ(std::isnan(o[2][k]), bar >= 90) << bar;  // trendmode: no flag
      EXPECT_EQ(std::isnan(o[4][k]), bar >= 90) << bar;  // nor a peak
    }
  }
  for (double v : assets->outputs[1][0]) EXPECT_FALSE(std::isnan(v));
}

// The one-series calculation with the lanes' routines, from a seeded state.
std::vector<Vec> ccfisher_with(const Vec& x, double alpha, bool lane_atan, ccf::State* final_state) {
  const std::size_t n = x.size() - 55;
  std::vector<Vec> out(5, Vec(n));
  ccf::Lines lines;
  for (std::size_t k = 0; k < 5; ++k) lines[k] = out[k];
  ccf::State s = ccf::State::init_state(x, lines, alpha);
  for (std::size_t i = 56; i < x.size(); ++i) {
    const ccf::Bar<double> b = lane_atan ? bar<ccf::LaneMath>(s, x[i], alpha, simd::LaneAtan{})
                                         : bar<ccf::LaneMath>(s, x[i], alpha, hd::LibmAtan{});
    const double v[5] = {b.fisher, b.signal, b.trendmode, b.cycle, b.peak};
    for (std::size_t k = 0; k < 5; ++k) out[k][i - 55] = v[k];
  }
  if (final_state != nullptr) *final_state = s;
  return out;
}

TEST(CcFisher, EveryLaneIsTheOneSeriesBarWithTheLanesRoutines) {
  namespace by_asset = orvik::indicators::simd_indicators::by_asset::ccfisher;
  namespace by_option = orvik::indicators::simd_indicators::by_option::ccfisher;
  // Assets of different lengths, so lanes join each other mid-series.
  std::vector<Vec> xs;
  for (unsigned i = 0; i < 16; ++i) xs.push_back(closes(80 + 21 * i, 70 + i));
  for (double alpha : {0.0, 0.07}) {
    SCOPED_TRACE(alpha);
    std::array<Inputs<1>, 16> assets;
    for (std::size_t i = 0; i < 16; ++i) assets[i] = in1(xs[(i * 7) % 16]);
    auto r = by_asset::indicator_by_assets<16>(assets, {alpha}, kAllFlags);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 16; ++i) {
      ccf::State expect;
      expect_same(r->outputs[i], ccfisher_with(xs[(i * 7) % 16], alpha, true, &expect), "asset " + std::to_string(i));
      ccf::IndicatorState a = r->states[i], b{alpha, ccf::multipliers(alpha), expect};
      const Vec more = closes(40, 200 + unsigned(i));
      expect_same(*a.batch_indicator(in1(more), kAllFlags), *b.batch_indicator(in1(more), kAllFlags));
    }
  }
  // Option sets mixing the adaptive mode and fixed α: the homodyne part on
  // the C library's atan, so the cycle, the peak and trendmode are the
  // one-series values exactly.
  const Vec x = closes(400, 90);
  const std::array<std::array<double, 1>, 8> sets = {{{0.0}, {0.07}, {-0.0}, {0.5}, {0.07}, {0.0}, {0.9}, {0.2}}};
  auto r = by_option::indicator_by_options<8>(in1(x), sets, kAllFlags);
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < 8; ++i) {
    ccf::State expect;
    expect_same(r->outputs[i], ccfisher_with(x, sets[i][0], false, &expect), "set " + std::to_string(i));
    auto one = ccf::indicator(in1(x), sets[i], kAllFlags);
    for (std::size_t k = 2; k < 5; ++k) expect_same(r->outputs[i][k], one->outputs[k], "set " + std::to_string(i));
    for (std::size_t k = 0; k < 2; ++k)
      for (std::size_t c = 0; c < one->outputs[k].size(); ++c)
        EXPECT_NEAR(r->outputs[i][k][c], one->outputs[k][c], 1e-12);
    EXPECT_EQ(orvik::json::to_json(r->states[i].state.hd), orvik::json::to_json(one->state.state.hd));
    EXPECT_EQ(r->states[i].multipliers, ccf::multipliers(sets[i][0]));
  }
  // Equal α, equal lanes.
  expect_same(r->outputs[1], r->outputs[4]);
}

TEST(CcFisher, BrokenSavedStatesAreRefused) {
  auto r = ccf::indicator(in1(closes(90, 6)), {0.0});
  ASSERT_TRUE(r);
  const std::string good = orvik::json::to_json(r->state);
  ASSERT_TRUE(orvik::json::from_json<ccf::IndicatorState>(good));
  struct Case {
    const char* what;
    void (*breaks)(ccf::IndicatorState&);
  };
  const Case cases[] = {
      {"cycle ring not full", [](ccf::IndicatorState& s) { s.state.cc.smooth_buf.count = 2; }},
      {"cycle ring index past it", [](ccf::IndicatorState& s) { s.state.cc.price_buf.index = 4; }},
      {"homodyne ring not full", [](ccf::IndicatorState& s) { s.state.hd.detrender_buf.count = 6; }},
      {"homodyne ring index past it", [](ccf::IndicatorState& s) { s.state.hd.iq1_buf.index = 7; }},
  };
  for (const Case& c : cases) {
    ccf::IndicatorState bad = r->state;
    c.breaks(bad);
    EXPECT_FALSE(orvik::json::from_json<ccf::IndicatorState>(orvik::json::to_json(bad))) << c.what;
  }
  // A restored non-zero α runs the fixed mode with whatever multipliers it carries.
  ccf::IndicatorState fixed = r->state;
  fixed.alpha = 0.3;
  fixed.multipliers = {1.0, 0.0, 0.0};
  auto back = orvik::json::from_json<ccf::IndicatorState>(orvik::json::to_json(fixed));
  ASSERT_TRUE(back);
  const Vec more = closes(20, 7);
  expect_same(*back->batch_indicator(in1(more)), *fixed.batch_indicator(in1(more)));
}

}  // namespace

}  // namespace test_fisher_transforms
