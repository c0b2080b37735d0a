// Ichimoku cloud: the one-series calculation with its warm-up, streaming and
// saved state, and both batch forms (over assets both the lane engine's
// frame with its driver, lane state and rescans, and each asset's
// one-series call; over option sets both the engine's frame on the lanes'
// own trackers with its driver, and each set's one-series call or the lanes
// on extreme rows). Every path is held to a restatement of the rules: the
// plain window extremes on data without NaN, and the tracker step with the
// one-series rescan forms on data with NaN, where every path agrees bit for
// bit too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/by_asset/ichimoku.hpp"
#include "indicators/simd_indicators/by_option/ichimoku.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "indicators/simd_indicators/ichimoku_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(ichimoku)
ORVIK_EXTREME_ROWS_OPTIONS_FORM(ichimoku)
namespace orvik::indicators::simd_indicators::by_asset::ichimoku {
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_one_series)
}

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_ichimoku {

using namespace orvik;
namespace ic = indicators::ichimoku;
namespace si = indicators::simd_indicators;
using indicator_types::Inputs;
using types::IndicatorError;
using test::Inf;
using test::NaN;
using test::Vec;
using Found = std::pair<std::size_t, double>;

namespace {

// ---- restatements of the rules ---------------------------------------------

bool at_least(double a, double b, bool is_min) { return is_min ? a <= b : a >= b; }

// The extreme of the non-NaN values of w[a..b] and the newest position
// holding it (the block folds); the pre-tests guarantee one exists.
Found fold(const double* w, std::size_t a, std::size_t b, bool is_min) {
  Found f{a, NaN};
  for (std::size_t j = a; j <= b; ++j)
    if (!std::isnan(w[j]) && (std::isnan(f.second) || at_least(w[j], f.second, is_min))) f = {j, w[j]};
  return f;
}
bool any_at_least(const double* w, std::size_t a, std::size_t b, double v, bool is_min) {
  for (std::size_t j = a; j <= b; ++j)
    if (at_least(w[j], v, is_min)) return true;
  return false;
}

// Single values over w[a..b]: the minimum from the newest back, a strictly
// smaller value taking over; the maximum from the oldest on, a value at least
// as large taking over.
Found singles(const double* w, std::size_t a, std::size_t b, bool is_min) {
  if (is_min) {
    Found f{b, w[b]};
    for (std::size_t j = b; j-- > a;)
      if (f.second > w[j]) f = {j, w[j]};
    return f;
  }
  Found f{a, w[a]};
  for (std::size_t j = a + 1; j <= b; ++j)
    if (w[j] >= f.second) f = {j, w[j]};
  return f;
}

// A rescan form over the window w[0..k], w[k] the new value.
using Form = std::function<Found(const double* w, std::size_t k, bool is_min)>;

// The one-series scans: width 1, or w[0], blocks of W over w[1..k] and the
// rest (the new value among it) by single values, the maximum's from its
// first value that is not NaN.
Form scalar_form(std::size_t width) {
  return [width](const double* w, std::size_t k, bool is_min) {
    if (width == 1) return singles(w, 0, k, is_min);
    Found f{0, w[0]};
    const std::size_t m = k / width;
    for (std::size_t j = 0; j < m; ++j)
      if (any_at_least(w, 1 + j * width, width + j * width, f.second, is_min))
        f = fold(w, 1 + j * width, width + j * width, is_min);
    if (k % width != 0) {
      std::size_t from = 1 + m * width;
      while (!is_min && from < k && std::isnan(w[from])) ++from;
      const Found r = singles(w, from, k, is_min);
      if (at_least(r.second, f.second, is_min)) f = r;
    }
    return f;
  };
}

struct Tracker {
  double v;
  std::uint64_t trail;
};

// The one-series tracker step over the window w[0..k].
void scalar_step(Tracker& t, const double* w, std::size_t k, bool is_min, const Form& form) {
  if (++t.trail <= k) {
    if (at_least(w[k], t.v, is_min)) t = {w[k], 0};
    return;
  }
  const Found f = form(w, k, is_min);
  t = {f.second, k - f.first};
}


struct Model {
  std::array<Vec, 4> out;         // conversion, base, leading span A, leading span B
  std::array<Tracker, 6> state;   // short min, short max, medium min, medium max, long min, long max
};

std::size_t width_of_period(std::size_t p) { return p <= 4 ? 1 : p <= 29 ? 4 : 8; }

// The whole calculation of one series set: the one-series scans, which every
// path makes.
Model model(const Vec& high, const Vec& low, std::size_t s, std::size_t l) {
  const std::size_t n = high.size(), ks = s - 1, km = l - 1, kl = 2 * l - 1;
  Model m;
  m.out = {Vec(n - ks), Vec(n - km), Vec(n - kl), Vec(n - kl)};
  auto& st = m.state;
  st = {Tracker{low[0], ks}, {high[0], ks}, {low[0], km}, {high[0], km}, {low[0], kl}, {high[0], kl}};
  for (std::size_t t = ks; t < kl; ++t) {
    scalar_step(st[0], &low[t - ks], ks, true, scalar_form(width_of_period(s)));
    scalar_step(st[1], &high[t - ks], ks, false, scalar_form(width_of_period(s)));
    m.out[0][t - ks] = (st[1].v + st[0].v) * 0.5;
    if (t < km) continue;
    scalar_step(st[2], &low[t - km], km, true, scalar_form(width_of_period(l)));
    scalar_step(st[3], &high[t - km], km, false, scalar_form(width_of_period(l)));
    m.out[1][t - km] = (st[3].v + st[2].v) * 0.5;
  }
  const std::array<std::size_t, 3> k{ks, km, kl};
  const std::array<Form, 3> forms{scalar_form(1), scalar_form(4), scalar_form(kl >= 40 ? 8 : 4)};
  for (std::size_t t = kl; t < n; ++t) {
    for (std::size_t i = 0; i < 6; ++i) {
      const std::size_t kw = k[i / 2];
      const double* w = (i % 2 == 0 ? low.data() : high.data()) + (t - kw);
      scalar_step(st[i], w, kw, i % 2 == 0, forms[i / 2]);
    }
    const double c = (st[1].v + st[0].v) * 0.5, b = (st[3].v + st[2].v) * 0.5;
    m.out[0][t - ks] = c;
    m.out[1][t - km] = b;
    m.out[2][t - kl] = (c + b) * 0.5;
    m.out[3][t - kl] = (st[5].v + st[4].v) * 0.5;
  }
  return m;
}

// The plain extremes: every window's extreme at its newest occurrence.
Model plain(const Vec& high, const Vec& low, std::size_t s, std::size_t l) {
  const std::size_t n = high.size(), kl = 2 * l - 1;
  auto ext = [&](std::size_t t, std::size_t p, bool is_min) {
    const Vec& x = is_min ? low : high;
    Tracker e{x[t + 1 - p], p - 1};
    for (std::size_t j = t + 2 - p; j <= t; ++j)
      if (at_least(x[j], e.v, is_min)) e = {x[j], t - j};
    return e;
  };
  auto mid = [&](std::size_t t, std::size_t p) { return (ext(t, p, false).v + ext(t, p, true).v) * 0.5; };
  Model m;
  for (std::size_t t = s - 1; t < n; ++t) m.out[0].push_back(mid(t, s));
  for (std::size_t t = l - 1; t < n; ++t) m.out[1].push_back(mid(t, l));
  for (std::size_t t = kl; t < n; ++t) {
    m.out[2].push_back((mid(t, s) + mid(t, l)) * 0.5);
    m.out[3].push_back(mid(t, 2 * l));
  }
  m.state = {ext(n - 1, s, true), ext(n - 1, s, false), ext(n - 1, l, true),
             ext(n - 1, l, false), ext(n - 1, 2 * l, true), ext(n - 1, 2 * l, false)};
  return m;
}

std::array<Tracker, 6> trackers(const ic::State& s) {
  return {Tracker{s.short_min_state.min, s.short_min_state.trail}, {s.short_max_state.max, s.short_max_state.trail},
          {s.medium_min_state.min, s.medium_min_state.trail},     {s.medium_max_state.max, s.medium_max_state.trail},
          {s.long_min_state.min, s.long_min_state.trail},         {s.long_max_state.max, s.long_max_state.trail}};
}

// A result (four main lines and the final trackers) against a model.
void expect_model(const indicator_types::Outputs& out, const ic::State& state, const Model& m, const std::string& what) {
  ASSERT_GE(out.size(), 4u) << what;
  for (std::size_t k = 0; k < 4; ++k) test::expect_same(out[k], m.out[k], what + " line " + std::to_string(k));
  const auto got = trackers(state);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_TRUE(test::same_bits(got[i].v, m.state[i].v)) << what << " tracker " << i << ": " << got[i].v;
    EXPECT_EQ(got[i].trail, m.state[i].trail) << what << " tracker " << i;
  }
}

// Bars on a half grid (equal extremes are common); `nans` > 0 blanks that
// share of highs and lows, singly and in short runs, and puts an infinity
// in a few places (a number to every rule, unlike NaN).
struct Series {
  Vec high, low, close;
  Inputs<3> inputs() const { return {high, low, close}; }
  Series first(std::size_t n) const {
    return {Vec(high.begin(), high.begin() + long(n)), Vec(low.begin(), low.begin() + long(n)),
            Vec(close.begin(), close.begin() + long(n))};
  }
};

Series series(std::size_t n, unsigned seed, double nans = 0.0) {
  const test::Bars b = test::make_bars(n, seed, 0.5);
  Series s{b.high, b.low, b.close};
  std::mt19937_64 rng(seed + 99);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (std::size_t t = 0; t < n; ++t) {
    if (u(rng) < nans) s.low[t] = NaN;
    if (u(rng) < nans) s.high[t] = NaN;
    if (u(rng) < nans / 4)
      for (std::size_t j = t; j < std::min(n, t + 4); ++j) s.low[j] = NaN;
    if (u(rng) < nans / 8) s.high[t] = Inf;
    if (u(rng) < nans / 8) s.low[t] = -Inf;
  }
  return s;
}

std::string js(const ic::IndicatorState& s) { return json::to_json(s); }

using ByAssets16 = std::array<Inputs<3>, 16>;

// Both multi-option entry points: the lane engine's frame on the lanes' own
// trackers, and the path beside it (each set's one-series call where no two
// sets share their periods, else the lanes on extreme rows).
enum class OptionPath { frame, rows };
constexpr OptionPath kOptionPaths[] = {OptionPath::frame, OptionPath::rows};
std::string name_of(OptionPath p) { return p == OptionPath::frame ? "option frame" : "option rows"; }

template <std::size_t N>
auto by_options(const Series& s, const std::array<std::array<double, 2>, N>& sets,
                OptionPath path = OptionPath::frame, indicator_types::OptionalOutputs flags = std::nullopt) {
  return path == OptionPath::frame
             ? si::by_option::ichimoku::indicator_by_options<N>(s.inputs(), sets, flags)
             : si::by_option::ichimoku::indicator_by_options_extreme_rows<N>(s.inputs(), sets, flags);
}

// ---- the one-series calculation ----------------------------------------------

TEST(Ichimoku, LengthsWarmUpAndWorkedValues) {
  const Series b = series(78, 1);
  auto r = ic::indicator(b.inputs(), {9, 26});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0].size(), 70u);
  EXPECT_EQ(r->outputs[1].size(), 53u);
  EXPECT_EQ(r->outputs[2].size(), 27u);
  EXPECT_EQ(r->outputs[3].size(), 27u);
  EXPECT_TRUE(r->outputs[4].empty());
  EXPECT_EQ(r->state.periods, (ic::Periods{{9, 8}, {26, 25}, {52, 51}}));
  EXPECT_EQ(r->state.high, Vec(b.high.end() - 51, b.high.end()));
  EXPECT_EQ(r->state.low, Vec(b.low.end() - 51, b.low.end()));
  // The first leading span B is the midpoint over bars 0 .. 51, the first base over 0 .. 25.
  const auto mid = [&](std::size_t from, std::size_t to) {
    return (*std::max_element(b.high.begin() + long(from), b.high.begin() + long(to) + 1) +
            *std::min_element(b.low.begin() + long(from), b.low.begin() + long(to) + 1)) * 0.5;
  };
  EXPECT_EQ(r->outputs[3][0], mid(0, 51));
  EXPECT_EQ(r->outputs[1][0], mid(0, 25));
  EXPECT_EQ(ic::indicator(b.first(77).inputs(), {9, 26}).error(), IndicatorError::NotEnoughData);

  // The warm-up alone: 43 conversion and 26 base cells, the long trackers
  // seeded from bar 0 and aged out.
  Vec conversion(70), base(53), span_a(27);
  const ic::State st = ic::State::init_state(b.high, b.low, ic::make_periods(9, 26), conversion, base, span_a);
  EXPECT_EQ(std::vector<double>(conversion.begin(), conversion.begin() + 43),
            std::vector<double>(r->outputs[0].begin(), r->outputs[0].begin() + 43));
  EXPECT_EQ(conversion[43], 0.0);
  EXPECT_EQ(std::vector<double>(base.begin(), base.begin() + 26),
            std::vector<double>(r->outputs[1].begin(), r->outputs[1].begin() + 26));
  EXPECT_EQ(base[26], 0.0);
  EXPECT_EQ(span_a, Vec(27, 0.0));
  EXPECT_EQ(st.long_min_state.min, b.low[0]);
  EXPECT_EQ(st.long_max_state.max, b.high[0]);
  EXPECT_EQ(st.long_min_state.trail, 51u);
  EXPECT_EQ(st.long_max_state.trail, 51u);

  // Ties: the last long window's lows 3, 1, 1, 2 hold the newer 1, one bar old.
  const Vec h(6, 5.0), l{3, 3, 3, 1, 1, 2};
  r = ic::indicator({h, l, h}, {1, 2});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[1], (Vec{4, 4, 3, 3, 3}));
  EXPECT_EQ(r->outputs[3], (Vec{3, 3, 3}));
  EXPECT_EQ(r->state.state.long_min_state.min, 1.0);
  EXPECT_EQ(r->state.state.long_min_state.trail, 1u);
  EXPECT_EQ(r->state.state.medium_min_state.trail, 1u);
}

