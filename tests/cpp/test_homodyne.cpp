// Homodyne discriminator and instantaneous trendline: the warm-up and its
// fixed first values, the seeded and saved ring positions, non-finite prices,
// lane_atan's edge values, every lane bit for bit against the one-series step
// run with lane_atan, the lane gather and scatter, the frames' lengths and
// checks, and refused saved states.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "indicators/homodynediscriminator.hpp"
#include "indicators/instantaneoustrendline.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/homodynediscriminator_simd.hpp"
#include "indicators/simd_indicators/instantaneoustrendline_simd.hpp"
#include "numeric/lane_math.hpp"
#include "json/json.hpp"
#include "test_support.hpp"
#include "worked_values.hpp"

// Holds the homodyne discriminator and the trendline built on it to exact bits, first against
// fixed numbers and then against each other's forms. A state is seeded from 22 prices and the 23rd
// gives the first output, so the loops here start at bar 22 and output k belongs to bar k + 22.
// The one-series step takes its arctangent as a parameter: run with LaneAtan it serves as the
// reference for the lanes and the multi-asset frames, which must reproduce its outputs and states.
// Rings are compared in time order through their taps, because gathering states into lanes moves
// the ring positions without changing the history.
ORVIK_ASSETS_FORM(homodynediscriminator)
ORVIK_ASSETS_FORM(instantaneoustrendline)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_homodyne {

namespace {

namespace hd = orvik::indicators::homodynediscriminator;
namespace it = orvik::indicators::instantaneoustrendline;
namespace simd = orvik::indicators::simd_indicators;
namespace hd_simd = simd::homodynediscriminator_simd;
using orvik::indicator_types::Inputs;
using orvik::test::FlagList;
using orvik::test::closes;
using orvik::test::expect_same;
using orvik::test::Inf;
using orvik::test::in;
using orvik::test::NaN;
using orvik::test::same_bits;
using orvik::test::Vec;
using orvik::types::IndicatorError;
using simd::Lanes;

// Flag k switches on output k + 1 of the trendline: trigger, dominant cycle, alpha. Output 0, the
// trendline itself, needs no flag.
const FlagList kAll = {true, true, true};

const Vec& kFirstPeriods = orvik::test::worked::kHomodyneFirstPeriods;
// These equal 2 / (d + 1) for the dominant cycle d of the same bar. The first d is 0.33·2.16 +
// 0.67·0.396 = 0.97812, and 2 / 1.97812 = 1.01106.
const Vec kFirstAlphas = {1.0110610074211877, 0.7628985935354109, 0.6143542265249139, 0.5205153741367684};

// A ring's values oldest first.
template <class R>
std::vector<double> in_time_order(const R& r, std::size_t elem = 0) {
  std::vector<double> v;
  // The test comes before the decrement, so the body sees capacity - 1 down to 0 without the
  // unsigned counter wrapping inside it. For the price ring that is taps 3, 2, 1, 0.
  for (std::size_t j = R::capacity; j-- > 0;) {
    const auto& x = hd::tap(r, j);
    // The discarded branch must not be compiled, since a double cannot be indexed. The I/Q ring
    // holds pairs, from which elem picks one half.
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x)>, double>) v.push_back(x);
    else v.push_back(x[elem]);
  }
  return v;
}

// Same taps in every ring and the same six doubles, bit for bit.
void expect_same_measurement(const hd::State& a, const hd::State& b, const std::string& what) {
  // Reading by taps leaves the ring index out of the comparison, so two states with the same
  // history at different positions count as equal. Tests that care about the position check index
  // separately.
  expect_same(in_time_order(a.price_buf), in_time_order(b.price_buf), what + " price_buf");
  expect_same(in_time_order(a.smooth_buf), in_time_order(b.smooth_buf), what + " smooth_buf");
  expect_same(in_time_order(a.detrender_buf), in_time_order(b.detrender_buf), what + " detrender_buf");
  expect_same(in_time_order(a.iq1_buf, 0), in_time_order(b.iq1_buf, 0), what + " I1");
  expect_same(in_time_order(a.iq1_buf, 1), in_time_order(b.iq1_buf, 1), what + " Q1");
  expect_same(Vec{a.i2_prev, a.q2_prev, a.re_prev, a.im_prev, a.period, a.smooth_period},
              Vec{b.i2_prev, b.q2_prev, b.re_prev, b.im_prev, b.period, b.smooth_period}, what + " doubles");
}

