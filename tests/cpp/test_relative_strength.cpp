// Relative strength family (rsi, stochrsi): the cores against bar-by-bar
// restatements, the placement of the fused multiply-adds, the worked
// examples and their saved texts, the period and length rules of every form,
// streaming over windows holding NaN, the readers' refusals, and the batch
// frames lane for lane against the cores (saved states included).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "indicators/stochrsi.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(rsi)
ORVIK_BATCH_FORMS(stochrsi)
ORVIK_EXTREME_ROWS_FORMS(stochrsi)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_relative_strength {

using namespace orvik;
using types::IndicatorError;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;

namespace {

using Vec = std::vector<double>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

Vec random_series(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  Vec x(n);
  double v = 100.0;
  for (double& e : x) e = v += step(rng);
  return x;
}

indicator_types::Inputs<1> in(const Vec& x) { return {std::span<const double>(x)}; }

const std::array<bool, 1> kRsiLine{true};
const indicator_types::OptionalOutputs kWithRsi = std::span<const bool>(kRsiLine);

bool same_bits(std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] && std::signbit(a[i]) == std::signbit(b[i])) && !(std::isnan(a[i]) && std::isnan(b[i])))
      return false;
  return true;
}

template <class S>
std::string text(const S& s) {
  return json::to_json(s);
}

// The RSI restated: plain means over the first p changes, then Wilder's
// smoothing, fused as fma(avg, e, change * a) or, with `fused` false, with
// every product rounded.
Vec rsi_restated(const Vec& x, std::uint64_t p, bool fused = true) {
  const double e = static_cast<double>(p - 1) / static_cast<double>(p), a = 1.0 - e;
  double up = 0, down = 0;
  for (std::uint64_t j = 1; j <= p; ++j) {
    const double d = x[j] - x[j - 1];
    up = up + (d > 0 ? d : 0.0);
    down = down + (-d > 0 ? -d : 0.0);
  }
  up = up / static_cast<double>(p);
  down = down / static_cast<double>(p);
  Vec out;
  for (std::size_t t = p + 1; t < x.size(); ++t) {
    const double d = x[t] - x[t - 1];
    const double g = d > 0 ? d : 0.0, l = -d > 0 ? -d : 0.0;
    up = fused ? std::fma(up, e, g * a) : up * e + g * a;
    down = fused ? std::fma(down, e, l * a) : down * e + l * a;
    out.push_back(up / (down + up) * 100.0);
  }
  return out;
}

// The stochastic RSI restated from the RSI line of bars p .. n − 1 (`rsi`,
// whose first value is bar p's): each window of p values, from bar 2p on,
// scanned whole.
Vec stochrsi_restated(const Vec& rsi, std::uint64_t p) {
  Vec out;
  for (std::size_t t = p; t < rsi.size(); ++t) {
    const auto w = std::span<const double>(rsi).subspan(t + 1 - p, p);
    const double lo = *std::min_element(w.begin(), w.end()), hi = *std::max_element(w.begin(), w.end());
    out.push_back(hi - lo < 2.220446049250313e-16 ? 0.0 : std::min(100.0, (rsi[t] - lo) * 100.0 / (hi - lo)));
  }
  return out;
}

// The RSI of bars p .. n − 1: the seeded value of bar p, then the RSI line.
Vec rsi_from_bar_p(const Vec& x, std::uint64_t p) {
  auto seeded = indicators::rsi::State::init_state(x, p);
  Vec r{seeded.up_sum / (seeded.up_sum + seeded.down_sum) * 100.0};
  const Vec rest = rsi_restated(x, p);
  r.insert(r.end(), rest.begin(), rest.end());
  return r;
}

// ---------------------------------------------------------------------------
// RSI core

