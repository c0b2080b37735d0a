// Trend mode: α and the order of the checks in every entry point, every
// value against a bar-by-bar restatement of the formulas (the homodyne's
// smoothed periods taken from its own step), the warm-up's length, the
// modes and stored triples, the peak's and the flag's edges, the saved
// text and the refused states, the option-set lanes bit for bit against the
// one-series calls, and the asset lanes bit for bit against the one-series
// step run with lane_atan.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "indicators/cybercycle.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "numeric/lane_math.hpp"
#include "indicators/simd_indicators/trendmode_simd.hpp"
#include "indicators/trendmode.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(trendmode)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_trendmode {

namespace {

namespace tm = orvik::indicators::trendmode;
namespace hd = orvik::indicators::homodynediscriminator;
namespace cc = orvik::indicators::cybercycle;
namespace simd = orvik::indicators::simd_indicators;
namespace by_asset = simd::by_asset::trendmode;
namespace by_option = simd::by_option::trendmode;
namespace json = orvik::json;
using orvik::indicator_types::Inputs;
using orvik::test::expect_same;
using orvik::test::Inf;
using orvik::test::NaN;
using orvik::test::same_bits;
using orvik::test::Vec;
using orvik::types::IndicatorError;
using simd::Lanes;

struct Flags {
  std::array<bool, 8> b{};
  std::size_t n = 0;
  Flags(std::initializer_list<bool> l) {
    for (bool f : l) b[n++] = f;
  }
  operator orvik::indicator_types::OptionalOutputs() const { return std::span<const bool>(b.data(), n); }
};
const Flags kBoth = {true, true};

Inputs<1> in(const Vec& x) { return {std::span<const double>(x)}; }
Vec closes(std::size_t n, unsigned seed) { return orvik::test::make_bars(n, seed).close; }
Vec part(std::span<const double> v, std::size_t from, std::size_t to) {
  return Vec(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to));
}
std::string text(const tm::IndicatorState& s) { return json::to_json(s); }

// ---- options and checks -------------------------------------------------------

TEST(TrendMode, AlphaAndTheOrderOfChecksInEveryEntryPoint) {
  struct Case {
    double alpha;
    bool valid;
  };
  const std::vector<Case> cases = {
      {0.0, true},   {-0.0, true},  {0.07, true}, {0.999, true}, {1.0, false},
      {-0.5, false}, {1.5, false},  {NaN, false}, {-Inf, false}, {Inf, false},
  };
  const Vec x10 = closes(10, 1), x55 = closes(55, 1), x56 = closes(56, 1), x60 = closes(60, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    EXPECT_EQ(tm::valid_alpha(c.alpha), c.valid);
    const IndicatorError short_error = c.valid ? IndicatorError::NotEnoughData : IndicatorError::InvalidOptions;

    // One series: α, then the length.
    EXPECT_EQ(tm::indicator(in(x10), {c.alpha}).error(), short_error);
    EXPECT_EQ(tm::indicator(in(x55), {c.alpha}).error(), short_error);
    auto one = tm::indicator(in(x56), {c.alpha});
    EXPECT_EQ(bool(one), c.valid);
    if (!c.valid) {
      EXPECT_EQ(one.error(), IndicatorError::InvalidOptions);
    }

    // Assets: α before any asset.
    EXPECT_EQ(by_asset::indicator_by_assets<2>({in(x60), in(x10)}, {c.alpha}).error(), short_error);
    auto assets = by_asset::indicator_by_assets<2>({in(x60), in(x56)}, {c.alpha});
    EXPECT_EQ(bool(assets), c.valid);

    // Option sets: every set's α before the series.
    std::array<std::array<double, 1>, 4> sets = {{{0.5}, {0.0}, {0.07}, {c.alpha}}};
    EXPECT_EQ(by_option::indicator_by_options<4>(in(x10), sets).error(), short_error);
    EXPECT_EQ(by_option::indicator_by_options<4>(in(x55), sets).error(), short_error);
    auto options = by_option::indicator_by_options<4>(in(x60), sets);
    EXPECT_EQ(bool(options), c.valid);
    if (!c.valid) {
      EXPECT_EQ(options.error(), IndicatorError::InvalidOptions);
    }
  }
}

// ---- every value, restated ----------------------------------------------------

struct Restated {
  std::vector<Vec> lines;  // trendmode, cycle, peak from bar 55
  double pk = 0.0, cycle_prev = 0.0, cycle_prev2 = 0.0;
};

