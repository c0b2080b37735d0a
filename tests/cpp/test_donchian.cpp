// Donchian channel and vertical horizontal filter: both one-series
// calculations against brute-force restatements across the scan bounds, the
// worked values, streaming and saved states with their checks, and the lane
// frames against the one-series path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "indicators/donchianchannel.hpp"
#include "fault.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/vhf_simd.hpp"
#include "indicators/vhf.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(donchianchannel)
ORVIK_BATCH_FORMS(vhf)
// The paths the Python forms take, beside the engine's frames.
ORVIK_BATCH_FORMS_AS(donchianchannel, indicator_by_assets_one_series, indicator_by_options_rows_or_one_series)
ORVIK_BATCH_FORMS_AS(vhf, indicator_by_assets_one_series, indicator_by_options_rows_or_one_series)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_donchian {

using namespace orvik;
namespace dc = indicators::donchianchannel;
namespace vhf = indicators::vhf;
namespace si = indicators::simd_indicators;
using indicator_types::Inputs;
using types::IndicatorError;
using Vec = std::vector<double>;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Quarter-rounded random walk: windows often hold equal values, so the
// newest-occurrence rule is exercised.
Vec walk(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  Vec v;
  double c = 100.0;
  for (std::size_t i = 0; i < n; ++i) {
    c = std::round((c + step(rng)) * 4.0) / 4.0;
    v.push_back(c);
  }
  return v;
}

struct Bars {
  Vec high, low;
  Inputs<2> inputs() const { return {high, low}; }
};

Bars bars(std::size_t n, unsigned seed) {
  Bars b{walk(n, seed), {}};
  const Vec d = walk(n, seed + 1000);
  for (std::size_t i = 0; i < n; ++i) b.low.push_back(b.high[i] - std::fabs(d[i] - 100.0) * 0.25);
  return b;
}

// (value, age of its newest occurrence) of the window of p values ending at t.
template <class Better>
std::pair<double, std::uint64_t> extreme(const Vec& x, std::size_t t, std::size_t p, Better better) {
  std::size_t best = t + 1 - p;
  for (std::size_t j = best; j <= t; ++j)
    if (!better(x[best], x[j])) best = j;  // ties go to the newer bar
  return {x[best], t - best};
}
const auto kLess = [](double a, double b) { return a < b; };
const auto kGreater = [](double a, double b) { return a > b; };

template <class S>
std::string js(const S& s) {
  return json::to_json(s);
}

template <class S>
S read(const std::string& text) {
  auto r = json::from_json<S>(text);
  EXPECT_TRUE(r.has_value()) << text;
  return *r;
}

template <class S>
std::string refusal(const std::string& text) {
  auto r = json::from_json<S>(text);
  return r ? std::string("accepted") : r.error().message;
}

// The saved form: `good` reads back to itself, the array form reads like
// it, an object without `field` names it, and every state in `bad` that would
// let streaming read outside its lists, or keep an extreme that has left its
// window, is refused by the reader.
template <class S>
void expect_saved_form(const std::string& good, const std::string& array_form, const std::string& without,
                       const std::string& field, std::initializer_list<const char*> bad) {
  EXPECT_EQ(js(read<S>(good)), good);
  EXPECT_EQ(js(read<S>(array_form)), good);
  EXPECT_NE(refusal<S>(without).find("missing field `" + field + "`"), std::string::npos);
  for (const char* b : bad) EXPECT_NE(refusal<S>(b).find("invalid state"), std::string::npos) << b;
}

// Every lane of a batch result against the one-series call `one(i)`.
template <class Batch, class One>
void expect_lanes_match(const Batch& r, std::size_t lanes, One&& one) {
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < lanes; ++i) {
    auto o = one(i);
    ASSERT_TRUE(o);
    EXPECT_EQ(r->outputs[i], o->outputs) << i;
    EXPECT_EQ(js(r->states[i]), js(o->state)) << i;
  }
}

// ---- Donchian channel -----------------------------------------------------

TEST(DonchianChannel, SlidingExtremesAcrossEveryScanBound) {
  const Bars b = bars(300, 7);
  for (std::size_t p : {1, 2, 5, 14, 15, 17, 20, 21, 22, 26, 27, 50, 51, 57, 60, 300}) {
    auto r = dc::indicator(b.inputs(), {double(p)});
    ASSERT_TRUE(r) << p;
    const auto& out = r->outputs;
    ASSERT_EQ(out[0].size(), 300 - p + 1);
    for (std::size_t t = p - 1; t < 300; ++t) {
      const auto lo = extreme(b.low, t, p, kLess), hi = extreme(b.high, t, p, kGreater);
      const std::size_t i = t - p + 1;
      ASSERT_EQ(out[0][i], lo.first) << p << " " << t;
      ASSERT_EQ(out[2][i], hi.first) << p << " " << t;
      ASSERT_EQ(out[1][i], (lo.first + hi.first) * 0.5);
    }
    const auto lo = extreme(b.low, 299, p, kLess), hi = extreme(b.high, 299, p, kGreater);
    EXPECT_EQ(r->state.state.min_state.trail, lo.second) << p;
    EXPECT_EQ(r->state.state.max_state.trail, hi.second) << p;
    EXPECT_EQ(r->state.high.size(), p - 1);
    EXPECT_EQ(r->state.periods, (dc::Periods{p, p - 1}));
  }
}

