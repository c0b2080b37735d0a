// Rolling extremes (max, min: one series, streaming, lane kernels and both
// batch frames) and the price transforms and pivot points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "indicators/avgprice.hpp"
#include "indicators/max.hpp"
#include "indicators/medprice.hpp"
#include "indicators/min.hpp"
#include "indicators/pivotpoint.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/by_asset/avgprice.hpp"
#include "indicators/simd_indicators/by_asset/medprice.hpp"
#include "indicators/simd_indicators/by_asset/typprice.hpp"
#include "indicators/simd_indicators/by_asset/wcprice.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "indicators/typprice.hpp"
#include "indicators/wcprice.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(max)
ORVIK_BATCH_FORMS(min)
ORVIK_ASSETS_FORM_AS(max, indicator_by_assets_one_series)
ORVIK_ASSETS_FORM_AS(min, indicator_by_assets_one_series)
ORVIK_OPTIONS_FORM_AS(max, indicator_by_options_rows_or_one_series)
ORVIK_OPTIONS_FORM_AS(min, indicator_by_options_rows_or_one_series)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_extremes_and_transforms {

using namespace orvik;
using types::IndicatorError;
using Vec = std::vector<double>;
using Found = std::pair<std::size_t, double>;

namespace {

using orvik::test::Inf;
using orvik::test::NaN;
using orvik::test::same_bits;  // the sign of a zero extreme is part of the result

::testing::AssertionResult same_series(std::span<const double> got, std::span<const double> want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "length " << got.size() << ", want " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!same_bits(got[i], want[i]))
      return ::testing::AssertionFailure() << "at " << i << ": " << got[i] << ", want " << want[i];
  return ::testing::AssertionSuccess();
}

template <class T>
std::string read_error(std::string_view text) {
  auto r = json::from_json<T>(text);
  return r ? std::string("accepted") : r.error().message;
}

// Random series over a small set of values, so that windows hold ties and
// both signs of zero; NaN with probability nan_share.
Vec random_series(std::mt19937_64& rng, std::size_t n, double nan_share) {
  static const double pool[] = {-2.0, -1.0, -0.0, 0.0, 1.0, 2.0, 3.0};
  std::uniform_int_distribution<int> pick(0, 6);
  std::bernoulli_distribution nan(nan_share);
  Vec x(n);
  for (double& v : x) v = nan(rng) ? NaN : pool[pick(rng)];
  return x;
}

// The extreme of w[lo, hi) among the non-NaN values and the newest position
// holding it.
Found newest_extreme(std::span<const double> w, std::size_t lo, std::size_t hi, bool is_max) {
  Found e{0, NaN};
  for (std::size_t j = lo; j < hi; ++j) {
    if (std::isnan(w[j])) continue;
    if (std::isnan(e.second) || (is_max ? w[j] >= e.second : w[j] <= e.second)) e = {j, w[j]};
  }
  return e;
}

}  // namespace

// ===========================================================================
// Price transforms

namespace {

template <std::size_t N, class F>
types::Result<Vec> transform(F indicator, std::array<Vec, N> in) {
  indicator_types::Inputs<N> spans;
  for (std::size_t i = 0; i < N; ++i) spans[i] = in[i];
  auto r = indicator(spans, std::array<double, 0>{}, std::nullopt);
  if (!r) return types::fail(r.error());
  EXPECT_EQ(r->outputs.size(), 1u);
  return orvik::test::vec(r->outputs[0]);
}

}  // namespace

TEST(PriceTransforms, WorkedValuesAndRounding) {
  const auto avg = [](auto&&... a) { return indicators::avgprice::indicator(a...); };
  const auto med = [](auto&&... a) { return indicators::medprice::indicator(a...); };
  const auto typ = [](auto&&... a) { return indicators::typprice::indicator(a...); };
  const auto wc = [](auto&&... a) { return indicators::wcprice::indicator(a...); };

  EXPECT_EQ(*transform<4>(avg, {Vec{1}, Vec{2}, Vec{3}, Vec{4}}), Vec{2.5});
  EXPECT_EQ(*transform<2>(med, {Vec{3}, Vec{1}}), Vec{2.0});
  // The product with the double nearest one third gives 0.2 exactly; a
  // division of the same sum by 3 would give the next double above.
  const double sum = (0.1 + 0.2) + 0.3;
  ASSERT_NE(sum / 3.0, 0.2);
  EXPECT_EQ(*transform<3>(typ, {Vec{0.1}, Vec{0.2}, Vec{0.3}}), Vec{0.2});
  // The fused multiply-add keeps 2 * close from overflowing.
  ASSERT_EQ(2.0 * 1e308, Inf);
  EXPECT_EQ(*transform<3>(wc, {Vec{-5e307}, Vec{-5e307}, Vec{1e308}}), Vec{2.5e307});

  // A NaN touches its own bar only.
  const Vec got = *transform<3>(typ, {Vec{1, NaN, 3}, Vec{1, 2, 3}, Vec{1, 2, 3}});
  EXPECT_EQ(got[0], 1.0);
  EXPECT_TRUE(std::isnan(got[1]));
  EXPECT_EQ(got[2], 3.0);
}