TEST(RsiCore, FollowsTheRestatementWithTheFusedStepAndWilderFactors) {
  for (const std::uint64_t p : {1, 2, 3, 14, 15, 40}) {
    SCOPED_TRACE(p);
    const Vec x = random_series(200, static_cast<unsigned>(p));
    auto r = indicators::rsi::indicator(in(x), {static_cast<double>(p)});
    ASSERT_TRUE(r);
    EXPECT_TRUE(same_bits(r->outputs[0], rsi_restated(x, p)));
    EXPECT_EQ(r->state.state.prev_real, x.back());
  }
  // The fused multiply-adds matter: rounding each product gives other bits.
  const Vec x = random_series(400, 9);
  auto r = indicators::rsi::indicator(in(x), {14.0});
  ASSERT_TRUE(r);
  EXPECT_FALSE(same_bits(r->outputs[0], rsi_restated(x, 14, false)));
  // a = 1 − 13/14 by subtraction: two units in the last place below 1/14.
  EXPECT_EQ(r->state.multipliers.first, 13.0 / 14.0);
  EXPECT_EQ(r->state.multipliers.second, std::nextafter(std::nextafter(1.0 / 14.0, 0.0), 0.0));
}

TEST(RsiCore, WorkedEdges) {
  // Period 1: 100 after a rise, 0 after a fall, NaN (0/0) after an unchanged
  // bar. A NaN price makes its own change and the next one count as nothing.
  auto one = indicators::rsi::indicator(in(Vec{1, 2, 5, 3, 3, NaN, 4, 6}), {1.0});
  ASSERT_TRUE(one);
  EXPECT_TRUE(same_bits(one->outputs[0], (Vec{100, 0, NaN, NaN, NaN, 100})));

  // n = p + 1: no value, a seeded state; 2.9 counts as 2.
  auto seeded = indicators::rsi::indicator(in(Vec{1, 2, 1.5}), {2.9});
  ASSERT_TRUE(seeded);
  EXPECT_TRUE(seeded->outputs[0].empty());
  EXPECT_EQ(text(seeded->state), R"({"state":{"up_sum":0.5,"down_sum":0.25,"prev_real":1.5},"multipliers":[0.5,0.5]})");

  // A constant series: every value NaN, the state finite and restorable.
  auto flat = indicators::rsi::indicator(in(Vec(6, 7.0)), {2.0});
  ASSERT_TRUE(flat);
  EXPECT_TRUE(same_bits(flat->outputs[0], (Vec{NaN, NaN, NaN})));
  EXPECT_TRUE(json::from_json<indicators::rsi::IndicatorState>(text(flat->state)));
}

// A NaN period would count as 0 and give an all-NaN series with infinite
// factors: refused like any period below 1, in every form.
TEST(RsiCore, PeriodAndLengthRules) {
  const Vec x = random_series(20, 4);
  struct Case {
    double period;
    std::size_t length;
    std::optional<IndicatorError> want;
  };
  const auto bad = IndicatorError::InvalidOptions, short_ = IndicatorError::NotEnoughData;
  for (const Case c : {Case{NaN, 20, bad}, Case{NaN, 0, bad}, Case{0.5, 20, bad}, Case{-3, 20, bad},
                       Case{1e20, 20, short_}, Case{Inf, 20, short_}, Case{14, 14, short_}, Case{14, 15, {}},
                       Case{1, 2, {}}}) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " length " << c.length);
    auto r = indicators::rsi::indicator({std::span<const double>(x).first(c.length)}, {c.period});
    ASSERT_EQ(r.has_value(), !c.want);
    if (c.want) {
      EXPECT_EQ(r.error(), *c.want);
    }
  }

  auto r = indicators::rsi::indicator(in(x), {3.0});
  ASSERT_TRUE(r);
  const std::string before = text(r->state);
  auto empty = r->state.batch_indicator({std::span<const double>()});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(text(r->state), before);
}