// The whole calculation bar by bar with the formulas written out. The
// homodyne's smoothed period of each bar comes from its own warm-up and step.
Restated restate(const Vec& x, double alpha) {
  const std::size_t n = x.size();
  Vec sp(n, 0.0);  // 0.0 until the homodyne measures at bar 21
  hd::State h = hd::State::init_state(x);
  sp[21] = h.smooth_period;
  for (std::size_t t = 22; t < n; ++t) {
    hd::step<double>(h, x[t], hd::LibmAtan{});
    sp[t] = h.smooth_period;
  }
  Vec smooth(n, 0.0), c(n, 0.0);
  for (std::size_t t = 3; t < n; ++t)
    smooth[t] = (std::fma(x[t - 1], 2.0, x[t]) + std::fma(x[t - 2], 2.0, x[t - 3])) * 0.16666666666666666;
  for (std::size_t t = 2; t < 6; ++t) c[t] = ((x[t] - (x[t - 1] + x[t - 1])) + x[t - 2]) * 0.25;
  Restated r;
  r.lines.assign(3, Vec());
  double pk = 0.0;
  for (std::size_t t = 6; t < n; ++t) {
    double m0, m1, m2;
    if (alpha == 0.0) {
      const double p = sp[t] < 3.0 ? 3.0 : sp[t];  // a NaN stays
      const double a = 2.0 / (p + 1.0);
      const double hh = a * -0.5 + 1.0, cc1 = 1.0 - a;
      m0 = hh * hh;
      m1 = cc1 + cc1;
      m2 = cc1 * cc1;
    } else {
      const double hh = alpha * -0.5 + 1.0, cc1 = alpha * -1.0 + 1.0;
      m0 = hh * hh;
      m1 = 2.0 * cc1;
      m2 = cc1 * cc1;
    }
    c[t] = std::fma(m0, std::fma(smooth[t - 1], -2.0, smooth[t]) + smooth[t - 2],
                    std::fma(m1, c[t - 1], c[t - 2] * -m2));
    const double d = pk * 0.991, g = std::fabs(c[t]);
    pk = std::isnan(d) || d > g ? d : g;  // NaN where either is
    if (t >= 55) {
      r.lines[0].push_back(std::isnan(pk) ? pk : pk > 0.0 && g < pk * 0.2 ? 1.0 : 0.0);
      r.lines[1].push_back(c[t]);
      r.lines[2].push_back(pk);
    }
  }
  r.pk = pk;
  r.cycle_prev = c[n - 1];
  r.cycle_prev2 = c[n - 2];
  return r;
}

TEST(TrendMode, EveryValueFollowsTheRestatement) {
  Vec wild = closes(300, 4);
  for (std::size_t t = 100; t < 300; t += 37) wild[t] += 25.0;  // jumps that move the period and the flag
  const std::vector<Vec> series = {closes(300, 3), wild, closes(56, 5)};
  std::size_t flags_set = 0, flags_clear = 0;
  for (const Vec& x : series) {
    for (double alpha : {0.0, 0.07, 0.5, 0.999}) {
      SCOPED_TRACE(std::to_string(x.size()) + " bars, alpha " + std::to_string(alpha));
      auto r = tm::indicator(in(x), {alpha}, kBoth);
      ASSERT_TRUE(r);
      const Restated want = restate(x, alpha);
      expect_same(r->outputs, want.lines);
      const tm::State& s = r->state.state;
      expect_same(Vec{s.pk, s.cc.cycle_prev, s.cc.cycle_prev2}, Vec{want.pk, want.cycle_prev, want.cycle_prev2});
      for (double f : r->outputs[0]) (f == 1.0 ? flags_set : flags_clear) += 1;
    }
  }
  // The series reach both answers.
  EXPECT_GT(flags_set, 50u);
  EXPECT_GT(flags_clear, 50u);
}

// ---- the warm-up and streaming -------------------------------------------------

TEST(TrendMode, FiftySixBarsGiveOneCellAndAStateThatContinues) {
  const Vec x = closes(90, 6);
  for (double alpha : {0.0, 0.3}) {
    SCOPED_TRACE(alpha);
    auto one = tm::indicator(in(part(x, 0, 56)), {alpha}, kBoth);
    auto whole = tm::indicator(in(x), {alpha}, kBoth);
    ASSERT_TRUE(one && whole);
    for (const auto& line : one->outputs) ASSERT_EQ(line.size(), 1u);
    for (const auto& line : whole->outputs) ASSERT_EQ(line.size(), 35u);
    // Only the first 56 prices are read.
    auto longer = tm::indicator(in(part(x, 0, 57)), {alpha}, kBoth);
    ASSERT_TRUE(longer);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(longer->outputs[k][0], one->outputs[k][0]));

    tm::IndicatorState st = one->state;
    auto rest = st.batch_indicator(in(part(x, 56, 90)), kBoth);
    ASSERT_TRUE(rest);
    for (std::size_t k = 0; k < 3; ++k) {
      Vec joined = orvik::test::vec(one->outputs[k]);
      joined.insert(joined.end(), (*rest)[k].begin(), (*rest)[k].end());
      expect_same(joined, whole->outputs[k], "line " + std::to_string(k));
    }
    EXPECT_EQ(text(st), text(whole->state));
    EXPECT_EQ(st.batch_indicator(in(Vec{})).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(text(st), text(whole->state));
  }
}