TEST(DonchianChannel, WorkedValuesAndTies) {
  // Lows 3, 1, 1, 2 under period 4: the newer 1 is held, one bar old.
  auto r = dc::indicator({Vec{5, 5, 5, 5}, Vec{3, 1, 1, 2}}, {4.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], Vec{1});
  EXPECT_EQ(r->state.state.min_state.trail, 1u);
  EXPECT_EQ(r->state.state.max_state.trail, 0u);  // ties with the newest high
  // Period 1: the bars themselves, no kept bars, both trails 0.
  r = dc::indicator({Vec{4, 6}, Vec{1, 2}}, {1.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs, (indicator_types::Outputs{{1, 2}, {2.5, 4}, {4, 6}}));
  EXPECT_EQ(js(r->state), R"({"high":[],"low":[],"state":{"min_state":{"min":2.0,"trail":0},"max_state":{"max":6.0,"trail":0}},"periods":[1,0]})");
  // 2.9 works as 2.
  r = dc::indicator({Vec{1, 3, 2}, Vec{0, 1, 1}}, {2.9});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[2], (Vec{3, 3}));
}

TEST(DonchianChannel, RefusalsInOrder) {
  const Vec h{1, 2, 3}, l{0, 1, 2}, l2{0, 1};
  struct Case { Vec high, low; double period; IndicatorError e; };
  for (const Case& c : {Case{h, l, 0.99, IndicatorError::InvalidOptions}, Case{h, l, -3, IndicatorError::InvalidOptions},
                        Case{h, l, NaN, IndicatorError::InvalidOptions}, Case{h, l, kInf, IndicatorError::NotEnoughData},
                        Case{h, l, 4, IndicatorError::NotEnoughData}, Case{h, l2, 4, IndicatorError::NotEnoughData},
                        Case{h, l2, 2, IndicatorError::InvalidInputs}}) {
    auto r = dc::indicator({c.high, c.low}, {c.period});
    ASSERT_FALSE(r) << c.period;
    EXPECT_EQ(r.error(), c.e) << c.period;
  }
}

TEST(DonchianChannel, StreamingAndSavedStatesContinueTheWholeCall) {
  const Bars b = bars(200, 11);
  for (double p : {5.0, 20.0, 60.0}) {
    auto whole = dc::indicator(b.inputs(), {p});
    ASSERT_TRUE(whole);
    auto part = dc::indicator({std::span(b.high).first(80), std::span(b.low).first(80)}, {p});
    ASSERT_TRUE(part);
    dc::IndicatorState st = part->state;
    std::size_t at = 80;
    for (std::size_t m : {1, 19, 100}) {
      st = read<dc::IndicatorState>(js(st));
      auto out = st.batch_indicator({std::span(b.high).subspan(at, m), std::span(b.low).subspan(at, m)});
      ASSERT_TRUE(out);
      for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < m; ++i)
          ASSERT_EQ((*out)[k][i], whole->outputs[k][at - std::size_t(p) + 1 + i]) << p;
      at += m;
    }
    EXPECT_EQ(js(st), js(whole->state));
    // Refused batches leave the state as it was.
    const std::string before = js(st);
    EXPECT_EQ(st.batch_indicator({Vec{}, Vec{1.0}}).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(st.batch_indicator({Vec{1, 2, 3}, Vec{1, 2}}).error(), IndicatorError::InvalidInputs);
    EXPECT_EQ(js(st), before);
  }
}

TEST(DonchianChannel, SavedStateReaderAndChecks) {
  expect_saved_form<dc::IndicatorState>(
      R"({"high":[1.0,2.0],"low":[0.0,1.0],"state":{"min_state":{"min":0.0,"trail":2},"max_state":{"max":2.0,"trail":0}},"periods":[3,2]})",
      R"([[1,2],[0,1],[{"min":0,"trail":2},[2,0]],[3,2]])", R"({"high":[],"low":[],"periods":[1,0]})", "state", {
           R"({"high":[1,2],"low":[0,1],"state":{"min_state":{"min":0,"trail":0},"max_state":{"max":2,"trail":0}},"periods":[0,18446744073709551615]})",
           R"({"high":[1,2],"low":[0,1],"state":{"min_state":{"min":0,"trail":0},"max_state":{"max":2,"trail":0}},"periods":[3,1]})",
           R"({"high":[1],"low":[0,1],"state":{"min_state":{"min":0,"trail":0},"max_state":{"max":2,"trail":0}},"periods":[3,2]})",
           R"({"high":[1,2],"low":[0],"state":{"min_state":{"min":0,"trail":0},"max_state":{"max":2,"trail":0}},"periods":[3,2]})",
           R"({"high":[1,2],"low":[0,1],"state":{"min_state":{"min":0,"trail":3},"max_state":{"max":2,"trail":0}},"periods":[3,2]})",
           R"({"high":[1,2],"low":[0,1],"state":{"min_state":{"min":0,"trail":0},"max_state":{"max":2,"trail":3}},"periods":[3,2]})",
      });
}

template <std::size_t N>
void donchian_assets_match(std::size_t p) {
  std::array<Bars, N> data;
  std::array<Inputs<2>, N> in;
  for (std::size_t a = 0; a < N; ++a) {
    data[a] = bars(p + 40 + 37 * a, unsigned(a + 3 * N));
    in[a] = data[a].inputs();
  }
  SCOPED_TRACE(p);
  expect_lanes_match(si::by_asset::donchianchannel::indicator_by_assets<N>(in, {double(p)}), N,
                     [&](std::size_t a) { return dc::indicator(in[a], {double(p)}); });
}