// ---- warm-up ----------------------------------------------------------------

TEST(Homodyne, WarmUpAndTheFixedFirstValues) {
  // The limits hold the period while 1.5·P is below 6.0, whatever the prices.
  const std::vector<Vec> inputs = {closes(30, 1), Vec(30, 0.0), Vec(30, 5.0), closes(30, 2)};
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    SCOPED_TRACE(c);
    const Vec& x = inputs[c];
    // 22 prices fill the seed and leave no bar to output, while 23 are the shortest accepted input
    // and give one value.
    const Vec short22(x.begin(), x.begin() + 22), short23(x.begin(), x.begin() + 23);
    EXPECT_EQ(hd::indicator(in(short22), {}).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(it::indicator(in(short22), {}, kAll).error(), IndicatorError::NotEnoughData);
    auto one = hd::indicator(in(short23), {});
    ASSERT_TRUE(one);
    expect_same(one->outputs[0], Vec{kFirstPeriods[0]});
    auto tl = it::indicator(in(short23), {}, kAll);
    ASSERT_TRUE(tl);
    for (const auto& line : tl->outputs) EXPECT_EQ(line.size(), 1u);

    auto four = hd::indicator(in(x), {});
    ASSERT_TRUE(four);
    // P runs 1.2, 2.16, 2.928, 3.5424, 4.03392, as each step takes 0.2·6 + 0.8·P while the limits
    // hold the candidate at 6. 1.5·3.5424 = 5.31 is still below 6, but 1.5·4.03392 = 6.05 is not,
    // so from the fifth output on the prices can matter and the fixed comparison has to stop at
    // four.
    expect_same(std::span(four->outputs[0]).first(4), kFirstPeriods);
    auto t = it::indicator(in(x), {}, kAll);
    ASSERT_TRUE(t);
    expect_same(std::span(t->outputs[2]).first(4), kFirstPeriods);
    expect_same(std::span(t->outputs[3]).first(4), kFirstAlphas);
  }
}

TEST(Homodyne, SeededAndSavedRingPositions) {
  const Vec x = closes(23, 3);
  // The seed uses the first 22 of the 23 prices. Its period is 0.2·6 from a start of zero, and its
  // smoothed period 0.33·1.2 = 0.396.
  const hd::State s = hd::State::init_state(x);
  EXPECT_TRUE(same_bits(s.period, 1.2000000000000002));
  EXPECT_TRUE(same_bits(s.smooth_period, 0.3960000000000001));
  EXPECT_TRUE(same_bits(s.re_prev, 0.0) && same_bits(s.im_prev, 0.0));
  EXPECT_EQ((std::array{s.price_buf.index, s.smooth_buf.index, s.detrender_buf.index, s.iq1_buf.index}),
            (std::array<std::uint64_t, 4>{2, 5, 6, 0}));
  EXPECT_EQ((std::array{s.price_buf.count, s.smooth_buf.count, s.detrender_buf.count, s.iq1_buf.count}),
            (std::array<std::uint64_t, 4>{4, 7, 7, 7}));

  // One step later, as saved: indexes 3, 6, 0, 1.
  auto r = hd::indicator(in(x), {});
  ASSERT_TRUE(r);
  const std::string text = orvik::json::to_json(r->state);
  auto back = orvik::json::from_json<hd::IndicatorState>(text);
  ASSERT_TRUE(back) << back.error().message;
  const hd::State& b = back->state;
  // One step moves each ring on by one place from 2, 5, 6, 0. The detrender ring has seven places,
  // so its 6 wraps to 0.
  EXPECT_EQ((std::array{b.price_buf.index, b.smooth_buf.index, b.detrender_buf.index, b.iq1_buf.index}),
            (std::array<std::uint64_t, 4>{3, 6, 0, 1}));
  // The I/Q ring is saved as a list of pairs, hence the two opening brackets.
  EXPECT_NE(text.find(R"("iq1_buf":{"vals":[[)"), std::string::npos) << text;
}

