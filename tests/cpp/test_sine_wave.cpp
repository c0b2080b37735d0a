// MESA sine waves, msw and adaptivemsw: worked values and factor tables, the
// seed's blocking, the phase rule at its edges, non-finite prices, lane_sin's
// edge values, every lane bit for bit against the one-series step written
// with the lane routines, the frames' lengths and check orders, and refused
// saved states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "indicators/adaptivemsw.hpp"
#include "indicators/msw.hpp"
#include "indicators/simd_indicators/adaptivemsw_simd.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "numeric/lane_math.hpp"
#include "indicators/simd_indicators/msw_simd.hpp"
#include "json/json.hpp"
#include "test_support.hpp"
#include "worked_values.hpp"

ORVIK_ASSETS_FORM(adaptivemsw)
ORVIK_BATCH_FORMS(msw)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_sine_wave {

namespace {

namespace msw = orvik::indicators::msw;
namespace amsw = orvik::indicators::adaptivemsw;
namespace hd = orvik::indicators::homodynediscriminator;
namespace simd = orvik::indicators::simd_indicators;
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

constexpr double kSinePi = 1.2246467991473532e-16;
constexpr double kLeadDown = -0.7071067811865477;  // lead sine at the phase 3π/2
constexpr double kLeadUp = 0.7071067811865476;     // lead sine at the phase π/2

std::string read_error(const std::string& text) {
  auto r = orvik::json::from_json<msw::IndicatorState>(text);
  return r ? "accepted" : r.error().message;
}
std::string read_adaptive_error(const std::string& text) {
  auto r = orvik::json::from_json<amsw::IndicatorState>(text);
  return r ? "accepted" : r.error().message;
}

// ---- msw on one series ---------------------------------------------------------

TEST(Msw, WorkedExampleOfPeriodTwo) {
  auto r = msw::indicator(in({1.0, 2.0, 3.0}), {2.0});
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{1.0});
  // A window of two prices is summed afresh at every bar: its imaginary
  // part is the window's own, twice the rounded sine of pi (the slide once
  // gave 0 here), and the lead follows it to within a unit in the last place.
  expect_same(r->outputs[1], Vec{0.70710678118654746});
  const msw::IndicatorState& s = r->state;
  expect_same(Vec{s.state.rp, s.state.ip, s.state.wr, s.state.wi}, Vec{1.0, 2.0 * kSinePi, -1.0, kSinePi});
  expect_same(s.real, Vec{2.0, 3.0});
  EXPECT_EQ(s.period, 2u);
  expect_same(s.cos_twiddles, Vec{-1.0, 1.0});
  expect_same(s.sin_twiddles, Vec{kSinePi, 0.0});
  // The watch of the window's sums (window_watch.hpp): its largest price,
  // 3, under the power of two 4, and no bar since.
  EXPECT_EQ(orvik::json::to_json(s),
            R"({"state":{"rp":1.0,"ip":2.4492935982947064e-16,"wr":-1.0,"wi":1.2246467991473532e-16},"real":[2.0,3.0],)"
            R"("period":2,)"
            R"("cos_twiddles":[-1.0,1.0],"sin_twiddles":[1.2246467991473532e-16,0.0],)"
            R"("watch":{"peak":4.0,"quiet":0,"since":0}})");
}

TEST(Msw, FactorsAreTheLibrarysAtTheRoundedAngleNeverSnapped) {
  const msw::Twiddles four = msw::precompute_twiddles(4, 0.25);
  expect_same(four.cos, Vec{-1.8369701987210297e-16, -1.0, 6.123233995736766e-17, 1.0});
  expect_same(four.sin, Vec{-1.0, kSinePi, 1.0, 0.0});
  const msw::Twiddles one = msw::precompute_twiddles(1, 1.0);
  expect_same(one.cos, Vec{1.0});
  expect_same(one.sin, Vec{0.0});
  EXPECT_TRUE(msw::precompute_twiddles(0, Inf).cos.empty());
  // P = 1: the window is the price itself; the rotation's sine is the
  // library's sine of 2π, a tiny negative number.
  auto r = msw::indicator(in({5.0, 7.0}), {1.0});
  ASSERT_TRUE(r);
  EXPECT_TRUE(same_bits(r->state.state.wr, 1.0));
  EXPECT_TRUE(same_bits(r->state.state.wi, std::sin(6.283185307179586)));
  EXPECT_LT(r->state.state.wi, 0.0);
  const msw::IndicatorState seeded = msw::IndicatorState::make(Vec{3.0, 5.0}, 1, 1.0);
  expect_same(Vec{seeded.state.rp, seeded.state.ip}, Vec{5.0, 0.0});
  // A period of 14.9 acts as 14, with inv_period 1/14.
  auto a = msw::indicator(in(closes(40, 1)), {14.9}), b = msw::indicator(in(closes(40, 1)), {14.0});
  ASSERT_TRUE(a && b);
  expect_same(a->outputs, b->outputs);
  EXPECT_EQ(orvik::json::to_json(a->state), orvik::json::to_json(b->state));
}

// The seed written out from its rule: eight partials for P >= 8, four single
// products for 4 .. 7, one chain below 4; then the remaining slots fused on.
msw::Sums seed_by_rule(const msw::Twiddles& t, const Vec& x) {
  const std::size_t p = x.size();
  auto total = [&](const Vec& f) {
    double s = 0.0;
    std::size_t j = 0;
    if (p >= 8) {
      double a[8] = {};
      for (; j + 8 <= p; j += 8)
        for (std::size_t k = 0; k < 8; ++k) a[k] = std::fma(f[j + k], x[j + k], a[k]);
      s = ((((((a[0] + a[1]) + a[2]) + a[3]) + a[4]) + a[5]) + a[6]) + a[7];
    } else if (p >= 4) {
      s = ((std::fma(f[0], x[0], 0.0) + std::fma(f[1], x[1], 0.0)) + std::fma(f[2], x[2], 0.0)) +
          std::fma(f[3], x[3], 0.0);
      j = 4;
    }
    for (; j < p; ++j) s = std::fma(f[j], x[j], s);
    return s;
  };
  return {total(t.cos), total(t.sin)};
}

TEST(Msw, SeedBlocking) {
  for (std::uint64_t p : {1u, 3u, 4u, 5u, 7u, 8u, 13u, 16u, 21u, 40u}) {
    SCOPED_TRACE(p);
    const Vec x = closes(p, unsigned(p));
    const double inv = 1.0 / double(p);
    const msw::Twiddles t = msw::precompute_twiddles(p, inv);
    const msw::Sums want = seed_by_rule(t, x);
    const msw::IndicatorState s = msw::IndicatorState::make(x, p, inv);
    expect_same(Vec{s.state.rp, s.state.ip}, Vec{want.re, want.im});
    // The one-series seed is that of the first window, then one slide; a
    // window of at most three prices is summed afresh at every bar, the
    // newest window's own seed.
    Vec y = x;
    y.push_back(101.5);
    auto r = msw::indicator(in(y), {double(p)});
    ASSERT_TRUE(r);
    msw::State st = msw::rotation(inv);
    if (p <= 3) {
      const msw::Sums newest = seed_by_rule(t, Vec(y.end() - static_cast<std::ptrdiff_t>(p), y.end()));
      st.rp = newest.re;
      st.ip = newest.im;
    } else {
      st.rp = want.re;
      st.ip = want.im;
      msw::slide(st, 101.5, x[0]);
    }
    expect_same(Vec{r->state.state.rp, r->state.state.ip}, Vec{st.rp, st.ip});
  }
}

TEST(Msw, PhaseRuleAtItsEdgesInOneSeriesAndLanes) {
  // The bands of a window whose largest price lies in [64, 128).
  const msw::Bands b = msw::bands_of_octave(64.0);
  ASSERT_EQ(b.flat, 0.001);
  ASSERT_EQ(b.zero, 0x1p-26);
  const double flat = b.flat, zero = b.zero, just_above = std::nextafter(0.001, 1.0);
  struct Case {
    double rp, ip, flat, zero, sine, lead;
  };
  const std::vector<Case> cases = {
      {flat, 0.5, flat, zero, -1.0, kLeadDown},     // |rp| = 0.001 is a half turn, not an angle
      {-flat, 0.5, flat, zero, 1.0, kLeadUp},
      {flat, -0.5, flat, zero, -1.0, kLeadDown},    // the sign of ip has no effect there
      {-0.0, 0.5, flat, zero, -1.0, kLeadDown},     // −0.0 is not negative
      {0.0, -3.0, flat, zero, -1.0, kLeadDown},
      {-1e-4, -0.5, flat, zero, 1.0, kLeadUp},
      {just_above, 0.0, flat, zero, 1.0, kLeadUp},  // an angle of 0 plus π/2
      {-zero, 0.5, flat, zero, -1.0, kLeadDown},    // within the zero band: +0.0
      {std::nextafter(-zero, -1.0), 0.5, flat, zero, 1.0, kLeadUp},
      {-3.0, 2.0, Inf, Inf, -1.0, kLeadDown},       // a still window: 0 whatever the sums hold
      {NaN, 1.0, flat, zero, NaN, NaN},             // a window holding a price that is not finite
      {0.0005, NaN, flat, zero, NaN, NaN},
      {Inf, 1.0, flat, zero, NaN, NaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rp) + " " + std::to_string(c.ip) + " " + std::to_string(c.zero));
    const double phi = msw::phase<double>(c.rp, c.ip, c.flat, c.zero, [](double q) { return std::atan(q); });
    const msw::Bar o = msw::outputs(phi);
    const auto is = [](double got, double want) { return std::isnan(want) ? std::isnan(got) : same_bits(got, want); };
    EXPECT_TRUE(is(o.sine, c.sine)) << o.sine;
    EXPECT_TRUE(is(o.lead, c.lead)) << o.lead;
    // The lanes take the same branch; their sines come from lane_sin.
    const auto v = simd::msw_simd::outputs(msw::phase<Lanes<2>>(Lanes<2>::splat(c.rp), Lanes<2>::splat(c.ip),
                                                                Lanes<2>::splat(c.flat), Lanes<2>::splat(c.zero),
                                                                simd::LaneAtan{}));
    EXPECT_TRUE(is(v[0][1], c.sine)) << v[0][1];
    if (std::isnan(c.lead)) {
      EXPECT_TRUE(std::isnan(v[1][1]));
    } else {
      EXPECT_NEAR(v[1][1], c.lead, 1e-15);
    }
  }
  EXPECT_TRUE(same_bits(msw::phase<double>(-0.0, 1.0, flat, zero, [](double q) { return std::atan(q); }),
                        3.141592653589793 + 1.5707963267948966));
}

