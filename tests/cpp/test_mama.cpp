// MESA adaptive moving average: the limits and the order of the checks in
// every entry point, the warm-up, the update worked by hand from the
// homodyne values, the update's edges, every lane bit for bit against the
// one-series step run with lane_atan, lanes under limits the frames refuse,
// the frames' order and ring positions, and refused saved states.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicators/homodynediscriminator.hpp"
#include "indicators/mama.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "numeric/lane_math.hpp"
#include "indicators/simd_indicators/mama_simd.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(mama)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_mama {

namespace {

namespace hd = orvik::indicators::homodynediscriminator;
namespace mama = orvik::indicators::mama;
namespace simd = orvik::indicators::simd_indicators;
namespace by_asset = simd::by_asset::mama;
namespace by_option = simd::by_option::mama;
using orvik::indicator_types::Inputs;
using orvik::test::FlagList;
using orvik::test::closes;
using orvik::test::expect_same;
using orvik::test::in;
using orvik::test::NaN;
using orvik::test::same_bits;
using orvik::test::Vec;
using orvik::types::IndicatorError;
using simd::Lanes;

const FlagList kBoth = {true, true};

using Limits = std::array<double, 2>;
const Limits kStd = {0.5, 0.05};

// ---- options and checks -------------------------------------------------------

TEST(Mama, LimitsAndTheOrderOfChecksInEveryEntryPoint) {
  struct Case {
    Limits limits;
    bool valid;
  };
  const std::vector<Case> cases = {
      {{0.5, 0.05}, true},  {{1.0, 0.999}, true}, {{0.5, 0.5}, false},  {{0.0, -0.1}, false},
      {{1.5, 0.1}, false},  {{0.5, 0.0}, false},  {{NaN, 0.05}, false}, {{0.5, NaN}, false},
      {{0.05, 0.5}, false}, {{NaN, NaN}, false},
  };
  const Vec x22 = closes(22, 1), x23 = closes(23, 1), x60 = closes(60, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limits[0]) + " " + std::to_string(c.limits[1]));
    EXPECT_EQ(mama::valid_limits(c.limits[0], c.limits[1]), c.valid);

    // One series: the limits before the length.
    EXPECT_EQ(mama::indicator(in(x22), c.limits).error(),
              c.valid ? IndicatorError::NotEnoughData : IndicatorError::InvalidOptions);
    EXPECT_EQ(bool(mama::indicator(in(x23), c.limits)), c.valid);

    // Assets: every asset's length before the limits.
    EXPECT_EQ(by_asset::indicator_by_assets<2>({in(x60), in(x22)}, c.limits).error(), IndicatorError::NotEnoughData);
    auto assets = by_asset::indicator_by_assets<2>({in(x60), in(x23)}, c.limits);
    EXPECT_EQ(bool(assets), c.valid);
    if (!c.valid) {
      EXPECT_EQ(assets.error(), IndicatorError::InvalidOptions);
    }

    // Option sets: the series before any set; one bad set anywhere refuses all.
    for (std::size_t pos = 0; pos < 4; ++pos) {
      std::array<Limits, 4> sets = {kStd, Limits{0.3, 0.1}, kStd, Limits{1.0, 0.5}};
      sets[pos] = c.limits;
      EXPECT_EQ(by_option::indicator_by_options<4>(in(x22), sets).error(), IndicatorError::NotEnoughData);
      auto r = by_option::indicator_by_options<4>(in(x60), sets);
      EXPECT_EQ(bool(r), c.valid);
      if (!c.valid) {
        EXPECT_EQ(r.error(), IndicatorError::InvalidOptions);
      }
    }
  }
}

// ---- warm-up and update -------------------------------------------------------

