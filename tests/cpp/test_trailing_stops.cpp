// Trailing stops (chandelierexit, psar): the Chandelier exit against a plain
// restatement across the scan widths, with ties; its lengths and the order of
// every form's checks; streaming over windows holding NaN; saved states and
// their checks; both lane forms against the one-series calculation (the trail
// example, the block scans' partitions, NaN and inverted bars) and the lane
// state's round trip. The parabolic SAR's worked values (acceleration cap,
// reversals, the start rule, non-positive prices), streaming, checks, saved
// states and its one-series frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicators/chandelierexit.hpp"
#include "indicators/psar.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "indicators/simd_indicators/chandelierexit_simd.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(chandelierexit)
ORVIK_EXTREME_ROWS_FORMS(chandelierexit)
ORVIK_BATCH_FORMS(psar)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_trailing_stops {

using namespace orvik;
using namespace orvik::test;
using indicator_types::Inputs;
using types::IndicatorError;
namespace ce = indicators::chandelierexit;
namespace ps = indicators::psar;
namespace si = indicators::simd_indicators;

namespace {

const std::array<bool, 4> kAll = {true, true, true, true};
const indicator_types::OptionalOutputs kAllFlags = std::span<const bool>(kAll);

Inputs<3> hlc(const Bars& b) { return {b.high, b.low, b.close}; }

// ---- Chandelier exit: a plain restatement -------------------------------

struct Reference {
  std::vector<Vec> lines;  // long, short, atr, tr, min, max
  ce::State state;
};

double larger(double x, double y) { return x > y ? x : y; }

double true_range(double h, double l, double pc) {
  return larger(std::fabs(l - pc), larger(std::fabs(h - pc), h - l));
}

// (value, age of its newest occurrence) over the p values ending at i.
template <class Better>
std::pair<double, std::uint64_t> extreme(const Vec& x, std::size_t i, std::size_t p, Better better) {
  std::size_t best = i + 1 - p;
  for (std::size_t j = best; j <= i; ++j)
    if (!better(x[best], x[j])) best = j;
  return {x[best], i - best};
}

// Finite bars only: the window extremes by brute force, Wilder's average of
// the true ranges seeded with their mean, both exits one fused step.
Reference reference(const Bars& b, std::uint64_t p, double step) {
  const std::size_t n = b.size();
  const double t = static_cast<double>(p - 1) / static_cast<double>(p), a = 1.0 - t;
  Reference r;
  r.lines.assign(6, {});
  double sum = b.high[0] - b.low[0];
  for (std::size_t i = 1; i < n; ++i) {
    const double tr = true_range(b.high[i], b.low[i], b.close[i - 1]);
    r.lines[3].push_back(tr);
    if (i < p) sum = sum + tr;
  }
  double atr = sum / static_cast<double>(p);
  for (std::size_t i = p - 1; i < n; ++i) {
    const auto lo = extreme(b.low, i, p, [](double x, double y) { return x < y; });
    const auto hi = extreme(b.high, i, p, [](double x, double y) { return x > y; });
    r.lines[4].push_back(lo.first);
    r.lines[5].push_back(hi.first);
    r.state.min_state.min = lo.first;
    r.state.min_state.trail = lo.second;
    r.state.max_state.max = hi.first;
    r.state.max_state.trail = hi.second;
    if (i < p) continue;
    atr = std::fma(atr, t, a * r.lines[3][i - 1]);
    r.lines[0].push_back(std::fma(atr, -step, hi.first));
    r.lines[1].push_back(std::fma(atr, step, lo.first));
    r.lines[2].push_back(atr);
  }
  r.state.atr_state = {atr, b.close[n - 1]};
  return r;
}

void expect_same_state(const ce::State& a, const ce::State& b, const std::string& what) {
  EXPECT_TRUE(same_bits(a.min_state.min, b.min_state.min)) << what;
  EXPECT_EQ(a.min_state.trail, b.min_state.trail) << what;
  EXPECT_TRUE(same_bits(a.max_state.max, b.max_state.max)) << what;
  EXPECT_EQ(a.max_state.trail, b.max_state.trail) << what;
  EXPECT_TRUE(same_bits(a.atr_state.atr, b.atr_state.atr)) << what;
  EXPECT_TRUE(same_bits(a.atr_state.prev_close, b.atr_state.prev_close)) << what;
}

void expect_same_state(const ce::IndicatorState& a, const ce::IndicatorState& b, const std::string& what) {
  expect_same(a.high, b.high, what + " high");
  expect_same(a.low, b.low, what + " low");
  expect_same_state(a.state, b.state, what);
  EXPECT_EQ(a.periods, b.periods) << what;
  EXPECT_EQ(json::to_json(a.multipliers), json::to_json(b.multipliers)) << what;
}

// Random bars with chosen bars spoiled, from bar `from` on every `every`
// bars: a NaN high, a NaN low, a NaN close, an inverted bar in turn.
Bars spoiled(std::size_t n, unsigned seed, std::size_t from, std::size_t every) {
  Bars b = make_bars(n, seed, 0.25);
  std::size_t kind = 0;
  for (std::size_t i = from; i < n; i += every, ++kind) {
    switch (kind % 4) {
      case 0: b.high[i] = NaN; break;
      case 1: b.low[i] = NaN; break;
      case 2: b.close[i] = NaN; break;
      default: std::swap(b.high[i], b.low[i]); break;
    }
  }
  return b;
}

TEST(ChandelierExit, EqualsItsRestatementAcrossTheScanWidths) {
  // Quarter-rounded prices: windows often hold equal extremes, so the trails
  // must follow the newest occurrence through every rescan.
  const Bars b = make_bars(300, 11, 0.25);
  for (const std::uint64_t p : {1, 2, 3, 10, 11, 14, 15, 18, 23, 25, 26, 40}) {
    const double step = 2.5;
    const auto r = ce::indicator(hlc(b), {static_cast<double>(p), step}, kAllFlags);
    ASSERT_TRUE(r) << p;
    const Reference ref = reference(b, p, step);
    expect_same(r->outputs, ref.lines, "p " + std::to_string(p));
    expect_same_state(r->state.state, ref.state, "p " + std::to_string(p));
    EXPECT_EQ(r->state.periods, (ce::Periods{p, p - 1}));
    expect_same(r->state.high, Vec(b.high.end() - std::ptrdiff_t(p), b.high.end()));
  }
}

TEST(ChandelierExit, LengthsAndThePeriodOfOne) {
  const Bars b = make_bars(16, 2);
  // Exactly p + 1 bars, every line selected.
  const auto r = ce::indicator(hlc(b), {15.7, 3.0}, kAllFlags);
  ASSERT_TRUE(r);
  const std::array<std::size_t, 6> lengths = {1, 1, 1, 15, 2, 2};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(r->outputs[k].size(), lengths[k]) << k;
  // Only tr: the others stay empty.
  const std::array<bool, 2> tr_only = {false, true};
  const auto t = ce::indicator(hlc(b), {15.0, 3.0}, std::span<const bool>(tr_only));
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->outputs[2].empty() && t->outputs[4].empty() && t->outputs[5].empty());
  EXPECT_EQ(t->outputs[3].size(), 15u);

  // p = 1: t = 0 and a = 1, the average is the bar's true range, the
  // extremes the bar's own.
  const auto one = ce::indicator(hlc(b), {1.0, 2.0}, kAllFlags);
  ASSERT_TRUE(one);
  EXPECT_EQ(json::to_json(one->state.multipliers), "[2.0,[0.0,1.0]]");
  for (std::size_t i = 1; i < b.size(); ++i) {
    EXPECT_TRUE(same_bits(one->outputs[2][i - 1], one->outputs[3][i - 1]));
    EXPECT_EQ(one->outputs[4][i], b.low[i]);
    EXPECT_EQ(one->outputs[5][i], b.high[i]);
  }
}

TEST(ChandelierExit, RefusalsInOrder) {
  const Bars b = make_bars(20, 3);
  const Bars shorter = b.slice(0, 19);
  const Inputs<3> unequal = {b.high, b.low, shorter.close};
  struct Row {
    std::array<double, 2> options;
    Inputs<3> in;
    std::optional<IndicatorError> error;
  };
  const Row rows[] = {
      {{0.5, 3.0}, hlc(b), IndicatorError::InvalidOptions},
      {{NaN, 3.0}, hlc(b), IndicatorError::InvalidOptions},
      {{14.0, 0.0}, hlc(b), IndicatorError::InvalidOptions},
      {{14.0, -0.0}, hlc(b), IndicatorError::InvalidOptions},
      {{14.0, -2.0}, hlc(b), IndicatorError::InvalidOptions},
      {{0.5, 3.0}, unequal, IndicatorError::InvalidOptions},     // options come first
      {{20.0, 3.0}, hlc(b), IndicatorError::NotEnoughData},      // p bars
      {{1e20, 3.0}, hlc(b), IndicatorError::NotEnoughData},      // the largest count
      {{Inf, 3.0}, hlc(b), IndicatorError::NotEnoughData},
      {{20.0, 3.0}, unequal, IndicatorError::NotEnoughData},     // length before equal lengths
      {{14.0, 3.0}, unequal, IndicatorError::InvalidInputs},
      {{14.0, NaN}, hlc(b), IndicatorError::InvalidOptions},
      {{14.0, NaN}, unequal, IndicatorError::InvalidOptions},
      {{14.0, 3.0}, hlc(b), std::nullopt},
  };
  for (const Row& row : rows) {
    const auto r = ce::indicator(row.in, row.options);
    if (row.error) {
      ASSERT_FALSE(r) << row.options[0] << " " << row.options[1];
      EXPECT_EQ(r.error(), *row.error) << row.options[0] << " " << row.options[1];
    } else {
      EXPECT_TRUE(r);
    }
  }
}

TEST(ChandelierExit, StreamingEqualsOneCallOnWindowsWithNaN) {
  // Periods on both sides of the one-series scan widths (10/11, 25/26) and
  // where other streaming widths would have differed (5, 24): every piece
  // rescans with the widths of one whole call.
  const Bars b = spoiled(260, 4, 30, 9);
  for (const double p : {3.0, 5.0, 10.0, 11.0, 24.0, 25.0, 26.0, 33.0}) {
    const auto whole = ce::indicator(hlc(b), {p, 1.5}, kAllFlags);
    ASSERT_TRUE(whole);
    for (const std::size_t first : {std::size_t(p) + 1, std::size_t(p) + 17, std::size_t(120)}) {
      auto r = ce::indicator(hlc(b.slice(0, first)), {p, 1.5}, kAllFlags);
      ASSERT_TRUE(r);
      std::vector<Vec> acc = vecs(r->outputs);
      for (std::size_t at = first, piece = 1; at < b.size(); at += piece, piece = piece % 23 + 4) {
        const Bars part = b.slice(at, std::min(b.size(), at + piece));
        const auto more = r->state.batch_indicator(hlc(part), kAllFlags);
        ASSERT_TRUE(more);
        for (std::size_t k = 0; k < 6; ++k) acc[k].insert(acc[k].end(), (*more)[k].begin(), (*more)[k].end());
      }
      const std::string what = "p " + std::to_string(int(p)) + " first " + std::to_string(first);
      expect_same(acc, whole->outputs, what);
      expect_same_state(r->state, whole->state, what);
    }
  }
}

TEST(ChandelierExit, StreamingRefusalsLeaveTheStateAlone) {
  const Bars b = make_bars(40, 5);
  auto r = ce::indicator(hlc(b.slice(0, 30)), {14.0, 3.0});
  ASSERT_TRUE(r);
  const std::string before = json::to_json(r->state);
  const Vec empty, two = {1.0, 2.0}, three = {1.0, 2.0, 3.0};
  const auto none = r->state.batch_indicator({empty, empty, empty});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), IndicatorError::NotEnoughData);
  const auto uneven = r->state.batch_indicator({three, three, two});
  ASSERT_FALSE(uneven);
  EXPECT_EQ(uneven.error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(r->state), before);
}