TEST(TrendMode, SelectionOfTheOptionalLines) {
  const Vec x = closes(70, 7);
  auto full = tm::indicator(in(x), {0.0}, kBoth);
  ASSERT_TRUE(full);
  struct Case {
    std::optional<Flags> flags;
    bool cycle, peak;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, false}, {Flags{}, false, false},          {Flags{true}, true, false},
      {Flags{false, true}, false, true}, {Flags{true, true, true}, true, true},
  };
  for (const Case& c : cases) {
    const orvik::indicator_types::OptionalOutputs f =
        c.flags ? orvik::indicator_types::OptionalOutputs(*c.flags) : std::nullopt;
    auto r = tm::indicator(in(x), {0.0}, f);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->outputs.size(), 3u);
    expect_same(r->outputs[0], full->outputs[0]);
    EXPECT_EQ(r->outputs[1].size(), c.cycle ? 15u : 0u);
    EXPECT_EQ(r->outputs[2].size(), c.peak ? 15u : 0u);
    if (c.cycle) expect_same(r->outputs[1], full->outputs[1]);
    if (c.peak) expect_same(r->outputs[2], full->outputs[2]);
    auto more = r->state.batch_indicator(in(Vec{101.0}), f);
    ASSERT_TRUE(more);
    EXPECT_EQ(((*more)[0].size()), 1u);
    EXPECT_EQ(((*more)[1].size()), c.cycle ? 1u : 0u);
    EXPECT_EQ(((*more)[2].size()), c.peak ? 1u : 0u);
  }
}

// ---- modes, triples and the bar's pieces ----------------------------------------

TEST(TrendMode, ModesAndStoredTriples) {
  const Vec x = closes(120, 8);
  auto zero = tm::indicator(in(x), {0.0}, kBoth);
  auto negative_zero = tm::indicator(in(x), {-0.0}, kBoth);
  auto quarter = tm::indicator(in(x), {0.25}, kBoth);
  ASSERT_TRUE(zero && negative_zero && quarter);
  // −0.0 is adaptive like 0.0, and is kept as read.
  expect_same(negative_zero->outputs, zero->outputs);
  EXPECT_TRUE(std::signbit(negative_zero->state.alpha));
  EXPECT_EQ(negative_zero->state.multipliers, (tm::Multipliers{0.0, 0.0, 0.0}));
  EXPECT_EQ(zero->state.multipliers, (tm::Multipliers{0.0, 0.0, 0.0}));
  EXPECT_EQ(quarter->state.multipliers, (tm::Multipliers{0.875 * 0.875, 1.5, 0.75 * 0.75}));
  EXPECT_EQ(tm::stored_multipliers(0.5), (tm::Multipliers{0.5625, 1.0, 0.25}));
  EXPECT_NE(text(quarter->state).find(R"({"alpha":0.25,"multipliers":[0.765625,1.5,0.5625],)"), std::string::npos);

  // The factor's weights are the stored triple's bits for every α, so the
  // two modes agree for equal factors.
  for (double a : {0.5, 0.07, 0.25, 0.999, 1e-9, 0.3333333333333333, 0.1, 0.6}) {
    SCOPED_TRACE(a);
    const cc::Weights<double> w = tm::weights_of(a), s = cc::weights(cc::multipliers(a));
    expect_same(Vec{w.k0, w.k1, w.neg_k2}, Vec{s.k0, s.k1, s.neg_k2});
  }
  // The adaptive factor: 2 / (max(P, 3) + 1), NaN for a NaN P.
  struct Factor {
    double period, a;
  };
  for (const Factor& f : {Factor{NaN, NaN}, Factor{0.0, 0.5}, Factor{3.0, 0.5}, Factor{-Inf, 0.5},
                          Factor{4.0, 0.4}, Factor{15.0, 0.125}, Factor{Inf, 0.0}}) {
    EXPECT_TRUE(same_bits(tm::adaptive_factor(f.period), f.a)) << f.period;
    EXPECT_TRUE(same_bits(tm::adaptive_factor(Lanes<2>::splat(f.period))[1], f.a)) << f.period;
  }
  const cc::Weights<double> half = tm::weights_of(0.5);
  expect_same(Vec{half.k0, half.k1, half.neg_k2}, Vec{0.75 * 0.75, 1.0, -0.25});
}