TEST(RsiCore, SavedStateReadsInAnyKeyOrderAndAsAnArray) {
  using S = indicators::rsi::IndicatorState;
  const std::string saved = R"({"state":{"up_sum":0.35,"down_sum":0.2,"prev_real":101.5},"multipliers":[0.5,0.5]})";
  for (const char* form : {R"({"multipliers":[0.5,0.5],"x":[1,{}],"state":{"prev_real":101.5,"down_sum":0.2,"up_sum":0.35}})",
                           R"([[0.35,0.2,101.5],[0.5,0.5]])"}) {
    auto s = json::from_json<S>(form);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(text(*s), saved);
  }
  // A NaN sum (null) reads back as NaN.
  auto nan = json::from_json<S>(R"({"state":{"up_sum":null,"down_sum":0.2,"prev_real":1},"multipliers":[0.5,0.5]})");
  ASSERT_TRUE(nan) << nan.error().message;
  EXPECT_TRUE(std::isnan(nan->state.up_sum));
  EXPECT_EQ(text(*nan), R"({"state":{"up_sum":null,"down_sum":0.2,"prev_real":1.0},"multipliers":[0.5,0.5]})");
  // A state that met a missing bar is restored as it was and continues like the original.
  auto r = indicators::rsi::indicator(in(Vec{1, 2, 5, 3, 4, NaN}), {2.0});
  ASSERT_TRUE(r);
  EXPECT_NE(text(r->state).find("null"), std::string::npos) << text(r->state);
  auto back = json::from_json<S>(text(r->state));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(text(*back), text(r->state));
  auto ahead = r->state.batch_indicator(in(Vec{6, 5, 7}));
  auto again = back->batch_indicator(in(Vec{6, 5, 7}));
  ASSERT_TRUE(ahead && again);
  test::expect_same(*ahead, *again);
  EXPECT_EQ(text(*back), text(r->state));
}

// ---------------------------------------------------------------------------
// Stochastic RSI core

TEST(StochrsiCore, WorkedExamples) {
  auto r = indicators::stochrsi::indicator(in(Vec{1, 1, 3, 2, 1, 2}), {2.0}, kWithRsi);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Vec{0.0, 100.0}));
  EXPECT_EQ(r->outputs[1], (Vec{50.0, 25.0, 62.5}));
  EXPECT_EQ(text(r->state),
            R"({"period":2,"multipliers":[0.5,0.5],"state":{"buffer":{"vals":[25.0,62.5,25.0,62.5],"index":0,)"
            R"("capacity":2,"count":2,"prev_idx":1},"min_state":{"min":25.0,"trail":1},"max_state":{"max":62.5,)"
            R"("trail":0},"rsi_state":{"up_sum":0.625,"down_sum":0.375,"prev_real":2.0}}})");

  // The product with 100 is rounded before the division: the top of the
  // range would land just above 100, and is brought back to it.
  auto top = indicators::stochrsi::indicator(in(Vec{44.0, 44.5, 43.5, 44.5, 45.0, 44.0}), {2.0});
  ASSERT_TRUE(top);
  EXPECT_EQ(top->outputs[0][0], 100.0);
  EXPECT_TRUE(top->outputs[1].empty());

  // Period 1: a window of one value, so 0 throughout (NaN where the RSI is).
  auto one = indicators::stochrsi::indicator(in(Vec{1, 2, 4, 3, 3, 5}), {1.0}, kWithRsi);
  ASSERT_TRUE(one);
  EXPECT_TRUE(same_bits(one->outputs[0], (Vec{0, 0, NaN, 0})));
  EXPECT_TRUE(same_bits(one->outputs[1], (Vec{100, 0, NaN, 100})));
}