TEST(ChandelierExit, SavedStateTextAndChecks) {
  const Bars b = make_bars(30, 6);
  const auto r = ce::indicator(hlc(b), {3.0, 2.0});
  ASSERT_TRUE(r);
  const std::string text = json::to_json(r->state);
  EXPECT_EQ(text.rfind("{\"high\":[", 0), 0u) << text;
  EXPECT_NE(text.find("\"state\":{\"min_state\":{\"min\":"), std::string::npos) << text;
  EXPECT_NE(text.find("\"periods\":[3,2],\"multipliers\":[2.0,[0.6666666666666666,0.33333333333333337]]}"),
            std::string::npos)
      << text;
  const auto back = json::from_json<ce::IndicatorState>(text);
  ASSERT_TRUE(back);
  expect_same_state(*back, r->state, "read back");
  const auto p14 = ce::indicator(hlc(b), {14.0, 3.0});
  ASSERT_TRUE(p14);
  EXPECT_NE(json::to_json(p14->state).find("[3.0,[0.9285714285714286,0.0714285714285714]]"), std::string::npos);

  // Broken states are refused when read: a longer high would make the
  // continuation write past its outputs.
  const std::string state = json::to_json(r->state.state);
  auto with = [&](const std::string& high, const std::string& low, const std::string& st,
                  const std::string& periods) {
    return "{\"high\":" + high + ",\"low\":" + low + ",\"state\":" + st + ",\"periods\":" + periods +
           ",\"multipliers\":[2,[0.5,0.5]]}";
  };
  const std::string h3 = "[1,2,3]", h4 = "[1,2,3,4]", h2 = "[1,2]";
  const std::string trail3 =
      "{\"min_state\":{\"min\":1,\"trail\":3},\"max_state\":{\"max\":3,\"trail\":0},\"atr_state\":{\"atr\":1,"
      "\"prev_close\":2}}";
  EXPECT_TRUE(json::from_json<ce::IndicatorState>(with(h3, h3, state, "[3,2]")));
  for (const std::string& bad : {with(h4, h3, state, "[3,2]"), with(h3, h2, state, "[3,2]"),
                                 with(h3, h3, state, "[3,1]"), with("[]", "[]", state, "[0,18446744073709551615]"),
                                 with(h3, h3, trail3, "[3,2]")}) {
    const auto refused = json::from_json<ce::IndicatorState>(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_NE(refused.error().message.find("invalid state"), std::string::npos) << refused.error().message;
  }
}

// ---- Chandelier exit lanes ----------------------------------------------

template <std::size_t N>
std::array<Inputs<3>, N> asset_inputs(const std::vector<Bars>& assets) {
  std::array<Inputs<3>, N> in;
  for (std::size_t i = 0; i < N; ++i) in[i] = hlc(assets[i]);
  return in;
}

TEST(ChandelierExitLanes, TheTrailExample) {
  // p = 3, highs 9, 5, 4, 5, 3: the fourth bar rescans (the 9 ages out) and
  // keeps the newer 5, so max is 5 with trail 0, then trail 1.
  const Bars b{{0, 0, 0, 0, 0}, {9, 5, 4, 5, 3}, {8, 4, 3, 4, 2}, {8.5, 4.5, 3.5, 4.5, 2.5}, {1, 1, 1, 1, 1}};
  const auto one = ce::indicator(hlc(b), {3.0, 1.0}, kAllFlags);
  ASSERT_TRUE(one);
  expect_same(one->outputs[5], Vec{9, 5, 5});
  EXPECT_EQ(one->state.state.max_state.max, 5.0);
  EXPECT_EQ(one->state.state.max_state.trail, 1u);
  const auto assets = si::by_asset::chandelierexit::indicator_by_assets<2>({hlc(b), hlc(b)}, {3.0, 1.0}, kAllFlags);
  const auto sets =
      si::by_option::chandelierexit::indicator_by_options<2>(hlc(b), {{{3.0, 1.0}, {3.0, 1.0}}}, kAllFlags);
  ASSERT_TRUE(assets && sets);
  for (const auto* lanes : {&*assets, &*sets})
    for (std::size_t j = 0; j < 2; ++j) {
      expect_same(lanes->outputs[j], one->outputs, "lane " + std::to_string(j));
      expect_same_state(lanes->states[j], one->state, "lane " + std::to_string(j));
    }
}

TEST(ChandelierExitLanes, BlockScanPartitionsEqualTheOneSeriesCalculation) {
  // Periods about the scans' partitions: p = 14 rescans by blocks of 4 with
  // a tail of one, 15 with a tail of two, 18 with none, 23 with two; 31.5
  // among the option sets by blocks of 8 with a tail of six. On coarse
  // prices (many equal extremes) every lane keeps the one-series extremes
  // and trails.
  for (const double grid : {0.25, 1.0}) {
    std::vector<Bars> assets;
    for (unsigned i = 0; i < 16; ++i) assets.push_back(make_bars(120 + 13 * i, 40 + i, grid));
    for (const double p : {14.0, 15.0, 18.0, 23.0}) {
      const auto lanes = si::by_asset::chandelierexit::indicator_by_assets<16>(asset_inputs<16>(assets), {p, 2.0},
                                                                              kAllFlags);
      ASSERT_TRUE(lanes);
      for (std::size_t i = 0; i < 16; ++i) {
        const auto one = ce::indicator(hlc(assets[i]), {p, 2.0}, kAllFlags);
        ASSERT_TRUE(one);
        const std::string what = "asset " + std::to_string(i) + " p " + std::to_string(int(p));
        expect_same(lanes->outputs[i], one->outputs, what);
        expect_same_state(lanes->states[i], one->state, what);
      }
    }
    std::array<std::array<double, 2>, 16> sets;
    const double periods[] = {14.0, 15.0, 18.0, 23.0, 1.0, 2.0, 31.5, 8.0};
    for (std::size_t j = 0; j < 16; ++j) sets[j] = {periods[j % 8], 0.5 + 0.25 * double(j)};
    const auto lanes = si::by_option::chandelierexit::indicator_by_options<16>(hlc(assets[3]), sets, kAllFlags);
    ASSERT_TRUE(lanes);
    for (std::size_t j = 0; j < 16; ++j) {
      const auto one = ce::indicator(hlc(assets[3]), sets[j], kAllFlags);
      ASSERT_TRUE(one);
      expect_same(lanes->outputs[j], one->outputs, "set " + std::to_string(j));
      expect_same_state(lanes->states[j], one->state, "set " + std::to_string(j));
    }
  }
}

TEST(ChandelierExitLanes, WindowsWithNaNEqualTheOneSeriesCalculation) {
  // NaN highs and lows (and long runs without) across the scan bounds: a
  // lane rescans a window holding a NaN with the one-series widths, so every
  // line and state is the one-series calculation's.
  for (const std::size_t p : {1, 5, 10, 11, 14, 15, 18, 22, 23, 25, 26, 31}) {
    std::vector<Bars> assets;
    for (unsigned i = 0; i < 4; ++i) {
      Bars b = make_bars(260, 120 + i, 0.5);
      for (std::size_t at = 40 + 7 * i; at < b.size(); at += 37 + i) b.high[at] = NaN;
      for (std::size_t at = 50 + 5 * i; at < b.size(); at += 41 + i) b.low[at] = NaN;
      assets.push_back(b);
    }
    const double period = static_cast<double>(p);
    const auto lanes =
        si::by_asset::chandelierexit::indicator_by_assets<4>(asset_inputs<4>(assets), {period, 2.0}, kAllFlags);
    ASSERT_TRUE(lanes);
    for (std::size_t i = 0; i < 4; ++i) {
      const auto one = ce::indicator(hlc(assets[i]), {period, 2.0}, kAllFlags);
      ASSERT_TRUE(one);
      const std::string what = "p " + std::to_string(p) + " asset " + std::to_string(i);
      expect_same(lanes->outputs[i], one->outputs, what);
      expect_same_state(lanes->states[i], one->state, what);
    }
  }
  // The same over option sets on one series, longer than a block of shared
  // true ranges, lanes of several periods sharing groups.
  Bars b = make_bars(2500, 130, 0.5);
  for (std::size_t at = 40; at < b.size(); at += 97) b.high[at] = NaN;
  for (std::size_t at = 60; at < b.size(); at += 89) b.low[at] = NaN;
  const std::array<std::array<double, 2>, 8> sets = {
      {{1, 2}, {5, 2}, {11, 2}, {15, 2}, {18, 2}, {22, 2}, {26, 2}, {31, 2}}};
  const auto lanes = si::by_option::chandelierexit::indicator_by_options<8>(hlc(b), sets, kAllFlags);
  ASSERT_TRUE(lanes);
  for (std::size_t j = 0; j < 8; ++j) {
    const auto one = ce::indicator(hlc(b), sets[j], kAllFlags);
    ASSERT_TRUE(one);
    const std::string what = "set p " + std::to_string(int(sets[j][0]));
    expect_same(lanes->outputs[j], one->outputs, what);
    expect_same_state(lanes->states[j], one->state, what);
  }
}

TEST(ChandelierExitLanes, TrueRangeOnNaNAndInvertedBarsIsTheOneSeries) {
  // The lanes take tr::true_range too: a NaN high or low gives NaN, a NaN
  // previous close high − low, a bar with high below low the largest term.
  // Every lane's tr and atr equal the one-series lines on every such bar.
  struct Row {
    const char* what;
    double high, low, close;
  };
  const Row rows[] = {{"NaN high", NaN, 99.0, 99.5}, {"NaN low", 101.0, NaN, 100.5}, {"NaN close", 101.0, 99.0, NaN},
                      {"high below low", 99.0, 101.0, 100.0}, {"infinite high", Inf, 99.0, 100.0}};
  for (const Row& row : rows) {
    std::vector<Bars> assets;
    for (unsigned i = 0; i < 8; ++i) {
      Bars b = make_bars(60 + 7 * i, 70 + i);
      for (std::size_t at : {b.size() - 20, b.size() - 9}) {
        b.high[at] = row.high;
        b.low[at] = row.low;
        b.close[at] = row.close;
      }
      assets.push_back(b);
    }
    const auto lanes = si::by_asset::chandelierexit::indicator_by_assets<8>(asset_inputs<8>(assets), {6.0, 2.0},
                                                                           kAllFlags);
    ASSERT_TRUE(lanes);
    for (std::size_t i = 0; i < 8; ++i) {
      const auto one = ce::indicator(hlc(assets[i]), {6.0, 2.0}, kAllFlags);
      ASSERT_TRUE(one);
      expect_same(lanes->outputs[i][2], one->outputs[2], std::string(row.what) + " atr");
      expect_same(lanes->outputs[i][3], one->outputs[3], std::string(row.what) + " tr");
    }
    const std::array<std::array<double, 2>, 4> sets = {{{6.0, 2.0}, {1.0, 1.0}, {15.0, 3.0}, {3.9, 0.5}}};
    const auto options = si::by_option::chandelierexit::indicator_by_options<4>(hlc(assets[5]), sets, kAllFlags);
    ASSERT_TRUE(options);
    for (std::size_t j = 0; j < 4; ++j) {
      const auto one = ce::indicator(hlc(assets[5]), sets[j], kAllFlags);
      ASSERT_TRUE(one);
      expect_same(options->outputs[j][2], one->outputs[2], std::string(row.what) + " set atr");
      expect_same(options->outputs[j][3], one->outputs[3], std::string(row.what) + " set tr");
    }
  }
}

TEST(ChandelierExitLanes, SelectedLinesOnly) {
  std::vector<Bars> assets;
  for (unsigned i = 0; i < 4; ++i) assets.push_back(make_bars(40 + i, 90 + i));
  const std::array<bool, 4> min_only = {false, false, true, false};
  const auto lanes = si::by_asset::chandelierexit::indicator_by_assets<4>(asset_inputs<4>(assets), {5.0, 2.0},
                                                                         std::span<const bool>(min_only));
  ASSERT_TRUE(lanes);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto one = ce::indicator(hlc(assets[i]), {5.0, 2.0}, std::span<const bool>(min_only));
    ASSERT_TRUE(one);
    expect_same(lanes->outputs[i], one->outputs);
    EXPECT_TRUE(lanes->outputs[i][2].empty() && lanes->outputs[i][3].empty() && lanes->outputs[i][5].empty());
  }
}