// The watch against a scan of every window: bands of the largest octave as
// it rises and falls (rescans), still windows, prices that are not finite.
TEST(Msw, WatchKeepsWhatAScanOfTheWindowGives) {
  Vec x = closes(400, 12);
  for (std::size_t i = 60; i < 90; ++i) x[i] = x[59];        // a still stretch
  for (std::size_t i = 120; i < 160; ++i) x[i] *= 0.5;       // an octave lower
  for (std::size_t i = 200; i < 230; ++i) x[i] *= 2.0 + 0.01 * double(i % 7);  // and higher
  x[260] = NaN;
  x[300] = Inf;
  x[301] = -Inf;
  for (std::size_t i = 330; i < 350; ++i) x[i] = 0.0;
  std::size_t short_way = 0;
  for (std::uint64_t p : {1u, 2u, 5u, 14u, 40u}) {
    SCOPED_TRACE(p);
    msw::Watch w = msw::Watch::over(x.data(), p);
    for (std::size_t i = p; i < x.size(); ++i) {
      w.push(x.data() + i);
      const double* window = x.data() + i + 1 - p;
      const msw::Bands got = w.bands(), want = msw::bands_of(window, p);
      EXPECT_TRUE(same_bits(got.flat, want.flat) && same_bits(got.zero, want.zero)) << i;
      bool finite = true, still = p >= 2;
      for (std::size_t j = 0; j < p; ++j) {
        finite = finite && std::isfinite(window[j]);
        still = still && window[j] == window[p - 1];
      }
      EXPECT_EQ(msw::finite_window(got), finite) << i;
      if (finite) {
        EXPECT_EQ(got.zero == Inf && got.flat == Inf, still) << i;  // else both bands are NaN
      }
    }
    // A block at a time, the short way where a block's windows cannot differ.
    for (std::size_t block : {std::size_t{5}, msw::kBandBars}) {
      msw::BandSource source(x.data(), p);
      const std::size_t n = x.size() - p;
      for (std::size_t t0 = 0; t0 < n; t0 += block) {
        const std::size_t m = std::min(block, n - t0);
        std::vector<msw::Bands> got(m);
        if (const auto u = source.uniform(t0, m)) {
          ++short_way;
          std::fill(got.begin(), got.end(), *u);
        } else {
          source.each(t0, m, [&](std::size_t k, const msw::Bands& b) { got[k] = b; });
        }
        for (std::size_t k = 0; k < m; ++k) {
          const msw::Bands want = msw::bands_of(x.data() + t0 + k + 1, p);
          EXPECT_TRUE(same_bits(got[k].flat, want.flat) && same_bits(got[k].zero, want.zero)) << block << " " << t0 + k;
        }
      }
    }
  }
  EXPECT_GT(short_way, 0u);
  // 0.001 where the largest price lies in [64, 128), and scaled exactly.
  const Vec a = {70.0, 127.9, 100.0}, b = {70.0, 128.0, 100.0}, c = {0.0, -0.0, 0.0};
  EXPECT_TRUE(same_bits(msw::bands_of(a.data(), 3).flat, 0.001));
  EXPECT_TRUE(same_bits(msw::bands_of(b.data(), 3).flat, 0.002));
  EXPECT_EQ(msw::bands_of(c.data(), 2).zero, Inf);
  Vec small = a;
  for (double& v : small) v = std::ldexp(v, -33);
  EXPECT_TRUE(same_bits(msw::bands_of(small.data(), 3).flat, std::ldexp(0.001, -33)));
}