TEST(TrendMode, PeakAndFlagEdges) {
  const double d10 = 10.0 * 0.991;
  struct Case {
    double pk, cycle, peak, flag;
  };
  const std::vector<Case> cases = {
      {0.0, 0.0, 0.0, 0.0},          // no peak: never trending
      {0.0, 5.0, 5.0, 0.0},          // the peak rises to |cycle|
      {10.0, 1.0, d10, 1.0},         // small against the decayed peak
      {10.0, -1.0, d10, 1.0},        // the magnitude counts
      {10.0, d10 * 0.2, d10, 0.0},   // exactly 0.2 × peak: strict
      {10.0, NaN, NaN, NaN},         // a NaN cycle: no peak and no flag
      {NaN, -3.0, NaN, NaN},         // nor a NaN peak
      {NaN, NaN, NaN, NaN},
      {-4.0, 1.0, 1.0, 0.0},         // a negative peak (a restored one) gives way
      {Inf, 2.0, Inf, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pk) + " " + std::to_string(c.cycle));
    double pk = c.pk;
    const tm::Bar<double> v = tm::settle_peak(pk, c.cycle);
    expect_same(Vec{v.flag, v.cycle, v.peak, pk}, Vec{c.flag, c.cycle, c.peak, c.peak});
    // Lane 1 of a pair, beside another case.
    Lanes<2> lp = Lanes<2>::splat(7.0), lc = Lanes<2>::splat(0.5);
    lp.set(1, c.pk);
    lc.set(1, c.cycle);
    const tm::Bar<Lanes<2>> w = tm::settle_peak(lp, lc);
    expect_same(Vec{w.flag[1], w.peak[1], lp[1], w.flag[0], w.peak[0]},
                Vec{c.flag, c.peak, c.peak, 1.0, 7.0 * 0.991});
  }
}

TEST(TrendMode, ConstantSeriesGivesZerosInBothModes) {
  for (double alpha : {0.0, 0.4}) {
    auto r = tm::indicator(in(Vec(80, 42.5)), {alpha}, kBoth);
    ASSERT_TRUE(r);
    for (const auto& line : r->outputs) expect_same(line, Vec(25, 0.0));
  }
}

TEST(TrendMode, NaNPriceAndATripleOfZeros) {
  // From a NaN price on, in either mode: the cycle, the peak and the flag
  // are NaN (the filter keeps the NaN for good), not a flag of 0.0 beside a
  // decaying peak.
  Vec x = closes(150, 9);
  x[100] = NaN;
  for (double alpha : {0.07, 0.0}) {
    auto r = tm::indicator(in(x), {alpha}, kBoth);
    ASSERT_TRUE(r);
    const auto& o = r->outputs;
    for (std::size_t k = 0; k < 3; ++k) ASSERT_FALSE(std::isnan(o[k][100 - 56]));
    for (std::size_t j = 100 - 55; j < o[0].size(); ++j)
      for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(o[k][j])) << alpha << " " << k << " " << j;
  }

  // A restored state whose triple is (0, 0, 0) under a fixed α: a zero cycle
  // every bar, the peak decays, the flag stays 1.0 while the peak is above 0.
  auto good = tm::indicator(in(closes(100, 10)), {0.3});
  ASSERT_TRUE(good);
  std::string t = text(good->state);
  const std::size_t from = t.find(R"("multipliers":[)") + 15;
  t.replace(from, t.find(']', from) - from, "0,0,0");
  auto zeros = json::from_json<tm::IndicatorState>(t);
  ASSERT_TRUE(zeros) << zeros.error().message;
  const double pk = zeros->state.pk;
  ASSERT_GT(pk, 0.0);
  auto more = zeros->batch_indicator(in(closes(20, 11)), kBoth);
  ASSERT_TRUE(more);
  double want = pk;
  for (std::size_t j = 0; j < 20; ++j) {
    want *= 0.991;
    EXPECT_EQ((*more)[1][j], 0.0);
    EXPECT_TRUE(same_bits((*more)[2][j], want));
    EXPECT_EQ((*more)[0][j], 1.0);
  }
}

// ---- saved states ----------------------------------------------------------------