TEST(Mama, TwentyThreeBarsGiveOneValueAndAStateThatContinues) {
  const Vec x = closes(40, 3);
  const Vec first(x.begin(), x.begin() + 23);
  auto one = mama::indicator(in(first), kStd, kBoth);
  ASSERT_TRUE(one);
  for (const auto& line : one->outputs) ASSERT_EQ(line.size(), 1u);
  // mama and fama start from price 22; the homodyne part is the homodyne
  // discriminator's own warm-up and first step.
  const mama::State& s = one->state.state;
  const double a = one->outputs[3][0], x22 = x[22];
  EXPECT_TRUE(same_bits(one->outputs[0][0], std::fma(a, x22, (1.0 - a) * x22)));
  EXPECT_TRUE(same_bits(one->outputs[1][0], std::fma(a * 0.5, one->outputs[0][0], (1.0 - a * 0.5) * x22)));
  hd::State h = hd::State::init_state(x);
  hd::step<double>(h, x22, hd::LibmAtan{});
  EXPECT_TRUE(same_bits(s.hd.smooth_period, h.smooth_period));
  EXPECT_TRUE(same_bits(one->outputs[2][0], h.smooth_period));
  EXPECT_FALSE(same_bits(h.smooth_period, h.period));  // dc_period is the smoothed period

  auto whole = mama::indicator(in(x), kStd, kBoth);
  ASSERT_TRUE(whole);
  mama::IndicatorState st = one->state;
  auto rest = st.batch_indicator(in(Vec(x.begin() + 23, x.end())), kBoth);
  ASSERT_TRUE(rest);
  for (std::size_t k = 0; k < 4; ++k) {
    Vec joined = orvik::test::vec(one->outputs[k]);
    joined.insert(joined.end(), (*rest)[k].begin(), (*rest)[k].end());
    expect_same(joined, whole->outputs[k], "line " + std::to_string(k));
  }
  EXPECT_EQ(orvik::json::to_json(st), orvik::json::to_json(whole->state));
  EXPECT_EQ(st.batch_indicator(in(Vec{})).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(orvik::json::to_json(st), orvik::json::to_json(whole->state));
}

// The last bar of a long series, worked from the homodyne state one bar
// earlier with the formulas written out.
TEST(Mama, UpdateWorkedFromTheHomodyneValues) {
  const Vec x = closes(300, 4);
  for (const Limits& l : {kStd, Limits{0.3, 0.1}, Limits{1.0, 0.999}}) {
    auto before = mama::indicator(in(Vec(x.begin(), x.end() - 1)), l);
    auto after = mama::indicator(in(x), l, kBoth);
    ASSERT_TRUE(before && after);
    const mama::State& s = before->state.state;
    hd::State h = s.hd;
    hd::step<double>(h, x.back(), hd::LibmAtan{});
    const double i1 = hd::tap(h.iq1_buf, 0)[0], q1 = hd::tap(h.iq1_buf, 0)[1];
    const double phase = i1 != 0.0 ? std::atan(q1 / i1) * 57.29577951308232 : 0.0;
    double delta = s.prev_phase - phase;
    if (!(delta > 1.0)) delta = 1.0;
    const double alpha = std::min(l[0], std::max(l[1], l[0] / delta));
    const double m = std::fma(alpha, x.back(), (1.0 - alpha) * s.mama);
    const double f = std::fma(alpha * 0.5, m, (1.0 - alpha * 0.5) * s.fama);
    const auto& o = after->outputs;
    expect_same(Vec{o[0].back(), o[1].back(), o[2].back(), o[3].back()}, Vec{m, f, h.smooth_period, alpha});
    EXPECT_TRUE(same_bits(after->state.state.prev_phase, phase));
  }
}

// A state whose homodyne part sees only zeros: I1 is exactly zero, so the
// phase is +0.0 and the fall of the phase is the previous phase.
mama::State zero_state(double prev_phase) {
  std::vector<Vec> lines(4, Vec(1));
  mama::State s = mama::State::init_state(Vec(23, 0.0), {lines[0], lines[1], lines[2], lines[3]}, 0.5, 0.05);
  s.prev_phase = prev_phase;
  s.mama = 10.0;
  s.fama = 8.0;
  return s;
}

TEST(Mama, UpdateEdges) {
  struct Case {
    double prev_phase;
    Limits limits;
    double alpha;
  };
  const std::vector<Case> cases = {
      {20.0, kStd, 0.05},           // 0.5 / 20 is raised to the floor
      {4.0, kStd, 0.125},           // 0.5 / 4
      {1.0, kStd, 0.5},             // a fall of one degree is no fall
      {-30.0, kStd, 0.5},           // a rising phase gives the fast limit
      {NaN, kStd, NaN},             // a NaN change of phase gives a NaN alpha, not a limit
      {20.0, {0.3, 0.1}, 0.1},
      {2.0, {1.0, 0.999}, 0.999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prev_phase);
    // The one-series step, and the lane step in lane 1 beside another lane.
    mama::State s = zero_state(c.prev_phase);
    const auto v = mama::step<double>(s, 0.0, c.limits[0], c.limits[1], hd::LibmAtan{});
    EXPECT_TRUE(same_bits(s.prev_phase, 0.0));
    EXPECT_TRUE(same_bits(v.alpha, c.alpha));
    EXPECT_TRUE(same_bits(v.mama, std::fma(c.alpha, 0.0, (1.0 - c.alpha) * 10.0)));
    EXPECT_TRUE(same_bits(v.fama, std::fma(c.alpha * 0.5, v.mama, (1.0 - c.alpha * 0.5) * 8.0)));

    std::array<mama::State, 2> states = {zero_state(-3.0), zero_state(c.prev_phase)};
    states[0].hd = mama::indicator(in(closes(40, 5)), kStd)->state.state.hd;
    const std::array<const mama::State*, 2> refs = {&states[0], &states[1]};
    auto lanes = simd::mama_simd::SimdState<2>::gather(refs);
    Lanes<2> fast = Lanes<2>::splat(0.9), slow = Lanes<2>::splat(0.2);
    fast.set(1, c.limits[0]);
    slow.set(1, c.limits[1]);
    Lanes<2> x = Lanes<2>::splat(0.0);
    x.set(0, 101.0);
    const auto w = mama::step<Lanes<2>>(lanes, x, fast, slow, simd::LaneAtan{});
    EXPECT_TRUE(same_bits(lanes.prev_phase[1], 0.0));
    expect_same(Vec{w.alpha[1], w.mama[1], w.fama[1]}, Vec{v.alpha, v.mama, v.fama});
  }
}

// Limits the frames refuse still give defined lane values: the minimum is
// taken first and a NaN limit gives way.
TEST(MamaLanes, LimitsTheFramesRefuse) {
  struct Case {
    double fast, slow, prev_phase, alpha;
  };
  const std::vector<Case> cases = {
      {0.05, 0.5, -3.0, 0.5},  // slow above fast: slow, every bar
      {NaN, 0.2, 20.0, 0.2},   // a NaN fast gives slow
      {0.5, NaN, 20.0, 0.025}, // a NaN slow gives min(raw, fast)
      {0.5, NaN, -3.0, 0.5},
      {0.0, 0.0, 20.0, 0.0},   // a lane without limits keeps mama and fama
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fast) + " " + std::to_string(c.slow));
    std::array<mama::State, 1> states = {zero_state(c.prev_phase)};
    const std::array<const mama::State*, 1> refs = {&states[0]};
    auto lanes = simd::mama_simd::SimdState<1>::gather(refs);
    const auto w = mama::step<Lanes<1>>(lanes, Lanes<1>::splat(3.0), Lanes<1>::splat(c.fast), Lanes<1>::splat(c.slow),
                                        simd::LaneAtan{});
    EXPECT_TRUE(same_bits(w.alpha[0], c.alpha)) << w.alpha[0];
    if (c.alpha == 0.0) {
      EXPECT_TRUE(same_bits(w.mama[0], 10.0) && same_bits(w.fama[0], 8.0));
    }
  }
  // Both NaN: alpha, mama and fama NaN.
  std::array<mama::State, 1> states = {zero_state(20.0)};
  const std::array<const mama::State*, 1> refs = {&states[0]};
  auto lanes = simd::mama_simd::SimdState<1>::gather(refs);
  const auto w = mama::step<Lanes<1>>(lanes, Lanes<1>::splat(3.0), Lanes<1>::splat(NaN), Lanes<1>::splat(NaN),
                                      simd::LaneAtan{});
  EXPECT_TRUE(std::isnan(w.alpha[0]) && std::isnan(w.mama[0]) && std::isnan(w.fama[0]));
}