TEST(Msw, NanPriceGivesNanWhileInTheWindowThenNothing) {
  Vec x = closes(80, 2);
  x[30] = NaN;
  auto r = msw::indicator(in(Vec(x.begin(), x.begin() + 35)), {10.0});
  ASSERT_TRUE(r);
  auto more = r->state.batch_indicator(in(Vec(x.begin() + 35, x.end())));
  ASSERT_TRUE(more);
  Vec sine = orvik::test::vec(r->outputs[0]), lead = orvik::test::vec(r->outputs[1]);
  sine.insert(sine.end(), (*more)[0].begin(), (*more)[0].end());
  lead.insert(lead.end(), (*more)[1].begin(), (*more)[1].end());
  auto whole = msw::indicator(in(x), {10.0});
  ASSERT_TRUE(whole);
  expect_same(whole->outputs, std::vector<Vec>{sine, lead}, "streamed");
  // Bars 30 .. 39 hold the NaN; from bar 40 the window is summed afresh, so
  // bar 41 on is what a series starting at bar 31 gives.
  auto after = msw::indicator(in(Vec(x.begin() + 31, x.end())), {10.0});
  ASSERT_TRUE(after);
  for (std::size_t i = 0; i < sine.size(); ++i) {
    const std::size_t bar = 10 + i;
    SCOPED_TRACE(bar);
    if (bar >= 30 && bar < 40) {
      EXPECT_TRUE(std::isnan(sine[i]) && std::isnan(lead[i]));
    } else {
      EXPECT_TRUE(std::isfinite(sine[i]) && std::isfinite(lead[i]));
    }
    if (bar >= 41) {
      EXPECT_TRUE(same_bits(sine[i], after->outputs[0][bar - 41]));
      EXPECT_TRUE(same_bits(lead[i], after->outputs[1][bar - 41]));
    }
  }
  EXPECT_TRUE(std::isfinite(whole->state.state.rp) && std::isfinite(whole->state.state.ip));
}