// The text with the first `what` after `after` replaced by `with`.
std::string edit(std::string t, const std::string& after, const std::string& what, const std::string& with) {
  const std::size_t at = t.find(what, t.find(after));
  EXPECT_NE(at, std::string::npos) << what;
  return t.replace(at, what.size(), with);
}

TEST(TrendModeSavedState, TextKeyOrdersAndOtherForms) {
  auto r = tm::indicator(in(closes(80, 12)), {0.25});
  ASSERT_TRUE(r);
  const std::string t = text(r->state);
  EXPECT_EQ(t.rfind(R"({"alpha":0.25,"multipliers":[0.765625,1.5,0.5625],"state":{"hd":{"price_buf":{"vals":[)", 0),
            0u)
      << t;
  EXPECT_NE(t.find(R"(,"smooth_period":)"), std::string::npos);
  EXPECT_NE(t.find(R"(},"cc":{"price_buf":{"vals":[)"), std::string::npos);
  EXPECT_NE(t.find(R"(,"cycle_prev2":)"), std::string::npos);
  EXPECT_NE(t.find(R"(},"pk":)"), std::string::npos);

  const std::size_t s = t.find(R"("state":)");
  const std::string state_part = t.substr(s + 8, t.size() - s - 9);
  const std::string hd_part = state_part.substr(6, state_part.find(R"(,"cc":)") - 6);
  const std::string cc_part =
      state_part.substr(state_part.find(R"("cc":)") + 5, state_part.find(R"(,"pk":)") - state_part.find(R"("cc":)") - 5);
  const std::string pk_part = state_part.substr(state_part.find(R"("pk":)") + 5, std::string::npos);
  const std::string pk_value = pk_part.substr(0, pk_part.size() - 1);
  const std::vector<std::string> same = {
      R"({"note":"x","state":{"pk":)" + pk_value + R"(,"note":"x","cc":)" + cc_part + R"(,"hd":)" + hd_part +
          R"(},"multipliers":[0.765625,1.5,0.5625],"alpha":0.25})",
      R"([0.25,[0.765625,1.5,0.5625],[)" + hd_part + "," + cc_part + "," + pk_value + "]]",
  };
  for (const std::string& other : same) {
    auto back = json::from_json<tm::IndicatorState>(other);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(text(*back), t);
  }
  // Any α and triple are kept as read: 1.5 runs the fixed mode with the
  // triple carried.
  auto odd = json::from_json<tm::IndicatorState>(edit(t, "", "0.25", "1.5"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->alpha, 1.5);
  const Vec rest = closes(10, 13);
  tm::IndicatorState original = r->state;
  EXPECT_EQ(odd->batch_indicator(in(rest), kBoth), original.batch_indicator(in(rest), kBoth));
}

TEST(TrendModeSavedState, BrokenTextsAndRingsAreRefused) {
  Vec x = closes(80, 14);
  auto r = tm::indicator(in(x), {0.0});
  ASSERT_TRUE(r);
  const std::string t = text(r->state);
  ASSERT_NE(t.find(R"("cc":{"price_buf":{"vals":[)"), std::string::npos);
  struct Refusal {
    std::string text;
    const char* says;
  };
  const std::string h = R"("hd":{)", c = R"("cc":{)";
  const std::vector<Refusal> refusals = {
      {edit(t, c, R"("count":4)", R"("count":3)"), "rings must be full"},
      {edit(t, c + R"("price_buf")", R"("index":0)", R"("index":4)"), "index 4 is not below its length 4"},
      {edit(t, c, R"("count":3)", R"("count":2)"), "rings must be full"},
      {edit(t, h, R"("count":4)", R"("count":1)"), "`price_buf` count 1"},
      {edit(t, R"("iq1_buf")", R"("count":7)", R"("count":6)"), "`iq1_buf` count 6"},
      {edit(t, R"("iq1_buf")", R"("index":2)", R"("index":7)"), "index 7 is not below its length 7"},
      {edit(t, R"("detrender_buf")", R"(,"count":7)", R"(,"count":7,"index":9)"), "duplicate field `index`"},
      {edit(t, "", R"("multipliers":[0.0,0.0,0.0])", R"("multipliers":[1,2])"), "expected a tuple of size 3"},
      {edit(t, "", R"(,"state":)", R"(,"other":)"), "missing field `state`"},
      {R"({"note":1})", "missing field `alpha`"},
      {R"([0,[0,0,0]])", "expected struct IndicatorState with 3 elements"},
      {edit(t, "", R"({"hd":)", R"({"pk":1,"hd":)"), "duplicate field `pk`"},
      {edit(t, R"("cc":)", R"("cycle_prev":)", R"("cycle_prev":true,"x":)"), "invalid type: boolean `true`"},
      {"7", "expected struct IndicatorState"},
  };
  for (const Refusal& c2 : refusals) {
    auto q = json::from_json<tm::IndicatorState>(c2.text);
    ASSERT_FALSE(q) << c2.text;
    EXPECT_NE(q.error().message.find(c2.says), std::string::npos) << q.error().message;
    EXPECT_NE(q.error().message.find(" at line 1 column "), std::string::npos) << q.error().message;
  }
  // A NaN price leaves NaN values: written as null, read back as they were;
  // the restored state continues like the original.
  x[70] = NaN;
  auto nan = tm::indicator(in(x), {0.0});
  ASSERT_TRUE(nan);
  const std::string nt = text(nan->state);
  EXPECT_NE(nt.find("null"), std::string::npos);
  auto back = json::from_json<tm::IndicatorState>(nt);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(text(*back), nt);
  const Vec more = part(x, 10, 30);
  auto ahead = nan->state.batch_indicator(in(more), kBoth);
  auto again = back->batch_indicator(in(more), kBoth);
  ASSERT_TRUE(ahead && again);
  expect_same(*ahead, *again);
  EXPECT_EQ(text(*back), text(nan->state));
}

// ---- option-set lanes ---------------------------------------------------------------

// Each ring of a state read oldest first beside the other's, and every
// scalar: the values a lane's state continues from.
void expect_same_values(const tm::State& a, const tm::State& b, const std::string& what) {
  const hd::State &x = a.hd, &y = b.hd;
  expect_same(Vec{x.i2_prev, x.q2_prev, x.re_prev, x.im_prev, x.period, x.smooth_period, a.cc.cycle_prev,
                  a.cc.cycle_prev2, a.pk},
              Vec{y.i2_prev, y.q2_prev, y.re_prev, y.im_prev, y.period, y.smooth_period, b.cc.cycle_prev,
                  b.cc.cycle_prev2, b.pk},
              what);
  for (std::size_t j = 0; j < 7; ++j) {
    EXPECT_TRUE(same_bits(hd::tap(x.iq1_buf, j)[0], hd::tap(y.iq1_buf, j)[0])) << what << " I1 " << j;
    EXPECT_TRUE(same_bits(hd::tap(x.iq1_buf, j)[1], hd::tap(y.iq1_buf, j)[1])) << what << " Q1 " << j;
    EXPECT_TRUE(same_bits(hd::tap(x.detrender_buf, j), hd::tap(y.detrender_buf, j))) << what << " det " << j;
    EXPECT_TRUE(same_bits(hd::tap(x.smooth_buf, j), hd::tap(y.smooth_buf, j))) << what << " smooth " << j;
  }
  for (std::size_t j = 1; j <= 4; ++j) {
    EXPECT_TRUE(same_bits(x.price_buf.ago(j), y.price_buf.ago(j))) << what << " hd price " << j;
    EXPECT_TRUE(same_bits(a.cc.price_buf.ago(j), b.cc.price_buf.ago(j))) << what << " cc price " << j;
  }
  for (std::size_t j = 1; j <= 3; ++j)
    EXPECT_TRUE(same_bits(a.cc.smooth_buf.ago(j), b.cc.smooth_buf.ago(j))) << what << " cc smooth " << j;
}

TEST(TrendModeLanes, OptionGroupEqualsFourOneSeriesCalls) {
  const Vec x = closes(250, 15);
  const std::array<std::array<double, 1>, 4> sets = {{{0.0}, {0.07}, {0.0}, {0.5}}};
  auto r = by_option::indicator_by_options<4>(in(x), sets, kBoth);
  ASSERT_TRUE(r);
  const Vec more = closes(40, 16);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto one = tm::indicator(in(x), sets[i], kBoth);
    ASSERT_TRUE(one);
    expect_same(r->outputs[i], one->outputs);
    tm::IndicatorState lane = r->states[i];
    EXPECT_TRUE(same_bits(lane.alpha, sets[i][0]));
    EXPECT_EQ(lane.multipliers, one->state.multipliers);
    // The homodyne state is the one-series state itself; the cycle's rings
    // come back rotated: after 194 lane bars the smoothed ring stands at
    // 194 mod 3, the one-series ring at 250 mod 3.
    EXPECT_EQ(json::to_json(lane.state.hd), json::to_json(one->state.state.hd));
    expect_same_values(lane.state, one->state.state, "state");
    EXPECT_EQ(lane.state.cc.smooth_buf.index, 194u % 3);
    EXPECT_EQ(one->state.state.cc.smooth_buf.index, 250u % 3);
    EXPECT_EQ(lane.state.cc.price_buf.index, one->state.state.cc.price_buf.index);
    // Both continue identically.
    EXPECT_EQ(lane.batch_indicator(in(more), kBoth), one->state.batch_indicator(in(more), kBoth));
  }
  expect_same(r->outputs[0], r->outputs[2]);

  // The fixed lanes are those of a group with no adaptive lane (one set of
  // weights for the call), and a selection writes only its lines.
  const std::array<std::array<double, 1>, 2> fixed = {{{0.07}, {0.5}}};
  auto f = by_option::indicator_by_options<2>(in(x), fixed, Flags{false, true});
  ASSERT_TRUE(f);
  for (std::size_t i = 0; i < 2; ++i) {
    expect_same(f->outputs[i][0], r->outputs[2 * i + 1][0]);
    EXPECT_TRUE(f->outputs[i][1].empty());
    expect_same(f->outputs[i][2], r->outputs[2 * i + 1][2]);
  }
}