// ---- lanes ----------------------------------------------------------------------

// A MAMA state seeded on one series and advanced `extra` bars on it.
mama::State advanced(const Vec& x, std::size_t extra, const Limits& l) {
  std::vector<Vec> lines(4, Vec(1));
  mama::State s = mama::State::init_state(x, {lines[0], lines[1], lines[2], lines[3]}, l[0], l[1]);
  for (std::size_t i = 0; i < extra; ++i) mama::step<double>(s, x[23 + i], l[0], l[1], hd::LibmAtan{});
  return s;
}

void expect_same_state(const mama::State& a, const mama::State& b, const std::string& what) {
  expect_same(Vec{a.prev_phase, a.mama, a.fama, a.alpha, a.hd.i2_prev, a.hd.q2_prev, a.hd.re_prev, a.hd.im_prev,
                  a.hd.period, a.hd.smooth_period},
              Vec{b.prev_phase, b.mama, b.fama, b.alpha, b.hd.i2_prev, b.hd.q2_prev, b.hd.re_prev, b.hd.im_prev,
                  b.hd.period, b.hd.smooth_period},
              what);
  for (std::size_t j = 0; j < 7; ++j) {
    EXPECT_TRUE(same_bits(hd::tap(a.hd.iq1_buf, j)[0], hd::tap(b.hd.iq1_buf, j)[0])) << what << " I1 " << j;
    EXPECT_TRUE(same_bits(hd::tap(a.hd.iq1_buf, j)[1], hd::tap(b.hd.iq1_buf, j)[1])) << what << " Q1 " << j;
    EXPECT_TRUE(same_bits(hd::tap(a.hd.detrender_buf, j), hd::tap(b.hd.detrender_buf, j))) << what << " det " << j;
    EXPECT_TRUE(same_bits(hd::tap(a.hd.smooth_buf, j), hd::tap(b.hd.smooth_buf, j))) << what << " smooth " << j;
  }
  for (std::size_t j = 0; j < 4; ++j)
    EXPECT_TRUE(same_bits(hd::tap(a.hd.price_buf, j), hd::tap(b.hd.price_buf, j))) << what << " price " << j;
}