// Every rescan width (single values up to 5, blocks of 4 up to 29, blocks of
// 8 from 30) against windows scanned whole; the `rsi` line is the RSI's.
TEST(StochrsiCore, FollowsWholeWindowScansOfTheRsiLine) {
  for (const std::uint64_t p : {1, 2, 5, 6, 13, 14, 15, 29, 30, 31, 45}) {
    SCOPED_TRACE(p);
    const Vec x = random_series(300, static_cast<unsigned>(p) + 20);
    auto r = indicators::stochrsi::indicator(in(x), {static_cast<double>(p)}, kWithRsi);
    ASSERT_TRUE(r);
    EXPECT_TRUE(same_bits(r->outputs[0], stochrsi_restated(rsi_from_bar_p(x, p), p)));
    EXPECT_TRUE(same_bits(r->outputs[1], rsi_restated(x, p)));
    EXPECT_LT(r->state.state.min_state.trail, p);
    EXPECT_LT(r->state.state.max_state.trail, p);
  }
}

// NaN RSI values (a flat start gives 0/0; an infinite price gives inf/inf
// from then on) are scanned differently by each width. Streaming rescans
// with the whole call's width, so pieces continue it bit for bit there too.
TEST(StochrsiCore, StreamingContinuesTheWholeCallOnWindowsHoldingNaN) {
  for (const std::uint64_t p : {3, 6, 8, 12, 13, 20}) {
    SCOPED_TRACE(p);
    Vec x(3 * p, 50.0);
    const Vec walk = random_series(4 * p, static_cast<unsigned>(p));
    x.insert(x.end(), walk.begin(), walk.end());
    x.push_back(Inf);
    x.insert(x.end(), walk.begin(), walk.begin() + 2 * p);
    auto whole = indicators::stochrsi::indicator(in(x), {static_cast<double>(p)}, kWithRsi);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(std::isnan(whole->outputs[0][0]));
    for (const std::size_t first : {2 * p + 1, 7 * p - 2}) {
      auto part = indicators::stochrsi::indicator({std::span<const double>(x).first(first)},
                                                  {static_cast<double>(p)}, kWithRsi);
      ASSERT_TRUE(part);
      Vec s(part->outputs[0].begin(), part->outputs[0].end()), r(part->outputs[1].begin(), part->outputs[1].end());
      for (std::size_t at = first; at < x.size(); at += 5) {
        const auto piece = std::span<const double>(x).subspan(at, std::min<std::size_t>(5, x.size() - at));
        auto more = part->state.batch_indicator({piece}, kWithRsi);
        ASSERT_TRUE(more);
        s.insert(s.end(), (*more)[0].begin(), (*more)[0].end());
        r.insert(r.end(), (*more)[1].begin(), (*more)[1].end());
      }
      EXPECT_TRUE(same_bits(s, whole->outputs[0]));
      EXPECT_TRUE(same_bits(r, whole->outputs[1]));
      EXPECT_EQ(text(part->state), text(whole->state));
    }
  }
}

TEST(StochrsiCore, PeriodAndLengthRules) {
  const Vec x = random_series(40, 5);
  struct Case {
    double period;
    std::size_t length;
    std::optional<IndicatorError> want;
  };
  const auto bad = IndicatorError::InvalidOptions, short_ = IndicatorError::NotEnoughData;
  for (const Case c : {Case{NaN, 40, bad}, Case{0.5, 40, bad}, Case{-3, 40, bad}, Case{1e19, 40, short_},
                       Case{9.223372036854776e18, 40, short_}, Case{Inf, 40, short_}, Case{14, 28, short_},
                       Case{14, 29, {}}, Case{2.9, 5, {}}, Case{1, 3, {}}}) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " length " << c.length);
    auto r = indicators::stochrsi::indicator({std::span<const double>(x).first(c.length)}, {c.period}, kWithRsi);
    ASSERT_EQ(r.has_value(), !c.want);
    if (c.want) {
      EXPECT_EQ(r.error(), *c.want);
    } else {
      const std::uint64_t p = static_cast<std::uint64_t>(c.period);
      EXPECT_EQ(r->outputs[0].size(), c.length - 2 * p);
      EXPECT_EQ(r->outputs[1].size(), c.length - p - 1);
    }
  }

  auto r = indicators::stochrsi::indicator(in(x), {3.0});
  ASSERT_TRUE(r);
  const std::string before = text(r->state);
  auto empty = r->state.batch_indicator({std::span<const double>()});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(text(r->state), before);
}