TEST(DonchianChannelLanes, AssetsEqualTheOneSeriesCalculation) {
  for (std::size_t p : {1, 3, 20, 21, 22, 26, 27, 60}) {
    donchian_assets_match<2>(p);
    donchian_assets_match<4>(p);
    donchian_assets_match<8>(p);
    donchian_assets_match<16>(p);
  }
}

TEST(DonchianChannelLanes, OptionSetsEqualTheOneSeriesCalculation) {
  const Bars b = bars(1000, 5);
  auto two = si::by_option::donchianchannel::indicator_by_options<2>(b.inputs(), {{{2.0}, {500.0}}});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->outputs[0][0].size(), 999u);
  EXPECT_EQ(two->outputs[1][0].size(), 501u);
  std::array<std::array<double, 1>, 16> sets;
  for (std::size_t i = 0; i < 16; ++i) sets[i] = {double(std::array<int, 16>{1, 2, 14, 15, 3, 40, 14, 1000, 7, 22, 51, 9, 15, 100, 5, 2}[i]) + 0.5};
  expect_lanes_match(si::by_option::donchianchannel::indicator_by_options<16>(b.inputs(), sets), 16,
                     [&](std::size_t i) { return dc::indicator(b.inputs(), sets[i]); });
  for (std::size_t i = 0; i < 2; ++i) {
    auto one = dc::indicator(b.inputs(), {i == 0 ? 2.0 : 500.0});
    EXPECT_EQ(two->outputs[i], one->outputs);
  }
}