const std::array<Limits, 4> kSets = {kStd, Limits{0.3, 0.1}, Limits{1.0, 0.999}, Limits{0.8, 0.01}};

template <std::size_t K>
void check_lane_group() {
  SCOPED_TRACE(K);
  constexpr std::size_t kBars = 90;
  std::array<mama::State, K> states;
  std::array<Vec, K> prices;
  Lanes<K> fast, slow;
  for (std::size_t j = 0; j < K; ++j) {
    const Limits& l = kSets[j % 4];
    const Vec x = closes(40 + kBars, 300 + unsigned(j));
    states[j] = advanced(x, j % 9, l);
    prices[j] = Vec(x.begin() + 40, x.end());
    fast.set(j, l[0]);
    slow.set(j, l[1]);
    if (j % 5 == 1) prices[j][30] = NaN;  // one lane's NaN stays its own
    if (j % 7 == 3) {                     // I1 exactly zero: phase +0.0
      states[j] = zero_state(25.0);
      prices[j] = Vec(kBars, 0.0);
    }
  }
  std::array<const mama::State*, K> refs{};
  for (std::size_t j = 0; j < K; ++j) refs[j] = &states[j];
  auto lanes = simd::mama_simd::SimdState<K>::gather(refs);
  std::array<mama::State, K> reference = states;
  for (std::size_t t = 0; t < kBars; ++t) {
    Lanes<K> x;
    for (std::size_t j = 0; j < K; ++j) x.set(j, prices[j][t]);
    const auto v = mama::step<Lanes<K>>(lanes, x, fast, slow, simd::LaneAtan{});
    for (std::size_t j = 0; j < K; ++j) {
      const auto w = mama::step<double>(reference[j], prices[j][t], fast[j], slow[j], simd::LaneAtan{});
      ASSERT_TRUE(same_bits(v.mama[j], w.mama) && same_bits(v.fama[j], w.fama) &&
                  same_bits(v.dc_period[j], w.dc_period) && same_bits(v.alpha[j], w.alpha))
          << "lane " << j << " bar " << t;
    }
  }
  std::array<mama::State*, K> out{};
  for (std::size_t j = 0; j < K; ++j) out[j] = &states[j];
  lanes.write_states(out);
  for (std::size_t j = 0; j < K; ++j) {
    expect_same_state(states[j], reference[j], "lane " + std::to_string(j));
    EXPECT_EQ(states[j].hd.price_buf.index, kBars % 4);
    EXPECT_EQ(states[j].hd.iq1_buf.index, kBars % 7);
    if (j % 7 == 3) {
      EXPECT_TRUE(same_bits(states[j].prev_phase, 0.0));
    }
  }
}