TEST(Ichimoku, PeriodsOptionsAndLaggingCopy) {
  const Series b = series(120, 2);
  // 9.5 and 9.7 both count as 9: conversion and base agree.
  auto r = ic::indicator(b.inputs(), {9.5, 9.7});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state.periods, (ic::Periods{{9, 8}, {9, 8}, {18, 17}}));
  EXPECT_EQ(r->outputs[0], r->outputs[1]);
  // 26.5 needs 53 + 26 bars; 10.7 needs 21 + 10.
  EXPECT_EQ(ic::min_length(26.5), 79u);
  EXPECT_EQ(ic::min_length(10.7), 31u);
  EXPECT_EQ(ic::indicator(b.first(78).inputs(), {9, 26.5}).error(), IndicatorError::NotEnoughData);
  r = ic::indicator(b.first(31).inputs(), {3, 10.7});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state.periods, (ic::Periods{{3, 2}, {10, 9}, {20, 19}}));
  EXPECT_EQ(r->outputs[2].size(), 12u);
  // Short period 1: conversion is the bar's own midpoint.
  r = ic::indicator(b.inputs(), {1, 5});
  ASSERT_TRUE(r);
  for (std::size_t t = 0; t < 120; ++t) ASSERT_EQ(r->outputs[0][t], (b.high[t] + b.low[t]) * 0.5);
  // The lagging span: a copy of close when flag 0 is set, later flags ignored.
  const bool on[] = {true, false}, off[] = {false, true};
  const indicator_types::OptionalOutputs lag{std::span<const bool>(on)}, no_lag{std::span<const bool>(off)},
      empty{std::span<const bool>()};
  EXPECT_EQ(ic::indicator(b.inputs(), {9, 26}, lag)->outputs[4], b.close);
  EXPECT_TRUE(ic::indicator(b.inputs(), {9, 26}, no_lag)->outputs[4].empty());
  EXPECT_TRUE(ic::indicator(b.inputs(), {9, 26}, empty)->outputs[4].empty());
  EXPECT_TRUE(ic::indicator(b.inputs(), {9, 26})->outputs[4].empty());
  EXPECT_EQ(ic::lagging_output(Vec{}, lag), Vec{});
}