TEST(TrendModeLanes, OptionSetsOfEveryCountAndAFiftySixBarSeries) {
  // Runs longer than the kernel's block of homodyne bars, sixteen sets with
  // adaptive lanes in both halves of pairs.
  const Vec x = closes(700, 17);
  std::array<std::array<double, 1>, 16> sets;
  for (std::size_t i = 0; i < 16; ++i) sets[i] = {i % 3 == 1 ? 0.0 : 0.03 + 0.06 * double(i)};
  sets[9] = {-0.0};
  auto r = by_option::indicator_by_options<16>(in(x), sets, Flags{true});
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    auto one = tm::indicator(in(x), sets[i], Flags{true});
    ASSERT_TRUE(one);
    expect_same(r->outputs[i], one->outputs);
    expect_same_values(r->states[i].state, one->state.state, "state");
  }

  // 56 bars: no lane bar; each state is the seeded one-series state.
  const Vec x56 = part(x, 0, 56);
  auto seeded = by_option::indicator_by_options<2>(in(x56), {{{0.0}, {0.2}}}, kBoth);
  ASSERT_TRUE(seeded);
  for (std::size_t i = 0; i < 2; ++i) {
    auto one = tm::indicator(in(x56), {i == 0 ? 0.0 : 0.2}, kBoth);
    ASSERT_TRUE(one);
    expect_same(seeded->outputs[i], one->outputs);
    EXPECT_EQ(text(seeded->states[i]), text(one->state));
  }
}