TEST(MamaLanes, EachLaneIsTheOneSeriesStepWithLaneAtan) {
  check_lane_group<1>();
  check_lane_group<2>();
  check_lane_group<4>();
  check_lane_group<8>();
  check_lane_group<16>();
}

// The one-series calculation with lane_atan: seeding on the one-series path
// (the C library's atan), then the step with lane_atan.
struct Reference {
  std::vector<Vec> lines;
  mama::State state;
};
Reference with_lane_atan(const Vec& x, const Limits& l) {
  Reference r{std::vector<Vec>(4, Vec(x.size() - 22)), {}};
  r.state = mama::State::init_state(x, {r.lines[0], r.lines[1], r.lines[2], r.lines[3]}, l[0], l[1]);
  for (std::size_t k = 23; k < x.size(); ++k) {
    const auto v = mama::step<double>(r.state, x[k], l[0], l[1], simd::LaneAtan{});
    r.lines[0][k - 22] = v.mama;
    r.lines[1][k - 22] = v.fama;
    r.lines[2][k - 22] = v.dc_period;
    r.lines[3][k - 22] = v.alpha;
  }
  return r;
}

// Sixteen lengths give runs of every group size.
TEST(MamaLanes, AssetFrameMatchesTheOneSeriesStepWithLaneAtan) {
  constexpr std::size_t N = 16;
  std::array<Vec, N> series;
  std::array<Inputs<1>, N> assets;
  for (std::size_t i = 0; i < N; ++i) {
    series[i] = closes(23 + 9 * ((i * 7) % N), 400 + unsigned(i));
    if (i == 5) series[i][30] = NaN;
    assets[i] = in(series[i]);
  }
  const Limits l = {0.3, 0.1};
  auto r = by_asset::indicator_by_assets<N>(assets, l, kBoth);
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(i);
    const Reference want = with_lane_atan(series[i], l);
    expect_same(r->outputs[i], want.lines);
    expect_same_state(r->states[i].state, want.state, "state");
    EXPECT_EQ(r->states[i].fast_limit, 0.3);
    EXPECT_EQ(r->states[i].slow_limit, 0.1);
  }

  // Selection: dc_period alone, alpha alone, neither.
  for (const FlagList& f : {FlagList{true}, FlagList{false, true}, FlagList{}}) {
    auto s = by_asset::indicator_by_assets<2>({in(series[3]), in(series[9])}, l, f);
    ASSERT_TRUE(s);
    for (std::size_t a = 0; a < 2; ++a) {
      const std::size_t i = a == 0 ? 3 : 9;
      expect_same(s->outputs[a][0], r->outputs[i][0]);
      for (std::size_t k = 0; k < 2; ++k) {
        if (orvik::indicator_types::selected(f, k)) {
          expect_same(s->outputs[a][k + 2], r->outputs[i][k + 2]);
        } else {
          EXPECT_TRUE(s->outputs[a][k + 2].empty());
        }
      }
    }
  }

  // An asset of 23 values never runs: its state is the seeded one. One of
  // 60 beside one of 30 ends on a run of 7 bars.
  const Vec a23 = closes(23, 7), a60 = closes(60, 8), a30 = closes(30, 9);
  auto seeded = by_asset::indicator_by_assets<2>({in(a23), in(a60)}, kStd);
  auto alone = mama::indicator(in(a23), kStd);
  ASSERT_TRUE(seeded && alone);
  EXPECT_EQ(orvik::json::to_json(seeded->states[0]), orvik::json::to_json(alone->state));
  auto two = by_asset::indicator_by_assets<2>({in(a60), in(a30)}, kStd);
  ASSERT_TRUE(two);
  const hd::State& h = two->states[0].state.hd;
  EXPECT_EQ((std::array{h.price_buf.index, h.smooth_buf.index, h.detrender_buf.index, h.iq1_buf.index}),
            (std::array<std::uint64_t, 4>{3, 0, 0, 0}));
}