// The step reads the window as one run of `capacity` values and rescans at
// the period: a saved state that would take it elsewhere is refused.
TEST(StochrsiCore, ReaderRefusesStatesTheStepCannotUse) {
  using S = indicators::stochrsi::IndicatorState;
  const auto make = [](const std::string& period, const std::string& buffer, const std::string& min_trail) {
    return R"({"period":)" + period + R"(,"multipliers":[0.5,0.5],"state":{"buffer":)" + buffer +
           R"(,"min_state":{"min":25.0,"trail":)" + min_trail +
           R"(},"max_state":{"max":62.5,"trail":0},"rsi_state":{"up_sum":0.625,"down_sum":0.375,"prev_real":2.0}}})";
  };
  const std::string good = R"({"vals":[25.0,62.5,25.0,62.5],"index":0,"capacity":2,"count":2,"prev_idx":1})";
  ASSERT_TRUE(json::from_json<S>(make("2", good, "1")));
  struct Case {
    std::string text, message;
  };
  for (const Case& c : {
           Case{make("3", good, "1"), "differs from the window's capacity"},
           Case{make("2", R"({"vals":[25.0,62.5],"index":0,"capacity":2,"count":2,"prev_idx":1})", "1"),
                "expected twice its capacity"},
           Case{make("2", R"({"vals":[25.0,0,25.0,0],"index":1,"capacity":2,"count":1,"prev_idx":0})", "1"),
                "expected a full window"},
           Case{make("2", good, "2"), "min trail 2 is not below the period 2"},
           Case{make("2", R"({"vals":[25.0,62.5,25.0,62.5],"index":2,"capacity":2,"count":2,"prev_idx":1})", "1"),
                "index"},
       }) {
    SCOPED_TRACE(c.text);
    auto r = json::from_json<S>(c.text);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
  }
}

// ---------------------------------------------------------------------------
// Batch frames

// Lane i of a frame against the one-series call: outputs and saved state.
template <class Core, class Batch>
void expect_lanes_equal(const Batch& b, std::size_t i, const Core& single) {
  ASSERT_EQ(b.outputs[i].size(), single.outputs.size());
  for (std::size_t k = 0; k < single.outputs.size(); ++k) EXPECT_TRUE(same_bits(b.outputs[i][k], single.outputs[k]));
  EXPECT_EQ(text(b.states[i]), text(single.state));
}

// Assets of different lengths, one of exactly the minimum length, so lanes
// join at different steps and run in groups of every size.
template <std::size_t N>
std::vector<Vec> assets_for(std::uint64_t min_len) {
  std::vector<Vec> assets;
  for (std::size_t i = 0; i < N; ++i) assets.push_back(random_series(i == 1 ? min_len : min_len + 7 * i + 30, 40 + i));
  return assets;
}

template <std::size_t N>
std::array<indicator_types::Inputs<1>, N> views(const std::vector<Vec>& assets) {
  std::array<indicator_types::Inputs<1>, N> a;
  for (std::size_t i = 0; i < N; ++i) a[i] = in(assets[i]);
  return a;
}

template <std::size_t N>
void check_asset_lanes() {
  SCOPED_TRACE(N);
  for (const std::uint64_t p : {1, 14, 15}) {
    SCOPED_TRACE(p);
    const double period = static_cast<double>(p);
    const auto rsi_assets = assets_for<N>(p + 1);
    auto r = ia::rsi::indicator_by_assets<N>(views<N>(rsi_assets), {period});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->outputs[1][0].empty());
    for (std::size_t i = 0; i < N; ++i)
      expect_lanes_equal(*r, i, *indicators::rsi::indicator(in(rsi_assets[i]), {period}));

    const auto assets = assets_for<N>(2 * p + 1);
    for (const auto flags : {kWithRsi, indicator_types::OptionalOutputs{}}) {
      auto s = ia::stochrsi::indicator_by_assets<N>(views<N>(assets), {period}, flags);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->outputs[1][0].size(), 1u);
      for (std::size_t i = 0; i < N; ++i)
        expect_lanes_equal(*s, i, *indicators::stochrsi::indicator(in(assets[i]), {period}, flags));
    }
  }
}