// ---- asset lanes ----------------------------------------------------------------------

// The one-series calculation with lane_atan: the seeding on the one-series
// path (the C library's atan), then the step with lane_atan.
struct Reference {
  std::vector<Vec> lines;
  tm::State state;
};
Reference with_lane_atan(const Vec& x, double alpha) {
  Reference r{std::vector<Vec>(3, Vec(x.size() - 55)), {}};
  r.state = tm::State::init_state(x, {r.lines[0], r.lines[1], r.lines[2]}, alpha);
  const tm::FixedWeights<double> fixed{cc::weights(cc::multipliers(alpha))};
  for (std::size_t k = 56; k < x.size(); ++k) {
    const tm::Bar<double> v = tm::adaptive(alpha) ? tm::step<double>(r.state, x[k], tm::AdaptiveWeights{}, simd::LaneAtan{})
                                                  : tm::step<double>(r.state, x[k], fixed, simd::LaneAtan{});
    r.lines[0][k - 55] = v.flag;
    r.lines[1][k - 55] = v.cycle;
    r.lines[2][k - 55] = v.peak;
  }
  return r;
}

// Sixteen lengths give runs of every group size.
TEST(TrendModeLanes, AssetLanesAreTheOneSeriesStepWithLaneAtan) {
  constexpr std::size_t N = 16;
  std::array<Vec, N> series;
  std::array<Inputs<1>, N> assets;
  for (std::size_t i = 0; i < N; ++i) {
    series[i] = closes(56 + 11 * ((i * 7) % N), 500 + unsigned(i));
    if (i == 5) series[i][70] = NaN;  // one lane's NaN stays its own
    assets[i] = in(series[i]);
  }
  for (double alpha : {0.0, 0.07}) {
    SCOPED_TRACE(alpha);
    auto r = by_asset::indicator_by_assets<N>(assets, {alpha}, kBoth);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < N; ++i) {
      SCOPED_TRACE(i);
      const Reference want = with_lane_atan(series[i], alpha);
      expect_same(r->outputs[i], want.lines);
      expect_same_values(r->states[i].state, want.state, "state");
      EXPECT_TRUE(same_bits(r->states[i].alpha, alpha));
      EXPECT_EQ(r->states[i].multipliers, tm::stored_multipliers(alpha));
    }
  }

  // Assets of 100 and 80 bars: 45 and 25 cells; a selection writes only its
  // lines.
  for (const Flags& f : {Flags{true}, Flags{false, true}, Flags{}}) {
    auto two = by_asset::indicator_by_assets<2>({in(part(series[3], 0, 100)), in(part(series[7], 0, 80))}, {0.0}, f);
    ASSERT_TRUE(two);
    const std::size_t lengths[2] = {45, 25};
    for (std::size_t a = 0; a < 2; ++a) {
      const Reference want = with_lane_atan(part(series[a == 0 ? 3 : 7], 0, a == 0 ? 100 : 80), 0.0);
      expect_same(two->outputs[a][0], want.lines[0]);
      ASSERT_EQ(two->outputs[a][0].size(), lengths[a]);
      for (std::size_t k = 0; k < 2; ++k) {
        if (orvik::indicator_types::selected(f, k)) {
          expect_same(two->outputs[a][k + 1], want.lines[k + 1]);
        } else {
          EXPECT_TRUE(two->outputs[a][k + 1].empty());
        }
      }
    }
  }
}

