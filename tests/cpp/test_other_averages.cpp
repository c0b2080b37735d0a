// Triangular, volume-weighted and zero-lag averages: worked values, the short
// triangular periods that restart their sums, lanes that mix short and long
// periods in one group, a value far larger than the rest leaving the
// triangular window, the zero-volume window, the zero-lag average's one
// fused multiply-add, refused periods in every form and refused saved states.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trima.hpp"
#include "indicators/vwma.hpp"
#include "indicators/zlema.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(trima)
ORVIK_BATCH_FORMS(vwma)
ORVIK_BATCH_FORMS(zlema)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_other_averages {

namespace {

namespace trima = orvik::indicators::trima;
namespace vwma = orvik::indicators::vwma;
namespace zlema = orvik::indicators::zlema;
namespace simd = orvik::indicators::simd_indicators;
using orvik::indicator_types::Inputs;
using orvik::types::IndicatorError;
using orvik::test::identical_bits;
using orvik::test::in;
using orvik::test::walk;

using Series = std::vector<double>;

Series line(double from, double to) {
  Series x;
  for (double v = from; v <= to; v += 1.0) x.push_back(v);
  return x;
}

template <class R>
IndicatorError error_of(const R& r) {
  EXPECT_FALSE(r);
  return r ? IndicatorError::InvalidIndicatorState : r.error();
}

// ---- triangular moving average ----------------------------------------------

TEST(Trima, WorkedValuesAndFinalSums) {
  struct Case {
    double period;
    Series out;
    Series last;  // weight_sum, lead_sum, trail_sum
    double multiplier;
  };
  const Series x = line(1, 8);
  for (const Case& c : {Case{5.0, {3, 4, 5, 6}, {54, 8, 18}, 1.0 / 9.0},
                        Case{3.0, {2, 3, 4, 5, 6, 7}, {23, 0, 15}, 0.25},
                        Case{4.0, {2.5, 3.5, 4.5, 5.5, 6.5}, {36, 0, 13}, 1.0 / 6.0}}) {
    auto r = trima::indicator(in(x), {c.period});
    ASSERT_TRUE(r) << c.period;
    EXPECT_EQ(r->outputs[0], c.out) << c.period;
    const trima::State& s = r->state.state;
    EXPECT_EQ((Series{s.weight_sum, s.lead_sum, s.trail_sum}), c.last) << c.period;
    EXPECT_EQ(r->state.multiplier, c.multiplier) << c.period;
  }
  // The warm-up's weights 1 2 3 2 over the first four values of a period of 5.
  const trima::State seed = trima::State::init_state(x, 5);
  EXPECT_EQ((Series{seed.weight_sum, seed.lead_sum, seed.trail_sum}), (Series{22, 4, 6}));
}

TEST(Trima, SavedStateAndContinuation) {
  auto r = trima::indicator(in(line(1, 5)), {3.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Series{2, 3, 4}));
  EXPECT_EQ(orvik::json::to_json(r->state),
            R"({"real":[4.0,5.0],"state":{"weight_sum":14.0,"lead_sum":0.0,"trail_sum":9.0,)"
            R"("watch":{"peak":8.0,"quiet":0,"since":0}},)"
            R"("multiplier":0.25,"period":3})");
  auto more = r->state.batch_indicator(in(Series{6, 7}));
  ASSERT_TRUE(more);
  EXPECT_EQ((*more)[0], (Series{5, 6}));
  EXPECT_EQ(r->state.real, (Series{6, 7}));

  // The array form reads back the same record, its watch (saved without one)
  // the window's own.
  auto read = orvik::json::from_json<trima::IndicatorState>("[[4,5],[14,0,9],0.25,3]");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(orvik::json::to_json(*read),
            orvik::json::to_json(trima::indicator(in(line(1, 5)), {3.0})->state));
}

TEST(Trima, ShortPeriodsCarryNoRunningRounding) {
  // Running sums would leave residues of values long gone; the short periods
  // restart from the newest value, so each output is exactly its own window.
  const Series x{0.1, 1e16, 0.2, -3.0, 0.30000000000000004, -0.0, 7.5, 1e-300};
  auto two = trima::indicator(in(x), {2.9});
  auto one = trima::indicator(in(x), {1.0});
  ASSERT_TRUE(two && one);
  ASSERT_EQ(two->outputs[0].size(), x.size() - 1);
  for (std::size_t j = 0; j + 1 < x.size(); ++j) EXPECT_EQ(two->outputs[0][j], 0.5 * (x[j] + x[j + 1])) << j;
  EXPECT_EQ(two->state.period, 2u);
  EXPECT_EQ(two->state.state.weight_sum, x.back());
  EXPECT_EQ(two->state.state.trail_sum, x.back());
  EXPECT_EQ(two->state.state.lead_sum, 0.0);
  for (std::size_t j = 0; j < x.size(); ++j) EXPECT_EQ(one->outputs[0][j], 0.0 + x[j]) << j;
  EXPECT_TRUE(one->state.real.empty());
}

TEST(Trima, RefusedPeriodsInEveryForm) {
  const Series x = line(1, 6), empty;
  struct Case {
    double period;
    const Series* series;
    IndicatorError error;
  };
  for (const Case& c : {Case{0.5, &x, IndicatorError::InvalidOptions}, Case{NAN, &x, IndicatorError::InvalidOptions},
                        Case{7.0, &x, IndicatorError::NotEnoughData}, Case{1e20, &x, IndicatorError::NotEnoughData}}) {
    EXPECT_EQ(error_of(trima::indicator(in(*c.series), {c.period})), c.error) << c.period;
    EXPECT_EQ(error_of(simd::by_asset::trima::indicator_by_assets<2>({in(x), in(*c.series)}, {c.period})), c.error)
        << c.period;
    EXPECT_EQ(error_of(simd::by_option::trima::indicator_by_options<2>(in(*c.series), {{{3.0}, {c.period}}})),
              c.error)
        << c.period;
  }
  // The frames judge the lengths first; a period below 1 (or NaN) counts as 0
  // there, which every series passes, and is refused right after.
  EXPECT_EQ(error_of(trima::indicator(in(empty), {NAN})), IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(simd::by_asset::trima::indicator_by_assets<2>({in(x), in(empty)}, {NAN})),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(simd::by_asset::trima::indicator_by_assets<2>({in(x), in(empty)}, {3.0})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(simd::by_option::trima::indicator_by_options<2>(in(line(1, 4)), {{{0.5}, {5.0}}})),
            IndicatorError::NotEnoughData);
}

TEST(Trima, LanesMixingShortAndLongPeriodsEqualOneSeries) {
  const Series x = walk(60, 3);
  // Groups of 4 and 8 hold periods 1 and 2 (restarting sums) beside longer ones.
  const std::array<std::array<double, 1>, 8> periods{{{5.0}, {2.0}, {1.0}, {9.0}, {2.0}, {3.0}, {4.0}, {1.0}}};
  auto sets = simd::by_option::trima::indicator_by_options<8>(in(x), periods);
  ASSERT_TRUE(sets);
  for (std::size_t i = 0; i < periods.size(); ++i) {
    auto one = trima::indicator(in(x), periods[i]);
    ASSERT_TRUE(one);
    EXPECT_TRUE(identical_bits(sets->outputs[i][0], one->outputs[0])) << i;
    EXPECT_EQ(orvik::json::to_json(sets->states[i]), orvik::json::to_json(one->state)) << i;
  }
  for (double p : {1.0, 2.0, 6.0}) {
    std::array<Inputs<1>, 4> assets;
    std::array<Series, 4> data;
    for (std::size_t i = 0; i < 4; ++i) {
      data[i] = walk(20 + 7 * i, static_cast<unsigned>(i));
      assets[i] = in(data[i]);
    }
    auto all = simd::by_asset::trima::indicator_by_assets<4>(assets, {p});
    ASSERT_TRUE(all);
    for (std::size_t i = 0; i < 4; ++i) {
      auto one = trima::indicator(assets[i], {p});
      EXPECT_TRUE(identical_bits(all->outputs[i][0], one->outputs[0])) << p << " asset " << i;
      EXPECT_EQ(orvik::json::to_json(all->states[i]), orvik::json::to_json(one->state)) << p << " asset " << i;
    }
  }
}

// ---- volume-weighted moving average -----------------------------------------

TEST(Vwma, WorkedValuesZeroVolumeAndContinuation) {
  const Series close{1, 2, 3, 4}, volume{1, 1, 2, 0};
  auto r = vwma::indicator(in(close, volume), {2.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Series{8.0 / 3.0, 3.0}));
  EXPECT_EQ(orvik::json::to_json(r->state),
            R"({"close":[3.0,4.0],"volume":[2.0,0.0],"state":{"sum":6.0,"vol_sum":2.0,)"
            R"("watches":[{"peak":8.0,"quiet":1,"since":0},{"peak":2.0,"quiet":1,"since":0}]},"period":2})");

  // A window of zero volume averages to +0.0, in the one-series path and in lanes.
  auto more = r->state.batch_indicator(in(Series{5, 6}, Series{-0.0, 0.0}));
  ASSERT_TRUE(more);
  EXPECT_EQ((*more)[0], (Series{0, 0}));
  EXPECT_FALSE(std::signbit((*more)[0][0]) || std::signbit((*more)[0][1]));
  const Series zero_v{0, 0, 0, 0, 0};
  auto lanes = simd::by_option::vwma::indicator_by_options<2>(in(line(1, 5), zero_v), {{{1.0}, {3.0}}});
  ASSERT_TRUE(lanes);
  EXPECT_EQ(lanes->outputs[0][0], (Series{0, 0, 0, 0}));
  EXPECT_EQ(lanes->outputs[1][0], (Series{0, 0}));

  // Volumes that entered and left would leave a residue in the running
  // volume sum; a window of zero volumes alone is far below what the sums
  // took in, so they are taken afresh from it (window_watch.hpp) and hold
  // none, and a window without a traded bar averages to +0.0, in every form.
  // A window of three bars is summed afresh at every bar: its averages are
  // those of its own sums.
  const Series residue_c = line(1, 7), residue_v{0.1, 0.2, 0.3, 0, 0, 0, 0};
  auto residue = vwma::indicator(in(residue_c, residue_v), {3.0});
  ASSERT_TRUE(residue);
  EXPECT_EQ(residue->state.state.vol_sum, 0.0);
  EXPECT_EQ(residue->outputs[0], (Series{2.5999999999999996, 3.0, 0, 0}));
  auto residue_lanes = simd::by_option::vwma::indicator_by_options<2>(in(residue_c, residue_v), {{{3.0}, {2.0}}});
  auto residue_assets = simd::by_asset::vwma::indicator_by_assets<2>({in(residue_c, residue_v), in(residue_c, residue_c)}, {3.0});
  ASSERT_TRUE(residue_lanes && residue_assets);
  EXPECT_EQ(residue_lanes->outputs[0][0], residue->outputs[0]);
  EXPECT_EQ(residue_assets->outputs[0][0], residue->outputs[0]);
  EXPECT_EQ(residue_lanes->outputs[1][0][3], 0.0);

  // Windows longer than three bars left without a traded bar, their volumes
  // zeros of either sign and their prices below 0 (products -0.0): the sums
  // taken afresh are +0.0, in the one-series path and in a pair of option
  // lanes; a NaN price among the zeros keeps the sum NaN (its product is
  // NaN, not a zero), the volume sum still taken afresh.
  for (const double price : {-1.0, static_cast<double>(NAN)}) {
    Series quiet_c = line(-12, -1);
    quiet_c[8] = price < 0 ? quiet_c[8] : price;
    const Series quiet_v{1, 2, 3, 4, 5, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, 0.0};
    auto quiet = vwma::indicator(in(quiet_c, quiet_v), {5.0});
    ASSERT_TRUE(quiet);
    const vwma::State& st = quiet->state.state;
    EXPECT_EQ(std::isnan(st.sum), std::isnan(price)) << price;
    if (!std::isnan(price)) {
      EXPECT_TRUE(st.sum == 0.0 && !std::signbit(st.sum)) << st.sum;
    }
    EXPECT_TRUE(st.vol_sum == 0.0 && !std::signbit(st.vol_sum)) << price;
    for (std::size_t t = 4; t < quiet->outputs[0].size(); ++t)
      EXPECT_TRUE(quiet->outputs[0][t] == 0.0 && !std::signbit(quiet->outputs[0][t])) << price << " bar " << t;
    auto pair = simd::by_option::vwma::indicator_by_options<2>(in(quiet_c, quiet_v), {{{5.0}, {6.0}}});
    ASSERT_TRUE(pair);
    ASSERT_EQ(pair->outputs[0][0].size(), quiet->outputs[0].size());
    for (std::size_t t = 0; t < quiet->outputs[0].size(); ++t)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(pair->outputs[0][0][t]), std::bit_cast<std::uint64_t>(quiet->outputs[0][t]))
          << price << " bar " << t;
    EXPECT_EQ(orvik::json::to_json(pair->states[0]), orvik::json::to_json(quiet->state)) << price;
  }

  // Check order: lengths (close too short), then unequal lengths, with the
  // period tested first in the one-series call and last in the frames.
  const Series c5 = line(1, 5), v4{1, 1, 1, 1}, v5{1, 1, 1, 1, 1};
  EXPECT_EQ(error_of(vwma::indicator(in(c5, v4), {2.0})), IndicatorError::InvalidInputs);
  EXPECT_EQ(error_of(vwma::indicator(in(c5, v4), {5.0})), IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(vwma::indicator(in(c5, v4), {NAN})), IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(vwma::indicator(in(c5, v5), {1e20})), IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(simd::by_asset::vwma::indicator_by_assets<2>({in(c5, v5), in(c5, v4)}, {NAN})),
            IndicatorError::InvalidInputs);
  EXPECT_EQ(error_of(simd::by_asset::vwma::indicator_by_assets<2>({in(c5, v5), in(c5, v5)}, {NAN})),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(simd::by_option::vwma::indicator_by_options<2>(in(c5, v5), {{{2.0}, {NAN}}})),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(error_of(simd::by_option::vwma::indicator_by_options<2>(in(c5, v5), {{{0.5}, {5.0}}})),
            IndicatorError::NotEnoughData);
}

TEST(Vwma, LanesOfRepeatedAndMixedPeriodsEqualOneSeries) {
  const Series c = walk(40, 5), v = walk(40, 6);
  const std::array<std::array<double, 1>, 4> periods{{{20.0}, {5.0}, {10.0}, {5.0}}};
  auto sets = simd::by_option::vwma::indicator_by_options<4>(in(c, v), periods);
  ASSERT_TRUE(sets);
  for (std::size_t i = 0; i < 4; ++i) {
    auto one = vwma::indicator(in(c, v), periods[i]);
    EXPECT_EQ(sets->outputs[i][0].size(), c.size() - static_cast<std::size_t>(periods[i][0]));
    EXPECT_TRUE(identical_bits(sets->outputs[i][0], one->outputs[0])) << i;
    EXPECT_EQ(orvik::json::to_json(sets->states[i]), orvik::json::to_json(one->state)) << i;
  }
}

// Stretches without a trade in a long series: a window all of whose volumes
// are 0 is left without a large value and takes both sums afresh, so its
// average is +0.0 exactly, wherever the stretch lies against the loops'
// blocks of 64 bars and chunks of 1,024 (bar 1,024 + p of the series is the
// second chunk's first) and against the run's end, and none where the
// stretch is a bar shorter than the window. The volumes' sums are inexact,
// so that a window not taken afresh would average a residue; every form
// alike, bit for bit.
TEST(Vwma, WindowsWithoutATradeAcrossBlocksAverageToZero) {
  struct Case {
    double period;
    std::size_t start, length;  // the stretch, in bars of the series
  };
  constexpr std::size_t kBars = 3000;
  const Case cases[] = {
      {14, 14 + 50, 14},          // its last zero in the run's first block, the window left there
      {14, 14 + 57, 14},          // left at the first block's last bar
      {14, 14 + 58, 14},          // left at the second block's first bar
      {14, 14 + 100, 13},         // one bar short of a window
      {5, 5 + 123, 5},            // a short window straddling a block
      {64, 64 + 1000, 64},        // a block's length, into the second chunk
      {65, 65 + 960, 65},         // one more than a block, left at the second chunk's first bar
      {200, 200 + 1900, 200},     // a long window, many blocks
      {200, 200 + 1900, 199},     // one bar short of it
      {14, kBars - 20, 20},       // to the run's end
  };
  const Series close = walk(kBars, 21);
  for (const Case& c : cases) {
    Series volume(kBars), other(kBars);
    for (std::size_t i = 0; i < kBars; ++i) {
      volume[i] = 1000.0 + 1.0 / 3.0 + std::fmod(static_cast<double>(i) * 0.7071067811865476, 9.0);
      other[i] = volume[(i * 7) % kBars];
    }
    for (std::size_t i = c.start; i < c.start + c.length; ++i) volume[i] = 0.0;
    const auto p = static_cast<std::size_t>(c.period);
    auto one = vwma::indicator(in(close, volume), {c.period});
    ASSERT_TRUE(one) << c.period;
    const auto& out = one->outputs[0];
    std::size_t quiet = 0;
    for (std::size_t j = 0; j < out.size(); ++j) {
      // Bar p + j, its window bars j + 1 .. j + p.
      const bool none = j + 1 >= c.start && j + p < c.start + c.length;
      if (!none) continue;
      ++quiet;
      EXPECT_TRUE(out[j] == 0.0 && !std::signbit(out[j])) << c.period << " from " << c.start << ", bar " << p + j;
    }
    EXPECT_EQ(quiet, c.length >= p ? c.length - p + 1 : 0) << c.period << " from " << c.start;
    if (c.start + c.length == kBars) {
      EXPECT_TRUE(one->state.state.sum == 0.0 && one->state.state.vol_sum == 0.0) << c.period;
    }
    auto assets = simd::by_asset::vwma::indicator_by_assets<2>({in(close, other), in(close, volume)}, {c.period});
    auto sets = simd::by_option::vwma::indicator_by_options<2>(in(close, volume), {{{c.period}, {c.period + 1}}});
    ASSERT_TRUE(assets && sets) << c.period;
    EXPECT_TRUE(identical_bits(assets->outputs[1][0], out)) << c.period << " from " << c.start;
    EXPECT_TRUE(identical_bits(sets->outputs[0][0], out)) << c.period << " from " << c.start;
    EXPECT_EQ(orvik::json::to_json(assets->states[1]), orvik::json::to_json(one->state)) << c.period;
  }
}

// ---- zero-lag exponential moving average ------------------------------------

TEST(Zlema, PeriodTableAndShortSeries) {
  struct Case {
    double period;
    std::uint64_t lookback;
    double multiplier, per;
  };
  const Series x = walk(12, 9);
  for (const Case& c : {Case{1, 1, 1.0, 0.0}, Case{2, 1, 0.6666666666666666, 0.33333333333333337},
                        Case{3, 1, 0.5, 0.5}, Case{4, 1, 0.4, 0.6}, Case{5, 2, 0.3333333333333333, 0.6666666666666667},
                        Case{14, 6, 2.0 / 15.0, 1.0 - 2.0 / 15.0}}) {
    auto r = zlema::indicator(in(x), {c.period});
    ASSERT_TRUE(r) << c.period;
    EXPECT_EQ(r->state.lag, c.lookback) << c.period;
    EXPECT_EQ(r->state.state.multiplier, c.multiplier) << c.period;
    EXPECT_EQ(r->state.state.per, c.per) << c.period;
    EXPECT_EQ(r->outputs[0].size(), x.size() - c.lookback) << c.period;
    EXPECT_EQ(r->state.real, Series(x.end() - static_cast<std::ptrdiff_t>(c.lookback), x.end())) << c.period;
  }
  // Period 1: the value plus its one-bar change.
  auto one = zlema::indicator(in(Series{1, 4, 2}), {1.0});
  EXPECT_EQ(one->outputs[0], (Series{7, 0}));
  // One bar is enough for periods 1 and 2: an empty output and a seeded state.
  auto seed = zlema::indicator(in(Series{5}), {2.0});
  ASSERT_TRUE(seed);
  EXPECT_TRUE(seed->outputs[0].empty());
  EXPECT_EQ(seed->state.state.zlema, 5.0);
  EXPECT_EQ(error_of(zlema::indicator(in(Series(6, 1.0)), {14.0})), IndicatorError::NotEnoughData);
  EXPECT_TRUE(zlema::indicator(in(Series(7, 1.0)), {14.0}));
}

TEST(Zlema, OneFusedMultiplyAddPerBarInEveryPath) {
  const Series x = walk(300, 11);
  const double a = 2.0 / 6.0, per = 1.0 - a;  // period 5, lookback 2
  Series fused, plain;
  double zf = x[1], zp = x[1];
  for (std::size_t i = 2; i < x.size(); ++i) {
    const double t = ((x[i] - x[i - 2]) + x[i]) * a;
    fused.push_back(zf = std::fma(zf, per, t));
    volatile double product = zp * per;  // kept apart from the addition on purpose
    plain.push_back(zp = product + t);
  }
  ASSERT_FALSE(identical_bits(fused, plain));  // the data tells the two apart

  auto one = zlema::indicator(in(x), {5.0});
  ASSERT_TRUE(one);
  EXPECT_TRUE(identical_bits(one->outputs[0], fused));
  const Series y = walk(300, 12);
  auto assets = simd::by_asset::zlema::indicator_by_assets<2>({in(x), in(y)}, {5.0});
  auto sets = simd::by_option::zlema::indicator_by_options<4>(in(x), {{{1.0}, {5.0}, {2.0}, {7.0}}});
  ASSERT_TRUE(assets && sets);
  EXPECT_TRUE(identical_bits(assets->outputs[0][0], fused));
  EXPECT_TRUE(identical_bits(sets->outputs[1][0], fused));
  for (std::size_t i : {0u, 2u, 3u}) {
    const double p = i == 0 ? 1.0 : i == 2 ? 2.0 : 7.0;
    auto single = zlema::indicator(in(x), {p});
    EXPECT_TRUE(identical_bits(sets->outputs[i][0], single->outputs[0])) << p;
    EXPECT_EQ(orvik::json::to_json(sets->states[i]), orvik::json::to_json(single->state)) << p;
  }
}

TEST(Zlema, RefusedPeriodsInEveryForm) {
  const Series x = line(1, 30), empty;
  for (double p : {0.5, -3.0, double(NAN)}) {
    EXPECT_EQ(error_of(zlema::indicator(in(x), {p})), IndicatorError::InvalidOptions) << p;
    EXPECT_EQ(error_of(simd::by_asset::zlema::indicator_by_assets<2>({in(x), in(x)}, {p})),
              IndicatorError::InvalidOptions)
        << p;
    EXPECT_EQ(error_of(simd::by_option::zlema::indicator_by_options<2>(in(x), {{{3.0}, {p}}})),
              IndicatorError::InvalidOptions)
        << p;
    // The frames judge the lengths first.
    EXPECT_EQ(error_of(simd::by_asset::zlema::indicator_by_assets<2>({in(x), in(empty)}, {p})),
              IndicatorError::NotEnoughData)
        << p;
  }
  EXPECT_EQ(error_of(zlema::indicator(in(x), {1e20})), IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(simd::by_asset::zlema::indicator_by_assets<2>({in(x), in(x)}, {1e20})),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(error_of(simd::by_option::zlema::indicator_by_options<2>(in(x), {{{3.0}, {1e20}}})),
            IndicatorError::NotEnoughData);
  // min_data answers for a count of 0 with the wrapped lag.
  EXPECT_EQ(zlema::min_data(0), std::uint64_t{1} << 63);
  EXPECT_EQ(zlema::min_data(14), 7u);
}

// ---- saved states -----------------------------------------------------------

TEST(OtherAverages, BrokenSavedStatesAreRefused) {
  struct Case {
    const char* text;
    const char* message;
  };
  const auto refuse = [](auto read, const Case& c) {
    ASSERT_FALSE(read) << c.text;
    EXPECT_NE(read.error().message.find(c.message), std::string::npos) << read.error().message;
  };
  for (const Case& c : {
           Case{R"({"real":[4,5,6],"state":[14,0,9],"multiplier":0.25,"period":3})", "`real` holds 3 values"},
           Case{R"({"real":[],"state":[0,0,0],"multiplier":1,"period":0})", "`period` must be at least 1"},
           Case{R"({"real":[4,5],"state":[14,0,9],"period":3})", "missing field `multiplier`"},
       })
    refuse(orvik::json::from_json<trima::IndicatorState>(c.text), c);
  for (const Case& c : {
           Case{R"({"close":[3,4],"volume":[2],"state":[6,2],"period":2})", "`close` and `volume` hold 2 and 1"},
           Case{R"({"close":[3,4],"volume":[2,0],"state":[6,2],"period":3})", "expected `period` = 3"},
       })
    refuse(orvik::json::from_json<vwma::IndicatorState>(c.text), c);
  for (const Case& c : {
           Case{R"({"state":[1,0.5,0.5],"real":[1,2],"lag":1})", "`real` holds 2 values"},
           Case{R"({"state":[1,0.5],"real":[1],"lag":1})", "struct State with 3 elements"},
       })
    refuse(orvik::json::from_json<zlema::IndicatorState>(c.text), c);

  // A state with an empty window over a count of 0 is consistent and streams.
  auto empty = orvik::json::from_json<vwma::IndicatorState>(R"({"close":[],"volume":[],"state":[0,0],"period":0})");
  ASSERT_TRUE(empty);
  auto out = empty->batch_indicator(in(Series{2, 3}, Series{1, 1}));
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)[0], (Series{0, 0}));
}

TEST(Trima, OnceALargeValueLeavesEveryPathGivesTheCallBegunAfterIt) {
  // Where a value far larger than the rest leaves the window, the sums are
  // taken afresh as the warm-up takes them: from the next bar on, the one
  // call, a state cut while the value was in the window and read back, and
  // the lanes give what a call begun just after the value gives, bit for bit.
  constexpr std::size_t at = 25;
  for (double factor : {1e4, 1e6}) {
    Series x = walk(90, 7);
    x[at] *= factor;
    const Series after(x.begin() + at + 1, x.end());
    const Series other = walk(90, 8);
    for (double period : {1.0, 2.0, 3.0, 4.0, 5.0, 8.0, 9.0}) {
      const std::string what = "factor " + std::to_string(factor) + " period " + std::to_string(period);
      auto fresh = trima::indicator(in(after), {period});
      auto whole = trima::indicator(in(x), {period});
      auto assets = simd::by_asset::trima::indicator_by_assets<2>({in(other), in(x)}, {period});
      auto sets = simd::by_option::trima::indicator_by_options<2>(in(x), {{{5.0}, {period}}});
      const std::size_t cut = at + 3;
      auto head = trima::indicator(in(Series(x.begin(), x.begin() + cut)), {period});
      ASSERT_TRUE(fresh && whole && assets && sets && head) << what;
      auto restored = orvik::json::from_json<trima::IndicatorState>(orvik::json::to_json(head->state));
      ASSERT_TRUE(restored) << what;
      auto rest = restored->batch_indicator(in(Series(x.begin() + cut, x.end())));
      ASSERT_TRUE(rest) << what;
      // Output i is the window of bars i .. i + period - 1.
      EXPECT_TRUE(identical_bits(std::span<const double>(whole->outputs[0]).subspan(at + 1), fresh->outputs[0]))
          << what;
      EXPECT_TRUE(identical_bits(std::span<const double>(whole->outputs[0]).last(x.size() - cut), (*rest)[0]))
          << what;
      EXPECT_TRUE(identical_bits(assets->outputs[1][0], whole->outputs[0])) << what;
      EXPECT_TRUE(identical_bits(sets->outputs[1][0], whole->outputs[0])) << what;
      const std::string state = orvik::json::to_json(fresh->state);
      for (const std::string& s : {orvik::json::to_json(whole->state), orvik::json::to_json(*restored),
                                   orvik::json::to_json(assets->states[1]), orvik::json::to_json(sets->states[1])})
        EXPECT_EQ(s, state) << what;
    }
  }
}

}  // namespace

}  // namespace test_other_averages