TEST(Ichimoku, RefusalsInOrder) {
  const Series b = series(100, 3);
  const Series shorter_close{b.high, b.low, Vec(b.close.begin(), b.close.end() - 1)};
  const Series short_high{Vec(b.high.begin(), b.high.begin() + 20), b.low, Vec(5, 1.0)};
  struct Case {
    const Series* s;
    double short_period, long_period;
    IndicatorError e;
  };
  for (const Case& c : {Case{&b, 0.5, 26, IndicatorError::InvalidOptions},
                        Case{&b, 9, 9, IndicatorError::InvalidOptions},
                        Case{&b, 10, 9, IndicatorError::InvalidOptions},
                        Case{&b, NaN, 26, IndicatorError::InvalidOptions},
                        Case{&b, 9, NaN, IndicatorError::InvalidOptions},
                        Case{&short_high, 0.5, 26, IndicatorError::InvalidOptions},
                        Case{&short_high, 9, 26, IndicatorError::NotEnoughData},
                        Case{&b, 9, Inf, IndicatorError::NotEnoughData},
                        Case{&b, 9, 1e300, IndicatorError::NotEnoughData},
                        Case{&shorter_close, 9, 26, IndicatorError::InvalidInputs}}) {
    auto r = ic::indicator(c.s->inputs(), {c.short_period, c.long_period});
    ASSERT_FALSE(r) << c.short_period << " " << c.long_period;
    EXPECT_EQ(r.error(), c.e) << c.short_period << " " << c.long_period;
  }
}

// 2 x 6148914691236517888 + 6148914691236517888 passes 2^64 by 2048: Python's
// min_data answers the wrapped 2048, and every form refuses 2048 bars.
TEST(Ichimoku, MinimumLengthSaturatesWhereMinDataWraps) {
  constexpr double kWrapping = 6148914691236517888.0;
  EXPECT_EQ(ic::min_data(kWrapping), 2048u);
  EXPECT_EQ(ic::min_data(1e19), 9999999999999999999u);
  EXPECT_EQ(ic::min_length(kWrapping), UINT64_MAX);
  const Series b = series(2048, 4);
  EXPECT_EQ(ic::indicator(b.inputs(), {5, kWrapping}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(si::by_asset::ichimoku::indicator_by_assets<2>({b.inputs(), b.inputs()}, {5, kWrapping}).error(),
            IndicatorError::NotEnoughData);
  for (const OptionPath path : kOptionPaths)
    EXPECT_EQ(by_options<2>(b, {{{5, 26}, {5, kWrapping}}}, path).error(), IndicatorError::NotEnoughData)
        << name_of(path);
}

// ---- every path against its rules --------------------------------------------

struct Options {
  double short_period, long_period;
  const char* why;
};

// Periods about the scans' switches (the long scans at lookback 40, and where
// the lanes' own scans once switched), and windows of one bar.
const Options kThresholds[] = {
    {9, 20, "one series: long lookback 39, blocks of 4"},
    {9, 21, "one series: long lookback 41, blocks of 8"},
    {5, 15, "asset lanes: long lookback 29, blocks of 4"},
    {5, 16, "asset lanes: long lookback 31, blocks of 8"},
    {14, 30, "option lanes: short lookback 13, straight"},
    {15, 30, "option lanes: short lookback 14, blocks of 8"},
    {3, 14, "option lanes: medium lookback 13"},
    {3, 15, "option lanes: medium lookback 14"},
    {2, 7, "option lanes: long lookback 13"},
    {2, 8, "option lanes: long lookback 15"},
    {1, 1.5, "medium lookback 0: every window of one bar but the long"},
    {1, 2, "short lookback 0"},
    {2.5, 2.9, "short and medium windows equal"},
    {9, 26, "the usual periods"},
};

void expect_every_path(const Series& b, const Options& o, bool nan_free) {
  const std::size_t s = std::size_t(o.short_period), l = std::size_t(o.long_period);
  const std::string why = o.why;
  auto one = ic::indicator(b.inputs(), {o.short_period, o.long_period});
  ASSERT_TRUE(one) << why;
  auto assets = si::by_asset::ichimoku::indicator_by_assets<2>({b.inputs(), b.first(b.high.size() - 7).inputs()},
                                                               {o.short_period, o.long_period});
  ASSERT_TRUE(assets) << why;
  const Model scalar = nan_free ? plain(b.high, b.low, s, l) : model(b.high, b.low, s, l);
  expect_model(one->outputs, one->state.state, scalar, why + " (one series)");
  expect_model(assets->outputs[0], assets->states[0].state, scalar, why + " (asset lanes)");
  for (const OptionPath path : kOptionPaths) {
    auto sets = by_options<2>(b, {{{o.short_period, o.long_period}, {2, 3}}}, path);
    ASSERT_TRUE(sets) << why;
    expect_model(sets->outputs[0], sets->states[0].state, scalar, why + " (" + name_of(path) + ")");
  }
}

TEST(IchimokuPaths, PlainExtremesWithoutNaN) {
  const Series b = series(260, 5);
  for (const Options& o : kThresholds) expect_every_path(b, o, true);
}

TEST(IchimokuPaths, OneSeriesScansOnEveryPathWithNaN) {
  for (double nans : {0.005, 0.03})
    for (unsigned seed : {6u, 7u, 8u}) {
      const Series b = series(400, seed, nans);
      for (const Options& o : kThresholds) expect_every_path(b, o, false);
    }
}

// The example of a long minimum rescanned over lows of 5 but for 1.0 two bars
// back and NaN one bar back, new low 3.0, L = 19 (lookback 37): the
// one-series blocks of 4 give 1.0 (trail 2), and so do both lanes, which
// rescan a window holding a NaN by the one-series scans (the asset lanes'
// own blocks of 8 would take the new value there: RescansOfEachWidth).
TEST(IchimokuPaths, NaNExampleOfTheLongScans) {
  Vec w(38, 5.0);
  w[35] = 1.0;
  w[36] = NaN;
  w[37] = 3.0;
  using Lowest = indicators::rolling_extreme::Lowest;
  const auto& long_scans = si::ichimoku_simd::kScans[si::ichimoku_simd::kLong];
  const std::size_t long_width = long_scans.width(w.size());
  EXPECT_EQ(long_width, 4u);
  EXPECT_EQ(indicators::rolling_extreme::find<Lowest>(w, long_width), (Found{35, 1.0}));
  EXPECT_EQ(long_scans.width(41), 8u);
}

// Windows built around NaN at the scans' switches: lows of 5.0 (highs 10.0)
// but for a few bars, rescanned at the first main bar, 2L - 1. The long
// window there is bars 0 .. 2L - 1. Every path holds the one-series low.
struct SwitchCase {
  const char* why;
  double short_period, long_period;
  std::vector<std::pair<std::size_t, double>> lows;  // bar, low
  double expected;
};

TEST(IchimokuPaths, NaNAtEachScanSwitch) {
  const SwitchCase cases[] = {
      {"long lookback 29: blocks of 4 keep 1.0", 5, 15, {{27, 1}, {28, NaN}, {29, 3}}, 1},
      {"long lookback 31: a NaN inside the minimum's tail is passed over", 5, 16, {{28, 1}, {30, NaN}, {31, 3}}, 1},
      {"long lookback 37 (the example)", 9, 19, {{35, 1}, {36, NaN}, {37, 3}}, 1},
      {"long lookback 39: blocks of 4", 9, 20, {{36, 1}, {39, NaN}}, 1},
      {"long lookback 41: blocks of 8", 9, 21, {{38, 1}, {39, NaN}, {41, 3}}, 1},
  };
  for (const SwitchCase& c : cases) {
    const std::size_t l = std::size_t(c.long_period), n = 3 * l;
    Series b{Vec(n, 10.0), Vec(n, 5.0), Vec(n, 7.0)};
    for (const auto& [bar, low] : c.lows) b.low[bar] = low;
    const Model m = model(b.high, b.low, std::size_t(c.short_period), l);
    EXPECT_EQ(m.out[3][0] * 2.0 - 10.0, c.expected) << c.why;
    const indicator_types::Outputs paths[] = {
        ic::indicator(b.inputs(), {c.short_period, c.long_period})->outputs,
        si::by_asset::ichimoku::indicator_by_assets<2>({b.inputs(), b.inputs()}, {c.short_period, c.long_period})
            ->outputs[1],
        by_options<2>(b, {{{1, 2}, {c.short_period, c.long_period}}}, OptionPath::frame)->outputs[1],
        by_options<2>(b, {{{1, 2}, {c.short_period, c.long_period}}}, OptionPath::rows)->outputs[1]};
    for (const auto& got : paths) {
      ASSERT_GE(got.size(), 4u) << c.why;
      for (std::size_t k = 0; k < 4; ++k) test::expect_same(got[k], m.out[k], c.why);
    }
  }
}

// A lane's bits do not depend on its group: an asset with NaN bars alone
// beside a longer one (groups of 1, then 2) and among 15 others of other
// lengths (groups of 16 down to 1).
TEST(IchimokuLanes, AnAssetWithNaNIsTheSameInAnyGroup) {
  const Series mine = series(400, 12, 0.05);
  const Series longer = series(460, 13, 0.02);
  auto pair = si::by_asset::ichimoku::indicator_by_assets<2>({longer.inputs(), mine.inputs()}, {7, 22});
  std::array<Series, 16> others;
  ByAssets16 all;
  for (std::size_t a = 0; a < 16; ++a) {
    others[a] = series(150 + 31 * a, unsigned(20 + a), 0.02);
    all[a] = others[a].inputs();
  }
  all[9] = mine.inputs();
  auto group = si::by_asset::ichimoku::indicator_by_assets<16>(all, {7, 22});
  ASSERT_TRUE(pair && group);
  test::expect_same(pair->outputs[1], group->outputs[9], "alone vs in 16");
  test::expect_same(pair->states[1].high, group->states[9].high);
  test::expect_same(pair->states[1].low, group->states[9].low);
  const auto a = trackers(pair->states[1].state), b = trackers(group->states[9].state);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_TRUE(test::same_bits(a[i].v, b[i].v)) << i;
    EXPECT_EQ(a[i].trail, b[i].trail) << i;
  }
  for (std::size_t k = 0; k < 16; ++k) {
    if (k == 9) continue;
    expect_model(group->outputs[k], group->states[k].state,
                 model(others[k].high, others[k].low, 7, 22), "asset " + std::to_string(k));
  }
}

// The lane record holds every tracker exactly: a state taken into a lane
// record and back comes back unchanged (the trails counted in doubles, exact
// for every trail a window of the series' length can hold).
TEST(IchimokuLanes, LaneStateRoundTrip) {
  for (std::size_t l = 0; l < 16; ++l) {
    const double v = 100.0 + double(l);
    const std::uint64_t t = 3 * l + (l == 15 ? (std::uint64_t{1} << 53) - 64 : 0);
    const ic::State before = {{v, t}, {v + 1, t + 1}, {v + 2, t + 2}, {-v, t + 3}, {NaN, t + 4}, {Inf, t + 5}};
    const ic::State after = si::ichimoku_simd::state(si::ichimoku_simd::lane(before));
    const auto a = trackers(after), b = trackers(before);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_TRUE(test::same_bits(a[i].v, b[i].v)) << l << " " << i;
      EXPECT_EQ(a[i].trail, b[i].trail) << l << " " << i;
    }
  }
}