TEST(Msw, ALargePriceIsForgottenOnceItHasLeftTheWindow) {
  // At bar 0 it leaves at the first bar the one-series loop and every lane
  // take; period 1 sums each one-price window afresh where it leaves.
  const Vec x = closes(200, 9);
  const std::size_t n = x.size();
  const std::array<double, 4> periods = {1.0, 2.0, 5.0, 14.0};
  using simd::by_option::msw::indicator_by_options;
  for (std::size_t at : {0u, 60u}) {
    Vec big = x;
    big[at] *= 1e6;
    auto lanes = indicator_by_options<4>(in(big), {{{periods[0]}, {periods[1]}, {periods[2]}, {periods[3]}}});
    auto clean_lanes = indicator_by_options<4>(in(x), {{{periods[0]}, {periods[1]}, {periods[2]}, {periods[3]}}});
    ASSERT_TRUE(lanes && clean_lanes);
    for (std::size_t i = 0; i < periods.size(); ++i) {
      const double p = periods[i];
      SCOPED_TRACE("period " + std::to_string(p) + " at bar " + std::to_string(at));
      // Bar at + p is the first whose window lacks it.
      const std::size_t after = n - (at + std::size_t(p));
      auto one = msw::indicator(in(big), {p});
      auto clean = msw::indicator(in(x), {p});
      ASSERT_TRUE(one && clean);
      // A lane beside another partner, in a group of another size.
      auto pair = indicator_by_options<2>(in(big), {{{p}, {7.0}}});
      ASSERT_TRUE(pair);
      for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_LE(orvik::test::relative_gap(one->outputs[k], clean->outputs[k], after), 1e-9) << k;
        EXPECT_LE(orvik::test::relative_gap(lanes->outputs[i][k], clean_lanes->outputs[i][k], after), 1e-9) << k;
        EXPECT_TRUE(same_bits(pair->outputs[0][k], lanes->outputs[i][k])) << k;
      }
    }
  }
}

TEST(Msw, AStateSavedWithALargePriceInItsWindowContinuesAsOneCall) {
  Vec x = closes(120, 10);
  x[40] *= 1e6;
  auto whole = msw::indicator(in(x), {14.0});
  ASSERT_TRUE(whole);
  for (std::size_t cut : {41u, 47u, 54u}) {
    SCOPED_TRACE(cut);
    auto head = msw::indicator(in(Vec(x.begin(), x.begin() + std::ptrdiff_t(cut))), {14.0});
    ASSERT_TRUE(head);
    auto restored = orvik::json::from_json<msw::IndicatorState>(orvik::json::to_json(head->state));
    ASSERT_TRUE(restored);
    auto tail = restored->batch_indicator(in(Vec(x.begin() + std::ptrdiff_t(cut), x.end())));
    ASSERT_TRUE(tail);
    for (std::size_t k = 0; k < 2; ++k)
      expect_same((*tail)[k], std::span<const double>(whole->outputs[k]).last((*tail)[k].size()));
    EXPECT_EQ(orvik::json::to_json(*restored), orvik::json::to_json(whole->state));
  }
}

TEST(Msw, ChecksInEveryFormsOrder) {
  const Vec x = closes(30, 3), empty;
  using simd::by_asset::msw::indicator_by_assets;
  using simd::by_option::msw::indicator_by_options;
  // One series: the period first, then the length.
  EXPECT_EQ(msw::indicator(in(Vec(3, 1.0)), {NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(msw::indicator(in(x), {0.5}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(msw::indicator(in(x), {30.0}).error(), IndicatorError::NotEnoughData);
  EXPECT_TRUE(msw::indicator(in(x), {29.0}));
  for (double huge : {Inf, 1e300, 18446744073709551616.0})
    EXPECT_EQ(msw::indicator(in(x), {huge}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(msw::indicator(in(empty), {14.0}).error(), IndicatorError::NotEnoughData);
  // Assets: every length first, then the period (NaN counts as 0 there).
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(empty)}, {NaN}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(x)}, {NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(Vec(x.begin(), x.begin() + 10))}, {0.5}).error(),
            IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(Vec(x.begin(), x.begin() + 10))}, {10.0}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({in(x), in(x)}, {Inf}).error(), IndicatorError::NotEnoughData);
  // Option sets: the longest set's length first, then every period.
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{NaN}, {14.0}}}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{0.5}, {40.0}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{14.0}, {Inf}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_options<2>(in(empty), {{{NaN}, {NaN}}}).error(), IndicatorError::NotEnoughData);
  // The Python min_data wraps at the largest count.
  EXPECT_EQ(msw::min_data(std::numeric_limits<std::uint64_t>::max()), 0u);
  EXPECT_EQ(msw::min_data(14), 15u);
}

TEST(Msw, SavedStatesThatCannotBeContinuedAreRefused) {
  auto r = msw::indicator(in(closes(40, 4)), {14.0});
  ASSERT_TRUE(r);
  ASSERT_EQ(read_error(orvik::json::to_json(r->state)), "accepted");
  struct Case {
    void (*breaks)(msw::IndicatorState&);
    const char* message;
  };
  const std::vector<Case> cases = {
      {[](msw::IndicatorState& s) { s.period = 0; }, "`period` must be at least 1"},
      {[](msw::IndicatorState& s) { s.period = 15; }, "`real` holds 14 values, expected `period` = 15"},
      {[](msw::IndicatorState& s) { s.real.pop_back(); }, "`real` holds 13 values"},
      {[](msw::IndicatorState& s) { s.cos_twiddles.push_back(1.0); }, "`cos_twiddles` holds 15 values"},
      {[](msw::IndicatorState& s) { s.sin_twiddles.clear(); }, "`sin_twiddles` holds 0 values"},
  };
  for (const Case& c : cases) {
    msw::IndicatorState s = r->state;
    c.breaks(s);
    const std::string e = read_error(orvik::json::to_json(s));
    EXPECT_NE(e.find(c.message), std::string::npos) << e;
  }
  // The inner state in its array form.
  std::string text = orvik::json::to_json(r->state);
  text.replace(text.find("{\"rp\""), text.find("},\"real\"") + 1 - text.find("{\"rp\""), "[0.5,0.25,1.0,0.0]");
  auto read = orvik::json::from_json<msw::IndicatorState>(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->state.ip, 0.25);
}