// The trendline starts from two four-bar averages of prices 18 to 21, and
// its trigger looks one bar back.
TEST(Homodyne, TrendlineSeedAndTrigger) {
  const Vec x = closes(60, 4);
  auto r = it::indicator(in(x), {}, kAll);
  ASSERT_TRUE(r);
  const auto& tl = r->outputs[0];
  const auto& trigger = r->outputs[1];
  // The newer of the two seed averages stands in for the trendline of bar 21. The additions keep
  // this order because the comparison is bit for bit and another order could round differently.
  const double seed_prev = ((x[20] + x[20]) + x[21] + x[19]) * 0.25;
  EXPECT_TRUE(same_bits(trigger[0], (tl[0] + tl[0]) - seed_prev));
  for (std::size_t k = 1; k < tl.size(); ++k) EXPECT_TRUE(same_bits(trigger[k], (tl[k] + tl[k]) - tl[k - 1])) << k;
  // The state keeps the last two trendline values, which the next step needs to continue. Here the
  // line has 60 - 22 = 38 values, so both exist.
  EXPECT_TRUE(same_bits(r->state.state.it_prev, tl.back()));
  EXPECT_TRUE(same_bits(r->state.state.it_prev2, tl[tl.size() - 2]));

  struct Case {
    FlagList flags;
    std::array<bool, 3> present;
  };
  // Flags left out count as false and a fourth flag is ignored. The result keeps its four slots in
  // any case, with an unselected line left empty, so callers can index by line number.
  for (const Case& c : std::vector<Case>{{{}, {false, false, false}},
                                         {{true}, {true, false, false}},
                                         {{false, true}, {false, true, false}},
                                         {{true, false, true}, {true, false, true}},
                                         {{true, true, true, true}, {true, true, true}}}) {
    auto s = it::indicator(in(x), {}, c.flags);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->outputs.size(), 4u);
    expect_same(s->outputs[0], tl);
    for (std::size_t k = 0; k < 3; ++k) {
      if (c.present[k]) expect_same(s->outputs[k + 1], r->outputs[k + 1]);
      else EXPECT_TRUE(s->outputs[k + 1].empty());
    }
  }
}

TEST(Homodyne, ZeroAndNonFinitePrices) {
  // Zero prices keep Re and Im at zero: the candidate is always P, and the
  // period climbs from 1.2 to 6.
  auto zeros = hd::indicator(in(Vec(200, 0.0)), {});
  ASSERT_TRUE(zeros);
  const hd::State& z = zeros->state.state;
  EXPECT_TRUE(same_bits(z.re_prev, 0.0) && same_bits(z.im_prev, 0.0));
  // The gap to 6 shrinks by a factor of 0.8 a bar. After the 178 bars that follow the seed it is
  // far below the tolerance, leaving rounding as the difference that is allowed for.
  EXPECT_NEAR(z.period, 6.0, 1e-14);  // fma(6, 0.2, 0.8·P) need not settle on P exactly
  const auto& dc = zeros->outputs[0];
  // The strict rise is checked up to 5.99, because close to 6 the steps become smaller than
  // rounding can show and neighbouring values may be equal.
  for (std::size_t k = 1; k < dc.size() && dc[k] < 5.99; ++k) EXPECT_GT(dc[k], dc[k - 1]) << k;

  // A NaN price spoils Re and Im for good; the candidate is then NaN, and so
  // are the period and everything measured with it from that bar on: the
  // trendline, the dominant cycle and alpha. Before, the period took 1.5·P,
  // climbing to 50 as if measured.
  Vec x = closes(400, 5);
  x[40] = NaN;
  auto r = it::indicator(in(x), {}, kAll);
  ASSERT_TRUE(r);
  for (std::size_t k = 0; k < r->outputs[0].size(); ++k) {
    // Output 17 is bar 39 and must still be a number, while output 18 is bar 40 and must be NaN.
    // Comparing the two booleans checks both sides of that edge.
    const std::size_t bar = k + 22;
    EXPECT_EQ(std::isnan(r->outputs[0][k]), bar >= 40) << bar;
    EXPECT_EQ(std::isnan(r->outputs[2][k]), bar >= 40) << bar;
    EXPECT_EQ(std::isnan(r->outputs[3][k]), bar >= 40) << bar;
  }
  // The NaN price left the rings long before bar 399. It survives through the recursive values,
  // which feed on their own previous result.
  EXPECT_TRUE(std::isnan(r->state.state.hd.re_prev) && std::isnan(r->state.state.hd.period));
}

// ---- lane_atan --------------------------------------------------------------