TEST(DonchianChannelLanes, CheckOrder) {
  const Bars ok = bars(30, 1);
  const Bars unequal{ok.high, Vec(ok.low.begin(), ok.low.end() - 1)};
  const Bars shorter{Vec(ok.high.begin(), ok.high.begin() + 5), Vec(ok.low.begin(), ok.low.begin() + 4)};
  auto assets = [&](const Bars& a1, const Bars& a2) { return std::array<Inputs<2>, 4>{ok.inputs(), a1.inputs(), a2.inputs(), ok.inputs()}; };
  using si::by_asset::donchianchannel::indicator_by_assets;
  EXPECT_EQ(indicator_by_assets<4>(assets(ok, ok), {0.5}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<4>(assets(ok, ok), {NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<4>(assets(unequal, ok), {0.5}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(indicator_by_assets<4>(assets(shorter, unequal), {10}).error(), IndicatorError::NotEnoughData);
  using si::by_option::donchianchannel::indicator_by_options;
  EXPECT_EQ(indicator_by_options<2>(ok.inputs(), {{{5}, {NaN}}}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_options<2>(ok.inputs(), {{{0.5}, {31}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_options<2>(unequal.inputs(), {{{5}, {30}}}).error(), IndicatorError::InvalidInputs);
}

// ---- Vertical horizontal filter ----------------------------------------------

// The filter restated: range of the last p values over the freshly summed
// last p changes.
double vhf_at(const Vec& x, std::size_t t, std::size_t p) {
  const double hi = *std::max_element(x.begin() + long(t + 1 - p), x.begin() + long(t + 1));
  const double lo = *std::min_element(x.begin() + long(t + 1 - p), x.begin() + long(t + 1));
  double sum = 0.0;
  for (std::size_t k = t + 1 - p; k <= t; ++k) sum += std::fabs(x[k] - x[k - 1]);
  return sum > 0.0 ? std::min(1.0, (hi - lo) / sum) : 0.0;
}

TEST(Vhf, WorkedValues) {
  auto r = vhf::indicator({Vec{1, 2, 3, 4, 5}}, {4.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], Vec{0.75});
  r = vhf::indicator({Vec{0, 9, 1, 9, 2}}, {4.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], Vec{0.25});
  // The watch: the changes' largest magnitude beside their values' (9),
  // raised to a power of two; the newest (7) is not far below it.
  EXPECT_EQ(js(r->state), R"({"state":{"min_state":{"min":1.0,"trail":2},"max_state":{"max":9.0,"trail":1},"sum":32.0,"watch":{"peak":16.0,"quiet":0,"since":0}},"real":[0.0,9.0,1.0,9.0,2.0],"period":4})");
  // A flat series and period 1 give 0: no range, however the changes sum.
  r = vhf::indicator({Vec(10, 3.0)}, {3.0});
  EXPECT_EQ(r->outputs[0], Vec(7, 0.0));
  r = vhf::indicator({walk(10, 2)}, {1.0});
  EXPECT_EQ(r->outputs[0], Vec(9, 0.0));
}

TEST(Vhf, RefusalsAndLengths) {
  const Vec x = walk(15, 3);
  struct Case { double period; std::size_t n; IndicatorError e; };
  for (const Case& c : {Case{0.99, 15, IndicatorError::InvalidOptions}, Case{NaN, 15, IndicatorError::InvalidOptions},
                        Case{1e300, 15, IndicatorError::NotEnoughData}, Case{kInf, 15, IndicatorError::NotEnoughData},
                        Case{14, 14, IndicatorError::NotEnoughData}}) {
    auto r = vhf::indicator({std::span(x).first(c.n)}, {c.period});
    ASSERT_FALSE(r) << c.period;
    EXPECT_EQ(r.error(), c.e) << c.period;
  }
  auto r = vhf::indicator({x}, {14.9});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0].size(), 1u);
  EXPECT_EQ(r->state.real, x);
}

TEST(Vhf, DefinitionStreamingAndSavedStatesAcrossScanBounds) {
  const Vec x = walk(240, 17);
  for (std::size_t p : {1, 2, 4, 5, 13, 14, 24, 25, 29, 30, 60}) {
    auto whole = vhf::indicator({x}, {double(p)});
    ASSERT_TRUE(whole);
    for (std::size_t t = p; t < x.size(); ++t)
      ASSERT_NEAR(whole->outputs[0][t - p], vhf_at(x, t, p), 1e-9) << p << " " << t;
    auto part = vhf::indicator({std::span(x).first(p + 1 + 7)}, {double(p)});
    ASSERT_TRUE(part);
    vhf::IndicatorState st = part->state;
    std::size_t at = p + 8;
    for (std::size_t m : {1, 30, 3}) {
      st = read<vhf::IndicatorState>(js(st));
      auto out = st.batch_indicator({std::span(x).subspan(at, m)});
      ASSERT_TRUE(out);
      for (std::size_t i = 0; i < m; ++i) ASSERT_EQ((*out)[0][i], whole->outputs[0][at - p + i]) << p;
      at += m;
    }
    auto rest = st.batch_indicator({std::span(x).subspan(at)});
    ASSERT_TRUE(rest);
    EXPECT_EQ(js(st), js(whole->state)) << p;
    const std::string before = js(st);
    EXPECT_EQ(st.batch_indicator({Vec{}}).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(js(st), before);
  }
}

TEST(Vhf, SavedStateChecks) {
  expect_saved_form<vhf::IndicatorState>(
      R"({"state":{"min_state":{"min":1.0,"trail":2},"max_state":{"max":9.0,"trail":1},"sum":32.0,"watch":{"peak":16.0,"quiet":0,"since":0}},"real":[0.0,9.0,1.0,9.0,2.0],"period":4})",
      // Saved without a watch (an older state): the window's own.
      R"([[[1,2],{"max":9,"trail":1},32],[0,9,1,9,2],4])", R"({"state":[[1,2],[9,1],32]})", "real", {
           R"({"state":{"min_state":{"min":1,"trail":0},"max_state":{"max":9,"trail":0},"sum":32},"real":[],"period":0})",
           R"({"state":{"min_state":{"min":1,"trail":0},"max_state":{"max":9,"trail":0},"sum":32},"real":[0],"period":0})",
           R"({"state":{"min_state":{"min":1,"trail":0},"max_state":{"max":9,"trail":0},"sum":32},"real":[0,9,1,9],"period":4})",
           R"({"state":{"min_state":{"min":1,"trail":0},"max_state":{"max":9,"trail":0},"sum":32},"real":[],"period":18446744073709551615})",
           R"({"state":{"min_state":{"min":1,"trail":4},"max_state":{"max":9,"trail":0},"sum":32},"real":[0,9,1,9,2],"period":4})",
           R"({"state":{"min_state":{"min":1,"trail":0},"max_state":{"max":9,"trail":7},"sum":32},"real":[0,9,1,9,2],"period":4})",
      });
  // A watch whose peak is no power of two would misplace every decision.
  EXPECT_NE(
      refusal<vhf::IndicatorState>(
          R"({"state":{"min_state":{"min":1,"trail":2},"max_state":{"max":9,"trail":1},"sum":32,"watch":{"peak":3,"quiet":0}},"real":[0,9,1,9,2],"period":4})")
          .find("watch peak"),
      std::string::npos);
}

template <std::size_t N>
void vhf_assets_match(std::size_t p) {
  std::array<Vec, N> data;
  std::array<Inputs<1>, N> in;
  for (std::size_t a = 0; a < N; ++a) {
    data[a] = walk(p + 1 + 23 * a, unsigned(a + 5 * N));  // the first asset only seeds
    in[a] = {data[a]};
  }
  SCOPED_TRACE(p);
  expect_lanes_match(si::by_asset::vhf::indicator_by_assets<N>(in, {double(p)}), N,
                     [&](std::size_t a) { return vhf::indicator(in[a], {double(p)}); });
}

TEST(VhfLanes, AssetsEqualTheOneSeriesCalculation) {
  for (std::size_t p : {1, 2, 14, 15, 24, 25, 40}) {
    vhf_assets_match<2>(p);
    vhf_assets_match<4>(p);
    vhf_assets_match<8>(p);
    vhf_assets_match<16>(p);
  }
}

TEST(VhfLanes, OptionSetsEqualTheOneSeriesCalculation) {
  const Vec x = walk(300, 9);
  auto two = si::by_option::vhf::indicator_by_options<2>({x}, {{{2.0}, {200.0}}});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->outputs[0][0].size(), 298u);
  EXPECT_EQ(two->outputs[1][0].size(), 100u);
  std::array<std::array<double, 1>, 16> sets;
  const std::array<double, 16> periods{1, 2, 14, 15, 3, 40, 14, 299, 7, 22, 51, 9, 15, 100, 5, 2.9};
  for (std::size_t i = 0; i < 16; ++i) sets[i] = {periods[i]};
  expect_lanes_match(si::by_option::vhf::indicator_by_options<16>({x}, sets), 16,
                     [&](std::size_t i) { return vhf::indicator({x}, sets[i]); });
  using si::by_option::vhf::indicator_by_options;
  EXPECT_EQ(indicator_by_options<2>({x}, {{{5}, {NaN}}}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_options<2>({x}, {{{0.5}, {300}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_options<2>({x}, {{{5}, {1e20}}}).error(), IndicatorError::NotEnoughData);
  using si::by_asset::vhf::indicator_by_assets;
  const Vec empty;
  EXPECT_EQ(indicator_by_assets<2>({Inputs<1>{x}, Inputs<1>{x}}, {NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({Inputs<1>{x}, Inputs<1>{empty}}, {0.5}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({Inputs<1>{x}, Inputs<1>{x}}, {0.5}).error(), IndicatorError::InvalidOptions);
}

// An infinite value: the sum turns infinite, NaN once the infinite change
// leaves, and is summed afresh from the window then; every output is NaN or
// within [0, 1], and lanes and one series agree throughout.
TEST(VhfLanes, InfiniteValueInTheSum) {
  Vec x = walk(40, 4);
  x[10] = kInf;
  auto one = vhf::indicator({x}, {5.0});
  ASSERT_TRUE(one);
  auto r = si::by_option::vhf::indicator_by_options<2>({x}, {{{5.0}, {5.0}}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(std::isnan(one->state.state.sum));
  for (double v : one->outputs[0]) EXPECT_TRUE(std::isnan(v) || (v >= 0.0 && v <= 1.0)) << v;
  EXPECT_FALSE(std::isnan(one->outputs[0].back()));
  test::expect_same(r->outputs[0][0], one->outputs[0]);
  EXPECT_EQ(js(r->states[0]), js(one->state));
}

// A state becomes a lane record, pairs of records one record over two lanes
// (a lone lane over one) and back, every field as its bit pattern and into
// its own lane.
TEST(VhfLanes, LaneStateRoundTripIsExact) {
  namespace lw = si::lane_walk;
  namespace vs = si::vhf_simd;
  std::array<vhf::State, 17> states;
  for (std::size_t i = 0; i < 17; ++i)
    states[i] = {{i == 3 ? -0.0 : kInf, i}, {i == 5 ? NaN : double(i), 16 - i}, i == 7 ? NaN : double(i) * 0.5, {}};
  std::array<vs::Lane<double>, 17> lanes;
  std::array<vs::Lane<double>*, 17> refs;
  for (std::size_t i = 0; i < 17; ++i) {
    lanes[i] = vs::lane(states[i], i + 1);
    refs[i] = &lanes[i];
  }
  for (std::size_t pair = 0; pair < 16; pair += 2) {
    auto v = lw::gather<2, vs::Lane>(refs.data() + pair);
    EXPECT_EQ(v.high.trail.p[0][1], double(15 - pair)) << pair;
    lanes[pair] = lanes[pair + 1] = {};
    lw::scatter<2, vs::Lane>(v, refs.data() + pair);
  }
  auto one = lw::gather<1, vs::Lane>(refs.data() + 16);
  lanes[16] = {};
  lw::scatter<1, vs::Lane>(one, refs.data() + 16);
  for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(js(vs::state(lanes[i])), js(states[i])) << i;
  EXPECT_TRUE(std::signbit(vs::state(lanes[3]).min_state.min));
  EXPECT_TRUE(std::isnan(vs::state(lanes[5]).max_state.max));
}

// ---- The engine frames: trackers stepped in lanes -------------------------
//
// by_asset::<name>::indicator_by_assets and by_option::<name>::
// indicator_by_options run K states through the batch engine, their
// trackers stepped bar by bar in lanes and each expired lane rescanned alone
// (ring_buffer::lane_window_extremes). Beside them, the paths the Python
// forms take.

// The lanes rescan a window without NaN by single values from the newest
// back up to a period of 21 over the channel's assets and of 14 over its
// option sets and for the filter, by blocks of 8 then the newest past it.
TEST(DonchianVhfTrackerLanes, RescansByPeriod) {
  using ring_buffer::lane_window_extremes::Scan;
  struct Case { std::uint64_t straight, last_single; };
  for (const Case& c : {Case{si::donchianchannel_simd::kAssetStraightUpTo, 21},
                        Case{si::donchianchannel_simd::kOptionStraightUpTo, 14}, Case{si::vhf_simd::kStraightUpTo, 14}})
    for (const std::uint64_t p : {std::uint64_t{1}, c.last_single, c.last_single + 1, std::uint64_t{1} << 40})
      EXPECT_EQ(si::extreme_lanes::rescan_of(p, c.straight), p <= c.last_single ? Scan::backward : Scan::then_newest)
          << p;
}

// The lane states: K states gathered into lane vectors and scattered back
// into fresh ones, every value as its bits and into its own lane, for every
// K; a list of K + 1 channel states is read and written only in its first K;
// fewer than K is a broken group, refused before any state is written, as
// is any other count than K for the filter.
TEST(DonchianVhfTrackerLanes, LaneStatesGatherAndScatterEveryLane) {
  auto channel = [](std::size_t i) {
    return dc::State{{i == 3 ? -0.0 : i == 4 ? kInf : double(i) - 8.0, i % 2 == 0 ? 0 : i},
                     {i == 5 ? NaN : double(i) * 0.25, 16 - i}};
  };
  auto filter = [&](std::size_t i) {
    return vhf::State{channel(i).min_state, channel(i).max_state, i == 6 ? NaN : i == 7 ? 0.0 : double(i) * 1.5, {}};
  };
  auto same_state = [](const auto& a, const auto& b) {
    return test::identical_bits(a.min_state.min, b.min_state.min) && a.min_state.trail == b.min_state.trail &&
           test::identical_bits(a.max_state.max, b.max_state.max) && a.max_state.trail == b.max_state.trail;
  };
  auto each_k = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
    SCOPED_TRACE(K);
    std::array<dc::State, K + 1> from, to{};
    std::array<dc::State*, K + 1> src, dst;
    std::array<vhf::State, K> vfrom, vto{};
    std::array<vhf::State*, K> vsrc, vdst;
    for (std::size_t l = 0; l <= K; ++l) {
      from[l] = channel(l + (K == 16 ? 0 : 1));
      src[l] = &from[l];
      dst[l] = &to[l];
      if (l == K) break;
      vfrom[l] = filter(l + 1);
      vsrc[l] = &vfrom[l];
      vdst[l] = &vto[l];
    }
    to[K].min_state.min = 42.0;
    const auto s = si::donchianchannel_simd::SimdState<K>::make(std::span<dc::State* const>(src));
    const auto v = si::vhf_simd::SimdState<K>::make(vsrc);
    for (std::size_t l = 0; l < K; ++l) {
      EXPECT_TRUE(test::identical_bits(s.min_state.extreme[l], from[l].min_state.min)) << l;
      EXPECT_EQ(s.max_state.trail[l], from[l].max_state.trail) << l;
      EXPECT_TRUE(test::identical_bits(v.sum[l], vfrom[l].sum)) << l;
    }
    s.write_states(std::span<dc::State* const>(dst));
    v.write_states(vdst);
    for (std::size_t l = 0; l < K; ++l) {
      EXPECT_TRUE(same_state(to[l], from[l])) << l;
      EXPECT_TRUE(same_state(vto[l], vfrom[l]) && test::identical_bits(vto[l].sum, vfrom[l].sum)) << l;
    }
    EXPECT_EQ(to[K].min_state.min, 42.0);  // the entry past K is left alone
    if constexpr (K > 1) {
      const std::span<dc::State* const> few(dst.data(), K - 1);
      std::array<dc::State, K> fresh{};
      std::array<dc::State*, K> into;
      for (std::size_t l = 0; l < K; ++l) into[l] = &fresh[l];
      EXPECT_THROW((void)si::donchianchannel_simd::SimdState<K>::make(few), InternalFault);
      EXPECT_THROW(s.write_states(std::span<dc::State* const>(into.data(), K - 1)), InternalFault);
      EXPECT_EQ(fresh[0].max_state.trail, 0u);
      EXPECT_EQ(fresh[0].min_state.trail, 0u);
      EXPECT_THROW(v.write_states(std::span<vhf::State* const>(vdst.data(), K - 1)), InternalFault);
      EXPECT_THROW((void)si::vhf_simd::SimdState<K>::make(std::span<vhf::State* const>(vsrc.data(), K - 1)),
                   InternalFault);
    }
  };
  each_k(std::integral_constant<std::size_t, 1>{});
  each_k(std::integral_constant<std::size_t, 2>{});
  each_k(std::integral_constant<std::size_t, 4>{});
  each_k(std::integral_constant<std::size_t, 8>{});
  each_k(std::integral_constant<std::size_t, 16>{});
}

// The data of the lane tables: quarter-rounded walks (ties), walks with
// bursts of NaN (one to four values, the first value too in some series),
// walks with still stretches at their level, and walks with bad ticks a
// million times their level, off the quarter grid (which vhf's running sums
// forget).
enum class Kind { Walk, NanBursts, Still, BadTicks };

Vec data(Kind kind, std::size_t n, unsigned seed) {
  Vec x = walk(n, seed);
  std::mt19937 rng(seed);
  if (kind == Kind::NanBursts) {
    for (std::size_t at = rng() % 40; at < n; at += 25 + rng() % 60)
      for (std::size_t k = 0; k <= rng() % 4 && at + k < n; ++k) x[at + k] = NaN;
    if (seed % 3 == 0) x[0] = NaN;
  } else if (kind == Kind::Still) {
    for (std::size_t at = rng() % 30; at < n; at += 40 + rng() % 50)
      for (std::size_t k = 1, len = 10 + rng() % 60; k < len && at + k < n; ++k) x[at + k] = x[at];
  } else if (kind == Kind::BadTicks) {
    for (std::size_t at = rng() % 50; at < n; at += 30 + rng() % 90) x[at] = x[at] * 1e6 + 1.0 / 3.0;
  }
  return x;
}

// One indicator's forms as the lane table calls them.
struct ChannelForms {
  using State = dc::IndicatorState;
  static constexpr std::size_t kIn = 2;
  static std::uint64_t min_length(std::uint64_t p) { return p; }
  static std::vector<Vec> series(Kind kind, std::size_t n, unsigned seed) {
    Vec high = data(kind, n, seed), low = data(kind, n, seed + 1);
    for (std::size_t i = 0; i < n; ++i) low[i] = high[i] - 0.25 - std::fabs(low[i] - 100.0) * 0.25;  // NaN stays
    return {high, low};
  }
  static auto one(const Inputs<2>& in, double p) { return dc::indicator(in, {p}); }
  template <std::size_t N>
  static auto assets(bool engine, const std::array<Inputs<2>, N>& in, double p) {
    namespace form = si::by_asset::donchianchannel;
    return engine ? form::indicator_by_assets<N>(in, {p}) : form::indicator_by_assets_one_series<N>(in, {p});
  }
  template <std::size_t N>
  static auto options(bool engine, const Inputs<2>& in, const std::array<std::array<double, 1>, N>& sets) {
    namespace form = si::by_option::donchianchannel;
    return engine ? form::indicator_by_options<N>(in, sets)
                  : form::indicator_by_options_rows_or_one_series<N>(in, sets);
  }
};

struct FilterForms {
  using State = vhf::IndicatorState;
  static constexpr std::size_t kIn = 1;
  static std::uint64_t min_length(std::uint64_t p) { return p + 1; }
  static std::vector<Vec> series(Kind kind, std::size_t n, unsigned seed) { return {data(kind, n, seed)}; }
  static auto one(const Inputs<1>& in, double p) { return vhf::indicator(in, {p}); }
  template <std::size_t N>
  static auto assets(bool engine, const std::array<Inputs<1>, N>& in, double p) {
    namespace form = si::by_asset::vhf;
    return engine ? form::indicator_by_assets<N>(in, {p}) : form::indicator_by_assets_one_series<N>(in, {p});
  }
  template <std::size_t N>
  static auto options(bool engine, const Inputs<1>& in, const std::array<std::array<double, 1>, N>& sets) {
    namespace form = si::by_option::vhf;
    return engine ? form::indicator_by_options<N>(in, sets)
                  : form::indicator_by_options_rows_or_one_series<N>(in, sets);
  }
};

// The first n bars of every series of a lane.
template <std::size_t I>
Inputs<I> first(const std::vector<Vec>& series, std::size_t n) {
  Inputs<I> in;
  for (std::size_t k = 0; k < I; ++k) in[k] = std::span<const double>(series[k]).first(n);
  return in;
}

constexpr std::size_t kMore = 45;  // bars each lane's saved state continues over

// One lane of a batch result over the first n bars of `series` against the
// one-series call, bit for bit; its state, saved and read back, continues
// over the rest of `series` as the one-series call over all of it ends.
template <class F>
void expect_lane(const indicator_types::Outputs& out, const typename F::State& state, const std::vector<Vec>& series,
                 std::size_t n, double p) {
  const auto one = F::one(first<F::kIn>(series, n), p);
  ASSERT_TRUE(one);
  EXPECT_TRUE(test::same_bits(out, one->outputs));
  EXPECT_EQ(js(state), js(one->state));
  const std::size_t all = series[0].size();
  const auto whole = F::one(first<F::kIn>(series, all), p);
  ASSERT_TRUE(whole);
  // A state holding a NaN has no saved form (null is refused on reading):
  // it continues as it is.
  typename F::State st = js(state).find("null") == std::string::npos ? read<typename F::State>(js(state)) : state;
  Inputs<F::kIn> rest;
  for (std::size_t k = 0; k < F::kIn; ++k) rest[k] = std::span<const double>(series[k]).subspan(n);
  const auto more = st.batch_indicator(rest);
  ASSERT_TRUE(more);
  for (std::size_t k = 0; k < more->size(); ++k)
    EXPECT_TRUE(test::same_bits((*more)[k], std::span<const double>(whole->outputs[k]).last(all - n))) << k;
  EXPECT_EQ(js(st), js(whole->state));
}

// N assets of different lengths (the first just long enough) under period p.
template <class F, std::size_t N>
void assets_match(Kind kind, std::size_t p, unsigned seed) {
  std::array<std::vector<Vec>, N> series;
  std::array<Inputs<F::kIn>, N> in;
  std::array<std::size_t, N> n;
  for (std::size_t a = 0; a < N; ++a) {
    n[a] = F::min_length(p) + (a == 0 ? 0 : (37 * a + seed) % 150);
    series[a] = F::series(kind, n[a] + kMore, seed + 11 * unsigned(a));
    in[a] = first<F::kIn>(series[a], n[a]);
  }
  for (const bool engine : {true, false}) {
    const auto r = F::template assets<N>(engine, in, double(p) + 0.5);
    ASSERT_TRUE(r);
    for (std::size_t a = 0; a < N; ++a) {
      SCOPED_TRACE(testing::Message() << (engine ? "engine" : "path") << ", asset " << a << " of " << N << ", "
                                      << n[a] << " bars");
      expect_lane<F>(r->outputs[a], r->states[a], series[a], n[a], double(p) + 0.5);
    }
  }
}

// N option sets over one series, their periods drawn from `periods` (some
// sets sharing one).
template <class F, std::size_t N>
void options_match(Kind kind, const std::vector<std::size_t>& periods, unsigned seed) {
  std::array<std::array<double, 1>, N> sets;
  std::uint64_t need = 0;
  for (std::size_t i = 0; i < N; ++i) {
    sets[i] = {double(periods[(5 * i + seed) % periods.size()]) + 0.25};
    need = std::max(need, F::min_length(std::uint64_t(sets[i][0])));
  }
  const std::size_t n = need + 60 + seed % 7;
  const std::vector<Vec> series = F::series(kind, n + kMore, seed);
  for (const bool engine : {true, false}) {
    const auto r = F::template options<N>(engine, first<F::kIn>(series, n), sets);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < N; ++i) {
      SCOPED_TRACE(testing::Message() << (engine ? "engine" : "path") << ", set " << i << " of " << N << ", period "
                                      << sets[i][0]);
      expect_lane<F>(r->outputs[i], r->states[i], series, n, sets[i][0]);
    }
  }
}

// Every lane of both engine frames of both indicators, and of the paths the
// Python forms take, equals its one-series call, outputs and states bit for
// bit, and its saved state continues it:
// over periods at every rescan bound of the lanes (straight scans up to 14
// over option sets and for the filter, up to 21 over the channel's assets;
// blocks of 8 with and without values left over) and of the one-series
// paths, which rescan the windows holding a NaN; vhf's sums taken afresh
// where a bad tick leaves the window, as the one-series path takes them,
// and at every bar over windows of three or fewer changes.
TEST(DonchianVhfTrackerLanes, EveryLaneEqualsTheOneSeriesCalculation) {
  const std::vector<std::size_t> periods{1, 2, 3, 13, 14, 15, 21, 22, 24, 25, 26, 27, 50, 51, 120};
  for (const Kind kind : {Kind::Walk, Kind::NanBursts, Kind::Still, Kind::BadTicks}) {
    SCOPED_TRACE(int(kind));
    for (const std::size_t p : periods) {
      SCOPED_TRACE(p);
      assets_match<ChannelForms, 2>(kind, p, 1);
      assets_match<ChannelForms, 4>(kind, p, 2);
      assets_match<ChannelForms, 16>(kind, p, 3);
      assets_match<FilterForms, 2>(kind, p, 4);
      assets_match<FilterForms, 8>(kind, p, 5);
      assets_match<FilterForms, 16>(kind, p, 6);
    }
    for (unsigned seed = 0; seed < 4; ++seed) {
      options_match<ChannelForms, 2>(kind, periods, seed);
      options_match<ChannelForms, 8>(kind, periods, seed);
      options_match<ChannelForms, 16>(kind, periods, seed);
      options_match<FilterForms, 4>(kind, periods, seed);
      options_match<FilterForms, 16>(kind, periods, seed);
    }
  }
}

// The engine frames and the Python forms' paths refuse alike, in the
// frames' order: over assets each asset's series in the caller's order, then
// the period; over option sets the series against the longest set, then
// each set's period.
TEST(DonchianVhfTrackerLanes, RefusalsInTheFramesOrder) {
  namespace ba = si::by_asset;
  namespace bo = si::by_option;
  const Bars ok = bars(30, 1);
  const Bars unequal{ok.high, Vec(ok.low.begin(), ok.low.end() - 1)};
  const Bars shorter{Vec(ok.high.begin(), ok.high.begin() + 5), Vec(ok.low.begin(), ok.low.begin() + 4)};
  const Vec x = walk(30, 2), empty;
  using E = IndicatorError;
  struct AssetCase { Bars a1, a2; double period; E error; };
  for (const AssetCase& c :
       {AssetCase{ok, ok, 0.5, E::InvalidOptions}, AssetCase{ok, ok, NaN, E::InvalidOptions},
        AssetCase{unequal, ok, 0.5, E::InvalidInputs}, AssetCase{shorter, unequal, 10, E::NotEnoughData},
        AssetCase{ok, ok, kInf, E::NotEnoughData}}) {
    const std::array<Inputs<2>, 4> in{ok.inputs(), c.a1.inputs(), c.a2.inputs(), ok.inputs()};
    EXPECT_EQ(ba::donchianchannel::indicator_by_assets<4>(in, {c.period}).error(), c.error) << c.period;
    EXPECT_EQ(ba::donchianchannel::indicator_by_assets_one_series<4>(in, {c.period}).error(), c.error) << c.period;
  }
  struct SetCase { Bars b; double p0, p1; E error; };
  for (const SetCase& c : {SetCase{ok, 5, NaN, E::InvalidOptions}, SetCase{ok, 0.5, 31, E::NotEnoughData},
                           SetCase{unequal, 5, 30, E::InvalidInputs}, SetCase{ok, 0.5, 30, E::InvalidOptions}}) {
    const std::array<std::array<double, 1>, 2> sets{{{c.p0}, {c.p1}}};
    EXPECT_EQ(bo::donchianchannel::indicator_by_options<2>(c.b.inputs(), sets).error(), c.error) << c.p0 << " " << c.p1;
    EXPECT_EQ(bo::donchianchannel::indicator_by_options_rows_or_one_series<2>(c.b.inputs(), sets).error(), c.error)
        << c.p0 << " " << c.p1;
  }
  // The filter: an asset of `a1` beside x under `period`, and the sets 5
  // and `period` over x.
  struct FilterCase { Vec a1; double period; E by_assets, by_options; };
  for (const FilterCase& c : {FilterCase{x, NaN, E::InvalidOptions, E::InvalidOptions},
                              FilterCase{empty, 0.5, E::NotEnoughData, E::InvalidOptions},
                              FilterCase{x, 0.5, E::InvalidOptions, E::InvalidOptions},
                              FilterCase{x, 30, E::NotEnoughData, E::NotEnoughData},
                              FilterCase{x, 1e20, E::NotEnoughData, E::NotEnoughData}}) {
    const std::array<Inputs<1>, 2> in{Inputs<1>{x}, Inputs<1>{c.a1}};
    EXPECT_EQ(ba::vhf::indicator_by_assets<2>(in, {c.period}).error(), c.by_assets) << c.period;
    EXPECT_EQ(ba::vhf::indicator_by_assets_one_series<2>(in, {c.period}).error(), c.by_assets) << c.period;
    const std::array<std::array<double, 1>, 2> sets{{{5}, {c.period}}};
    EXPECT_EQ(bo::vhf::indicator_by_options<2>({x}, sets).error(), c.by_options) << c.period;
    EXPECT_EQ(bo::vhf::indicator_by_options_rows_or_one_series<2>({x}, sets).error(), c.by_options) << c.period;
  }
}

}  // namespace

}  // namespace test_donchian