// ---- lane sine -------------------------------------------------------------------

template <std::size_t K>
Lanes<K> lane_sin_of(const Lanes<K>& x) {
  return simd::lane_sin(x);
}

TEST(LaneSin, EdgeValuesInEveryLaneCountAndAgreementWithTheLibrary) {
  struct Case {
    double x, want;
  };
  const double two_pi_sine = simd::lane_sin(6.283185307179586);
  EXPECT_LT(two_pi_sine, 0.0);
  EXPECT_GT(two_pi_sine, -1e-15);
  const std::vector<Case> cases = {
      {0.0, 0.0},     {-0.0, -0.0},   {1.5707963267948966, 1.0}, {3.141592653589793, kSinePi},
      {1e17, 0.0},    {-1e17, -0.0},  {NaN, NaN},                {Inf, NaN},
      {-Inf, NaN},    {6.283185307179586, two_pi_sine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_TRUE(same_bits(simd::lane_sin(c.x), c.want)) << simd::lane_sin(c.x);
    auto each = [&]<std::size_t K>() {
      for (std::size_t j = 0; j < K; ++j) {
        Lanes<K> v = Lanes<K>::splat(0.7);
        v.set(j, c.x);
        const Lanes<K> s = lane_sin_of<K>(v);
        EXPECT_TRUE(same_bits(s[j], c.want)) << "K " << K << " lane " << j;
        if (K > 1) {
          EXPECT_TRUE(same_bits(s[(j + 1) % K], simd::lane_sin(0.7)));
        }
      }
    };
    each.template operator()<1>();
    each.template operator()<2>();
    each.template operator()<4>();
    each.template operator()<16>();
  }
  // Past 2^63 quadrants: a zero, not a fault.
  EXPECT_EQ(simd::lane_sin(1e300), 0.0);
  // Over the phases the kernels pass, [0, 2π + π/4], within a few units in
  // the last place of 1 of the library's sine.
  for (int i = 0; i <= 100000; ++i) {
    const double x = (6.283185307179586 + 0.7853981633974483) * i / 100000.0;
    EXPECT_NEAR(simd::lane_sin(x), std::sin(x), 4e-16) << x;
  }
}

// ---- msw lanes --------------------------------------------------------------------

// The one-series path written with the lane routines: what every lane computes.
template <class Sum>
void lane_reference(const Vec& x, std::uint64_t p, Vec& sine, Vec& lead, Sum&& sum) {
  msw::Watch w = msw::Watch::over(x.data(), p);
  for (std::size_t i = p; i < x.size(); ++i) {
    const msw::Sums s = sum(i);
    w.push(x.data() + i);
    const msw::Bands b = w.bands();
    const auto v = simd::msw_simd::outputs(msw::phase<double>(s.re, s.im, b.flat, b.zero, simd::LaneAtan{}));
    sine.push_back(v[0]);
    lead.push_back(v[1]);
  }
}

// One option set run alone through the one-lane kernel over the whole series.
orvik::indicator_types::Outputs one_lane_run(const Vec& x, std::uint64_t p) {
  namespace rt = simd::road_train;
  const double inv = 1.0 / double(p);
  const msw::Twiddles t = msw::precompute_twiddles(p, inv);
  const msw::Sums s0 = msw::blocked_sums(t.cos.data(), t.sin.data(), x.data(), p);
  const msw::State r = msw::rotation(inv);
  simd::msw_simd::Lane<double> lane{s0.re, s0.im, r.wr, r.wi, p, msw::IndicatorState::watch_of(std::span(x).first(p))};
  orvik::indicator_types::Outputs out(2, orvik::indicator_types::Line(x.size() - p));
  const rt::InWindow window(x);
  const rt::InList in_list(&window, 1);
  const std::array<rt::OutWindow, 2> lines = {std::span(out[0]), std::span(out[1])};
  const rt::OutList out_list(lines.data(), 2);
  simd::msw_simd::Lane<double>* state = &lane;
  simd::msw_simd::slide_run<1>(rt::LaneInputs<1>(&in_list, 1), rt::LaneOutputs<1>(&out_list, 1),
                               rt::LaneStates<simd::msw_simd::Lane<double>, 1>(&state, 1),
                               [&](std::size_t) { return p; });
  return out;
}

TEST(MswLanes, OptionLanesEqualTheirSlideAloneBitForBit) {
  const Vec x = closes(300, 5);
  const std::array<double, 4> periods = {10.0, 14.0, 25.0, 40.9};
  auto four = simd::by_option::msw::indicator_by_options<4>(in(x), {{{periods[0]}, {periods[1]}, {periods[2]}, {periods[3]}}});
  auto sixteen = simd::by_option::msw::indicator_by_options<16>(
      in(x), {{{40.0}, {25.0}, {14.0}, {10.0}, {7.0}, {5.0}, {3.0}, {1.0}, {2.0}, {8.0}, {9.0}, {16.0}, {33.0},
               {10.0}, {12.0}, {25.0}}});
  ASSERT_TRUE(four && sixteen);
  auto check = [&](const orvik::indicator_types::Outputs& got, double period) {
    const std::uint64_t p = std::uint64_t(period);
    const double inv = 1.0 / double(p);
    const msw::Twiddles t = msw::precompute_twiddles(p, inv);
    const msw::Sums s0 = msw::blocked_sums(t.cos.data(), t.sin.data(), x.data(), p);
    const msw::State r = msw::rotation(inv);
    // Slid bar by bar: the walk's prices are never far apart, so its watch
    // never sums a window afresh.
    simd::msw_simd::Lane<double> lane{s0.re, s0.im, r.wr, r.wi, p, {}};
    msw::Watch w = msw::Watch::over(x.data(), p);
    Vec sine, lead;
    for (std::size_t i = p; i < x.size(); ++i) {
      w.push(x.data() + i);
      const msw::Bands b = w.bands();
      const auto v = simd::msw_simd::slide_step(lane, x[i], x[i - p], simd::msw_simd::Bands<double>{b.flat, b.zero});
      sine.push_back(v[0]);
      lead.push_back(v[1]);
    }
    // A window short enough to be summed afresh at every bar is not slid.
    if (p > orvik::indicators::window_watch::kShort) {
      expect_same(got[0], sine, "sine");
      expect_same(got[1], lead, "lead");
    }
    expect_same(got, one_lane_run(x, p), "one lane");
  };
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(periods[k]);
    check(four->outputs[k], periods[k]);
    // The returned state is summed afresh over the last window.
    const std::uint64_t p = std::uint64_t(periods[k]);
    EXPECT_EQ(orvik::json::to_json(four->states[k]),
              orvik::json::to_json(msw::IndicatorState::make(x, p, 1.0 / double(p))));
  }
  const std::array<double, 16> ps = {40, 25, 14, 10, 7, 5, 3, 1, 2, 8, 9, 16, 33, 10, 12, 25};
  for (std::size_t k = 0; k < 16; ++k) {
    SCOPED_TRACE(ps[k]);
    check(sixteen->outputs[k], ps[k]);
  }
  // A window of three summed afresh at every bar, as the one-series path
  // sums it: the phases' last bits apart, not a slide's drift as well.
  auto three = msw::indicator(in(x), {3.0});
  ASSERT_TRUE(three);
  for (std::size_t i = 0; i < three->outputs[0].size(); ++i)
    EXPECT_NEAR(sixteen->outputs[6][0][i], three->outputs[0][i], 1e-14) << i;
  // Against the one-series path: the last bits only.
  auto one = msw::indicator(in(x), {14.0});
  ASSERT_TRUE(one);
  for (std::size_t i = 0; i < one->outputs[0].size(); ++i) {
    EXPECT_NEAR(four->outputs[1][0][i], one->outputs[0][i], 1e-12);
    EXPECT_NEAR(four->outputs[1][1][i], one->outputs[1][i], 1e-12);
  }
}