TEST(PriceTransforms, ChecksAndStreaming) {
  const auto avg = [](auto&&... a) { return indicators::avgprice::indicator(a...); };
  const auto med = [](auto&&... a) { return indicators::medprice::indicator(a...); };
  // An empty first series is NotEnoughData whatever the others hold; the
  // first series sets the length the others must match.
  EXPECT_EQ(transform<2>(med, {Vec{}, Vec{1, 2}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(transform<2>(med, {Vec{1, 2, 3}, Vec{1, 2}}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(transform<4>(avg, {Vec{1, 2}, Vec{1, 2, 3}, Vec{1, 2, 3}, Vec{1, 2, 3}}).error(),
            IndicatorError::InvalidInputs);

  // A state read from null streams exactly what indicator() returns.
  auto state = json::from_json<indicators::wcprice::IndicatorState>(" null ");
  ASSERT_TRUE(state);
  const Vec h{3, 4, 5}, l{1, 2, 1}, c{2, 3, 4};
  auto streamed = state->batch_indicator({h, l, c});
  ASSERT_TRUE(streamed);
  EXPECT_EQ((*streamed)[0], *transform<3>([](auto&&... a) { return indicators::wcprice::indicator(a...); },
                                          {h, l, c}));
  EXPECT_EQ(state->batch_indicator({Vec{}, Vec{}, Vec{}}).error(), IndicatorError::NotEnoughData);
}

TEST(PriceTransforms, EmptyStateIsNull) {
  using S = indicators::typprice::IndicatorState;
  EXPECT_EQ(json::to_json(S{}), "null");
  EXPECT_TRUE(json::from_json<S>(" \t\nnull\r\n"));
  struct Case {
    const char* text;
    const char* starts;
  };
  for (const Case& c : {Case{"nul", "EOF while parsing a value"}, Case{"nulx", "expected ident"},
                        Case{"nx", "expected ident"}, Case{"{}", "invalid type: map, expected unit struct IndicatorState"},
                        Case{"0", "invalid type: integer `0`, expected unit struct IndicatorState"},
                        Case{"null x", "trailing characters"}, Case{"", "EOF while parsing a value"}}) {
    const std::string message = read_error<S>(c.text);
    EXPECT_EQ(message.rfind(c.starts, 0), 0u) << c.text << " -> " << message;
    EXPECT_NE(message.find(" at line 1 column "), std::string::npos) << message;
  }
}

TEST(PriceTransforms, MultiAssetFrames) {
  namespace frame = indicators::simd_indicators::by_asset::typprice;
  std::array<std::array<Vec, 3>, 4> data;
  for (std::size_t a = 0; a < 4; ++a)
    for (std::size_t s = 0; s < 3; ++s)
      for (std::size_t i = 0; i < 3 + 2 * a; ++i) data[a][s].push_back(double(10 * a + s + i));
  std::array<indicator_types::Inputs<3>, 4> assets;
  for (std::size_t a = 0; a < 4; ++a) assets[a] = {data[a][0], data[a][1], data[a][2]};

  auto r = frame::indicator_by_assets<4>(assets, {});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->outputs.size(), 4u);
  ASSERT_EQ(r->states.size(), 4u);
  for (std::size_t a = 0; a < 4; ++a) {
    auto one = indicators::typprice::indicator(assets[a], {});
    EXPECT_EQ(r->outputs[a], one->outputs) << a;
    EXPECT_EQ(r->outputs[a][0].size(), 3 + 2 * a);
  }

  // The third asset's unequal series fail the whole call, though the first
  // two were valid.
  data[2][1].pop_back();
  assets[2] = {data[2][0], data[2][1], data[2][2]};
  EXPECT_EQ(frame::indicator_by_assets<4>(assets, {}).error(), IndicatorError::InvalidInputs);
}

// ===========================================================================
// Pivot points

namespace {

namespace pivot = indicators::pivotpoint;

types::Result<indicator_types::Calculation<pivot::IndicatorState>> pivots(const Vec& h, const Vec& l, const Vec& c,
                                                                          double period) {
  return pivot::indicator({h, l, c}, {period});
}

}  // namespace

TEST(PivotPoint, WorkedLevels) {
  auto one = pivots({10}, {8}, {9}, 1.0);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->outputs, (indicator_types::Outputs{{6, 7, 8, 9, 10, 11, 12}}));
  EXPECT_EQ(one->state, (pivot::IndicatorState{{}, {}, {}, 1}));

  // The first bar lies outside the window of 3.
  auto r = pivots({1, 12, 10, 11}, {0, 9, 8, 10}, {0, 10, 9, 10}, 3.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs, (indicator_types::Outputs{{4, 6, 8, 10, 12, 14, 16}}));
  EXPECT_EQ(json::to_json(r->state), R"({"high":[10.0,11.0],"low":[8.0,10.0],"close":[9.0,10.0],"period":3})");
  auto next = r->state.batch_indicator({Vec{13}, Vec{9}, Vec{12}});
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, (indicator_types::Outputs{{4, 6, 9, 11, 14, 16, 19}}));
  EXPECT_EQ(r->state, (pivot::IndicatorState{{11, 13}, {10, 9}, {10, 12}, 3}));

  // A batch of at least `period` bars computes from the new bars alone.
  auto fresh = pivots({5, 7, 6}, {1, 2, 3}, {4, 4, 5}, 3.0);
  auto batch = r->state.batch_indicator({Vec{9, 5, 7, 6}, Vec{0, 1, 2, 3}, Vec{1, 4, 4, 5}});
  EXPECT_EQ(*batch, fresh->outputs);
  EXPECT_EQ(r->state, (pivot::IndicatorState{{7, 6}, {2, 3}, {4, 5}, 3}));

  // pp is a true division of C + (H + L) by 3.
  auto pp = pivots({0.3}, {0.1}, {0.2}, 1.0);
  EXPECT_EQ(pp->outputs[0][3], std::nextafter(0.2, 1.0));

  // A NaN high or low is skipped by the window scan.
  auto skipped = pivots({NaN, 5}, {1, NaN}, {0, 3}, 2.0);
  EXPECT_EQ(skipped->outputs, (indicator_types::Outputs{{-3, -1, 1, 3, 5, 7, 9}}));
}

TEST(PivotPoint, OptionAndInputChecks) {
  const Vec v{1, 2, 3, 4};
  struct Case {
    double period;
    Vec low;
    IndicatorError error;
  };
  for (const Case& c : {Case{0.5, v, IndicatorError::InvalidOptions}, Case{-Inf, v, IndicatorError::InvalidOptions},
                        // NaN would count as a period of 0: no window, no last close.
                        Case{NaN, v, IndicatorError::InvalidOptions}, Case{1e30, v, IndicatorError::NotEnoughData},
                        Case{5.0, v, IndicatorError::NotEnoughData},
                        Case{2.0, Vec{1, 2, 3}, IndicatorError::InvalidInputs}}) {
    auto r = pivots(v, c.low, v, c.period);
    ASSERT_FALSE(r) << c.period;
    EXPECT_EQ(r.error(), c.error) << c.period;
  }
  auto truncated = pivots(v, v, v, 2.9);
  EXPECT_EQ(truncated->state.period, 2u);
  EXPECT_TRUE(pivots(v, v, v, 4.0));

  auto r = pivots(v, v, v, 3.0);
  const pivot::IndicatorState before = r->state;
  EXPECT_EQ(r->state.batch_indicator({Vec{}, Vec{}, Vec{}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(r->state.batch_indicator({Vec{1, 2}, Vec{1}, Vec{1, 2}}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(r->state, before);
}

TEST(PivotPoint, SavedStateIsChecked) {
  using S = pivot::IndicatorState;
  auto good = json::from_json<S>(R"([[1.0],[2.0],[3.0],2])");
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, (S{{1}, {2}, {3}, 2}));
  EXPECT_EQ(read_error<S>(R"({"period":2,"x":[],"close":[3],"low":[2]})").rfind("missing field `high`", 0), 0u);
  EXPECT_EQ(read_error<S>("[[],[],[]]").rfind("invalid length 3, expected struct IndicatorState with 4 elements", 0),
            0u);
  // Broken windows would make the step read before the stored bars.
  for (const char* text : {R"({"high":[],"low":[],"close":[],"period":0})",
                           R"({"high":[1.0],"low":[1.0],"close":[],"period":2})",
                           R"({"high":[1.0,2.0],"low":[1.0],"close":[1.0],"period":2})",
                           R"({"high":[],"low":[],"close":[],"period":3})"}) {
    const std::string message = read_error<S>(text);
    EXPECT_EQ(message.rfind("invalid state: ", 0), 0u) << text << " -> " << message;
  }
}

// ===========================================================================
// Rolling maximum and minimum: one series and streaming

namespace {

namespace mx = indicators::max;
namespace mn = indicators::min;

struct MaxCore {
  static constexpr bool is_max = true;
  static auto indicator(const Vec& x, double period) { return mx::indicator({x}, {period}); }
};
struct MinCore {
  static constexpr bool is_max = false;
  static auto indicator(const Vec& x, double period) { return mn::indicator({x}, {period}); }
};

template <class Core>
auto extreme(const Vec& x, double period) {
  return Core::indicator(x, period);
}

// The window extremes of a series without NaN, as brute force: the value of
// the newest occurrence, and its age.
struct Brute {
  Vec out;
  std::uint64_t trail = 0;
};
Brute brute(const Vec& x, std::size_t p, bool is_max) {
  Brute b;
  for (std::size_t t = p - 1; t < x.size(); ++t) {
    const Found f = newest_extreme(x, t + 1 - p, t + 1, is_max);
    b.out.push_back(f.second);
    b.trail = t - f.first;
  }
  return b;
}

// The series through indicator() on its first `first` bars, then through
// batch_indicator in pieces of the given sizes (cycled).
template <class State>
Vec stream(State& state, const Vec& x, std::size_t first, const std::vector<std::size_t>& pieces) {
  Vec out;
  std::size_t pos = first, k = 0;
  while (pos < x.size()) {
    const std::size_t len = std::min(pieces[k++ % pieces.size()], x.size() - pos);
    auto r = state.batch_indicator({std::span<const double>(x).subspan(pos, len)});
    EXPECT_TRUE(r);
    out.insert(out.end(), (*r)[0].begin(), (*r)[0].end());
    pos += len;
  }
  return out;
}

}  // namespace

TEST(RollingExtremes, WorkedValues) {
  auto r = extreme<MaxCore>(Vec{5, 7, 7, 2, 1, 0}, 3.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Vec{7, 7, 7, 2}));
  EXPECT_EQ(json::to_json(r->state), R"({"real":[1.0,0.0],"state":{"max":2.0,"trail":2},"periods":[3,2]})");
  auto next = r->state.batch_indicator({Vec{9}});
  EXPECT_EQ((*next)[0], Vec{9});
  EXPECT_EQ(r->state.state.max, 9.0);
  EXPECT_EQ(r->state.state.trail, 0u);

  EXPECT_EQ(extreme<MaxCore>(Vec{1, 5, 2, 4, 3}, 3.0)->outputs[0], (Vec{5, 5, 4}));
  EXPECT_EQ(extreme<MinCore>(Vec{1, 5, 2, 4, 3}, 3.0)->outputs[0], (Vec{1, 2, 2}));

  // The older 1 leaves the window unnoticed; the last bar rescans.
  const Vec x{3, 1, 2, 1, 5, 5, 5, 5};
  auto m = extreme<MinCore>(Vec(x.begin(), x.begin() + 4), 4.0);
  Vec outs = orvik::test::vec(m->outputs[0]);
  std::vector<std::uint64_t> trails{m->state.state.trail};
  for (std::size_t t = 4; t < x.size(); ++t) {
    outs.push_back((*m->state.batch_indicator({std::span<const double>(x).subspan(t, 1)}))[0][0]);
    trails.push_back(m->state.state.trail);
  }
  EXPECT_EQ(outs, (Vec{1, 1, 1, 1, 5}));
  EXPECT_EQ(trails, (std::vector<std::uint64_t>{0, 1, 2, 3, 0}));

  // A series of exactly the period gives one output; period 1 copies.
  EXPECT_EQ(extreme<MaxCore>(Vec{3, 9, 4}, 3.0)->outputs[0], Vec{9});
  auto one = extreme<MinCore>(Vec{3, -0.0, 4}, 1.9);
  EXPECT_TRUE(same_series(one->outputs[0], Vec{3, -0.0, 4}));
  EXPECT_EQ(json::to_json(one->state), json::to_json(mn::IndicatorState{{}, {4, 0}, {1, 0}}));
}

TEST(RollingExtremes, PeriodRules) {
  const Vec x{1, 2, 3, 4, 5};
  struct Case {
    double period;
    IndicatorError error;
  };
  // NaN would count as a period of 0, whose period - 1 wraps.
  for (const Case& c : {Case{0.5, IndicatorError::InvalidOptions}, Case{0.0, IndicatorError::InvalidOptions},
                        Case{-Inf, IndicatorError::InvalidOptions}, Case{NaN, IndicatorError::InvalidOptions},
                        Case{Inf, IndicatorError::NotEnoughData}, Case{6.0, IndicatorError::NotEnoughData}}) {
    EXPECT_EQ(extreme<MaxCore>(x, c.period).error(), c.error) << c.period;
    EXPECT_EQ(extreme<MinCore>(x, c.period).error(), c.error) << c.period;
  }
  EXPECT_EQ(extreme<MaxCore>(Vec{}, 0.5).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(extreme<MaxCore>(x, 4.7)->state.periods, (std::pair<std::uint64_t, std::uint64_t>{4, 3}));

  auto r = extreme<MaxCore>(x, 3.0);
  const mx::IndicatorState before = r->state;
  EXPECT_EQ(r->state.batch_indicator({Vec{}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(json::to_json(r->state), json::to_json(before));
}

// Every period around the scan thresholds (4|5 and 29|30), on data full of
// ties and signed zeros: one call and streaming in pieces give the brute-force
// extremes, value of the newest occurrence included, and its age.
template <class Core>
void check_against_brute(const Vec& x, std::size_t p) {
  const Brute want = brute(x, p, Core::is_max);
  auto whole = extreme<Core>(x, double(p));
  ASSERT_TRUE(whole);
  EXPECT_TRUE(same_series(whole->outputs[0], want.out)) << "p " << p;
  EXPECT_EQ(whole->state.state.trail, want.trail) << "p " << p;
  const std::size_t first = p + 7;
  auto part = extreme<Core>(Vec(x.begin(), x.begin() + first), double(p));
  Vec streamed = orvik::test::vec(part->outputs[0]);
  const Vec more = stream(part->state, x, first, {1, 2, 7, 30});
  streamed.insert(streamed.end(), more.begin(), more.end());
  EXPECT_TRUE(same_series(streamed, want.out)) << "p " << p;
  EXPECT_EQ(json::to_json(part->state), json::to_json(whole->state)) << "p " << p;
}

TEST(RollingExtremes, AgreeWithBruteForce) {
  std::mt19937_64 rng(11);
  for (std::size_t p : {1, 2, 3, 4, 5, 6, 8, 9, 13, 17, 28, 29, 30, 31, 38, 39, 47}) {
    const Vec x = random_series(rng, 160, 0.0);
    check_against_brute<MaxCore>(x, p);
    check_against_brute<MinCore>(x, p);
  }
}

// With NaN the maximum streams exactly like one whole call at every period
// (both rescan with the period's scan); the minimum does up to period 4.
TEST(RollingExtremes, StreamingWithNaN) {
  std::mt19937_64 rng(5);
  for (std::size_t p : {2, 3, 4, 5, 9, 30, 33}) {
    const Vec x = random_series(rng, 200, 0.15);
    const std::size_t first = p + 3;
    auto whole = extreme<MaxCore>(x, double(p));
    auto part = extreme<MaxCore>(Vec(x.begin(), x.begin() + first), double(p));
    Vec streamed = orvik::test::vec(part->outputs[0]);
    const Vec more = stream(part->state, x, first, {3, 1, 11});
    streamed.insert(streamed.end(), more.begin(), more.end());
    EXPECT_TRUE(same_series(streamed, whole->outputs[0])) << "max p " << p;
    if (p <= 4) {
      auto mwhole = extreme<MinCore>(x, double(p));
      auto mpart = extreme<MinCore>(Vec(x.begin(), x.begin() + first), double(p));
      Vec mstreamed = orvik::test::vec(mpart->outputs[0]);
      const Vec mmore = stream(mpart->state, x, first, {3, 1, 11});
      mstreamed.insert(mstreamed.end(), mmore.begin(), mmore.end());
      EXPECT_TRUE(same_series(mstreamed, mwhole->outputs[0])) << "min p " << p;
    }
  }
}

TEST(RollingExtremes, SavedStateIsChecked) {
  using S = mx::IndicatorState;
  const S want{{3.0, 4.5}, {4.5, 0}, {3, 2}};
  for (const char* text : {R"({"real":[3.0,4.5],"state":{"max":4.5,"trail":0},"periods":[3,2]})",
                           R"({"periods":[3,2],"x":{"a":[1]},"state":[4.5,0],"real":[3,4.5]})",
                           R"([[3.0,4.5],{"trail":0,"max":4.5},[3,2]])"}) {
    auto r = json::from_json<S>(text);
    ASSERT_TRUE(r) << text << " -> " << r.error().message;
    EXPECT_EQ(json::to_json(*r), json::to_json(want));
  }
  EXPECT_EQ(read_error<S>(R"({"real":[],"state":[1.0,0]})").rfind("missing field `periods`", 0), 0u);
  EXPECT_EQ(read_error<S>("[[],[1.0,0]]").rfind("invalid length 2, expected struct IndicatorState with 3 elements", 0),
            0u);
  EXPECT_EQ(read_error<S>(R"({"real":[true,1.0],"state":[1.0,0],"periods":[3,2]})").rfind("invalid type: boolean", 0),
            0u);
  // Each of these would let the streaming loop read outside `real`, return
  // cells it has not written, or keep an extreme that has left the window.
  for (const char* text : {R"({"real":[1.0,2.0],"state":[2.0,3],"periods":[3,2]})",
                           R"({"real":[1.0,2.0],"state":[2.0,18446744073709551615],"periods":[3,2]})",
                           R"({"real":[1.0],"state":[2.0,0],"periods":[3,2]})",
                           R"({"real":[1.0,2.0],"state":[2.0,0],"periods":[3,1]})",
                           R"({"real":[],"state":[2.0,0],"periods":[0,18446744073709551615]})",
                           R"({"real":[],"state":[2.0,0],"periods":[0,0]})"}) {
    const std::string message = read_error<S>(text);
    EXPECT_EQ(message.rfind("invalid state: ", 0), 0u) << text << " -> " << message;
    EXPECT_NE(message.find(" at line 1 column "), std::string::npos) << message;
  }
  EXPECT_EQ(read_error<mn::IndicatorState>(R"({"real":[1.0],"state":{"min":1.0,"trail":2},"periods":[2,1]})")
                .rfind("invalid state: ", 0),
            0u);
}

namespace {

// A window of `n` values whose minimum 0 stands at 0 and 7 (and 14 when n
// reaches 15).
Vec zeros_at_sevens(std::size_t n) {
  Vec w(n);
  for (std::size_t j = 0; j < n; ++j) w[j] = double((j * 5) % 7);
  return w;
}

Vec with(Vec w, std::size_t at, double v) {
  w[at] = v;
  return w;
}

}  // namespace

// The minimum of the values before the newest bar and the newest value x,
// counted after them at position L. Fourteen values (a window of period 15)
// are w[0], one block w[1..8] and a tail w[9..13]; seventeen are w[0] and
// two blocks.
TEST(RollingExtremes, MinSimdWithNewValueLast) {
  const Vec w14 = zeros_at_sevens(14);
  struct Case {
    const char* what;
    Vec w;
    double x;
    Found want;
  };
  const std::vector<Case> cases = {
      {"x equal to the minimum is the newest", w14, 0.0, {14, 0.0}},
      {"x larger: the newest occurrence inside", w14, 3.0, {7, 0.0}},
      {"x smaller", w14, -1.0, {14, -1.0}},
      {"a tail value below the blocks", with(w14, 11, -1.0), 3.0, {11, -1.0}},
      {"a tail value tying the blocks wins", with(w14, 12, 0.0), 3.0, {12, 0.0}},
      {"two blocks, no tail", zeros_at_sevens(17), 1.0, {14, 0.0}},
      {"one value, x larger", {2.0}, 3.0, {0, 2.0}},
      {"one value, x equal", {2.0}, 2.0, {1, 2.0}},
      {"a NaN x is the result", w14, NaN, {14, NaN}},
      {"a NaN oldest value leaves x", with(w14, 0, NaN), 3.0, {14, 3.0}},
      // w[13] starts the tail from the newest end: the tail's -1 is lost.
      {"a NaN newest window value loses the tail", with(with(w14, 13, NaN), 10, -1.0), 3.0, {7, 0.0}},
      {"a NaN in a block is passed over", with(with(w14, 7, NaN), 4, -1.0), 3.0, {4, -1.0}},
  };
  for (const Case& c : cases) {
    const Found got = indicators::simd_indicators::min_simd::find_min_simd(c.w, c.x);
    EXPECT_TRUE(got.first == c.want.first && same_bits(got.second, c.want.second))
        << c.what << ": got (" << got.first << ", " << got.second << ")";
  }
  // Without NaN: the scan by single values over all L + 1 values.
  std::mt19937_64 rng(3);
  for (std::size_t len : {14, 17, 21, 40}) {
    for (int k = 0; k < 50; ++k) {
      const Vec all = random_series(rng, len + 1, 0.0);
      const Found got = indicators::simd_indicators::min_simd::find_min_simd(Vec(all.begin(), all.end() - 1), all.back());
      const Found want = mn::find_min_single(all);
      EXPECT_TRUE(got.first == want.first && same_bits(got.second, want.second)) << len;
    }
  }
}

// ===========================================================================
// Lane kernels and batch frames

namespace {

namespace lanes = indicators::simd_indicators;

// The one-series scan of a window (the new value last) for the period's
// width, which the lanes make of a window holding a NaN.
Found one_series_scan(const Vec& w, bool is_max) {
  namespace re = indicators::rolling_extreme;
  const std::size_t width = re::kScans.width(w.size());
  return is_max ? re::find<re::Highest>(w, width) : re::find<re::Lowest>(w, width);
}

// One lane from its first bar (bar p - 1, primed {x[0], p - 1}) to the end.
struct LaneRun {
  Vec out;
  double extreme;
  std::uint64_t trail;
};
LaneRun lane_ref(const Vec& x, std::size_t p, bool is_max) {
  // The one-series tracker's step, bar by bar: a lane equals it on every
  // window, NaN or not.
  LaneRun r{{}, x[0], p - 1};
  for (std::size_t t = p - 1; t < x.size(); ++t) {
    if (++r.trail >= p) {
      const Found f = one_series_scan(Vec(x.begin() + (t + 1 - p), x.begin() + (t + 1)), is_max);
      r.extreme = f.second;
      r.trail = p - 1 - f.first;
    } else if (is_max ? x[t] >= r.extreme : x[t] <= r.extreme) {
      r.extreme = x[t];
      r.trail = 0;
    }
    r.out.push_back(r.extreme);
  }
  return r;
}

template <class State>
double extreme_of(const State& s) {
  if constexpr (requires { s.max; }) return s.max;
  else return s.min;
}

template <class Frame, std::size_t N>
void check_by_assets(Frame frame, bool is_max, std::size_t p, double nan_share, std::mt19937_64& rng) {
  std::array<Vec, N> data;
  std::array<indicator_types::Inputs<1>, N> assets;
  for (std::size_t a = 0; a < N; ++a) {
    data[a] = random_series(rng, p + 3 + 11 * ((a * 7) % N), nan_share);
    assets[a] = {data[a]};
  }
  auto r = frame(assets, std::array<double, 1>{double(p)});
  ASSERT_TRUE(r);
  for (std::size_t a = 0; a < N; ++a) {
    const LaneRun want = lane_ref(data[a], p, is_max);
    EXPECT_TRUE(same_series(r->outputs[a][0], want.out)) << "asset " << a << " of " << N << ", p " << p;
    EXPECT_TRUE(same_bits(extreme_of(r->states[a].state), want.extreme)) << "asset " << a << ", p " << p;
    EXPECT_EQ(r->states[a].state.trail, want.trail) << "asset " << a << ", p " << p;
    EXPECT_TRUE(same_series(r->states[a].real, Vec(data[a].end() - std::ptrdiff_t(p - 1), data[a].end())));
  }
}

template <class Frame, std::size_t N>
void check_by_options(Frame frame, bool is_max, const Vec& x, const std::array<std::size_t, N>& periods) {
  std::array<std::array<double, 1>, N> sets;
  for (std::size_t i = 0; i < N; ++i) sets[i] = {double(periods[i]) + 0.5};
  auto r = frame(indicator_types::Inputs<1>{x}, sets);
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < N; ++i) {
    const LaneRun want = lane_ref(x, periods[i], is_max);
    EXPECT_TRUE(same_series(r->outputs[i][0], want.out)) << "set " << i << ", p " << periods[i];
    EXPECT_TRUE(same_bits(extreme_of(r->states[i].state), want.extreme)) << "set " << i;
    EXPECT_EQ(r->states[i].state.trail, want.trail) << "set " << i;
    EXPECT_EQ(r->states[i].periods, (std::pair<std::uint64_t, std::uint64_t>{periods[i], periods[i] - 1}));
  }
}

}  // namespace

// Every path of an indicator rescans a window holding a NaN with the scans
// it declares: max and min (the trackers' own) by single values up to a span
// of 4, blocks of 4 up to 29, blocks of 8 from 30; scans of one width at
// every span for a window that always scans alike.
// The lane-parallel trackers: a gather of 16 records and its scatter into
// fresh ones give every record back, lane by lane; a group of fewer records
// than lanes is a broken group, an internal fault (after the lanes it has,
// for the scatter).
TEST(ExtremeLanes, SimdStateGathersAndScattersEveryLane) {
  namespace lanes_ = indicators::simd_indicators;
  auto round_trip = []<class State, class Simd>(std::type_identity<State>, std::type_identity<Simd>) {
    std::vector<State> records(16), back(16);
    std::vector<State*> from, to;
    for (std::size_t l = 0; l < 16; ++l) {
      records[l].extreme() = 0.5 * static_cast<double>(l) - 3.0;
      records[l].trail = 100 + l;
      from.push_back(&records[l]);
      to.push_back(&back[l]);
    }
    const Simd s = Simd::make(from);
    for (std::size_t l = 0; l < 16; ++l) {
      EXPECT_EQ(s.extreme[l], records[l].extreme()) << l;
      EXPECT_EQ(s.trail[l], records[l].trail) << l;
    }
    s.write_states(to);
    for (std::size_t l = 0; l < 16; ++l) {
      EXPECT_EQ(back[l].extreme(), records[l].extreme()) << l;
      EXPECT_EQ(back[l].trail, records[l].trail) << l;
    }
    std::vector<State> short_back(16);
    std::vector<State*> few;
    for (std::size_t l = 0; l < 5; ++l) few.push_back(&short_back[l]);
    EXPECT_THROW((void)Simd::make(few), InternalFault);
    EXPECT_THROW(s.write_states(few), InternalFault);
    for (std::size_t l = 0; l < 5; ++l) EXPECT_EQ(short_back[l].trail, records[l].trail) << l;
  };
  round_trip(std::type_identity<indicators::max::State>{}, std::type_identity<lanes_::max_simd::SimdState<16>>{});
  round_trip(std::type_identity<indicators::min::State>{}, std::type_identity<lanes_::min_simd::SimdState<16>>{});
}

TEST(ExtremeLanes, ScansByWindowSpan) {
  namespace re = indicators::rolling_extreme;
  for (const auto& [span, width] : std::vector<std::pair<std::uint64_t, std::size_t>>{
           {1, 1}, {4, 1}, {5, 4}, {29, 4}, {30, 8}, {std::uint64_t{1} << 40, 8}})
    EXPECT_EQ(re::kScans.width(span), width) << span;
  for (const std::size_t width : {std::size_t{1}, std::size_t{4}, std::size_t{8}})
    for (const std::uint64_t span : {std::uint64_t{1}, std::uint64_t{40}, ~std::uint64_t{0}})
      EXPECT_EQ(re::Scans::only(width).width(span), width) << width << " " << span;
}

TEST(ExtremeLanes, TrackRoundTrip) {
  // A lane counts its trail in doubles: exact for every trail a window of
  // the series' length can hold (below 2^53).
  for (std::size_t l = 0; l < 16; ++l) {
    const indicators::max::State before{double(l) - 7.5, l == 15 ? (std::uint64_t{1} << 53) - 1 : l * 3};
    const auto lane = lanes::extreme_lanes::track(before);
    EXPECT_EQ(lane.extreme, before.max);
    const auto after = lanes::extreme_lanes::tracker<indicators::rolling_extreme::Highest>(lane);
    EXPECT_EQ(after.max, before.max);
    EXPECT_EQ(after.trail, before.trail);
  }
}

// Every lane against the one-series tracker, with NaN and ties, for every
// lane count and every scan width; assets of different lengths join at
// different runs. Both multi-asset entry points: the engine's lanes and each
// asset's one-series calculation.
TEST(ExtremeLanes, ByAssetsFollowTheOneSeriesTracker) {
  std::mt19937_64 rng(21);
  for (std::size_t p : {1, 2, 3, 5, 13, 14, 15, 16, 17, 18, 22, 23, 31}) {
    for (double nan_share : {0.0, 0.1}) {
      check_by_assets<decltype([](auto&&... a) { return lanes::by_asset::max::indicator_by_assets<2>(a...); }), 2>(
          {}, true, p, nan_share, rng);
      check_by_assets<decltype([](auto&&... a) { return lanes::by_asset::min::indicator_by_assets<4>(a...); }), 4>(
          {}, false, p, nan_share, rng);
      check_by_assets<decltype([](auto&&... a) { return lanes::by_asset::max::indicator_by_assets<8>(a...); }), 8>(
          {}, true, p, nan_share, rng);
      check_by_assets<decltype([](auto&&... a) { return lanes::by_asset::min::indicator_by_assets<16>(a...); }),
                      16>({}, false, p, nan_share, rng);
      check_by_assets<decltype([](auto&&... a) {
                        return lanes::by_asset::min::indicator_by_assets_one_series<2>(a...);
                      }),
                      2>({}, false, p, nan_share, rng);
      check_by_assets<decltype([](auto&&... a) {
                        return lanes::by_asset::max::indicator_by_assets_one_series<16>(a...);
                      }),
                      16>({}, true, p, nan_share, rng);
    }
  }
}

// Both multi-option entry points: the engine's lanes in lock step, and
// each set's one-series calculation or the lanes over shared rows.
TEST(ExtremeLanes, ByOptionsFollowTheOneSeriesTracker) {
  std::mt19937_64 rng(8);
  for (double nan_share : {0.0, 0.1}) {
    const Vec x = random_series(rng, 120, nan_share);
    const auto max4 = [](auto&&... a) { return lanes::by_option::max::indicator_by_options<4>(a...); };
    const auto min4 = [](auto&&... a) { return lanes::by_option::min::indicator_by_options<4>(a...); };
    const auto max16 = [](auto&&... a) { return lanes::by_option::max::indicator_by_options<16>(a...); };
    const auto min16 = [](auto&&... a) { return lanes::by_option::min::indicator_by_options<16>(a...); };
    const auto rows_max4 = [](auto&&... a) {
      return lanes::by_option::max::indicator_by_options_rows_or_one_series<4>(a...);
    };
    const auto rows_min16 = [](auto&&... a) {
      return lanes::by_option::min::indicator_by_options_rows_or_one_series<16>(a...);
    };
    // Lanes of one group on different scan paths.
    check_by_options<decltype(max4), 4>(max4, true, x, {2, 3, 20, 40});
    check_by_options<decltype(min4), 4>(min4, false, x, {40, 20, 3, 2});
    check_by_options<decltype(rows_max4), 4>(rows_max4, true, x, {2, 3, 20, 40});
    const std::array<std::size_t, 16> mixed{1, 14, 15, 16, 17, 18, 5, 5, 30, 2, 9, 13, 23, 31, 4, 40};
    check_by_options<decltype(max16), 16>(max16, true, x, mixed);
    check_by_options<decltype(min16), 16>(min16, false, x, mixed);
    check_by_options<decltype(rows_min16), 16>(rows_min16, false, x, mixed);
  }
}

// The lanes answer a rescan from their sweeps only on windows without NaN and
// step alone elsewhere: long trending series (the extreme leaves every few
// bars) with ties and both zeros, NaN bursts between clean stretches (one in
// the first window, one a single NaN, one longer than the window), spans on
// both sides of the scan switch and past it, every lane against the
// one-series tracker; over option sets, lanes of different spans share a pair.
TEST(ExtremeLanes, SweepsLeaveAndRejoinAroundNaN) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> step(0.1, 1.0);
  const auto series = [&](std::size_t n, std::size_t p) {
    Vec x(n);
    double level = 0.0;
    for (double& v : x) {
      level = std::round((level + step(rng)) * 2.0) / 2.0;
      v = level == 0.0 && step(rng) > 0.1 ? -0.0 : level;
    }
    x[p / 2] = NaN;                                              // in the first window
    x[n / 3] = NaN;                                              // alone
    for (std::size_t j = n / 2; j < n / 2 + p + 2; ++j) x[j] = NaN;  // longer than a window
    return x;
  };
  for (std::size_t p : {2, 9, 15, 40, 130}) {
    std::array<Vec, 4> data;
    std::array<indicator_types::Inputs<1>, 4> assets;
    for (std::size_t a = 0; a < 4; ++a) {
      data[a] = series(12 * p + 40 + 7 * a, p);
      assets[a] = {data[a]};
    }
    const auto check = [&](const auto& r, bool is_max) {
      ASSERT_TRUE(r);
      for (std::size_t a = 0; a < 4; ++a) {
        const LaneRun want = lane_ref(data[a], p, is_max);
        EXPECT_TRUE(same_series(r->outputs[a][0], want.out)) << "asset " << a << ", p " << p << ", max " << is_max;
        EXPECT_TRUE(same_bits(extreme_of(r->states[a].state), want.extreme)) << "asset " << a << ", p " << p;
        EXPECT_EQ(r->states[a].state.trail, want.trail) << "asset " << a << ", p " << p;
      }
    };
    check(lanes::by_asset::max::indicator_by_assets<4>(assets, {double(p)}), true);
    check(lanes::by_asset::min::indicator_by_assets<4>(assets, {double(p)}), false);
    check(lanes::by_asset::max::indicator_by_assets_one_series<4>(assets, {double(p)}), true);
    check(lanes::by_asset::min::indicator_by_assets_one_series<4>(assets, {double(p)}), false);
  }
  const Vec x = series(1500, 40);
  const auto max4 = [](auto&&... a) { return lanes::by_option::max::indicator_by_options<4>(a...); };
  const auto min4 = [](auto&&... a) { return lanes::by_option::min::indicator_by_options<4>(a...); };
  const auto rows_max4 = [](auto&&... a) {
    return lanes::by_option::max::indicator_by_options_rows_or_one_series<4>(a...);
  };
  const auto rows_min4 = [](auto&&... a) {
    return lanes::by_option::min::indicator_by_options_rows_or_one_series<4>(a...);
  };
  check_by_options<decltype(max4), 4>(max4, true, x, {130, 2, 15, 40});
  check_by_options<decltype(min4), 4>(min4, false, x, {9, 130, 40, 14});
  // Two sets of one period: the lanes over shared rows.
  check_by_options<decltype(rows_max4), 4>(rows_max4, true, x, {130, 2, 40, 40});
  check_by_options<decltype(rows_min4), 4>(rows_min4, false, x, {9, 130, 9, 14});
}

// Without NaN the frames return exactly the one-series results.
TEST(ExtremeLanes, FramesEqualOneSeriesWithoutNaN) {
  std::mt19937_64 rng(4);
  std::array<Vec, 4> data;
  const std::size_t lengths[] = {10, 8, 8, 6};  // join at clock 2, 4, 4 and 6 with p = 3
  std::array<indicator_types::Inputs<1>, 4> assets;
  for (std::size_t a = 0; a < 4; ++a) {
    data[a] = random_series(rng, lengths[a], 0.0);
    assets[a] = {data[a]};
  }
  auto r = lanes::by_asset::max::indicator_by_assets<4>(assets, {3.9});
  ASSERT_TRUE(r);
  for (std::size_t a = 0; a < 4; ++a) {
    auto one = extreme<MaxCore>(data[a], 3.0);
    EXPECT_EQ(r->outputs[a][0].size(), lengths[a] - 2);
    EXPECT_TRUE(same_series(r->outputs[a][0], one->outputs[0])) << a;
    EXPECT_EQ(json::to_json(r->states[a]), json::to_json(one->state)) << a;
  }

  const Vec x = random_series(rng, 90, 0.0);
  std::array<std::array<double, 1>, 8> sets{{{7}, {1}, {30}, {15}, {29.9}, {2}, {90}, {14}}};
  for (const auto entry : {&lanes::by_option::min::indicator_by_options<8>,
                           &lanes::by_option::min::indicator_by_options_rows_or_one_series<8>}) {
    auto o = entry({x}, sets, std::nullopt);
    ASSERT_TRUE(o);
    for (std::size_t i = 0; i < 8; ++i) {
      auto one = extreme<MinCore>(x, sets[i][0]);
      EXPECT_TRUE(same_series(o->outputs[i][0], one->outputs[0])) << i;
      EXPECT_EQ(json::to_json(o->states[i]), json::to_json(one->state)) << i;
    }
  }

  // Ties go to the newest bar; the period-2 set runs first, comes second.
  for (const auto entry : {&lanes::by_option::max::indicator_by_options<2>,
                           &lanes::by_option::max::indicator_by_options_rows_or_one_series<2>}) {
    auto ties = entry({Vec{5, 1, 5, 2}}, {{{4.0}, {2.0}}}, std::nullopt);
    ASSERT_TRUE(ties);
    EXPECT_EQ(ties->outputs[0][0], Vec{5});
    EXPECT_EQ(ties->outputs[1][0], (Vec{5, 5, 5}));
    EXPECT_EQ(json::to_json(ties->states[0]),
              R"({"real":[1.0,5.0,2.0],"state":{"max":5.0,"trail":1},"periods":[4,3]})");
    EXPECT_EQ(json::to_json(ties->states[1]), R"({"real":[2.0],"state":{"max":5.0,"trail":1},"periods":[2,1]})");
  }
}

TEST(ExtremeLanes, FrameChecks) {
  const Vec five{1, 2, 3, 4, 5}, twelve(12, 1.0), empty;
  const auto assets = [&](const Vec& a, const Vec& b) { return std::array<indicator_types::Inputs<1>, 2>{{{a}, {b}}}; };
  struct AssetCase {
    double period;
    const Vec* second;
    IndicatorError error;
  };
  // The lengths come first, so a period below 1 (or NaN, whose period - 1
  // would wrap) is InvalidOptions even for an empty asset.
  for (const AssetCase& c : {AssetCase{0.5, &empty, IndicatorError::InvalidOptions},
                             AssetCase{-Inf, &empty, IndicatorError::InvalidOptions},
                             AssetCase{NaN, &empty, IndicatorError::InvalidOptions},
                             AssetCase{Inf, &five, IndicatorError::NotEnoughData},
                             AssetCase{5.0, &empty, IndicatorError::NotEnoughData},
                             AssetCase{1.9, &empty, IndicatorError::NotEnoughData},
                             AssetCase{6.0, &twelve, IndicatorError::NotEnoughData}}) {
    EXPECT_EQ(lanes::by_asset::max::indicator_by_assets<2>(assets(five, *c.second), {c.period}).error(), c.error)
        << c.period;
    EXPECT_EQ(lanes::by_asset::min::indicator_by_assets<2>(assets(five, *c.second), {c.period}).error(), c.error)
        << c.period;
    EXPECT_EQ(lanes::by_asset::max::indicator_by_assets_one_series<2>(assets(five, *c.second), {c.period}).error(),
              c.error)
        << c.period;
    EXPECT_EQ(lanes::by_asset::min::indicator_by_assets_one_series<2>(assets(five, *c.second), {c.period}).error(),
              c.error)
        << c.period;
  }
  struct OptionCase {
    const Vec* x;
    std::array<std::array<double, 1>, 2> sets;
    IndicatorError error;
  };
  for (const OptionCase& c : {OptionCase{&five, {{{0.5}, {10}}}, IndicatorError::NotEnoughData},
                              OptionCase{&twelve, {{{0.5}, {10}}}, IndicatorError::InvalidOptions},
                              OptionCase{&empty, {{{NaN}, {NaN}}}, IndicatorError::InvalidOptions},
                              OptionCase{&twelve, {{{10}, {NaN}}}, IndicatorError::InvalidOptions},
                              OptionCase{&twelve, {{{3}, {Inf}}}, IndicatorError::NotEnoughData}}) {
    EXPECT_EQ(lanes::by_option::max::indicator_by_options<2>({*c.x}, c.sets).error(), c.error);
    EXPECT_EQ(lanes::by_option::min::indicator_by_options<2>({*c.x}, c.sets).error(), c.error);
    EXPECT_EQ(lanes::by_option::max::indicator_by_options_rows_or_one_series<2>({*c.x}, c.sets).error(), c.error);
    EXPECT_EQ(lanes::by_option::min::indicator_by_options_rows_or_one_series<2>({*c.x}, c.sets).error(), c.error);
  }
}

namespace {

// The kinds of series a lane meets: a walk on a half-unit grid (ties, both
// zeros), the same with NaN (the first value, which every lane's first
// window rescans from, one inside the first window, single ones, a burst
// longer than the window), still stretches, and a steady rise and a steady
// fall, under which the minimum, or the maximum, leaves every bar.
enum class Kind { Walk, NanBursts, Still, Rising, Falling };

Vec kernel_series(Kind kind, std::size_t n, std::size_t p, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  Vec x(n);
  double level = 0.0;
  for (std::size_t t = 0; t < n; ++t) {
    level = std::round((level + step(rng)) * 2.0) / 2.0;
    x[t] = level == 0.0 && step(rng) > 0.0 ? -0.0 : level;
    if (kind == Kind::Rising) x[t] = 0.25 * double(t);
    if (kind == Kind::Falling) x[t] = -0.25 * double(t);
  }
  if (kind == Kind::NanBursts) {
    x[0] = NaN;
    x[p / 2] = NaN;
    x[n / 3] = NaN;
    x[n / 3 + p / 3 + 1] = NaN;
    for (std::size_t j = n / 2; j < std::min(n, n / 2 + p + 2); ++j) x[j] = NaN;
  }
  if (kind == Kind::Still) {
    std::fill(x.begin() + std::ptrdiff_t(n / 4), x.begin() + std::ptrdiff_t(n / 4 + 2 * p + 3), x[n / 4]);
    std::fill(x.begin() + std::ptrdiff_t(2 * n / 3), x.end(), -0.0);
  }
  return x;
}

// K lanes through the driver itself, each over its own series of one
// length, the run cut into pieces (an empty one among them) so that every
// call continues the states the last one left: each lane against the
// one-series tracker.
// A run of no bars leaves every lane's tracker as it was.
template <class Tracker, std::size_t K>
void expect_unmoved(const std::array<Tracker, K>& states, const std::array<Tracker, K>& before,
                    const std::string& what) {
  for (std::size_t l = 0; l < K; ++l) {
    EXPECT_TRUE(orvik::test::identical_bits(states[l].extreme(), before[l].extreme())) << what << " run 0";
    EXPECT_EQ(states[l].trail, before[l].trail) << what << " run 0";
  }
}

template <class Driver, class Tracker, std::size_t K>
void check_asset_kernel(std::size_t p, const std::array<Vec, K>& data, bool is_max, const std::string& what) {
  namespace rt = lanes::road_train;
  const Driver driver{{p, p - 1}};
  const std::size_t cells = data[0].size() - (p - 1);
  std::array<Tracker, K> states{};
  std::array<Tracker*, K> refs{};
  std::array<Vec, K> outs;
  for (std::size_t l = 0; l < K; ++l) {
    states[l].extreme() = data[l][0];
    states[l].trail = p - 1;
    refs[l] = &states[l];
    outs[l].assign(cells, 1e300);
  }
  const std::size_t pieces[] = {1, 0, 7, 64, 3, 1000};
  for (std::size_t pos = 0, k = 0; pos < cells; ++k) {
    const std::size_t len = std::min(pieces[k % 6], cells - pos);
    std::array<rt::InWindow, K> in;
    std::array<rt::OutWindow, K> out;
    std::array<rt::InList, K> in_lists;
    std::array<rt::OutList, K> out_lists;
    for (std::size_t l = 0; l < K; ++l) {
      in[l] = std::span<const double>(data[l]).subspan(pos, len + p - 1);
      out[l] = std::span<double>(outs[l]).subspan(pos, len);
      in_lists[l] = rt::InList(&in[l], 1);
      out_lists[l] = rt::OutList(&out[l], 1);
    }
    const std::array<Tracker, K> before = states;
    const std::array<const rt::NoParams*, K> params{};
    driver.template next_run<K>(rt::LaneInputs<K>(in_lists), rt::LaneOutputs<K>(out_lists),
                                rt::LaneStates<Tracker, K>(refs), rt::LaneParams<rt::NoParams, K>(params));
    if (len == 0) expect_unmoved(states, before, what);
    pos += len;
  }
  for (std::size_t l = 0; l < K; ++l) {
    const LaneRun want = lane_ref(data[l], p, is_max);
    EXPECT_TRUE(same_series(outs[l], want.out)) << what << ", lane " << l << " of " << K;
    EXPECT_TRUE(same_bits(states[l].extreme(), want.extreme)) << what << ", lane " << l << " of " << K;
    EXPECT_EQ(states[l].trail, want.trail) << what << ", lane " << l << " of " << K;
  }
}

template <std::size_t K>
void check_asset_kernels(std::size_t p, Kind kind, std::size_t n) {
  std::array<Vec, K> data;
  for (std::size_t l = 0; l < K; ++l) data[l] = kernel_series(kind, n, p, 100 * p + 10 * l + std::size_t(kind));
  const std::string what = "p " + std::to_string(p) + ", kind " + std::to_string(int(kind));
  check_asset_kernel<lanes::by_asset::max::MaxDriver, mx::State, K>(p, data, true, "max " + what);
  check_asset_kernel<lanes::by_asset::min::MinDriver, mn::State, K>(p, data, false, "min " + what);
}

// Assets of different lengths through a multi-asset entry point, then each
// asset's state continued over the rest of its series in pieces: the whole
// against the one-series tracker, the final saved state against the one a
// single one-series call over the whole series leaves.
template <class Core, class Frame>
void check_assets_continue(Frame frame, std::size_t p, Kind kind) {
  constexpr std::size_t N = 4;
  std::array<Vec, N> whole;
  std::array<indicator_types::Inputs<1>, N> firsts;
  std::array<std::size_t, N> cut{};
  for (std::size_t a = 0; a < N; ++a) {
    whole[a] = kernel_series(kind, 5 * p + 60 + 9 * a, p, 7 * p + a);
    cut[a] = p + 5 * a + (a == 2 ? 0 : 3);
    firsts[a] = {std::span<const double>(whole[a]).first(cut[a])};
  }
  auto r = frame(firsts, std::array<double, 1>{double(p)});
  ASSERT_TRUE(r);
  for (std::size_t a = 0; a < N; ++a) {
    Vec got = orvik::test::vec(r->outputs[a][0]);
    const Vec more = stream(r->states[a], whole[a], cut[a], {1, 13, 4});
    got.insert(got.end(), more.begin(), more.end());
    const std::string what = "p " + std::to_string(p) + ", kind " + std::to_string(int(kind)) + ", asset " +
                             std::to_string(a);
    EXPECT_TRUE(same_series(got, lane_ref(whole[a], p, Core::is_max).out)) << what;
    EXPECT_EQ(json::to_json(r->states[a]), json::to_json(extreme<Core>(whole[a], double(p))->state)) << what;
  }
}

}  // namespace

// The multi-asset lane kernels of max and min (MaxDriver, MinDriver) for
// every lane count, periods on both sides of their rescans' switch from
// single values to blocks (14 | 15) and of the one-series scans' (4 | 5,
// 29 | 30), every kind of data; and the states of both multi-asset entry
// points continuing bar by bar as the one-series state does.
TEST(ExtremeLanes, AssetKernelsStepTheOneSeriesTracker) {
  const Kind kinds[] = {Kind::Walk, Kind::NanBursts, Kind::Still, Kind::Rising, Kind::Falling};
  for (std::size_t p : {1, 2, 4, 5, 13, 14, 15, 16, 18, 23, 30, 31, 64, 130}) {
    for (const Kind kind : kinds) {
      const std::size_t n = 4 * p + 90;
      check_asset_kernels<1>(p, kind, n);
      check_asset_kernels<2>(p, kind, n);
      check_asset_kernels<4>(p, kind, n);
      check_asset_kernels<8>(p, kind, n);
      check_asset_kernels<16>(p, kind, n);
    }
  }
  for (std::size_t p : {1, 5, 14, 15, 40}) {
    for (const Kind kind : kinds) {
      check_assets_continue<MaxCore>(
          [](auto&&... a) { return lanes::by_asset::max::indicator_by_assets<4>(a...); }, p, kind);
      check_assets_continue<MinCore>(
          [](auto&&... a) { return lanes::by_asset::min::indicator_by_assets<4>(a...); }, p, kind);
      check_assets_continue<MaxCore>(
          [](auto&&... a) { return lanes::by_asset::max::indicator_by_assets_one_series<4>(a...); }, p, kind);
      check_assets_continue<MinCore>(
          [](auto&&... a) { return lanes::by_asset::min::indicator_by_assets_one_series<4>(a...); }, p, kind);
    }
  }
  // A tie goes to the newest bar: the state holds the second 5, one bar old.
  const Vec ties{5, 1, 5, 2};
  auto t = lanes::by_asset::max::indicator_by_assets<2>({{{ties}, {ties}}}, {4.0});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->outputs[1][0], Vec{5});
  EXPECT_EQ(json::to_json(t->states[1]), R"({"real":[1.0,5.0,2.0],"state":{"max":5.0,"trail":1},"periods":[4,3]})");
}

namespace {

// K lanes of one series through the multi-option driver itself, lane l
// under periods[l]: each lane first alone from its own first bar (a group
// of one, as the engine starts it) up to the longest lane's first bar, then
// all K together, the rest cut into pieces (an empty one among them) so that
// every call continues the states the last one left: each lane against the
// one-series tracker.
template <class Driver, class Tracker, std::size_t K>
void check_option_kernel(const std::array<std::size_t, K>& periods, const Vec& x, bool is_max,
                         const std::string& what) {
  namespace rt = lanes::road_train;
  const Driver driver{};
  std::array<std::uint64_t, K> b{};
  std::array<Tracker, K> states{};
  std::array<Vec, K> outs;
  std::uint64_t longest = 0;
  for (std::size_t l = 0; l < K; ++l) {
    b[l] = periods[l] - 1;
    states[l].extreme() = x[0];
    states[l].trail = b[l];
    outs[l].assign(x.size() - b[l], 1e300);
    longest = std::max(longest, b[l]);
  }
  // Lanes `ls` over bars [from, from + len) in one call of the kernel for M lanes.
  const auto call = [&]<std::size_t M>(std::array<std::size_t, M> ls, std::size_t from, std::size_t len) {
    std::array<rt::InWindow, M> in;
    std::array<rt::OutWindow, M> out;
    std::array<rt::InList, M> in_lists;
    std::array<rt::OutList, M> out_lists;
    std::array<Tracker*, M> refs{};
    std::array<const std::uint64_t*, M> params{};
    for (std::size_t m = 0; m < M; ++m) {
      const std::size_t l = ls[m];
      in[m] = std::span<const double>(x).subspan(from - b[l], len + b[l]);
      out[m] = std::span<double>(outs[l]).subspan(from - b[l], len);
      in_lists[m] = rt::InList(&in[m], 1);
      out_lists[m] = rt::OutList(&out[m], 1);
      refs[m] = &states[ls[m]];
      params[m] = &b[l];
    }
    driver.template next_run<M>(rt::LaneInputs<M>(in_lists), rt::LaneOutputs<M>(out_lists),
                                rt::LaneStates<Tracker, M>(refs), rt::LaneParams<std::uint64_t, M>(params));
  };
  for (std::size_t l = 0; l < K; ++l)
    if (b[l] < longest) call(std::array<std::size_t, 1>{l}, b[l], longest - b[l]);
  std::array<std::size_t, K> all{};
  for (std::size_t l = 0; l < K; ++l) all[l] = l;
  const std::size_t pieces[] = {1, 0, 7, 64, 3, 1000};
  for (std::size_t pos = longest, k = 0; pos < x.size(); ++k) {
    const std::size_t len = std::min(pieces[k % 6], x.size() - pos);
    const std::array<Tracker, K> before = states;
    call(all, pos, len);
    if (len == 0) expect_unmoved(states, before, what);
    pos += len;
  }
  for (std::size_t l = 0; l < K; ++l) {
    const LaneRun want = lane_ref(x, periods[l], is_max);
    const std::string lane = what + ", lane " + std::to_string(l) + " of " + std::to_string(K) + ", p " +
                             std::to_string(periods[l]);
    EXPECT_TRUE(same_series(outs[l], want.out)) << lane;
    EXPECT_TRUE(same_bits(states[l].extreme(), want.extreme)) << lane;
    EXPECT_EQ(states[l].trail, want.trail) << lane;
  }
}

// A multi-option entry point over the first `cut` bars of a series, then
// each set's state continued over the rest in pieces: the whole against the
// one-series tracker, the final saved state against the one a single
// one-series call over the whole series leaves.
template <class Core, class Frame, std::size_t N>
void check_options_continue(Frame frame, const std::array<std::size_t, N>& periods, const Vec& whole,
                            std::size_t cut, const std::string& what) {
  std::array<std::array<double, 1>, N> sets;
  for (std::size_t i = 0; i < N; ++i) sets[i] = {double(periods[i])};
  auto r = frame(indicator_types::Inputs<1>{std::span<const double>(whole).first(cut)}, sets);
  ASSERT_TRUE(r) << what;
  for (std::size_t i = 0; i < N; ++i) {
    Vec got = orvik::test::vec(r->outputs[i][0]);
    const Vec more = stream(r->states[i], whole, cut, {1, 13, 4});
    got.insert(got.end(), more.begin(), more.end());
    const std::string set = what + ", set " + std::to_string(i) + ", p " + std::to_string(periods[i]);
    EXPECT_TRUE(same_series(got, lane_ref(whole, periods[i], Core::is_max).out)) << set;
    EXPECT_EQ(json::to_json(r->states[i]), json::to_json(extreme<Core>(whole, double(periods[i]))->state)) << set;
  }
}

// Periods on both sides of the option lanes' rescan switch (14 | 15) and of
// the one-series scans' (4 | 5, 29 | 30), period 1, long ones, and a period
// held by two sets (which puts the other entry point on its shared rows).
constexpr std::size_t kOptionPeriods[] = {1, 14, 15, 16, 17, 18, 5, 5, 30, 2, 9, 13, 23, 31, 4, 40, 64, 130, 29};

template <std::size_t K>
std::array<std::size_t, K> option_periods(std::size_t from) {
  std::array<std::size_t, K> p{};
  for (std::size_t l = 0; l < K; ++l) p[l] = kOptionPeriods[(from + 3 * l) % std::size(kOptionPeriods)];
  return p;
}

template <std::size_t K>
void check_option_kernels(std::size_t from, Kind kind) {
  const std::array<std::size_t, K> periods = option_periods<K>(from);
  const std::size_t longest = *std::max_element(periods.begin(), periods.end());
  const Vec x = kernel_series(kind, 4 * longest + 90, longest, 31 * from + std::size_t(kind));
  const std::string what = "from " + std::to_string(from) + ", kind " + std::to_string(int(kind));
  check_option_kernel<lanes::by_option::max::MaxDriver, mx::State, K>(periods, x, true, "max " + what);
  check_option_kernel<lanes::by_option::min::MinDriver, mn::State, K>(periods, x, false, "min " + what);
}

}  // namespace

// The multi-option lane kernels of max and min (by_option MaxDriver and
// MinDriver) for every lane count, lanes of one group under different
// periods and so on different rescans, every kind of data; and the states
// of both multi-option entry points (the engine's lanes in lock step; each
// set's one-series calculation or the lanes over shared rows) continuing
// bar by bar as the one-series state does.
TEST(ExtremeLanes, OptionKernelsStepTheOneSeriesTracker) {
  const Kind kinds[] = {Kind::Walk, Kind::NanBursts, Kind::Still, Kind::Rising, Kind::Falling};
  for (const Kind kind : kinds) {
    for (std::size_t from : {0, 4, 7, 11}) {
      check_option_kernels<1>(from, kind);
      check_option_kernels<2>(from, kind);
      check_option_kernels<4>(from, kind);
      check_option_kernels<8>(from, kind);
      check_option_kernels<16>(from, kind);
    }
    for (std::size_t from : {0, 5}) {
      const std::array<std::size_t, 4> four = option_periods<4>(from);
      const std::array<std::size_t, 16> sixteen = option_periods<16>(from);
      const std::size_t longest = *std::max_element(sixteen.begin(), sixteen.end());
      const Vec whole = kernel_series(kind, 5 * longest + 60, longest, 17 * from + std::size_t(kind));
      const std::size_t cut = longest + 11;
      const std::string what = "from " + std::to_string(from) + ", kind " + std::to_string(int(kind));
      check_options_continue<MaxCore>(
          [](auto&&... a) { return lanes::by_option::max::indicator_by_options<4>(a...); }, four, whole, cut, what);
      check_options_continue<MinCore>(
          [](auto&&... a) { return lanes::by_option::min::indicator_by_options<16>(a...); }, sixteen, whole, cut,
          what);
      check_options_continue<MaxCore>(
          [](auto&&... a) { return lanes::by_option::max::indicator_by_options_rows_or_one_series<16>(a...); },
          sixteen, whole, cut, what);
      check_options_continue<MinCore>(
          [](auto&&... a) { return lanes::by_option::min::indicator_by_options_rows_or_one_series<4>(a...); }, four,
          whole, cut, what);
    }
  }
}

}  // namespace test_extremes_and_transforms