TEST(ChandelierExitLanes, CheckOrder) {
  const Bars b = make_bars(30, 8), shorter = make_bars(5, 9);
  const Inputs<3> unequal = {b.high, b.low, shorter.close};
  namespace ba = si::by_asset::chandelierexit;
  namespace bo = si::by_option::chandelierexit;
  // Over assets every asset's data comes before the options.
  EXPECT_EQ(ba::indicator_by_assets<2>({hlc(b), hlc(shorter)}, {14.0, 0.0}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(ba::indicator_by_assets<2>({unequal, hlc(shorter)}, {14.0, 2.0}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(ba::indicator_by_assets<2>({hlc(b), hlc(b)}, {14.0, -0.0}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(ba::indicator_by_assets<2>({hlc(b), hlc(b)}, {NaN, 2.0}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(ba::indicator_by_assets<2>({hlc(b), hlc(b)}, {Inf, 2.0}).error(), IndicatorError::NotEnoughData);
  // Over option sets the series against the longest period, then the sets.
  using Sets = std::array<std::array<double, 2>, 2>;
  EXPECT_EQ(bo::indicator_by_options<2>(hlc(shorter), Sets{{{3.0, 1.0}, {0.0, 1.0}}}).error(),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(bo::indicator_by_options<2>(hlc(shorter), Sets{{{5.0, 1.0}, {0.0, 1.0}}}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(bo::indicator_by_options<2>(unequal, Sets{{{3.0, 1.0}, {0.0, 1.0}}}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(bo::indicator_by_options<2>(hlc(b), Sets{{{3.0, 1.0}, {NaN, 1.0}}}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(bo::indicator_by_options<2>(hlc(b), Sets{{{3.0, 1.0}, {1e20, 1.0}}}).error(), IndicatorError::NotEnoughData);
  // A NaN step is refused as a step of 0 is, after the series.
  EXPECT_EQ(bo::indicator_by_options<2>(hlc(b), Sets{{{3.0, 1.0}, {5.0, NaN}}}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(bo::indicator_by_options<2>(hlc(shorter), Sets{{{5.0, NaN}, {3.0, 1.0}}}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(ba::indicator_by_assets<2>({hlc(b), hlc(b)}, {14.0, NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(ba::indicator_by_assets<2>({hlc(b), hlc(shorter)}, {19.0, NaN}).error(), IndicatorError::NotEnoughData);
}

TEST(ChandelierExitLanes, LaneStateRoundTripIsExact) {
  // A lane counts its trails in doubles: exact for every trail a window of
  // the series' length can hold (below 2^53).
  std::array<ce::State, 3> states{};
  states[0] = {{-0.0, (std::uint64_t{1} << 52) + 3}, {std::bit_cast<double>(0x7ff8dead00000001ull), 7},
               {Inf, -Inf}};
  states[1] = {{1.5, 0}, {2.5, (std::uint64_t{1} << 53) - 1}, {NaN, -0.0}};
  states[2] = {{9.0, 9}, {9.0, 9}, {9.0, 9.0}};
  const si::chandelierexit_simd::Params params{14, {3.0, {13.0 / 14.0, 1.0 / 14.0}}};
  for (const ce::State& before : states) {
    const auto lane = si::chandelierexit_simd::lane(before, params);
    EXPECT_EQ(lane.step, 3.0);
    EXPECT_EQ(lane.carry, 13.0 / 14.0);
    EXPECT_EQ(lane.weight, 1.0 / 14.0);
    const ce::State after = si::chandelierexit_simd::state(lane);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(after.min_state.min), std::bit_cast<std::uint64_t>(before.min_state.min));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(after.max_state.max), std::bit_cast<std::uint64_t>(before.max_state.max));
    EXPECT_EQ(after.min_state.trail, before.min_state.trail);
    EXPECT_EQ(after.max_state.trail, before.max_state.trail);
    EXPECT_TRUE(same_bits(after.atr_state.atr, before.atr_state.atr));
    EXPECT_TRUE(same_bits(after.atr_state.prev_close, before.atr_state.prev_close));
  }
}

// ---- Parabolic SAR ------------------------------------------------------

constexpr std::array<double, 2> kPsar = {0.02, 0.2};

ps::IndicatorState psar_state(const Vec& high, const Vec& low, std::array<double, 2> options = kPsar) {
  auto r = ps::indicator({high, low}, options);
  EXPECT_TRUE(r);
  return std::move(r->state);
}

TEST(Psar, TenNewHighsCapTheAcceleration) {
  // A rising market: every bar a strictly new high. Each step adds af to the
  // rounded sum, so nine new highs leave accel one unit in the last place
  // below 0.2, the tenth caps it at 0.2, and later highs keep it there.
  Vec high = {10.0, 11.0}, low = {9.0, 10.0};
  ps::IndicatorState s = psar_state(high, low);
  ASSERT_TRUE(s.state.uptrend);
  double expected = 0.02 + 0.02;  // bar 1 was the first new high
  EXPECT_EQ(s.state.accel, expected);
  for (int k = 2; k <= 12; ++k) {
    const double h = 10.0 + k, l = 9.0 + k;
    ASSERT_TRUE(s.batch_indicator({Vec{h}, Vec{l}}));
    expected = std::min(0.02 + expected, 0.2);
    EXPECT_EQ(s.state.accel, expected) << k;
    if (k == 9) {
      EXPECT_EQ(s.state.accel, std::nextafter(0.2, 0.0));
    }
    if (k >= 10) {
      EXPECT_EQ(s.state.accel, 0.2);
    }
    EXPECT_EQ(s.state.extream, h);
  }
  // A high equal to the extreme leaves accel alone.
  ps::IndicatorState flat = psar_state({10.0, 11.0, 11.0}, {9.0, 10.0, 10.5});
  EXPECT_EQ(flat.state.accel, 0.04);
}

TEST(Psar, ReversalsAndWorkedValues) {
  // Bar 0 → 1 up (sums 19 → 21): stop low[0] = 9, extreme 11, accel 0.04.
  // Bar 2: candidate 9 + 0.04·2 = 9.08, stop = lo(10, lo(9, 9.08)) = 9; no
  // new high. Bar 3: its low 8.5 is below the stop lo(9.5, lo(10, 9.08)) =
  // 9.08 → reversal: the value is the trend's highest high with the bar's, 11.
  const Vec high = {10.0, 11.0, 10.5, 10.0, 9.0}, low = {9.0, 10.0, 9.5, 8.5, 8.0};
  const auto r = ps::indicator({high, low}, kPsar);
  ASSERT_TRUE(r);
  const auto& v = r->outputs[0];
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], 9.0);
  EXPECT_EQ(v[1], 9.0);
  EXPECT_EQ(v[2], 11.0);
  // Bar 4 in the down trend: candidate fma(0.02, 8.5 − 11, 11) = 10.95,
  // stop = hi(high[3], hi(high[2], 10.95)) = 10.95; the low 8 is a new
  // extreme.
  EXPECT_EQ(v[3], std::fma(0.02, 8.5 - 11.0, 11.0));
  EXPECT_FALSE(r->state.state.uptrend);
  EXPECT_EQ(r->state.state.extream, 8.0);
  EXPECT_EQ(r->state.state.accel, 0.04);
  expect_same(r->state.high, Vec{10.0, 9.0});
  expect_same(r->state.low, Vec{8.5, 8.0});
  // And back up: a high above the down trend's stop reverses to the lowest
  // low, including the bar's own.
  ps::IndicatorState s = r->state;
  const auto up = s.batch_indicator({Vec{12.0}, Vec{7.5}});
  ASSERT_TRUE(up);
  EXPECT_EQ((*up)[0][0], 7.5);
  EXPECT_TRUE(s.state.uptrend);
  EXPECT_EQ(s.state.extream, 12.0);
  EXPECT_EQ(s.state.accel, 0.02);
}

TEST(Psar, StartRuleAndTies) {
  // Equal sums start up: bar 1's low 8 crosses the up trend's stop 9, and
  // the reversal's value is the highest high 11 (a down start would have
  // reversed on the high to the lowest low 8). A NaN starts down.
  const auto tie = ps::indicator({Vec{10.0, 11.0}, Vec{9.0, 8.0}}, kPsar);
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->outputs[0][0], 11.0);
  EXPECT_FALSE(tie->state.state.uptrend);
  EXPECT_FALSE(psar_state({10.0, NaN}, {9.0, 8.5}).state.uptrend);
  // A low equal to the new stop is no reversal.
  const auto r = ps::indicator({Vec{10.0, 11.0, 11.0}, Vec{9.0, 10.0, 9.0}}, kPsar);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][1], 9.0);
  EXPECT_TRUE(r->state.state.uptrend);
}

TEST(Psar, NonPositivePricesInADownTrend) {
  // Down from bar 0 (sum −4 → −6): the first stop is hi(high[0], C) with
  // C = −1 + 0.02·(−3 − −1) = −1.04, so high[0] = −1. A stand-in of 0 for the
  // missing bar two back would have made it 0, above every price.
  const auto r = ps::indicator({Vec{-1.0, -2.0, -2.5}, Vec{-3.0, -4.0, -4.5}}, kPsar);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->state.state.uptrend);
  EXPECT_EQ(r->outputs[0][0], -1.0);
  EXPECT_EQ(r->state.state.psar, r->outputs[0][1]);
  EXPECT_LT(r->outputs[0][1], 0.0);
  // Positive prices give the same bits with either stand-in.
  const auto pos = ps::indicator({Vec{10.0, 9.0}, Vec{8.0, 7.0}}, kPsar);
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->outputs[0][0], 10.0);
}

TEST(Psar, StreamingEqualsOneCall) {
  const Bars b = make_bars(200, 12);
  const auto whole = ps::indicator({b.high, b.low}, kPsar);
  ASSERT_TRUE(whole);
  for (const std::size_t first : {2, 3, 57}) {
    auto r = ps::indicator({Vec(b.high.begin(), b.high.begin() + first), Vec(b.low.begin(), b.low.begin() + first)},
                           kPsar);
    ASSERT_TRUE(r);
    Vec acc = vec(r->outputs[0]);
    for (std::size_t at = first, piece = 1; at < b.size(); at += piece, piece = piece % 11 + 1) {
      const std::size_t to = std::min(b.size(), at + piece);
      const auto more = r->state.batch_indicator(
          {Vec(b.high.begin() + at, b.high.begin() + to), Vec(b.low.begin() + at, b.low.begin() + to)});
      ASSERT_TRUE(more);
      acc.insert(acc.end(), (*more)[0].begin(), (*more)[0].end());
    }
    expect_same(acc, whole->outputs[0]);
    EXPECT_EQ(json::to_json(r->state), json::to_json(whole->state));
  }
}

TEST(Psar, RefusalsInOrder) {
  const Vec h = {10, 11, 12}, l = {9, 10, 11}, one = {10}, two = {9, 10};
  struct Row {
    std::array<double, 2> options;
    Inputs<2> in;
    std::optional<IndicatorError> error;
  };
  const Row rows[] = {
      {{0.0, 0.2}, {h, l}, IndicatorError::InvalidOptions},
      {{-0.02, 0.2}, {h, l}, IndicatorError::InvalidOptions},
      {{0.2, 0.2}, {h, l}, IndicatorError::InvalidOptions},
      {{0.3, 0.2}, {one, one}, IndicatorError::InvalidOptions},  // options before the length
      {{0.02, 0.2}, {one, one}, IndicatorError::NotEnoughData},
      {{0.02, 0.2}, {one, two}, IndicatorError::NotEnoughData},
      {{0.02, 0.2}, {h, two}, IndicatorError::InvalidInputs},
      {{NaN, 0.2}, {h, l}, IndicatorError::InvalidOptions},
      {{-NaN, 0.2}, {h, l}, IndicatorError::InvalidOptions},
      {{0.02, NaN}, {h, l}, IndicatorError::InvalidOptions},
      {{NaN, NaN}, {h, l}, IndicatorError::InvalidOptions},
      {{NaN, 0.2}, {one, one}, IndicatorError::InvalidOptions},  // options before the length
      {{0.02, Inf}, {h, l}, std::nullopt},                         // no cap
  };
  for (const Row& row : rows) {
    const auto r = ps::indicator(row.in, row.options);
    if (row.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *row.error);
    } else {
      EXPECT_TRUE(r);
    }
  }
  // A streaming refusal leaves the state as it was.
  ps::IndicatorState s = psar_state(h, l);
  const std::string before = json::to_json(s);
  EXPECT_EQ(s.batch_indicator({Vec{}, Vec{}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(s.batch_indicator({two, one}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(s), before);
}

TEST(Psar, SavedStateTextAndChecks) {
  const std::string example =
      "{\"state\":{\"psar\":9.5,\"extream\":11.5,\"accel\":0.04,\"uptrend\":true},\"high\":[10.5,11.5],"
      "\"low\":[9.75,10.25],\"options\":[0.02,0.2]}";
  const auto s = json::from_json<ps::IndicatorState>(example);
  ASSERT_TRUE(s);
  EXPECT_EQ(json::to_json(*s), example);
  const auto array = json::from_json<ps::IndicatorState>("[[9.5,11.5,0.04,true],[10.5,11.5],[9.75,10.25],[0.02,0.2]]");
  ASSERT_TRUE(array);
  EXPECT_EQ(json::to_json(*array), example);
  // A bar reads the two kept bars: other lengths are refused when read.
  for (const char* bad : {"{\"state\":[9.5,11.5,0.04,true],\"high\":[10.5,11.5,12],\"low\":[9.75,10.25],"
                          "\"options\":[0.02,0.2]}",
                          "{\"state\":[9.5,11.5,0.04,true],\"high\":[10.5,11.5],\"low\":[9.75],"
                          "\"options\":[0.02,0.2]}",
                          "{\"state\":[9.5,11.5,0.04,true],\"high\":[],\"low\":[],\"options\":[0.02,0.2]}"}) {
    const auto refused = json::from_json<ps::IndicatorState>(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_NE(refused.error().message.find("invalid state"), std::string::npos) << refused.error().message;
  }
}

TEST(PsarFrames, EachLaneEqualsItsOneSeriesCallAndTheFirstFailureDecides) {
  const Bars a = make_bars(2, 20), b = make_bars(10, 21);
  namespace ba = si::by_asset::psar;
  namespace bo = si::by_option::psar;
  const auto lanes = ba::indicator_by_assets<2>({Inputs<2>{a.high, a.low}, Inputs<2>{b.high, b.low}}, kPsar);
  ASSERT_TRUE(lanes);
  EXPECT_EQ(lanes->outputs[0][0].size(), 1u);
  EXPECT_EQ(lanes->outputs[1][0].size(), 9u);
  EXPECT_EQ(json::to_json(lanes->states[1]), json::to_json(psar_state(b.high, b.low)));
  const Vec shorter(b.low.begin(), b.low.end() - 1);
  EXPECT_EQ(ba::indicator_by_assets<2>({Inputs<2>{a.high, a.low}, Inputs<2>{b.high, shorter}}, kPsar).error(),
            IndicatorError::InvalidInputs);
  const Vec one = {1.0};
  EXPECT_EQ(ba::indicator_by_assets<2>({Inputs<2>{one, one}, Inputs<2>{b.high, b.low}}, {0.3, 0.2}).error(),
            IndicatorError::InvalidOptions);
  for (const std::array<double, 2> refused : {std::array{NaN, 0.2}, std::array{0.02, NaN}}) {
    EXPECT_EQ(ba::indicator_by_assets<2>({Inputs<2>{a.high, a.low}, Inputs<2>{b.high, b.low}}, refused).error(),
              IndicatorError::InvalidOptions);
    EXPECT_EQ(bo::indicator_by_options<2>({b.high, b.low}, {{{0.02, 0.2}, refused}}).error(),
              IndicatorError::InvalidOptions);
  }
  using Sets = std::array<std::array<double, 2>, 4>;
  const Sets sets = {{{0.02, 0.2}, {0.01, 0.1}, {0.0, 0.2}, {0.05, 0.5}}};
  EXPECT_EQ(bo::indicator_by_options<4>({b.high, b.low}, sets).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(bo::indicator_by_options<2>({one, one}, {{{0.02, 0.2}, {0.3, 0.2}}}).error(), IndicatorError::NotEnoughData);
  const auto each = bo::indicator_by_options<2>({b.high, b.low}, {{{0.02, 0.2}, {0.01, 0.1}}});
  ASSERT_TRUE(each);
  const auto single = ps::indicator({b.high, b.low}, {0.01, 0.1});
  ASSERT_TRUE(single);
  expect_same(each->outputs[1], single->outputs);
}

// The lanes choose a side by selection where the one-series loop branches:
// ties with the stop or the extreme (prices on a grid, flat bars), NaN bars
// and an open cap (+inf) must turn, grow and hold as the one-series call
// does, in lanes of different lengths (the scheduler regroups them).
TEST(PsarLanes, TiesNaNAndFlatBarsDecideAsTheOneSeriesCall) {
  namespace ba = si::by_asset::psar;
  namespace bo = si::by_option::psar;
  std::array<Bars, 16> bars;
  std::array<Inputs<2>, 16> assets;
  for (std::size_t j = 0; j < 16; ++j) {
    bars[j] = make_bars(40 + 13 * j, static_cast<unsigned>(j), 0.5);
    Bars& b = bars[j];
    for (std::size_t i = 20; i < 28; ++i) b.high[i] = b.low[i] = 100.0;  // flat, equal to the stop's neighbours
    b.high[5 + j] = NaN;
    b.low[11 + j] = NaN;
    assets[j] = {b.high, b.low};
  }
  const auto lanes = ba::indicator_by_assets<16>(assets, kPsar);
  ASSERT_TRUE(lanes);
  for (std::size_t j = 0; j < 16; ++j) {
    const auto one = ps::indicator(assets[j], kPsar);
    ASSERT_TRUE(one);
    expect_same(lanes->outputs[j], one->outputs, "asset " + std::to_string(j));
    EXPECT_EQ(json::to_json(lanes->states[j]), json::to_json(one->state)) << "asset " << j;
  }
  std::array<std::array<double, 2>, 16> sets;
  for (std::size_t j = 0; j < 16; ++j) sets[j] = {0.01 * static_cast<double>(j + 1), j % 5 == 4 ? Inf : 0.2 + 0.01 * j};
  const auto by_sets = bo::indicator_by_options<16>(assets[15], sets);
  ASSERT_TRUE(by_sets);
  for (std::size_t j = 0; j < 16; ++j) {
    const auto one = ps::indicator(assets[15], sets[j]);
    ASSERT_TRUE(one);
    expect_same(by_sets->outputs[j], one->outputs, "set " + std::to_string(j));
    EXPECT_EQ(json::to_json(by_sets->states[j]), json::to_json(one->state)) << "set " << j;
  }
}


// The frames' lanes keep their own trackers and rescan a window only when
// its extreme leaves it (single values from the newest back up to period
// 14, from 15 the older values by blocks of 8 and then the newest; a window
// holding a NaN as the one-series path rescans it). Each lane gives its
// one-series values and state, and the extreme rows (the path the Python
// forms take) the same bits: walks, ties, missing bars and a still stretch;
// periods on both sides of every switch of scans and a long one; assets of
// different lengths, one of exactly the shortest length; option sets
// sharing a period and not; every optional line. Every state, saved and
// read back, continues as the one-series state does.
TEST(ChandelierExitLanes, OwnTrackersGiveTheOneSeriesAndTheRowsValues) {
  constexpr std::size_t kMore = 40;  // bars each state continues over
  for (const Shape shape : kShapes) {
    for (const std::uint64_t p : {1, 10, 11, 14, 15, 25, 26, 64}) {
      const std::string what = std::string(name_of(shape)) + ", period " + std::to_string(p);
      const std::array<double, 2> options{static_cast<double>(p), 2.5};
      const std::array<std::size_t, 4> lengths{10 * p + 90, 10 * p + 77, p + 1, 10 * p + 103};
      std::array<Bars, 4> bars;
      std::array<Inputs<3>, 4> assets, more;
      for (std::size_t a = 0; a < 4; ++a) {
        bars[a] = shaped_bars(lengths[a] + kMore, unsigned(27 + a), shape);
        assets[a] = bars[a].hlc(0, lengths[a]);
        more[a] = bars[a].hlc(lengths[a]);
      }
      auto own = si::by_asset::chandelierexit::indicator_by_assets<4>(assets, options, kAllFlags);
      auto rows = si::by_asset::chandelierexit::indicator_by_assets_extreme_rows<4>(assets, options, kAllFlags);
      ASSERT_TRUE(own && rows) << what;
      expect_same_lanes(*own, *rows, what + ", assets against rows");
      for (std::size_t a = 0; a < 4; ++a) {
        auto one = ce::indicator(assets[a], options, kAllFlags);
        ASSERT_TRUE(one);
        expect_lane_is(*own, a, *one, what + ", asset " + std::to_string(a));
        expect_continues_as(own->states[a], one->state, more[a], kAllFlags, what + ", asset " + std::to_string(a));
      }

      const double period = options[0];
      const std::array<std::array<double, 2>, 8> sets{
          {{period, 3.0}, {14, 1.5}, {15, 2.0}, {1, 0.5}, {period, 1.0}, {26, 3.0}, {10, 2.0}, {40, 2.25}}};
      auto own_sets = si::by_option::chandelierexit::indicator_by_options<8>(assets[3], sets, kAllFlags);
      auto rows_sets = si::by_option::chandelierexit::indicator_by_options_extreme_rows<8>(assets[3], sets, kAllFlags);
      ASSERT_TRUE(own_sets && rows_sets) << what;
      expect_same_lanes(*own_sets, *rows_sets, what + ", option sets against rows");
      for (std::size_t k = 0; k < 8; ++k) {
        auto one = ce::indicator(assets[3], sets[k], kAllFlags);
        ASSERT_TRUE(one);
        expect_lane_is(*own_sets, k, *one, what + ", set " + std::to_string(k));
        expect_continues_as(own_sets->states[k], one->state, more[3], kAllFlags, what + ", set " + std::to_string(k));
      }
    }
  }
}

// The frames check as the rows' forms do, in the same order: each failing
// call of a grid gives the same error on both paths.
TEST(ChandelierExitLanes, OwnTrackersFailAsTheRowsForms) {
  const Bars b = make_bars(30, 3);
  const Vec short_low(b.low.begin(), b.low.end() - 1), empty;
  for (const std::array<double, 2> options :
       {std::array<double, 2>{0.5, 3.0}, {14.0, 3.0}, {14.0, 0.0}, {NaN, 3.0}, {1e20, 3.0}, {29.0, -1.0}, {30.0, 3.0}})
    for (const Vec* low : {&b.low, &short_low, &empty}) {
      SCOPED_TRACE(::testing::Message() << "options " << options[0] << ", " << options[1] << ", low length "
                                        << low->size());
      const std::array<Inputs<3>, 2> assets{hlc(b), Inputs<3>{b.high, *low, b.close}};
      auto own = si::by_asset::chandelierexit::indicator_by_assets<2>(assets, options);
      auto rows = si::by_asset::chandelierexit::indicator_by_assets_extreme_rows<2>(assets, options);
      ASSERT_EQ(own.has_value(), rows.has_value());
      if (!own) {
        EXPECT_EQ(own.error(), rows.error());
      }
      const std::array<std::array<double, 2>, 2> sets{{{14, 3.0}, options}};
      auto own_sets = si::by_option::chandelierexit::indicator_by_options<2>(assets[1], sets);
      auto rows_sets = si::by_option::chandelierexit::indicator_by_options_extreme_rows<2>(assets[1], sets);
      ASSERT_EQ(own_sets.has_value(), rows_sets.has_value());
      if (!own_sets) {
        EXPECT_EQ(own_sets.error(), rows_sets.error());
      }
    }
}

}  // namespace

}  // namespace test_trailing_stops