// The small-range formula written out, to show which range a value takes.
double small_range(double t) {
  // A ratio of two polynomials in w = t², both evaluated from the highest power down, gives t +
  // t·w·p/q. Each fma rounds once; a separate multiply and add would round twice and could change
  // the last bit that the test compares.
  const double w = t * t;
  double p = std::fma(w, -0.8750608600031904, -16.157537187333652);
  p = std::fma(w, p, -75.00855792314705);
  p = std::fma(w, p, -122.88666844901361);
  p = std::fma(w, p, -64.85021904942025);
  double q = w + 24.858464901423062;
  q = std::fma(w, q, 165.02700983169885);
  q = std::fma(w, q, 432.88106049129027);
  q = std::fma(w, q, 485.3903996359137);
  q = std::fma(w, q, 194.5506571482614);
  // Adding +0.0 leaves nonzero values alone but turns -0.0 into +0.0, so this helper must not be
  // used as the expected value for a negative zero.
  return (0.0 + t * std::fma(p / q, w, 1.0)) + 0.0;
}

template <std::size_t K>
Lanes<K> lane_atan_of(const Lanes<K>& x) {
  return simd::lane_atan(x);
}

TEST(LaneAtan, EdgeValuesBitForBitInEveryLaneCount) {
  // The neighbours of the two range limits, one unit in the last place away, catch a comparison
  // that puts a limit in the wrong range. Just under 0.66 the result must have the bits of
  // small_range; on and just above the upper limit both values must give the same bits.
  const double below_066 = std::nextafter(0.66, 0.0);
  const double above_upper = std::nextafter(2.414213562373095, Inf);
  const double subnormal = 4.9e-324;
  struct Case {
    double x, want;
  };
  // The extremes guard against losing a result on the way: the smallest subnormal must come back
  // unchanged, the sign of zero must survive, and 1e300, whose square overflows to infinity, must
  // still give pi/2.
  const std::vector<Case> cases = {
      {0.0, 0.0},
      {-0.0, -0.0},
      {subnormal, subnormal},
      {1.0, 0.7853981633974483},
      {-1.0, -0.7853981633974483},
      {0.66, 0.583373006993856},
      {below_066, small_range(below_066)},
      {2.414213562373095, 1.1780972450961724},
      {above_upper, 1.1780972450961724},
      {Inf, 1.5707963267948966},
      {-Inf, -1.5707963267948966},
      {1e300, 1.5707963267948966},
      {NaN, NaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_TRUE(same_bits(simd::lane_atan(c.x), c.want)) << simd::lane_atan(c.x);
    // In every lane of every lane count, beside other values.
    auto each = [&]<std::size_t K>() {
      for (std::size_t j = 0; j < K; ++j) {
        // The neighbours hold 0.3, which lies in the small range, so a vector mixes ranges and a
        // lane that picked up its neighbour's range or result would show.
        Lanes<K> v = Lanes<K>::splat(0.3);
        v.set(j, c.x);
        EXPECT_TRUE(same_bits(lane_atan_of<K>(v)[j], c.want)) << "K " << K << " lane " << j;
      }
    };
    // K appears in no argument and cannot be deduced, so the call operator is named with its
    // template argument.
    each.template operator()<1>();
    each.template operator()<2>();
    each.template operator()<4>();
    each.template operator()<16>();
  }
  // Across all three ranges within one unit in the last place of the C library's.
  std::uint64_t s = 12345;
  for (int i = 0; i < 20000; ++i) {
    // A 64-bit congruential generator that wraps modulo 2^64 keeps the values the same on each
    // run. Its top 53 bits make a fraction in [-0.5, 0.5), scaled by 2^-20 to 2^19, so x reaches
    // from tiny values to about ±262144.
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    const double x = std::ldexp(static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5, int(s % 40) - 20);
    const double want = std::atan(x), got = simd::lane_atan(x);
    EXPECT_LE(std::fabs(got - want), std::fabs(std::nextafter(want, Inf) - want)) << x;
  }
}

// ---- lanes -------------------------------------------------------------------

// A homodyne state at its own ring positions: seeded on one series, then
// advanced `extra` bars.
hd::State advanced(const Vec& x, std::size_t extra) {
  // The seed reads the first 22 values, so x must hold at least 22 + extra. The library arctangent
  // is good enough here: the state is a common starting point for both sides of a comparison, not
  // a result under test.
  hd::State s = hd::State::init_state(x);
  for (std::size_t i = 0; i < extra; ++i) hd::step<double>(s, x[22 + i], hd::LibmAtan{});
  return s;
}

// Starts K states at different ring positions, runs them as one lane group and, beside it, one at
// a time with the same arctangent. The smoothed period is compared after each bar, so a failure
// names the first bar that differs; the full states are compared after the lanes are written back.
template <std::size_t K>
void check_lane_group() {
  SCOPED_TRACE(K);
  constexpr std::size_t kBars = 90;
  std::array<hd::State, K> states;
  std::array<Vec, K> prices;
  for (std::size_t j = 0; j < K; ++j) {
    const Vec x = closes(40 + kBars, 100 + unsigned(j));
    // Zero to eight extra steps leave the rings of neighbouring lanes at different indexes, which
    // the gather has to bring into line before one shared step can serve all lanes.
    states[j] = advanced(x, j % 9);
    // The prices begin at bar 40 whatever the lane's extra steps were. The skipped bars do no
    // harm, since lanes and reference skip the same ones.
    prices[j] = Vec(x.begin() + 40, x.end());
    if (j % 5 == 1) prices[j][30] = NaN;                           // one lane's NaN stays its own
    if (j % 7 == 3) prices[j] = Vec(kBars, 0.0);                    // Re and Im stay zero
    if (j % 4 == 2) prices[j][50] = prices[j][50] * 1e-300;         // an extreme ratio
  }
  std::array<const hd::State*, K> refs{};
  for (std::size_t j = 0; j < K; ++j) refs[j] = &states[j];
  auto lanes = hd_simd::SimdState<K>::gather(refs);
  // Copied before the run, because write_states later overwrites the originals through the out
  // pointers.
  std::array<hd::State, K> reference = states;
  for (std::size_t t = 0; t < kBars; ++t) {
    Lanes<K> x;
    for (std::size_t j = 0; j < K; ++j) x.set(j, prices[j][t]);
    hd_simd::step(lanes, x);
    for (std::size_t j = 0; j < K; ++j) {
      // With the C library's arctangent here the last bit could differ, and the comparison would
      // fail for a reason that has nothing to do with the lanes.
      hd::step<double>(reference[j], prices[j][t], simd::LaneAtan{});
      ASSERT_TRUE(same_bits(lanes.smooth_period[j], reference[j].smooth_period)) << "lane " << j << " bar " << t;
    }
  }
  std::array<hd::State*, K> out{};
  for (std::size_t j = 0; j < K; ++j) out[j] = &states[j];
  lanes.write_states(out);
  for (std::size_t j = 0; j < K; ++j) {
    expect_same_measurement(states[j], reference[j], "lane " + std::to_string(j));
    // Gathering puts the rings at index 0, so after 90 bars the position depends on the bar count
    // alone: 90 mod 4 = 2 here and 90 mod 7 = 6 below, whatever index the lane came in with.
    EXPECT_EQ(states[j].price_buf.index, kBars % 4);
    EXPECT_EQ(states[j].iq1_buf.index, kBars % 7);
  }
}

TEST(HomodyneLanes, EachLaneIsTheOneSeriesStepWithLaneAtan) {
  check_lane_group<1>();
  check_lane_group<2>();
  check_lane_group<4>();
  check_lane_group<8>();
  check_lane_group<16>();
}

TEST(HomodyneLanes, GatherAndScatterKeepTheHistoryInTimeOrder) {
  // 0, 3, 5 and 11 extra steps from the seeded price index 2 give 2, 1, 3 and 1, so no lane
  // arrives at index 0 and the gather must rotate all four.
  std::array<hd::State, 4> states = {advanced(closes(40, 1), 0), advanced(closes(40, 2), 3),
                                     advanced(closes(40, 3), 5), advanced(closes(40, 4), 11)};
  const std::array<hd::State, 4> before = states;
  std::array<const hd::State*, 4> refs{};
  std::array<hd::State*, 4> out{};
  for (std::size_t j = 0; j < 4; ++j) refs[j] = out[j] = &states[j];
  // No step lies between gathering and writing back, so any change in the history would come from
  // the copying itself.
  hd_simd::SimdState<4>::gather(refs).write_states(out);
  for (std::size_t j = 0; j < 4; ++j) {
    expect_same_measurement(states[j], before[j], "lane " + std::to_string(j));
    EXPECT_EQ(states[j].price_buf.index, 0u);
    EXPECT_EQ(states[j].smooth_buf.index, 0u);
    EXPECT_EQ(states[j].iq1_buf.index, 0u);
    // At index 0 the oldest value lies in place 0, the one the next push overwrites. This ties the
    // raw storage to the time order that the taps report.
    EXPECT_TRUE(same_bits(states[j].price_buf.vals[0], in_time_order(before[j].price_buf)[0]));
    EXPECT_TRUE(same_bits(states[j].iq1_buf.vals[0][1], in_time_order(before[j].iq1_buf, 1)[0]));
  }
}

// The frames through the engine: sixteen lengths give runs of every group
// size; each asset's lines and state match the one-series step with lane_atan.
TEST(HomodyneLanes, FramesMatchTheOneSeriesStepWithLaneAtan) {
  constexpr std::size_t N = 16;
  std::array<Vec, N> series;
  std::array<Inputs<1>, N> assets;
  for (std::size_t i = 0; i < N; ++i) {
    // 7 and 16 share no factor, so i·7 mod 16 takes each value from 0 to 15 once: sixteen distinct
    // lengths from 23 to 158, out of order. Asset 5 gets 23 + 9·3 = 50 bars, so its NaN at bar 30
    // falls inside the series.
    series[i] = closes(23 + 9 * ((i * 7) % N), 200 + unsigned(i));
    if (i == 5) series[i][30] = NaN;
    assets[i] = in(series[i]);
  }
  auto h = simd::by_asset::homodynediscriminator::indicator_by_assets<N>(assets, {});
  auto t = simd::by_asset::instantaneoustrendline::indicator_by_assets<N>(assets, {}, kAll);
  ASSERT_TRUE(h && t);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(i);
    const Vec& x = series[i];
    hd::State hs = hd::State::init_state(x);
    Vec dc;
    for (std::size_t k = 22; k < x.size(); ++k) {
      hd::step<double>(hs, x[k], simd::LaneAtan{});
      dc.push_back(hs.smooth_period);
    }
    expect_same(h->outputs[i][0], dc);
    expect_same_measurement(h->states[i].state, hs, "homodyne");

    std::vector<Vec> lines(4, Vec(x.size() - 22));
    // This seed also fills the first cell of each line, which is bar 22, so the loop below starts
    // at 23. The homodyne seed above writes no output, and its loop therefore starts at 22.
    it::State ts = it::State::init_state(
        x, {std::span(lines[0]), std::span(lines[1]), std::span(lines[2]), std::span(lines[3])});
    for (std::size_t k = 23; k < x.size(); ++k) {
      const auto v = it::step<double>(ts, x[k], simd::LaneAtan{});
      lines[0][k - 22] = v.trendline;
      lines[1][k - 22] = v.trigger;
      lines[2][k - 22] = v.dc_period;
      lines[3][k - 22] = v.alpha;
    }
    expect_same(t->outputs[i], lines);
    expect_same_measurement(t->states[i].state.hd, ts.hd, "trendline");
    expect_same(Vec{t->states[i].state.it_prev, t->states[i].state.it_prev2, t->states[i].state.alpha},
                Vec{ts.it_prev, ts.it_prev2, ts.alpha});
  }
}