// Every set its own limits, one series; the sets come back in the caller's
// order and carry their own limits.
TEST(MamaLanes, OptionFrameMatchesTheOneSeriesStepWithLaneAtanInCallerOrder) {
  const Vec x = closes(150, 10);
  std::array<Limits, 16> sets;
  for (std::size_t i = 0; i < 16; ++i) sets[i] = {0.2 + 0.05 * double(i), 0.01 + 0.01 * double(i)};
  sets[7] = sets[2];  // the same set twice gives the same results
  auto r = by_option::indicator_by_options<16>(in(x), sets, kBoth);
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const Reference want = with_lane_atan(x, sets[i]);
    expect_same(r->outputs[i], want.lines);
    expect_same_state(r->states[i].state, want.state, "state");
    EXPECT_EQ(r->states[i].fast_limit, sets[i][0]);
    EXPECT_EQ(r->states[i].slow_limit, sets[i][1]);
    expect_same(r->outputs[i][2], r->outputs[0][2]);  // the period does not depend on the limits
  }

  std::array<Limits, 4> forward = {kSets[0], kSets[1], kSets[2], kSets[3]};
  std::array<Limits, 4> backward = {kSets[3], kSets[2], kSets[1], kSets[0]};
  auto f = by_option::indicator_by_options<4>(in(x), forward, FlagList{false, true});
  auto b = by_option::indicator_by_options<4>(in(x), backward, FlagList{false, true});
  ASSERT_TRUE(f && b);
  for (std::size_t i = 0; i < 4; ++i) {
    expect_same(f->outputs[i], b->outputs[3 - i]);
    EXPECT_TRUE(f->outputs[i][2].empty());
    EXPECT_EQ(orvik::json::to_json(f->states[i]), orvik::json::to_json(b->states[3 - i]));
  }

  // 30 values: one run of 7 bars. 23 values: no run, the seeded states.
  auto thirty = by_option::indicator_by_options<2>(in(Vec(x.begin(), x.begin() + 30)), {kStd, kSets[1]});
  ASSERT_TRUE(thirty);
  for (const auto& s : thirty->states) {
    const hd::State& h = s.state.hd;
    EXPECT_EQ((std::array{h.price_buf.index, h.smooth_buf.index, h.detrender_buf.index, h.iq1_buf.index}),
              (std::array<std::uint64_t, 4>{3, 0, 0, 0}));
  }
  const Vec x23(x.begin(), x.begin() + 23);
  auto short_run = by_option::indicator_by_options<2>(in(x23), {kStd, kSets[1]});
  auto one = mama::indicator(in(x23), kSets[1]);
  ASSERT_TRUE(short_run && one);
  EXPECT_EQ(orvik::json::to_json(short_run->states[1]), orvik::json::to_json(one->state));
  expect_same(short_run->outputs[1], one->outputs);
}

// ---- saved states ---------------------------------------------------------------

TEST(Mama, SavedStatesWithBrokenLimitsAreRefused) {
  auto r = mama::indicator(in(closes(50, 11)), kStd);
  ASSERT_TRUE(r);
  const std::string good = orvik::json::to_json(r->state);
  ASSERT_NE(good.find(R"("fast_limit":0.5,"slow_limit":0.05})"), std::string::npos) << good;
  ASSERT_TRUE(orvik::json::from_json<mama::IndicatorState>(good));

  struct Case {
    std::string limits;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {R"("fast_limit":0.05,"slow_limit":0.5})", false},  // swapped
      {R"("fast_limit":0.5,"slow_limit":0.5})", false},
      {R"("fast_limit":1.5,"slow_limit":0.1})", false},
      {R"("fast_limit":0.5,"slow_limit":0})", false},
      {R"("fast_limit":0.5,"slow_limit":-0.1})", false},
      {R"("fast_limit":1,"slow_limit":0.999})", true},
      {R"("fast_limit":0.3,"slow_limit":0.1})", true},
  };
  const std::size_t at = good.find(R"("fast_limit")");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    const std::string text = good.substr(0, at) + c.limits;
    auto back = orvik::json::from_json<mama::IndicatorState>(text);
    EXPECT_EQ(bool(back), c.accepted);
    if (!back) {
      EXPECT_NE(back.error().message.find("invalid state"), std::string::npos) << back.error().message;
    }
  }
  // The homodyne part goes through its own check.
  std::string bad = good;
  const std::size_t count = bad.find(R"("count":4)");
  bad.replace(count, 9, R"("count":3)");
  auto back = orvik::json::from_json<mama::IndicatorState>(bad);
  ASSERT_FALSE(back);
  EXPECT_NE(back.error().message.find("`price_buf` count 3"), std::string::npos) << back.error().message;
}

}  // namespace

}  // namespace test_mama