TEST(MswLanes, AssetLanesSumEveryWindowAfreshBitForBit) {
  constexpr std::size_t N = 16;
  for (std::uint64_t p : {1u, 5u, 14u, 40u}) {
    SCOPED_TRACE(p);
    std::array<Vec, N> series;
    std::array<Inputs<1>, N> assets;
    for (std::size_t i = 0; i < N; ++i) {
      series[i] = closes(p + 1 + 13 * ((i * 5) % N), 300 + unsigned(i));
      if (i == 3) series[i][p + 2] = NaN;
      assets[i] = in(series[i]);
    }
    auto r = simd::by_asset::msw::indicator_by_assets<N>(assets, {double(p) + 0.9});
    ASSERT_TRUE(r);
    const msw::Twiddles t = msw::precompute_twiddles(p, 1.0 / double(p));
    for (std::size_t i = 0; i < N; ++i) {
      SCOPED_TRACE(i);
      const Vec& x = series[i];
      Vec sine, lead;
      lane_reference(x, p, sine, lead, [&](std::size_t bar) {
        msw::Sums s{0.0, 0.0};
        for (std::size_t j = 0; j < p; ++j) {
          s.re = std::fma(t.cos[j], x[bar - p + 1 + j], s.re);
          s.im = std::fma(t.sin[j], x[bar - p + 1 + j], s.im);
        }
        return s;
      });
      expect_same(r->outputs[i][0], sine, "sine");
      expect_same(r->outputs[i][1], lead, "lead");
      EXPECT_EQ(orvik::json::to_json(r->states[i]),
                orvik::json::to_json(msw::IndicatorState::make(x, p, 1.0 / double(p))));
    }
    // The NaN leaves the windows after P bars; the sums carry nothing.
    const auto& lane3 = r->outputs[3][0];
    for (std::size_t o = 0; o < lane3.size(); ++o) {
      const bool holds_nan = o + 1 <= p + 2 && p + 2 <= o + p;
      if (holds_nan) {
        EXPECT_TRUE(std::isnan(lane3[o])) << o;
      } else if (o > p + 2) {
        EXPECT_TRUE(std::isfinite(lane3[o])) << o;
      }
    }
  }
}

TEST(MswLanes, FrameLengthsAndStatesThatContinue) {
  const Vec a = closes(15, 6), b = closes(60, 7);
  auto r = simd::by_asset::msw::indicator_by_assets<2>({in(a), in(b)}, {14.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][0].size(), 1u);
  EXPECT_EQ(r->outputs[1][1].size(), 46u);
  auto o = simd::by_option::msw::indicator_by_options<2>(in(b), {{{20.0}, {10.0}}});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->outputs[0][0].size(), 40u);
  EXPECT_EQ(o->outputs[1][1].size(), 50u);
  EXPECT_EQ(o->states[0].period, 20u);
  EXPECT_EQ(o->states[1].period, 10u);
  // Both batch states continue as the one-series state, up to rounding.
  auto one = msw::indicator(in(b), {14.0});
  ASSERT_TRUE(one);
  const Vec more = closes(30, 8);
  auto x = one->state.batch_indicator(in(more));
  auto y = r->states[1].batch_indicator(in(more));
  ASSERT_TRUE(x && y);
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t i = 0; i < more.size(); ++i) EXPECT_NEAR((*x)[k][i], (*y)[k][i], 1e-12);
}