TEST(HomodyneLanes, FrameLengthsChecksAndSelection) {
  const Vec a = closes(23, 1), b = closes(40, 2), c = closes(60, 3), d = closes(100, 4), short22 = closes(22, 5);
  auto r = simd::by_asset::instantaneoustrendline::indicator_by_assets<4>({in(a), in(b), in(c), in(d)}, {},
                                                                          FlagList{true, false, true});
  ASSERT_TRUE(r);
  // Output lengths are n - 22 for inputs of 23, 40, 60 and 100 bars.
  const std::array<std::size_t, 4> want = {1, 18, 38, 78};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r->outputs[i][0].size(), want[i]);
    EXPECT_EQ(r->outputs[i][1].size(), want[i]);
    EXPECT_TRUE(r->outputs[i][2].empty());
    EXPECT_EQ(r->outputs[i][3].size(), want[i]);
  }
  // The asset of 23 values is never run: its state is the seeded one.
  auto alone = it::indicator(in(a), {}, kAll);
  ASSERT_TRUE(alone);
  // Comparing the saved text covers the whole state, ring positions included, which the tap
  // comparison would pass over.
  EXPECT_EQ(orvik::json::to_json(r->states[0]), orvik::json::to_json(alone->state));
  auto none = simd::by_asset::instantaneoustrendline::indicator_by_assets<2>({in(b), in(c)}, {});
  ASSERT_TRUE(none);
  for (std::size_t k = 1; k < 4; ++k) EXPECT_TRUE(none->outputs[0][k].empty());

  // One short asset anywhere refuses the whole call.
  for (std::size_t pos = 0; pos < 4; ++pos) {
    // The short asset takes each place in turn, so the refusal cannot depend on the order of the
    // assets or on which one is checked first.
    std::array<Inputs<1>, 4> assets = {in(b), in(c), in(d), in(b)};
    assets[pos] = in(short22);
    EXPECT_EQ(simd::by_asset::homodynediscriminator::indicator_by_assets<4>(assets, {}).error(),
              IndicatorError::NotEnoughData);
    EXPECT_EQ(simd::by_asset::instantaneoustrendline::indicator_by_assets<4>(assets, {}).error(),
              IndicatorError::NotEnoughData);
  }

  // One run of 78 bars: the rings stand at 78 mod 4 and 78 mod 7.
  auto h = simd::by_asset::homodynediscriminator::indicator_by_assets<2>({in(d), in(d)}, {});
  ASSERT_TRUE(h);
  const hd::State& s = h->states[1].state;
  // Continuing from the seeded indexes 2, 5, 6, 0 would give 0, 6, 0, 1 after 78 bars. The values
  // 2, 1, 1, 1 show that the run started with its rings moved to index 0.
  EXPECT_EQ((std::array{s.price_buf.index, s.smooth_buf.index, s.detrender_buf.index, s.iq1_buf.index}),
            (std::array<std::uint64_t, 4>{2, 1, 1, 1}));
}