TEST(RelativeStrengthFrames, EveryAssetLaneIsItsOneSeriesCalculation) {
  check_asset_lanes<2>();
  check_asset_lanes<4>();
  check_asset_lanes<8>();
  check_asset_lanes<16>();
}

template <std::size_t N>
void check_option_lanes(const std::array<double, 16>& periods) {
  SCOPED_TRACE(N);
  const Vec x = random_series(160, 77);
  std::array<std::array<double, 1>, N> sets;
  for (std::size_t i = 0; i < N; ++i) sets[i] = {periods[i]};
  auto r = io::rsi::indicator_by_options<N>(in(x), sets);
  ASSERT_TRUE(r);
  auto s = io::stochrsi::indicator_by_options<N>(in(x), sets, kWithRsi);
  ASSERT_TRUE(s);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(periods[i]);
    expect_lanes_equal(*r, i, *indicators::rsi::indicator(in(x), sets[i]));
    expect_lanes_equal(*s, i, *indicators::stochrsi::indicator(in(x), sets[i], kWithRsi));
  }
}

// Periods on both sides of the lanes' switch to block rescans (13/14) and
// of the one-series switches.
TEST(RelativeStrengthFrames, EveryOptionLaneIsItsOneSeriesCalculation) {
  const std::array<double, 16> periods{13, 14, 1, 40, 3, 6, 30, 2, 29, 5, 15, 79, 7, 12, 21, 4};
  check_option_lanes<2>(periods);
  check_option_lanes<4>(periods);
  check_option_lanes<8>(periods);
  check_option_lanes<16>(periods);
}

// RSI windows holding NaN (a flat start leaves both averages at zero, an
// infinite price makes every later RSI NaN): every lane equals the
// one-series calculation, which rescans such windows with its own widths,
// over assets and over option sets, pairs of lanes of different periods
// included.
TEST(RelativeStrengthFrames, LanesOnWindowsHoldingNaNEqualTheOneSeriesPath) {
  const auto series = [](std::size_t n, unsigned seed, bool infinite) {
    Vec x = random_series(n, seed);
    for (std::size_t j = 0; j < n / 4; ++j) x[j] = 100.0;
    if (infinite) x[3 * n / 4] = Inf;
    return x;
  };
  for (std::uint64_t p : {3, 14, 15, 21}) {
    SCOPED_TRACE(p);
    std::array<Vec, 4> data{series(12 * p, 1, false), series(12 * p + 5, 2, true), series(10 * p, 3, false),
                            series(11 * p, 4, false)};
    std::array<indicator_types::Inputs<1>, 4> assets;
    for (std::size_t a = 0; a < 4; ++a) assets[a] = in(data[a]);
    auto s = ia::stochrsi::indicator_by_assets<4>(assets, {double(p)}, kWithRsi);
    ASSERT_TRUE(s);
    for (std::size_t a = 0; a < 4; ++a)
      expect_lanes_equal(*s, a, *indicators::stochrsi::indicator(in(data[a]), {double(p)}, kWithRsi));
  }
  const Vec x = series(400, 5, false);
  const std::array<std::array<double, 1>, 4> sets{{{13}, {14}, {3}, {21}}};
  auto s = io::stochrsi::indicator_by_options<4>(in(x), sets, kWithRsi);
  ASSERT_TRUE(s);
  for (std::size_t i = 0; i < 4; ++i)
    expect_lanes_equal(*s, i, *indicators::stochrsi::indicator(in(x), sets[i], kWithRsi));
}