// ---- adaptivemsw -------------------------------------------------------------------

TEST(AdaptiveMsw, FactorTablesPinnedByTheirRows) {
  const auto& c = msw::MSW_COS_TWIDDLES();
  const auto& s = msw::MSW_SIN_TWIDDLES();
  // Entry 3 is the correctly rounded cosine of its rounded angle, as the C
  // library gives it here; a table stored from another library's values
  // held −0.49999999999999983, one unit in the last place away.
  expect_same(Vec(c[0].begin(), c[0].begin() + 6),
              Vec{0.5000000000000001, -0.5000000000000004, -1.0, -0.4999999999999998, 0.5000000000000001, 1.0});
  expect_same(Vec(s[0].begin(), s[0].begin() + 6), Vec{-0.8660254037844386, -0.8660254037844384, kSinePi,
                                                       0.8660254037844387, 0.8660254037844386, 0.0});
  EXPECT_TRUE(same_bits(c[2][1], -1.8369701987210297e-16));  // P = 8, three quarters of a turn
  EXPECT_TRUE(same_bits(c[2][7], 1.0));
  EXPECT_TRUE(same_bits(s[2][7], 0.0));
  for (std::size_t r = 0; r < 45; ++r)
    for (std::size_t j = r + 6; j < 50; ++j) EXPECT_TRUE(same_bits(c[r][j], 0.0) && same_bits(s[r][j], 0.0));
  EXPECT_TRUE(same_bits(c[44][0], std::cos((49.0 * 6.283185307179586) / 50.0)));
}

TEST(AdaptiveMsw, WindowLength) {
  struct Case {
    double sp;
    std::uint64_t m;
    std::size_t w;
  };
  const std::vector<Case> cases = {
      {5.49, 23, 6}, {5.5, 23, 6}, {23.6, 23, 23}, {49.6, 50, 50}, {40.2, 30, 30}, {12.4, 50, 12},
      {NaN, 50, 6},  {-3.0, 50, 6}, {Inf, 50, 50},  {1e300, 23, 23},
  };
  for (const Case& c : cases) EXPECT_EQ(amsw::window_length(c.sp, c.m), c.w) << c.sp << " " << c.m;
}

TEST(AdaptiveMsw, BlockedSumsByTheirRule) {
  const Vec x = closes(50, 9);
  const auto& cos = msw::MSW_COS_TWIDDLES();
  const auto& sin = msw::MSW_SIN_TWIDDLES();
  for (std::size_t w : {6u, 7u, 8u, 15u, 16u, 48u, 50u}) {
    SCOPED_TRACE(w);
    const std::size_t r = w - 6;
    auto by_rule = [&](const std::array<double, 50>& f) {
      double a[8] = {}, total = 0.0;
      std::size_t j = 0;
      for (; j + 8 <= w; j += 8)
        for (std::size_t k = 0; k < 8; ++k) a[k] = std::fma(f[j + k], x[j + k], a[k]);
      if (w >= 8) total = ((((((a[0] + a[1]) + a[2]) + a[3]) + a[4]) + a[5]) + a[6]) + a[7];
      for (; j < w; ++j) total = std::fma(f[j], x[j], total);
      return total;
    };
    const msw::Sums s = msw::blocked_sums(cos[r].data(), sin[r].data(), x.data(), w);
    expect_same(Vec{s.re, s.im}, Vec{by_rule(cos[r]), by_rule(sin[r])});
  }
}

TEST(AdaptiveMsw, FirstBarsAndTheWindowOfTwentyThreePrices) {
  for (unsigned seed : {1u, 2u}) {
    const Vec x = closes(26, seed);
    auto r = amsw::indicator(in(x), {}, FlagList{true});
    ASSERT_TRUE(r);
    expect_same(r->outputs[2], orvik::test::worked::kHomodyneFirstPeriods);
    EXPECT_EQ(r->state.state.price_buf.count, 26u);
  }
  // 23 prices: one bar, over the window of the smoothed period's length 6.
  const Vec x = closes(23, 3);
  auto r = amsw::indicator(in(x), {});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->outputs[0].size(), 1u);
  EXPECT_TRUE(r->outputs[2].empty());
  const msw::Sums s = msw::blocked_sums(msw::MSW_COS_TWIDDLES()[0].data(), msw::MSW_SIN_TWIDDLES()[0].data(),
                                        x.data() + 17, 6);
  const msw::Bands bands = msw::bands_of(x.data() + 17, 6);
  const msw::Bar b =
      msw::outputs(msw::phase<double>(s.re, s.im, bands.flat, bands.zero, [](double q) { return std::atan(q); }));
  expect_same(Vec{r->outputs[0][0], r->outputs[1][0]}, Vec{b.sine, b.lead});
  EXPECT_EQ(amsw::indicator(in(Vec(x.begin(), x.begin() + 22)), {}).error(), IndicatorError::NotEnoughData);
}

TEST(AdaptiveMsw, NanPriceWindowsAndTheStateAfter) {
  Vec x = closes(200, 10);
  x[60] = NaN;
  auto r = amsw::indicator(in(x), {}, FlagList{true});
  ASSERT_TRUE(r);
  // From the NaN's bar on the dominant cycle is NaN for good (the homodyne
  // parts keep the NaN), and so are the sines, rather than sines over a
  // window of a length no longer measured.
  for (std::size_t k = 0; k < r->outputs[0].size(); ++k) {
    const std::size_t bar = k + 22;
    EXPECT_EQ(std::isnan(r->outputs[0][k]), bar >= 60) << bar;
    EXPECT_EQ(std::isnan(r->outputs[1][k]), bar >= 60) << bar;
    EXPECT_EQ(std::isnan(r->outputs[2][k]), bar >= 60) << bar;
  }
  EXPECT_TRUE(std::isnan(r->state.state.hd.re_prev));
}