// Option lanes of different periods in one group, in every group size.
TEST(IchimokuLanes, OptionSetsOfDifferentPeriods) {
  const Series b = series(240, 14, 0.02);
  const Series clean = series(240, 15);
  std::array<std::array<double, 2>, 16> sets;
  for (std::size_t i = 0; i < 16; ++i) sets[i] = {kThresholds[i % 14].short_period, kThresholds[i % 14].long_period};
  for (const OptionPath path : kOptionPaths)
    for (const Series* data : {&b, &clean}) {
      auto r = by_options<16>(*data, sets, path);
      ASSERT_TRUE(r);
      for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t s = std::size_t(sets[i][0]), l = std::size_t(sets[i][1]);
        expect_model(r->outputs[i], r->states[i].state, model(data->high, data->low, s, l),
                     name_of(path) + " set " + std::to_string(i));
        if (data == &clean) {
          EXPECT_EQ(js(r->states[i]), js(ic::indicator(clean.inputs(), sets[i])->state)) << name_of(path) << " " << i;
        }
      }
    }
}

TEST(IchimokuLanes, FramesCheckInTheirOrderAndFillEveryLine) {
  const Series ok = series(90, 16);
  const Series unequal{ok.high, ok.low, Vec(ok.close.begin(), ok.close.end() - 1)};
  const Series too_short = ok.first(77);
  using si::by_asset::ichimoku::indicator_by_assets;
  const auto assets = [](const Series& a, const Series& b) { return std::array<Inputs<3>, 2>{a.inputs(), b.inputs()}; };
  // Every asset's data before the options; the first failing asset decides.
  EXPECT_EQ(indicator_by_assets<2>(assets(too_short, ok), {0.5, 26}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>(assets(unequal, too_short), {9, 26}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(indicator_by_assets<2>(assets(too_short, unequal), {9, 26}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>(assets(ok, ok), {9, 9}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>(assets(ok, ok), {NaN, 26}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>(assets(ok, ok), {9, NaN}).error(), IndicatorError::InvalidOptions);
  // The series against the longest set, then the sets in order.
  for (const OptionPath path : kOptionPaths) {
    SCOPED_TRACE(name_of(path));
    EXPECT_EQ(by_options<2>(ok, {{{0.5, 26}, {9, 31}}}, path).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(by_options<2>(ok, {{{9, 26}, {9, -4}}}, path).error(), IndicatorError::InvalidOptions);
    EXPECT_EQ(by_options<2>(ok, {{{9, 26}, {NaN, 26}}}, path).error(), IndicatorError::InvalidOptions);
    EXPECT_EQ(by_options<2>(unequal, {{{9, 26}, {3, 4}}}, path).error(), IndicatorError::InvalidInputs);
    EXPECT_EQ(by_options<2>(too_short, {{{9, 26}, {3, 4}}}, path).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(by_options<2>(ok, {{{9, 26}, {9, 9}}}, path).error(), IndicatorError::InvalidOptions);
  }

  // Exactly the minimum: spans of L + 1, base of 2L + 1, conversion 3L - s + 1;
  // the lagging span a copy of close for every lane.
  const bool on[] = {true};
  const indicator_types::OptionalOutputs lag{std::span<const bool>(on)};
  auto r = indicator_by_assets<2>(assets(ok.first(78), ok), {9, 26}, lag);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][0].size(), 70u);
  EXPECT_EQ(r->outputs[0][1].size(), 53u);
  EXPECT_EQ(r->outputs[0][2].size(), 27u);
  EXPECT_EQ(r->outputs[0][3].size(), 27u);
  EXPECT_EQ(r->outputs[0][4], ok.first(78).close);
  EXPECT_EQ(r->outputs[1][4], ok.close);
  for (const OptionPath path : kOptionPaths) {
    auto o = by_options<2>(ok, {{{9, 26}, {9, 30}}}, path, lag);
    ASSERT_TRUE(o) << name_of(path);
    EXPECT_EQ(o->outputs[1][3].size(), 31u);
    EXPECT_EQ(o->outputs[0][4], ok.close);
    EXPECT_EQ(o->outputs[1][4], ok.close);
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_EQ(o->outputs[i], ic::indicator(ok.inputs(), {9, i == 0 ? 26.0 : 30.0}, lag)->outputs) << name_of(path);
  }
}

// ---- over assets: the engine's frame, its driver, lane state and rescans -------

using AssetForm = std::function<types::Result<indicator_types::BatchCalculation<ic::IndicatorState>>(
    const ByAssets16&, const std::array<double, 2>&, indicator_types::OptionalOutputs)>;

// Both multi-asset entry points: the lane engine's frame and each asset's
// one-series call.
const std::pair<const char*, AssetForm> kAssetForms[] = {
    {"frame", [](const ByAssets16& a, const std::array<double, 2>& o, indicator_types::OptionalOutputs f) {
       return si::by_asset::ichimoku::indicator_by_assets<16>(a, o, f);
     }},
    {"one-series calls", [](const ByAssets16& a, const std::array<double, 2>& o, indicator_types::OptionalOutputs f) {
       return si::by_asset::ichimoku::indicator_by_assets_one_series<16>(a, o, f);
     }},
};

// Bars with stretches: a half grid (ties), still stretches (every high and
// low equal for 10 to 40 bars) and missing stretches (NaN highs and lows for
// 1 to 30 bars, longer than many windows), each at random places.
Series stretches(std::size_t n, unsigned seed) {
  Series s = series(n, seed);
  std::mt19937_64 rng(seed * 31 + 5);
  for (std::size_t t = 0; t < n;) {
    const std::size_t kind = rng() % 6, len = 1 + rng() % 40;
    for (std::size_t j = t; j < std::min(n, t + len); ++j) {
      if (kind == 0) {
        s.high[j] = s.high[t];
        s.low[j] = s.low[t];
      } else if (kind == 1 && len <= 30) {
        s.high[j] = NaN;
        s.low[j] = NaN;
      }
    }
    t += len + rng() % 60;
  }
  return s;
}

// A state continues over more bars as the one-series state does, and its
// saved text reads back into one that continues alike.
void expect_continues(const ic::IndicatorState& got, const ic::IndicatorState& want, const Series& more,
                      const std::string& what) {
  ASSERT_EQ(js(got), js(want)) << what;
  auto read = json::from_json<ic::IndicatorState>(js(got));
  ASSERT_TRUE(read) << what;
  for (const ic::IndicatorState& start : {got, *read}) {
    ic::IndicatorState a = start, b = want;
    auto x = a.batch_indicator(more.inputs());
    auto y = b.batch_indicator(more.inputs());
    ASSERT_TRUE(x && y) << what;
    test::expect_same(*x, *y, what + " continued");
    EXPECT_EQ(js(a), js(b)) << what;
  }
}

// Every asset of 16, each of its own length, against its own one-series
// call (outputs and state bit for bit, the state continuing alike), over
// periods about every scan switch and windows of one bar, on walks, on
// walks with NaN and infinities, and on still and missing stretches.
TEST(IchimokuAssets, EveryAssetIsItsOneSeriesCall) {
  const Options kPeriods[] = {{1, 2, "short period 1"},          {1, 1.5, "medium lookback 0"},
                              {5, 15, "long lookback 29"},       {5, 16, "long lookback 31"},
                              {9, 20, "long lookback 39"},       {9, 21, "long lookback 41"},
                              {14, 30, "short period 14"},       {15, 31, "short period 15"},
                              {9, 26, "the usual periods"},      {20, 120, "a long period"}};
  const bool lag[] = {true};
  const indicator_types::OptionalOutputs lagging{std::span<const bool>(lag)};
  for (const int data : {0, 1, 2})
    for (const Options& o : kPeriods) {
      const std::size_t need = std::size_t(ic::min_length(o.long_period));
      std::array<Series, 16> assets, more;
      ByAssets16 in;
      for (std::size_t a = 0; a < 16; ++a) {
        const unsigned seed = unsigned(40 + 16 * data + a);
        const std::size_t n = need + (a * 37) % 150 + (a % 5 == 0 ? 400 : 0);
        const Series whole = data == 0 ? series(n + 20, seed) : data == 1 ? series(n + 20, seed, 0.02)
                                                                          : stretches(n + 20, seed);
        assets[a] = whole.first(n);
        more[a] = {Vec(whole.high.begin() + long(n), whole.high.end()), Vec(whole.low.begin() + long(n), whole.low.end()),
                   Vec(whole.close.begin() + long(n), whole.close.end())};
        in[a] = assets[a].inputs();
      }
      for (const auto& [form, call] : kAssetForms) {
        const std::string what = std::string(o.why) + ", data " + std::to_string(data) + ", " + form;
        auto r = call(in, {o.short_period, o.long_period}, lagging);
        ASSERT_TRUE(r) << what;
        for (std::size_t a = 0; a < 16; ++a) {
          auto one = ic::indicator(in[a], {o.short_period, o.long_period}, lagging);
          ASSERT_TRUE(one) << what;
          test::expect_same(r->outputs[a], one->outputs, what + " asset " + std::to_string(a));
          expect_continues(r->states[a], one->state, more[a], what + " asset " + std::to_string(a));
        }
      }
    }
}

// Both entry points check alike: every asset's series in the caller's
// order, then the options.
TEST(IchimokuAssets, ChecksInTheFramesOrder) {
  const Series ok = series(90, 16);
  const Series unequal{ok.high, ok.low, Vec(ok.close.begin(), ok.close.end() - 1)};
  const Series too_short = ok.first(77);
  struct Case {
    const Series *first, *second;
    double short_period, long_period;
    IndicatorError e;
  };
  for (const auto& [form, call] : kAssetForms)
    for (const Case& c : {Case{&too_short, &ok, 0.5, 26, IndicatorError::NotEnoughData},
                          Case{&unequal, &too_short, 9, 26, IndicatorError::InvalidInputs},
                          Case{&too_short, &unequal, 9, 26, IndicatorError::NotEnoughData},
                          Case{&ok, &unequal, 26, 9, IndicatorError::InvalidInputs},
                          Case{&ok, &ok, 9, 9, IndicatorError::InvalidOptions},
                          Case{&ok, &ok, NaN, 26, IndicatorError::InvalidOptions},
                          Case{&ok, &ok, 9, NaN, IndicatorError::InvalidOptions},
                          Case{&ok, &ok, 9, Inf, IndicatorError::NotEnoughData}}) {
      ByAssets16 in;
      for (std::size_t a = 0; a < 16; ++a) in[a] = (a == 3 ? c.first : a == 11 ? c.second : &ok)->inputs();
      auto r = call(in, {c.short_period, c.long_period}, std::nullopt);
      ASSERT_FALSE(r) << form << " " << c.short_period << " " << c.long_period;
      EXPECT_EQ(r.error(), c.e) << form << " " << c.short_period << " " << c.long_period;
    }
}

// The driver by itself over groups of K = 1 .. 16 lanes of one length, in
// runs of 0, 1 and more bars: every lane's lines and state are its
// one-series call's, whatever its group.
template <std::size_t K>
void expect_driver_lanes(const Options& o, double nans) {
  const std::size_t s = std::size_t(o.short_period), l = std::size_t(o.long_period), kl = 2 * l - 1;
  const std::size_t n = std::size_t(ic::min_length(o.long_period)) + 60;
  const ic::Periods periods = ic::make_periods(s, l);
  std::array<Series, K> data;
  std::array<std::array<Vec, 4>, K> lines;
  std::array<ic::State, K> states;
  std::array<ic::State*, K> state_of;
  for (std::size_t j = 0; j < K; ++j) {
    data[j] = series(n, unsigned(70 + j), nans);
    lines[j] = {Vec(n - s + 1), Vec(n - l + 1), Vec(n - kl), Vec(n - kl)};
    states[j] = ic::State::init_state(data[j].high, data[j].low, periods, lines[j][0], lines[j][1], lines[j][2]);
    state_of[j] = &states[j];
  }
  const si::by_asset::ichimoku::IchimokuDriver driver{s - 1, l - 1, kl};
  std::size_t at = kl;  // the run's first bar
  for (const std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{37}, std::size_t{0}, n}) {
    const std::size_t run = std::min(len, n - at);
    std::array<std::array<si::road_train::InWindow, 2>, K> in;
    std::array<std::array<si::road_train::OutWindow, 4>, K> out;
    std::array<si::road_train::InList, K> in_lists;
    std::array<si::road_train::OutList, K> out_lists;
    std::array<const si::road_train::NoParams*, K> params{};
    for (std::size_t j = 0; j < K; ++j) {
      in[j] = {std::span<const double>(data[j].high).subspan(at - kl, kl + run),
               std::span<const double>(data[j].low).subspan(at - kl, kl + run)};
      out[j] = {std::span(lines[j][0]).subspan(at - (s - 1), run), std::span(lines[j][1]).subspan(at - (l - 1), run),
                std::span(lines[j][2]).subspan(at - kl, run), std::span(lines[j][3]).subspan(at - kl, run)};
      in_lists[j] = in[j];
      out_lists[j] = out[j];
    }
    const std::array<ic::State, K> before = states;
    driver.next_run<K>(si::road_train::LaneInputs<K>(in_lists), si::road_train::LaneOutputs<K>(out_lists),
                       si::road_train::LaneStates<ic::State, K>(state_of),
                       si::road_train::LaneParams<si::road_train::NoParams, K>(params));
    if (run == 0) {
      for (std::size_t j = 0; j < K; ++j) EXPECT_EQ(json::to_json(states[j]), json::to_json(before[j])) << j;
    }
    at += run;
  }
  for (std::size_t j = 0; j < K; ++j) {
    const std::string what = std::string(o.why) + ", K = " + std::to_string(K) + ", lane " + std::to_string(j);
    auto one = ic::indicator(data[j].inputs(), {o.short_period, o.long_period});
    ASSERT_TRUE(one) << what;
    for (std::size_t m = 0; m < 4; ++m) test::expect_same(lines[j][m], one->outputs[m], what);
    EXPECT_EQ(json::to_json(states[j]), json::to_json(one->state.state)) << what;
  }
}

TEST(IchimokuAssets, DriverInGroupsOfEverySize) {
  for (const Options& o : {Options{1, 2, "short period 1"}, Options{5, 16, "long lookback 31"},
                           Options{9, 20, "long lookback 39"}, Options{15, 31, "short period 15"}})
    for (const double nans : {0.0, 0.03}) {
      expect_driver_lanes<1>(o, nans);
      expect_driver_lanes<2>(o, nans);
      expect_driver_lanes<4>(o, nans);
      expect_driver_lanes<8>(o, nans);
      expect_driver_lanes<16>(o, nans);
    }
}

// The lane state gathers K states and scatters them back unchanged, lane l
// to state l, every trail its own; fewer than K states is a fault.
template <std::size_t K>
void expect_lane_state_round_trip() {
  std::array<ic::State, K> states;
  std::array<ic::State*, K> of;
  for (std::size_t l = 0; l < K; ++l) {
    const double v = 10.0 * double(l) + 0.25;
    const std::uint64_t t = 6 * l;
    states[l] = {{v, t}, {v + 1, t + 1}, {-v, t + 2}, {NaN, t + 3}, {Inf, t + 4}, {v + 3, t + 5 + (std::uint64_t{1} << 60)}};
    of[l] = &states[l];
  }
  const std::array<ic::State, K> before = states;
  const auto lanes = si::ichimoku_simd::SimdState<K>::make(of);
  for (ic::State& s : states) s = {};
  lanes.write_states(of);
  // A group of fewer states than lanes is a broken engine contract.
  const std::span<ic::State* const> fewer = std::span<ic::State* const>(of).first(K - 1);
  EXPECT_THROW(si::ichimoku_simd::SimdState<K>::make(fewer), InternalFault) << K;
  EXPECT_THROW(lanes.write_states(fewer), InternalFault) << K;
  for (std::size_t l = 0; l < K; ++l) {
    const auto a = trackers(states[l]), b = trackers(before[l]);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_TRUE(test::identical_bits(a[i].v, b[i].v)) << K << " " << l << " " << i;
      EXPECT_EQ(a[i].trail, b[i].trail) << K << " " << l << " " << i;
    }
  }
}

TEST(IchimokuAssets, LaneStateRoundTrip) {
  expect_lane_state_round_trip<1>();
  expect_lane_state_round_trip<2>();
  expect_lane_state_round_trip<4>();
  expect_lane_state_round_trip<8>();
  expect_lane_state_round_trip<16>();
}

// The asset lanes' rescans, window by window: on a window without NaN every
// width gives the newest extreme; with NaN each its own rule.
TEST(IchimokuAssets, RescansOfEachWidth) {
  using si::ichimoku_simd::rescan;
  using Highest = indicators::rolling_extreme::Highest;
  using Lowest = indicators::rolling_extreme::Lowest;
  Vec example(38, 5.0);  // L = 19, lookback 37: 1.0 two bars back, NaN one bar back, new low 3.0
  example[35] = 1.0;
  example[36] = NaN;
  example[37] = 3.0;
  struct Case {
    const char* why;
    Vec w;
    bool is_min;
    std::size_t width;
    Found expected;
  };
  const Case cases[] = {
      {"the example by blocks of 8: the rest starts at the NaN and counts for nothing", example, true, 8, {37, 3.0}},
      {"the example by blocks of 4: no rest", example, true, 4, {35, 1.0}},
      {"the example by single values", example, true, 1, {35, 1.0}},
      {"a window of the new value alone", {7.0}, true, 4, {0, 7.0}},
      {"a window of the new value alone", {7.0}, false, 8, {0, 7.0}},
      {"lookback 1, the new value lower", {5, 3}, true, 4, {1, 3.0}},
      {"lookback 1, the new value higher", {3, 5}, true, 8, {0, 3.0}},
      {"lookback 1, a tie goes to the new value", {3, 3}, true, 4, {1, 3.0}},
      {"lookback 1, a tie goes to the new value", {3, 3}, false, 1, {1, 3.0}},
      {"two minima in one block", {9, 1, 4, 1, 4, 6}, true, 4, {3, 1.0}},
      {"two minima in a block and the rest", {9, 1, 4, 4, 4, 1, 6, 6}, true, 4, {5, 1.0}},
      {"a minimum that is the new value too", {9, 1, 4, 4, 4, 5, 1}, true, 4, {6, 1.0}},
      {"a block above the value held is skipped", {2, 9, 3, 9, 9, 9, 9, 9, 9, 8}, true, 8, {0, 2.0}},
      {"two maxima in one block of 8", {1, 9, 2, 2, 9, 2, 2, 2, 2, 3}, false, 8, {4, 9.0}},
      {"a NaN new value", {1, 2, 0.5, NaN}, true, 4, {3, NaN}},
      {"a NaN new value", {1, 2, 0.5, NaN}, false, 8, {3, NaN}},
      {"a NaN new value", {1, 2, 0.5, NaN}, true, 1, {3, NaN}},
      {"a NaN oldest value gives the new value", {NaN, 1, 0.5, 2}, true, 4, {3, 2.0}},
      {"a NaN oldest value gives the new value", {NaN, 5, 9, 2}, false, 8, {3, 2.0}},
  };
  for (const Case& c : cases) {
    const Found got = c.is_min ? rescan<Lowest>(c.w, c.width) : rescan<Highest>(c.w, c.width);
    EXPECT_EQ(got.first, c.expected.first) << c.why << " (width " << c.width << ")";
    EXPECT_TRUE(test::same_bits(got.second, c.expected.second)) << c.why << " (width " << c.width << ")";
  }
  // Without NaN every width gives the newest extreme of the window.
  std::mt19937_64 rng(3);
  for (std::size_t k = 0; k < 70; ++k)
    for (int trial = 0; trial < 20; ++trial) {
      Vec w(k + 1);
      for (double& x : w) x = double(rng() % 7);
      for (const bool is_min : {true, false}) {
        const Found newest = singles(w.data(), 0, k, is_min);  // ties go to the newer value
        for (const std::size_t width : {1, 4, 8})
          EXPECT_EQ(is_min ? rescan<Lowest>(w, width) : rescan<Highest>(w, width), newest)
              << "k " << k << " width " << width << (is_min ? " min" : " max");
      }
    }
  // The widths follow the long lookback alone: blocks of 8 from 31.
  using si::ichimoku_simd::asset_widths;
  EXPECT_EQ(asset_widths({4, 14, 29}), (std::array<std::size_t, 3>{1, 4, 4}));
  EXPECT_EQ(asset_widths({4, 15, 31}), (std::array<std::size_t, 3>{1, 4, 8}));
  EXPECT_EQ(asset_widths({0, 0, 1}), (std::array<std::size_t, 3>{1, 4, 4}));
}

// ---- over option sets: the frame on the lanes' own trackers and its driver ----

// Every set of 16, their periods about every scan switch (some repeated, so
// that the rows' lanes run too), against its own one-series call (outputs
// and state bit for bit, the state continuing alike), on walks, on walks
// with NaN and infinities, and on still and missing stretches, by both
// entry points.
TEST(IchimokuOptions, EverySetIsItsOneSeriesCall) {
  std::array<std::array<double, 2>, 16> sets;
  for (std::size_t i = 0; i < 16; ++i) sets[i] = {kThresholds[i % 14].short_period, kThresholds[i % 14].long_period};
  sets[14] = {20, 120};  // a long window
  const bool lag[] = {true};
  const indicator_types::OptionalOutputs lagging{std::span<const bool>(lag)};
  for (const int data : {0, 1, 2})
    for (const std::size_t n : {std::size_t{360}, std::size_t{1100}}) {
      const unsigned seed = unsigned(90 + data + n);
      const Series whole = data == 0 ? series(n + 30, seed) : data == 1 ? series(n + 30, seed, 0.02)
                                                                        : stretches(n + 30, seed);
      const Series b = whole.first(n);
      const Series more{Vec(whole.high.begin() + long(n), whole.high.end()),
                        Vec(whole.low.begin() + long(n), whole.low.end()),
                        Vec(whole.close.begin() + long(n), whole.close.end())};
      for (const OptionPath path : kOptionPaths) {
        const std::string what = name_of(path) + ", data " + std::to_string(data) + ", " + std::to_string(n) + " bars";
        auto r = by_options<16>(b, sets, path, lagging);
        ASSERT_TRUE(r) << what;
        for (std::size_t i = 0; i < 16; ++i) {
          auto one = ic::indicator(b.inputs(), sets[i], lagging);
          ASSERT_TRUE(one) << what;
          test::expect_same(r->outputs[i], one->outputs, what + " set " + std::to_string(i));
          expect_continues(r->states[i], one->state, more, what + " set " + std::to_string(i));
        }
      }
    }
}

// The driver by itself: K lanes of different periods over one series, each
// brought alone (K = 1) to the bar the longest starts on, then together in
// runs of 0, 1 and more bars. Every lane's lines and state are its
// one-series call's, whatever its group; a run of no bars changes nothing.
template <std::size_t K>
void expect_option_driver_lanes(double nans) {
  namespace bo = si::by_option::ichimoku;
  const Series data = series(420, unsigned(80 + K), nans);
  const std::size_t n = data.high.size();
  std::array<ic::Periods, K> periods;
  std::array<std::array<double, 2>, K> options;
  std::array<std::array<Vec, 4>, K> lines;
  std::array<ic::State, K> states;
  std::size_t start = 0;  // the bar every lane has reached before the group runs
  for (std::size_t j = 0; j < K; ++j) {
    const Options& o = kThresholds[(5 * j + 3) % 14];
    options[j] = {o.short_period, o.long_period};
    const std::size_t s = std::size_t(o.short_period), l = std::size_t(o.long_period);
    periods[j] = ic::make_periods(s, l);
    lines[j] = {Vec(n - s + 1), Vec(n - l + 1), Vec(n + 1 - 2 * l), Vec(n + 1 - 2 * l)};
    states[j] = ic::State::init_state(data.high, data.low, periods[j], lines[j][0], lines[j][1], lines[j][2]);
    start = std::max(start, 2 * l - 1);
  }
  // Lanes j in `lanes` over bars at .. at + run - 1.
  const auto drive = [&]<std::size_t G>(std::array<std::size_t, G> lanes, std::size_t at, std::size_t run) {
    std::array<std::array<si::road_train::InWindow, 2>, G> in;
    std::array<std::array<si::road_train::OutWindow, 4>, G> out;
    std::array<si::road_train::InList, G> in_lists;
    std::array<si::road_train::OutList, G> out_lists;
    std::array<ic::State*, G> state_of;
    std::array<const ic::Periods*, G> params;
    for (std::size_t g = 0; g < G; ++g) {
      const std::size_t j = lanes[g];
      const std::uint64_t ks = ic::short_window(periods[j]).second, km = ic::medium_window(periods[j]).second,
                          kl = ic::long_window(periods[j]).second;
      in[g] = {std::span<const double>(data.high).subspan(at - kl, kl + run),
               std::span<const double>(data.low).subspan(at - kl, kl + run)};
      out[g] = {std::span(lines[j][0]).subspan(at - ks, run), std::span(lines[j][1]).subspan(at - km, run),
                std::span(lines[j][2]).subspan(at - kl, run), std::span(lines[j][3]).subspan(at - kl, run)};
      in_lists[g] = in[g];
      out_lists[g] = out[g];
      state_of[g] = &states[j];
      params[g] = &periods[j];
    }
    bo::IchimokuOptionsDriver{}.next_run<G>(si::road_train::LaneInputs<G>(in_lists),
                                            si::road_train::LaneOutputs<G>(out_lists),
                                            si::road_train::LaneStates<ic::State, G>(state_of),
                                            si::road_train::LaneParams<ic::Periods, G>(params));
  };
  for (std::size_t j = 0; j < K; ++j) {
    const std::size_t first = ic::long_window(periods[j]).second;
    drive(std::array<std::size_t, 1>{j}, first, start - first);
  }
  std::array<std::size_t, K> all;
  for (std::size_t j = 0; j < K; ++j) all[j] = j;
  std::size_t at = start;
  for (const std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{37}, std::size_t{0}, n}) {
    const std::size_t run = std::min(len, n - at);
    const std::array<ic::State, K> before = states;
    drive(all, at, run);
    if (run == 0) {
      for (std::size_t j = 0; j < K; ++j) EXPECT_EQ(json::to_json(states[j]), json::to_json(before[j])) << j;
    }
    at += run;
  }
  for (std::size_t j = 0; j < K; ++j) {
    const std::string what = "K = " + std::to_string(K) + ", lane " + std::to_string(j) + ", nans " + std::to_string(nans);
    auto one = ic::indicator(data.inputs(), options[j]);
    ASSERT_TRUE(one) << what;
    for (std::size_t m = 0; m < 4; ++m) test::expect_same(lines[j][m], one->outputs[m], what);
    EXPECT_EQ(json::to_json(states[j]), json::to_json(one->state.state)) << what;
  }
}

TEST(IchimokuOptions, DriverInGroupsOfEverySize) {
  for (const double nans : {0.0, 0.03}) {
    expect_option_driver_lanes<1>(nans);
    expect_option_driver_lanes<2>(nans);
    expect_option_driver_lanes<4>(nans);
    expect_option_driver_lanes<8>(nans);
    expect_option_driver_lanes<16>(nans);
  }
}

// The option lanes' rescans, window by window: a window of the new value
// alone is that value; one without NaN by single values up to lookback 13
// and by blocks of 8 with the new value last from 14, each giving its
// newest extreme; one holding a NaN by the one-series scan of its span.
TEST(IchimokuOptions, RescansByLookback) {
  using si::ichimoku_simd::option_rescan;
  using Highest = indicators::rolling_extreme::Highest;
  using Lowest = indicators::rolling_extreme::Lowest;
  using indicators::rolling_extreme::Scans;
  const Scans by_fours = Scans::only(4), singly = Scans::only(1);
  Vec block_nan(15, 5.0);  // lookback 14: a NaN oldest value hides the rest from the blocks of 8
  block_nan[0] = NaN;
  block_nan[7] = 1.0;
  block_nan[14] = 3.0;
  struct Case {
    const char* why;
    Vec w;
    bool is_min, clean;
    Scans scans;
    Found expected;
  };
  const Case cases[] = {
      {"lookback 0: the new value", {7.0}, true, true, singly, {0, 7.0}},
      {"lookback 0: the new value, NaN too", {NaN}, false, false, by_fours, {0, NaN}},
      {"lookback 13, two minima: the newer", {4, 1, 4, 4, 4, 4, 4, 4, 4, 4, 1, 4, 4, 6}, true, true, by_fours, {10, 1.0}},
      {"lookback 14, two maxima in one block of 8", {1, 9, 2, 2, 9, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}, false, true, by_fours, {4, 9.0}},
      {"lookback 14, a tie with the new value", {4, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1}, true, true, by_fours, {14, 1.0}},
      {"lookback 14 holding a NaN, by the one-series single values", block_nan, true, false, singly, {7, 1.0}},
      {"lookback 14 holding a NaN, by the one-series blocks of 4: the NaN oldest value stays", block_nan, true, false, by_fours, {0, NaN}},
  };
  for (const Case& c : cases) {
    const Found got = c.is_min ? option_rescan<Lowest>(c.w, c.clean, c.scans) : option_rescan<Highest>(c.w, c.clean, c.scans);
    EXPECT_EQ(got.first, c.expected.first) << c.why;
    EXPECT_TRUE(test::same_bits(got.second, c.expected.second)) << c.why;
  }
  // Without NaN every lookback gives the newest extreme of the window.
  std::mt19937_64 rng(4);
  for (std::size_t k = 0; k < 40; ++k)
    for (int trial = 0; trial < 20; ++trial) {
      Vec w(k + 1);
      for (double& x : w) x = double(rng() % 5);
      for (const bool is_min : {true, false})
        EXPECT_EQ(is_min ? option_rescan<Lowest>(w, true, by_fours) : option_rescan<Highest>(w, true, by_fours),
                  singles(w.data(), 0, k, is_min))
            << "k " << k << (is_min ? " min" : " max");
    }
}

// ---- streaming and the saved state ---------------------------------------------

TEST(IchimokuStreaming, PiecesContinueTheWholeCallWithNaN) {
  const Series b = series(400, 17, 0.03);
  for (const Options& o : {Options{9, 20, ""}, Options{9, 21, ""}, Options{1, 2, ""}, Options{26, 52, ""}}) {
    auto whole = ic::indicator(b.inputs(), {o.short_period, o.long_period});
    ASSERT_TRUE(whole);
    const std::size_t first = std::size_t(ic::min_length(o.long_period)) + 3;
    auto part = ic::indicator(b.first(first).inputs(), {o.short_period, o.long_period});
    ASSERT_TRUE(part);
    ic::IndicatorState st = part->state;
    std::vector<Vec> got = orvik::test::vecs(part->outputs);
    std::size_t at = first;
    for (std::size_t m : {1, 3, 4, 40, 1000}) {
      m = std::min(m, b.high.size() - at);
      if (m == 0) break;
      auto out = st.batch_indicator({std::span(b.high).subspan(at, m), std::span(b.low).subspan(at, m),
                                     std::span(b.close).subspan(at, m)});
      ASSERT_TRUE(out);
      ASSERT_EQ(out->size(), 5u);
      for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ((*out)[k].size(), m);
        got[k].insert(got[k].end(), (*out)[k].begin(), (*out)[k].end());
      }
      at += m;
    }
    for (std::size_t k = 0; k < 4; ++k) test::expect_same(got[k], whole->outputs[k], "line " + std::to_string(k));
    const auto a = trackers(st.state), w = trackers(whole->state.state);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_TRUE(test::same_bits(a[i].v, w[i].v));
      EXPECT_EQ(a[i].trail, w[i].trail);
    }
    test::expect_same(st.high, whole->state.high);
    // Refused batches leave the state as it was.
    const std::string before = js(st);
    EXPECT_EQ(st.batch_indicator({Vec{}, Vec{}, Vec{}}).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(st.batch_indicator({Vec{1, 2, 3}, Vec{1, 2, 3}, Vec{1, 2}}).error(), IndicatorError::InvalidInputs);
    EXPECT_EQ(js(st), before);
  }
}

TEST(IchimokuState, SavedFormAndReaderChecks) {
  // s = 1, L = 2: three kept bars.
  const Series b{Vec{5, 6, 7, 8, 9, 9}, Vec{1, 2, 3, 4, 5, 5}, Vec(6, 0.0)};
  auto r = ic::indicator(b.inputs(), {1, 2});
  ASSERT_TRUE(r);
  const std::string good =
      R"({"periods":[[1,0],[2,1],[4,3]],"high":[8.0,9.0,9.0],"low":[4.0,5.0,5.0],"state":{"short_min_state":{"min":5.0,"trail":0},"short_max_state":{"max":9.0,"trail":0},"medium_min_state":{"min":5.0,"trail":0},"medium_max_state":{"max":9.0,"trail":0},"long_min_state":{"min":3.0,"trail":3},"long_max_state":{"max":9.0,"trail":0}}})";
  EXPECT_EQ(js(r->state), good);
  auto read = [](const std::string& text) { return json::from_json<ic::IndicatorState>(text); };
  ASSERT_TRUE(read(good));
  EXPECT_EQ(js(*read(good)), good);
  const std::string as_array =
      R"([[[1,0],[2,1],[4,3]],[8,9,9],[4,5,5],[[5,0],[9,0],{"min":5,"trail":0},[9,0],[3,3],[9,0]]])";
  ASSERT_TRUE(read(as_array));
  EXPECT_EQ(js(*read(as_array)), good);
  auto message = [&](const std::string& text) {
    auto s = read(text);
    return s ? std::string("accepted") : s.error().message;
  };
  EXPECT_NE(message(R"({"periods":[[1,0],[2,1],[4,3]],"high":[8,9,9]})").find("missing field `low`"),
            std::string::npos);
  EXPECT_NE(message(R"({"periods":[[1,0],[2,1]],"high":[],"low":[],"state":{}})").find("a tuple of size 3"),
            std::string::npos);
  // Every state the streaming step could not continue safely.
  const std::string state = R"("state":{"short_min_state":{"min":5,"trail":0},"short_max_state":{"max":9,"trail":0},"medium_min_state":{"min":5,"trail":0},"medium_max_state":{"max":9,"trail":0},"long_min_state":{"min":3,"trail":3},"long_max_state":{"max":9,"trail":0}})";
  for (const char* bad : {
           R"("periods":[[0,18446744073709551615],[2,1],[4,3]],"high":[8,9,9],"low":[4,5,5])",
           R"("periods":[[3,2],[2,1],[4,3]],"high":[8,9,9],"low":[4,5,5])",
           R"("periods":[[1,1],[2,1],[4,3]],"high":[8,9,9],"low":[4,5,5])",
           R"("periods":[[1,0],[2,0],[4,3]],"high":[8,9,9],"low":[4,5,5])",
           R"("periods":[[1,0],[2,1],[5,4]],"high":[8,9,9,9],"low":[4,5,5,5])",
           R"("periods":[[1,0],[2,1],[4,2]],"high":[8,9],"low":[4,5])",
           R"("periods":[[1,0],[9223372036854775808,9223372036854775807],[0,18446744073709551615]],"high":[],"low":[])",
           R"("periods":[[1,0],[2,1],[4,3]],"high":[8,9],"low":[4,5,5])",
           R"("periods":[[1,0],[2,1],[4,3]],"high":[8,9,9],"low":[4,5,5,5])",
       }) {
    EXPECT_NE(message(std::string("{") + bad + "," + state + "}").find("invalid state"), std::string::npos) << bad;
  }
  const std::string kept = R"({"periods":[[1,0],[2,1],[4,3]],"high":[8,9,9],"low":[4,5,5],"state":{)";
  for (const char* trails : {
           R"("short_min_state":{"min":5,"trail":1},"short_max_state":{"max":9,"trail":0},"medium_min_state":{"min":5,"trail":0},"medium_max_state":{"max":9,"trail":0},"long_min_state":{"min":3,"trail":3},"long_max_state":{"max":9,"trail":0})",
           R"("short_min_state":{"min":5,"trail":0},"short_max_state":{"max":9,"trail":0},"medium_min_state":{"min":5,"trail":0},"medium_max_state":{"max":9,"trail":2},"long_min_state":{"min":3,"trail":3},"long_max_state":{"max":9,"trail":0})",
           R"("short_min_state":{"min":5,"trail":0},"short_max_state":{"max":9,"trail":0},"medium_min_state":{"min":5,"trail":0},"medium_max_state":{"max":9,"trail":0},"long_min_state":{"min":3,"trail":4},"long_max_state":{"max":9,"trail":0})",
       }) {
    EXPECT_NE(message(kept + trails + "}}").find("invalid state"), std::string::npos) << trails;
  }
  // A read state continues like the original, also after a missing bar,
  // whose NaN is written as null and read back.
  auto restored = read(good);
  ASSERT_TRUE(restored);
  auto a = r->state.batch_indicator({Vec{10, 4}, Vec{2, 1}, Vec{0, 0}});
  auto c = restored->batch_indicator({Vec{10, 4}, Vec{2, 1}, Vec{0, 0}});
  ASSERT_TRUE(a && c);
  EXPECT_EQ(*a, *c);
  EXPECT_EQ(js(r->state), js(*restored));
  ASSERT_TRUE(r->state.batch_indicator({Vec{NaN}, Vec{NaN}, Vec{NaN}}));
  const std::string missed = js(r->state);
  EXPECT_NE(missed.find("null"), std::string::npos) << missed;
  auto after = read(missed);
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(js(*after), missed);
  auto a2 = r->state.batch_indicator({Vec{11, 12, 9}, Vec{3, 6, 2}, Vec{0, 0, 0}});
  auto c2 = after->batch_indicator({Vec{11, 12, 9}, Vec{3, 6, 2}, Vec{0, 0, 0}});
  ASSERT_TRUE(a2 && c2);
  test::expect_same(*a2, *c2);
  EXPECT_EQ(js(r->state), js(*after));
}

}  // namespace

}  // namespace test_ichimoku