// Lengths come before the period's value in both frames; NaN is refused.
TEST(RelativeStrengthFrames, ErrorOrder) {
  const auto bad = IndicatorError::InvalidOptions, short_ = IndicatorError::NotEnoughData;
  const Vec x15 = random_series(15, 1), x30 = random_series(30, 2), x28 = random_series(28, 3), empty;
  struct AssetCase {
    double period;
    const Vec* second;
    std::optional<IndicatorError> rsi;
    IndicatorError stochrsi;
  };
  for (const AssetCase& c : {AssetCase{0.5, &empty, short_, short_}, AssetCase{0.5, &x15, bad, bad},
                             AssetCase{NaN, &x15, bad, bad}, AssetCase{14, &x28, {}, short_},
                             AssetCase{1e20, &x30, short_, short_}, AssetCase{Inf, &x30, short_, short_}}) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " second length " << c.second->size());
    const std::array<indicator_types::Inputs<1>, 2> assets{in(x30), in(*c.second)};
    auto r = ia::rsi::indicator_by_assets<2>(assets, {c.period});
    ASSERT_EQ(r.has_value(), !c.rsi);
    if (c.rsi) {
      EXPECT_EQ(r.error(), *c.rsi);
    }
    auto s = ia::stochrsi::indicator_by_assets<2>(assets, {c.period});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.stochrsi);
  }

  struct OptionCase {
    std::array<double, 2> periods;
    const Vec* series;
    std::optional<IndicatorError> rsi;
    IndicatorError stochrsi;
  };
  for (const OptionCase& c :
       {OptionCase{{14, 20}, &x15, short_, short_}, OptionCase{{14, 0.5}, &x15, bad, short_},
        OptionCase{{14, 20}, &x30, {}, short_}, OptionCase{{14, 0.5}, &x30, bad, bad},
        OptionCase{{NaN, 2}, &x15, bad, bad}, OptionCase{{9.223372036854776e18, 2}, &x30, short_, short_}}) {
    SCOPED_TRACE(::testing::Message() << c.periods[0] << ", " << c.periods[1] << " over " << c.series->size());
    const std::array<std::array<double, 1>, 2> sets{{{c.periods[0]}, {c.periods[1]}}};
    auto r = io::rsi::indicator_by_options<2>(in(*c.series), sets);
    ASSERT_EQ(r.has_value(), !c.rsi);
    if (c.rsi) {
      EXPECT_EQ(r.error(), *c.rsi);
    }
    auto s = io::stochrsi::indicator_by_options<2>(in(*c.series), sets);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.stochrsi);
  }
}