// ---- saved states ---------------------------------------------------------------

TEST(Homodyne, SavedStatesWithBrokenRingsAreRefused) {
  auto r = it::indicator(in(closes(50, 6)), {});
  ASSERT_TRUE(r);
  const std::string good = orvik::json::to_json(r->state);
  // The untouched text must be accepted, or the refusals below would prove nothing about the
  // fields they change.
  ASSERT_TRUE(orvik::json::from_json<it::IndicatorState>(good));
  auto h = hd::indicator(in(closes(50, 6)), {});
  ASSERT_TRUE(h);
  const std::string good_hd = orvik::json::to_json(h->state);

  // Replaces the first `from` after `key` by `to`.
  auto broken = [](std::string text, const std::string& key, const std::string& from, const std::string& to) {
    // The search starts at the quoted key, because several rings have the same field names and
    // values. Both strings must be present: replace throws when the position is not found.
    const std::size_t at = text.find(from, text.find("\"" + key + "\""));
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string key, from, to, message;
  };
  const std::vector<Case> cases = {
      {"price_buf", "\"count\":4", "\"count\":3", "`price_buf` count 3, expected 4"},
      {"smooth_buf", "\"count\":7", "\"count\":0", "`smooth_buf` count 0, expected 7"},
      {"detrender_buf", "\"count\":7", "\"count\":8", "count 8"},
      {"iq1_buf", "\"count\":7", "\"count\":6", "`iq1_buf` count 6, expected 7"},
      {"price_buf", "\"index\":", "\"index\":4", "index 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.to);
    for (const std::string& text : {good, good_hd}) {
      // Put the new index in place of the old one's digit.
      std::string bad = broken(text, c.key, c.from, c.to);
      // The replacement leaves the old digit behind the new one, so \"index\":2 has become
      // \"index\":42; erasing one character after the 4 leaves index 4. One character is enough
      // because a four-place ring has indexes 0 to 3, which also makes 4 the first index out of
      // range.
      if (c.from == "\"index\":") bad.erase(bad.find(c.to, bad.find(c.key)) + c.to.size(), 1);
      const auto message = [](const auto& read) { return read ? std::string("accepted") : read.error().message; };
      // The text does not say which kind of state it holds, so the reader is chosen by comparing
      // with the trendline's text. A broken state that is let through yields the word accepted,
      // which contains none of the expected messages and so fails the check.
      const std::string e = text == good ? message(orvik::json::from_json<it::IndicatorState>(bad))
                                         : message(orvik::json::from_json<hd::IndicatorState>(bad));
      EXPECT_NE(e.find(c.message), std::string::npos) << e;
    }
  }
}

}  // namespace

}  // namespace test_homodyne