TEST(AdaptiveMswLanes, EachLaneIsTheOneSeriesStepWithLaneAtan) {
  constexpr std::size_t N = 16;
  std::array<Vec, N> series;
  std::array<Inputs<1>, N> assets;
  for (std::size_t i = 0; i < N; ++i) {
    series[i] = closes(23 + 11 * ((i * 7) % N), 400 + unsigned(i));
    if (i == 9) series[i][40] = NaN;
    assets[i] = in(series[i]);
  }
  auto r = simd::by_asset::adaptivemsw::indicator_by_assets<N>(assets, {}, FlagList{true});
  auto plain = simd::by_asset::adaptivemsw::indicator_by_assets<N>(assets, {});
  ASSERT_TRUE(r && plain);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(i);
    const Vec& x = series[i];
    std::vector<Vec> lines(3, Vec(x.size() - 22));
    amsw::State s = amsw::State::init_state(x, {std::span(lines[0]), std::span(lines[1]), std::span(lines[2])});
    for (std::size_t k = 23; k < x.size(); ++k) {
      hd::step<double>(s.hd, x[k], simd::LaneAtan{});
      const msw::Bar b = amsw::sine_wave(s.price_buf, x[k], s.hd.smooth_period);
      lines[0][k - 22] = b.sine;
      lines[1][k - 22] = b.lead;
      lines[2][k - 22] = s.hd.smooth_period;
    }
    expect_same(r->outputs[i], lines);
    expect_same(plain->outputs[i][0], lines[0]);
    EXPECT_TRUE(plain->outputs[i][2].empty());
    // The mirror buffer comes back whole; the homodyne rings in time order.
    const amsw::State& got = r->states[i].state;
    EXPECT_EQ(orvik::json::to_json(got.price_buf), orvik::json::to_json(s.price_buf));
    expect_same(Vec{got.hd.period, got.hd.smooth_period, got.hd.re_prev}, Vec{s.hd.period, s.hd.smooth_period, s.hd.re_prev});
  }
  // A short asset anywhere refuses the call.
  std::array<Inputs<1>, 2> two = {in(series[1]), in(Vec(22, 1.0))};
  EXPECT_EQ(simd::by_asset::adaptivemsw::indicator_by_assets<2>(two, {}).error(), IndicatorError::NotEnoughData);
}

TEST(AdaptiveMswLanes, GatherAndScatterKeepTheMirrorBuffers) {
  std::array<amsw::State, 4> states;
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec x = closes(23 + 10 * i, 50 + unsigned(i));
    std::vector<Vec> lines(3, Vec(x.size() - 22));
    states[i] = amsw::State::init_state(x, {std::span(lines[0]), std::span(lines[1]), std::span(lines[2])});
    amsw::cycle(std::span(x).subspan(23), states[i], {std::span(lines[0]).subspan(1), std::span(lines[1]).subspan(1), {}});
  }
  const std::array<const amsw::State*, 4> in_states = {&states[0], &states[1], &states[2], &states[3]};
  const auto s = simd::adaptivemsw_simd::SimdState<4>::gather(in_states);
  EXPECT_EQ(s.price_bufs[0].count, 23u);
  EXPECT_EQ(s.price_bufs[3].count, 50u);
  std::array<amsw::State, 4> back = states;
  const std::array<amsw::State*, 4> out = {&back[0], &back[1], &back[2], &back[3]};
  s.write_states(out);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(orvik::json::to_json(back[i].price_buf), orvik::json::to_json(states[i].price_buf));
}

TEST(AdaptiveMsw, SavedStatesOutsideTheWarmUpAreRefused) {
  auto r = amsw::indicator(in(closes(40, 11)), {});
  ASSERT_TRUE(r);
  const std::string good = orvik::json::to_json(r->state);
  ASSERT_EQ(read_adaptive_error(good), "accepted");
  // The key "price_buf" at two depths: the homodyne's four prices and the 50.
  EXPECT_EQ(good.rfind("{\"state\":{\"hd\":{\"price_buf\":{\"vals\":", 0), 0u);
  EXPECT_NE(good.find("},\"price_buf\":{\"ring\":["), std::string::npos);
  struct Case {
    void (*breaks)(amsw::IndicatorState&);
    const char* message;
  };
  const std::vector<Case> cases = {
      {[](amsw::IndicatorState& s) { s.state.price_buf.count = 22; }, "count 22 is below 23"},
      {[](amsw::IndicatorState& s) { s.state.price_buf.count = 4; }, "count 4 is below 23"},
      {[](amsw::IndicatorState& s) { s.state.price_buf.count = 51; }, "count 51 exceeds"},
      {[](amsw::IndicatorState& s) { s.state.price_buf.index = 50; }, "index 50 is not below"},
      {[](amsw::IndicatorState& s) { s.state.hd.smooth_buf.count = 3; }, "`smooth_buf` count 3"},
      {[](amsw::IndicatorState& s) { s.state.hd.iq1_buf.index = 7; }, "index 7 is not below its length 7"},
  };
  for (const Case& c : cases) {
    amsw::IndicatorState s = r->state;
    c.breaks(s);
    const std::string e = read_adaptive_error(orvik::json::to_json(s));
    EXPECT_NE(e.find(c.message), std::string::npos) << e;
  }
}

}  // namespace

}  // namespace test_sine_wave