// The frames' lanes keep their own trackers and rescan a window only when
// its extreme leaves it (single values up to period 14 over assets, 13 over
// option sets, blocks of 8 beyond; a window holding a NaN as the one-series
// path rescans it). Each lane gives its one-series values and state, and
// the extreme rows (the path the Python forms take) the same bits: walks,
// ties, missing bars and a still stretch, each also starting flat (RSI
// values NaN while no price has moved); periods on both sides of every
// switch of scans and a long one; assets of different lengths, one of
// exactly the shortest length; option sets sharing a period and not. Every
// state, saved and read back, continues as the one-series state does.
TEST(RelativeStrengthFrames, OwnTrackersGiveTheOneSeriesAndTheRowsValues) {
  constexpr std::size_t kMore = 40;  // bars each state continues over
  for (const test::Shape shape : test::kShapes) {
    for (const bool flat_start : {false, true}) {
      for (const std::uint64_t p : {1, 5, 6, 13, 14, 15, 30, 64}) {
        const std::string what = std::string(test::name_of(shape)) + (flat_start ? ", flat start" : "") +
                                  ", period " + std::to_string(p);
        const double period = static_cast<double>(p);
        const std::array<std::size_t, 4> lengths{10 * p + 90, 10 * p + 77, 2 * p + 1, 10 * p + 103};
        std::array<Vec, 4> x;
        std::array<indicator_types::Inputs<1>, 4> assets, more;
        for (std::size_t a = 0; a < 4; ++a) {
          x[a] = test::shaped_bars(lengths[a] + kMore, unsigned(7 + a), shape).close;
          if (flat_start) std::fill(x[a].begin(), x[a].begin() + std::ptrdiff_t(lengths[a] / 4), 100.0);
          assets[a] = {std::span<const double>(x[a]).first(lengths[a])};
          more[a] = {std::span<const double>(x[a]).last(kMore)};
        }
        auto own = ia::stochrsi::indicator_by_assets<4>(assets, {period}, kWithRsi);
        auto rows = ia::stochrsi::indicator_by_assets_extreme_rows<4>(assets, {period}, kWithRsi);
        ASSERT_TRUE(own && rows) << what;
        test::expect_same_lanes(*own, *rows, what + ", assets against rows");
        for (std::size_t a = 0; a < 4; ++a) {
          auto one = indicators::stochrsi::indicator(assets[a], {period}, kWithRsi);
          ASSERT_TRUE(one);
          test::expect_lane_is(*own, a, *one, what + ", asset " + std::to_string(a));
          test::expect_continues_as(own->states[a], one->state, more[a], kWithRsi,
                                    what + ", asset " + std::to_string(a));
        }

        const std::array<std::array<double, 1>, 8> sets{{{period}, {14}, {13}, {1}, {period}, {15}, {6}, {40}}};
        auto own_sets = io::stochrsi::indicator_by_options<8>(assets[3], sets, kWithRsi);
        auto rows_sets = io::stochrsi::indicator_by_options_extreme_rows<8>(assets[3], sets, kWithRsi);
        ASSERT_TRUE(own_sets && rows_sets) << what;
        test::expect_same_lanes(*own_sets, *rows_sets, what + ", option sets against rows");
        for (std::size_t k = 0; k < 8; ++k) {
          auto one = indicators::stochrsi::indicator(assets[3], sets[k], kWithRsi);
          ASSERT_TRUE(one);
          test::expect_lane_is(*own_sets, k, *one, what + ", set " + std::to_string(k));
          test::expect_continues_as(own_sets->states[k], one->state, more[3], kWithRsi,
                                    what + ", set " + std::to_string(k));
        }
      }
    }
  }
}

// The frames check as the rows' forms do, in the same order: each failing
// call of a grid gives the same error on both paths.
TEST(RelativeStrengthFrames, OwnTrackersFailAsTheRowsForms) {
  const Vec x30 = random_series(30, 2), x28 = random_series(28, 3), empty;
  for (const double period : {0.5, 1.0, 14.0, NaN, 1e20, Inf, -3.0})
    for (const Vec* second : {&x30, &x28, &empty}) {
      SCOPED_TRACE(::testing::Message() << "period " << period << ", second length " << second->size());
      const std::array<indicator_types::Inputs<1>, 2> assets{in(x30), in(*second)};
      auto own = ia::stochrsi::indicator_by_assets<2>(assets, {period});
      auto rows = ia::stochrsi::indicator_by_assets_extreme_rows<2>(assets, {period});
      ASSERT_EQ(own.has_value(), rows.has_value());
      if (!own) {
        EXPECT_EQ(own.error(), rows.error());
      }
      const std::array<std::array<double, 1>, 2> sets{{{14}, {period}}};
      auto own_sets = io::stochrsi::indicator_by_options<2>(in(*second), sets);
      auto rows_sets = io::stochrsi::indicator_by_options_extreme_rows<2>(in(*second), sets);
      ASSERT_EQ(own_sets.has_value(), rows_sets.has_value());
      if (!own_sets) {
        EXPECT_EQ(own_sets.error(), rows_sets.error());
      }
    }
}

}  // namespace

}  // namespace test_relative_strength