// The lane step itself, lane by lane against the one-series step with
// lane_atan, for every group size; one lane's NaN stays in it.
template <std::size_t K>
void check_asset_group(bool adaptive) {
  SCOPED_TRACE(K);
  constexpr std::size_t kBars = 80;
  std::array<tm::State, K> states;
  std::array<Vec, K> prices;
  for (std::size_t j = 0; j < K; ++j) {
    const Vec x = closes(60 + j + kBars, 600 + unsigned(j));
    std::vector<Vec> lines(3, Vec(1));
    states[j] = tm::State::init_state(x, {lines[0], lines[1], lines[2]}, adaptive ? 0.0 : 0.3);
    prices[j] = part(x, 60 + j, 60 + j + kBars);
    if (j % 5 == 1) prices[j][30] = NaN;
  }
  std::array<const tm::State*, K> refs{};
  for (std::size_t j = 0; j < K; ++j) refs[j] = &states[j];
  auto lanes = simd::trendmode_simd::SimdState<K>::gather(refs);
  std::array<tm::State, K> reference = states;
  const cc::Weights<double> w = cc::weights(cc::multipliers(0.3));
  const tm::FixedWeights<Lanes<K>> fixed_lanes{{Lanes<K>::splat(w.k0), Lanes<K>::splat(w.k1), Lanes<K>::splat(w.neg_k2)}};
  for (std::size_t t = 0; t < kBars; ++t) {
    Lanes<K> x;
    for (std::size_t j = 0; j < K; ++j) x.set(j, prices[j][t]);
    const auto v = adaptive ? tm::step<Lanes<K>>(lanes, x, tm::AdaptiveWeights{}, simd::LaneAtan{})
                            : tm::step<Lanes<K>>(lanes, x, fixed_lanes, simd::LaneAtan{});
    for (std::size_t j = 0; j < K; ++j) {
      const auto u = adaptive ? tm::step<double>(reference[j], prices[j][t], tm::AdaptiveWeights{}, simd::LaneAtan{})
                              : tm::step<double>(reference[j], prices[j][t], tm::FixedWeights<double>{w}, simd::LaneAtan{});
      ASSERT_TRUE(same_bits(v.flag[j], u.flag) && same_bits(v.cycle[j], u.cycle) && same_bits(v.peak[j], u.peak))
          << "lane " << j << " bar " << t;
    }
  }
  std::array<tm::State*, K> out{};
  for (std::size_t j = 0; j < K; ++j) out[j] = &states[j];
  lanes.write_states(out);
  for (std::size_t j = 0; j < K; ++j) {
    expect_same_values(states[j], reference[j], "lane " + std::to_string(j));
    EXPECT_EQ(states[j].cc.smooth_buf.index, kBars % 3);
    EXPECT_EQ(states[j].hd.iq1_buf.index, kBars % 7);
  }
}

TEST(TrendModeLanes, EachAssetLaneIsTheOneSeriesStepWithLaneAtan) {
  for (bool adaptive : {true, false}) {
    SCOPED_TRACE(adaptive);
    check_asset_group<1>(adaptive);
    check_asset_group<2>(adaptive);
    check_asset_group<4>(adaptive);
    check_asset_group<8>(adaptive);
    check_asset_group<16>(adaptive);
  }
}

}  // namespace

}  // namespace test_trendmode
