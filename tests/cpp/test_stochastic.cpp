// Stochastic oscillator: the one-series calculation against a brute-force
// restatement, its edges and streaming, the saved form and its checks, the
// lane states, and both batch frames against the one-series path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"
#include "indicators/stoch.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(stoch)

ORVIK_BATCH_FORMS_AS(stoch, indicator_by_assets_one_series, indicator_by_options_rows_or_one_series)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_stochastic {

using namespace orvik;
namespace stoch = indicators::stoch;
using indicator_types::Inputs;
using types::IndicatorError;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Bars {
  std::vector<double> high, low, close;
  Inputs<3> inputs() const { return {high, low, close}; }
  Bars slice(std::size_t from, std::size_t to) const {
    auto cut = [&](const std::vector<double>& v) { return std::vector<double>(v.begin() + from, v.begin() + to); };
    return {cut(high), cut(low), cut(close)};
  }
};

// Prices rounded to quarters, so windows often hold equal highs and lows.
Bars make_bars(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_int_distribution<int> spread(0, 4);
  Bars b;
  double c = 100.0;
  for (std::size_t i = 0; i < n; ++i) {
    c = std::round((c + step(rng)) * 4.0) / 4.0;
    b.close.push_back(c);
    b.high.push_back(c + 0.25 * spread(rng));
    b.low.push_back(c - 0.25 * spread(rng));
  }
  return b;
}

// The oscillator restated from its definition: raw %K from bar Kp + 1 over
// the Kp bars ending there, then plain means recomputed at every bar.
struct Reference {
  std::vector<double> k, d;
};
Reference reference(const Bars& b, std::size_t kp, std::size_t ks, std::size_t dp) {
  const std::size_t n = b.close.size();
  std::vector<double> raw(n, NaN), k(n, NaN);
  Reference r;
  for (std::size_t t = kp + 1; t < n; ++t) {
    const double ll = *std::min_element(b.low.begin() + (t + 1 - kp), b.low.begin() + t + 1);
    const double hh = *std::max_element(b.high.begin() + (t + 1 - kp), b.high.begin() + t + 1);
    raw[t] = hh == ll ? 0.0 : std::clamp((b.close[t] - ll) * 100.0 / (hh - ll), 0.0, 100.0);
    if (t < kp + ks) continue;
    double s = 0.0;
    for (std::size_t j = t + 1 - ks; j <= t; ++j) s += raw[j];
    k[t] = s / static_cast<double>(ks);
    r.k.push_back(k[t]);
    if (t < kp + ks + dp) continue;
    double sd = 0.0;
    for (std::size_t j = t + 1 - dp; j <= t; ++j) sd += k[j];
    r.d.push_back(sd / static_cast<double>(dp));
  }
  return r;
}

void expect_near_all(std::span<const double> got, std::span<const double> want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "at " << i;
}

void expect_bits(std::span<const double> a, std::span<const double> b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    EXPECT_EQ(a[i], b[i]) << "at " << i;
  }
}

std::array<double, 3> opts(double kp, double ks, double dp) { return {kp, ks, dp}; }

// Periods on both sides of every scan switch: one-series 4/5 and 29/30,
// lanes 14/15.
const std::vector<std::array<double, 3>> kOptionSets = {
    {1, 1, 1}, {2, 3, 1}, {4, 1, 3}, {5, 3, 3}, {14, 3, 3}, {15, 2, 4}, {29, 5, 2}, {30, 3, 3}, {31, 1, 1}};

}  // namespace

// ---------------------------------------------------------------------------
// One series

TEST(StochIndicator, MatchesDefinitionAcrossScanWidths) {
  const Bars b = make_bars(160, 1);
  for (const auto& o : kOptionSets) {
    SCOPED_TRACE(testing::Message() << o[0] << "," << o[1] << "," << o[2]);
    auto r = stoch::indicator(b.inputs(), o);
    ASSERT_TRUE(r.has_value());
    const Reference want = reference(b, std::size_t(o[0]), std::size_t(o[1]), std::size_t(o[2]));
    expect_near_all(r->outputs[0], want.k);
    expect_near_all(r->outputs[1], want.d);
  }
}

TEST(StochIndicator, LengthsAndShortestInput) {
  const Bars b = make_bars(40, 2);
  auto r = stoch::indicator(b.inputs(), opts(14, 3, 3));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->outputs[0].size(), 40u - 17);
  EXPECT_EQ(r->outputs[1].size(), 40u - 20);
  EXPECT_EQ(stoch::output_length(40, stoch::Periods::from(opts(14, 3, 3))), (std::pair<std::uint64_t, std::uint64_t>(23, 20)));

  // Kp + Ks + Dp + 1 bars: one stoch_d, Dp + 1 stoch_k; one bar fewer is refused.
  const Bars shortest = b.slice(0, 21);
  auto s = stoch::indicator(shortest.inputs(), opts(14, 3, 3));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->outputs[0].size(), 4u);
  EXPECT_EQ(s->outputs[1].size(), 1u);
  EXPECT_EQ(stoch::indicator(b.slice(0, 20).inputs(), opts(14, 3, 3)).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(stoch::indicator(b.slice(0, 0).inputs(), opts(14, 3, 3)).error(), IndicatorError::NotEnoughData);
}

TEST(StochIndicator, ErrorsInOrder) {
  const Bars b = make_bars(40, 3);
  const Bars shorter = b.slice(0, 5);
  struct Case {
    std::array<double, 3> options;
    Inputs<3> inputs;
    IndicatorError error;
  };
  const std::vector<double> low_short(b.low.begin(), b.low.end() - 1);
  const Case cases[] = {
      {opts(14, 0.5, 3), b.inputs(), IndicatorError::InvalidOptions},
      {opts(-1, 3, 3), b.inputs(), IndicatorError::InvalidOptions},
      {opts(14, 3, NaN), b.inputs(), IndicatorError::InvalidOptions},
      {opts(NaN, 3, 3), shorter.inputs(), IndicatorError::InvalidOptions},  // options before lengths
      {opts(1e300, 3, 3), b.inputs(), IndicatorError::NotEnoughData},
      {opts(14, 3, 3), {b.high, low_short, b.close}, IndicatorError::InvalidInputs},
      {opts(14, 3, 3), {shorter.high, b.low, b.close}, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) EXPECT_EQ(stoch::indicator(c.inputs, c.options).error(), c.error);
  EXPECT_EQ(stoch::min_data(opts(14, 3, 3)), 21u);
  EXPECT_EQ(stoch::min_data(opts(0, 0, 0)), 1u);
  EXPECT_EQ(stoch::min_data(opts(1e300, 3, 3)), std::numeric_limits<std::uint64_t>::max());
}

TEST(StochIndicator, FractionalOptionsNeverOverrunTheOutputs) {
  const Bars b = make_bars(30, 4);
  auto whole = stoch::indicator(b.inputs(), opts(14, 3, 3));
  ASSERT_TRUE(whole.has_value());
  // Parts adding up below 1: the same call as (14, 3, 3), state included.
  auto small = stoch::indicator(b.inputs(), opts(14.3, 3.2, 3.4));
  ASSERT_TRUE(small.has_value());
  expect_bits(small->outputs[0], whole->outputs[0]);
  expect_bits(small->outputs[1], whole->outputs[1]);
  EXPECT_EQ(json::to_json(small->state), json::to_json(whole->state));
  // Parts adding up to 2: the shortest series follows the truncated sum 22
  // (23 bars), the outputs follow the counts the calculation runs on.
  EXPECT_EQ(stoch::min_data(opts(14.9, 3.9, 3.2)), 23u);
  EXPECT_EQ(stoch::indicator(b.slice(0, 22).inputs(), opts(14.9, 3.9, 3.2)).error(), IndicatorError::NotEnoughData);
  auto big = stoch::indicator(b.slice(0, 23).inputs(), opts(14.9, 3.9, 3.2));
  ASSERT_TRUE(big.has_value());
  auto same = stoch::indicator(b.slice(0, 23).inputs(), opts(14, 3, 3));
  expect_bits(big->outputs[0], same->outputs[0]);
  expect_bits(big->outputs[1], same->outputs[1]);
}

TEST(StochIndicator, WorkedEdges) {
  Bars b = make_bars(30, 5);
  // k_slow = d_period = 1: stoch_k is raw %K, stoch_d is stoch_k.
  auto one = stoch::indicator(b.inputs(), opts(5, 1, 1));
  ASSERT_TRUE(one.has_value());
  const Reference raw = reference(b, 5, 1, 1);
  expect_near_all(one->outputs[0], raw.k);
  expect_bits(std::vector<double>(one->outputs[0].begin() + 1, one->outputs[0].end()), one->outputs[1]);

  // Bars 0 and 1, and the closes of bars 2 .. Kp, never reach an output.
  Bars changed = b;
  changed.high[0] = 1e6, changed.low[1] = -1e6, changed.close[0] = 7.0;
  for (std::size_t t = 2; t <= 5; ++t) changed.close[t] = -3.0;
  auto same = stoch::indicator(changed.inputs(), opts(5, 1, 1));
  expect_bits(same->outputs[0], one->outputs[0]);

  // A flat window (its range exactly 0) gives 0, whatever its close; a
  // close outside its window's range is brought within [0, 100].
  Bars flat{std::vector<double>(12, 10.0), std::vector<double>(12, 10.0), std::vector<double>(12, 10.0)};
  flat.close[11] = 10.5;
  auto f = stoch::indicator(flat.inputs(), opts(3, 1, 1));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->outputs[0][f->outputs[0].size() - 2], 0.0);
  EXPECT_EQ(f->outputs[0].back(), 0.0);
  Bars outside = flat;
  outside.high[11] = 11.0;
  outside.close[10] = 12.0;
  outside.close[11] = 9.0;
  auto o = stoch::indicator(outside.inputs(), opts(3, 1, 1));
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->outputs[0][o->outputs[0].size() - 2], 0.0);  // a flat window: 10, 10, 10
  EXPECT_EQ(o->outputs[0].back(), 0.0);                     // 9 below the lowest low 10
}

TEST(StochIndicator, TiesGoToTheNewerBar) {
  // Lows 5 at bars 3 and 5, period 4: the minimum stays until bar 5 leaves
  // the window (bar 9), not bar 3 (bar 7).
  Bars b{std::vector<double>(12, 20.0), {9, 9, 9, 5, 9, 5, 9, 9, 9, 9, 9, 9}, std::vector<double>(12, 10.0)};
  auto r = stoch::indicator(b.inputs(), opts(4, 1, 1));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->state.state.min_state.min, 9.0);
  auto upto8 = stoch::indicator(b.slice(0, 9).inputs(), opts(4, 1, 1));
  EXPECT_EQ(upto8->state.state.min_state.min, 5.0);
  EXPECT_EQ(upto8->state.state.min_state.trail, 3u);
}

TEST(StochStreaming, PiecesEqualOneWholeCall) {
  const Bars b = make_bars(220, 6);
  for (const auto& o : kOptionSets) {
    SCOPED_TRACE(testing::Message() << o[0] << "," << o[1] << "," << o[2]);
    auto whole = stoch::indicator(b.inputs(), o);
    const std::size_t first = stoch::min_data(o) + 3;
    auto part = stoch::indicator(b.slice(0, first).inputs(), o);
    ASSERT_TRUE(part.has_value());
    std::vector<double> k(part->outputs[0].begin(), part->outputs[0].end());
    std::vector<double> d(part->outputs[1].begin(), part->outputs[1].end());
    std::mt19937 rng(11);
    for (std::size_t pos = first; pos < b.close.size();) {
      const std::size_t m = std::min<std::size_t>(1 + rng() % 23, b.close.size() - pos);
      auto out = part->state.batch_indicator(b.slice(pos, pos + m).inputs());
      ASSERT_TRUE(out.has_value());
      ASSERT_EQ((*out)[0].size(), m);
      k.insert(k.end(), (*out)[0].begin(), (*out)[0].end());
      d.insert(d.end(), (*out)[1].begin(), (*out)[1].end());
      pos += m;
    }
    expect_bits(k, whole->outputs[0]);
    expect_bits(d, whole->outputs[1]);
    EXPECT_EQ(json::to_json(part->state), json::to_json(whole->state));
  }
}

TEST(StochStreaming, RefusedBatchLeavesStateAndNaNCarriesOn) {
  const Bars b = make_bars(40, 7);
  auto r = stoch::indicator(b.inputs(), opts(5, 3, 3));
  const std::string before = json::to_json(r->state);
  const std::vector<double> one{1.0}, two{1.0, 2.0}, none;
  EXPECT_EQ(r->state.batch_indicator({none, none, none}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(r->state.batch_indicator({two, one, two}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(r->state), before);

  // A NaN close makes stoch_k NaN while its raw value is in the ring (bars
  // 30 .. 32, cells 22 .. 24) and stoch_d while such a stoch_k is in its ring
  // (bars 30 .. 34, cells 19 .. 23); then each sum is summed afresh.
  Bars poisoned = b;
  poisoned.close[30] = NaN;
  auto p = stoch::indicator(poisoned.inputs(), opts(5, 3, 3));
  ASSERT_TRUE(p);
  for (std::size_t i = 0; i < p->outputs[0].size(); ++i)
    EXPECT_EQ(std::isnan(p->outputs[0][i]), i >= 22 && i <= 24) << i;
  for (std::size_t i = 0; i < p->outputs[1].size(); ++i)
    EXPECT_EQ(std::isnan(p->outputs[1][i]), i >= 19 && i <= 23) << i;
  // The saved state holds numbers again and continues as a whole call does.
  const std::string text = json::to_json(p->state);
  EXPECT_EQ(text.find("null"), std::string::npos);
  auto read = json::from_json<stoch::IndicatorState>(text);
  ASSERT_TRUE(read.has_value());
  auto more = read->batch_indicator(make_bars(5, 8).inputs());
  for (double v : (*more)[1]) EXPECT_FALSE(std::isnan(v));
}

// ---------------------------------------------------------------------------
// Saved form

TEST(StochJson, FormAndRoundTrip) {
  const Bars b = make_bars(30, 9);
  auto r = stoch::indicator(b.slice(0, 10).inputs(), opts(2, 3, 2));
  ASSERT_TRUE(r.has_value());
  const std::string text = json::to_json(r->state);
  EXPECT_EQ(text.rfind("{\"state\":{\"prev_k\":{\"vals\":[", 0), 0u) << text;
  EXPECT_NE(text.find("],\"multipliers\":[0.3333333333333333,0.5],\"k_period\":2}"), std::string::npos) << text;
  auto back = json::from_json<stoch::IndicatorState>(text);
  ASSERT_TRUE(back.has_value());
  auto a = r->state.batch_indicator(b.slice(10, 30).inputs());
  auto c = back->batch_indicator(b.slice(10, 30).inputs());
  expect_bits((*a)[0], (*c)[0]);
  expect_bits((*a)[1], (*c)[1]);
}

TEST(StochJson, ReaderMessages) {
  const Bars b = make_bars(12, 10);
  auto r = stoch::indicator(b.inputs(), opts(2, 2, 2));
  const std::string text = json::to_json(r->state);
  const std::string state = text.substr(9, text.find(",\"high\"") - 9);
  const std::string high = "[" + std::to_string(b.high[10]) + "," + std::to_string(b.high[11]) + "]";
  struct Case {
    std::string text;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {"{\"k_period\":2,\"extra\":[1,{}],\"multipliers\":[0.5,0.5],\"low\":" + high + ",\"high\":" + high +
           ",\"state\":" + state + "}",
       ""},
      {"[" + state + "," + high + "," + high + ",[0.5,0.5],2]", ""},
      {"{\"state\":" + state + ",\"high\":" + high + ",\"low\":" + high + ",\"multipliers\":[0.5,0.5]}",
       "missing field `k_period`"},
      {"[" + state + "," + high + "," + high + ",[0.5,0.5]]",
       "invalid length 4, expected struct IndicatorState with 5 elements"},
      {"{\"state\":" + state + ",\"high\":" + high + ",\"low\":" + high +
           ",\"multipliers\":[0.5,0.5],\"k_period\":3}",
       "`high` holds 2 values, expected `k_period` = 3"},
      {"{\"state\":" + state + ",\"high\":" + high + ",\"low\":[1],\"multipliers\":[0.5,0.5],\"k_period\":2}",
       "`low` holds 1 values"},
      {"{\"state\":" + state + ",\"high\":[],\"low\":[],\"multipliers\":[0.5,0.5],\"k_period\":0}",
       "`k_period` must be at least 1"},
      {"{\"state\":" + state + ",\"high\":" + high + ",\"low\":" + high + ",\"multipliers\":[0.5],\"k_period\":2}",
       "invalid length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = json::from_json<stoch::IndicatorState>(c.text);
    if (c.message.empty()) {
      EXPECT_TRUE(got.has_value()) << got.error().message;
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_NE(got.error().message.find(c.message), std::string::npos) << got.error().message;
      EXPECT_NE(got.error().message.find(" at line 1 column "), std::string::npos);
    }
  }
  const std::string dup = state.substr(0, state.size() - 1) + ",\"k_sum\":1}";
  auto d = json::from_json<stoch::IndicatorState>("{\"state\":" + dup + "}");
  ASSERT_FALSE(d.has_value());
  EXPECT_NE(d.error().message.find("duplicate field `k_sum`"), std::string::npos) << d.error().message;
}

TEST(StochJson, RefusesStatesTheStepWouldOverrun) {
  const Bars b = make_bars(20, 12);
  auto r = stoch::indicator(b.inputs(), opts(4, 3, 2));
  using Edit = void (*)(stoch::IndicatorState&);
  struct Case {
    const char* what;
    Edit edit;
    const char* message;
  };
  const Case cases[] = {
      {"min trail at the period", [](stoch::IndicatorState& s) { s.state.min_state.trail = 4; }, "min trail 4"},
      {"max trail past it", [](stoch::IndicatorState& s) { s.state.max_state.trail = 99; }, "max trail 99"},
      {"ring not full", [](stoch::IndicatorState& s) { s.state.prev_k.count = 1; }, "`prev_k` must be a full ring"},
      // Two slots and capacity 1 is a valid mirror layout, never a ring.
      {"mirror-shaped ring",
       [](stoch::IndicatorState& s) {
         s.state.prev_d.capacity = 1, s.state.prev_d.count = 1, s.state.prev_d.index = 0, s.state.prev_d.prev_idx = 0;
       },
       "`prev_d` must be a full ring"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stoch::IndicatorState broken = r->state;
    c.edit(broken);
    auto got = json::from_json<stoch::IndicatorState>(json::to_json(broken));
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().message.find(c.message), std::string::npos) << got.error().message;
  }
}

// ---------------------------------------------------------------------------
// Lane states

namespace {
namespace si = indicators::simd_indicators;
namespace stoch_simd = si::stoch_simd;

// A full ring of `cap` slots standing at `index`, its values base, base + 1,
// ... oldest first.
stoch::Ring ring_at(std::uint64_t cap, std::uint64_t index, double base) {
  stoch::Ring r = stoch::Ring::new_ring(cap);
  for (std::uint64_t j = 0; j < cap + index; ++j) r.push(base + double(j));
  return r;
}
}  // namespace

// A run's rings (lanes of one capacity interleaved, of two capacities a row
// each): every push gives back the value leaving that lane's ring, and every
// ring comes back laid out as the same pushes leave the one-series ring.
TEST(StochLaneStates, RunRingsLeaveAndComeBackAsTheOneSeriesRings) {
  struct Case {
    std::uint64_t cap0, index0, cap1, index1;
    std::size_t pushes;
  };
  for (const Case& c : {Case{5, 0, 5, 3, 12}, Case{5, 4, 5, 1, 3}, Case{3, 2, 5, 4, 11}, Case{1, 0, 7, 6, 9},
                        Case{4, 2, 4, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.cap0 << "@" << c.index0 << ", " << c.cap1 << "@" << c.index1);
    stoch::Ring a = ring_at(c.cap0, c.index0, 10), b = ring_at(c.cap1, c.index1, 20);
    std::array<stoch::Ring, 2> want{a, b};
    stoch_simd::Rings<2> rings({&a, &b});
    auto hot = rings.start();
    for (std::size_t n = 0; n < c.pushes; ++n) {
      const double v0 = 100.0 + double(n), v1 = -0.0 - double(n);
      const si::Lanes<2> leaving = rings.push(hot, si::Lanes<2>{{si::v2d{v0, v1}}});
      EXPECT_EQ(leaving[0], want[0].vals[want[0].index]) << n;
      EXPECT_EQ(leaving[1], want[1].vals[want[1].index]) << n;
      want[0].push(v0);
      want[1].push(v1);
    }
    rings.write_back({&a, &b}, c.pushes);
    EXPECT_EQ(json::to_json(a), json::to_json(want[0]));
    EXPECT_EQ(json::to_json(b), json::to_json(want[1]));
  }
  // A lone lane.
  stoch::Ring one = ring_at(4, 1, 0), want = one;
  stoch_simd::Rings<1> rings({&one});
  auto hot = rings.start();
  for (double v : {7.0, 8.0, 9.0, 10.0, 11.0}) {
    EXPECT_EQ(rings.push(hot, si::Lanes<1>::splat(v))[0], want.vals[want.index]);
    want.push(v);
  }
  rings.write_back({&one}, 5);
  EXPECT_EQ(json::to_json(one), json::to_json(want));
}

namespace {

// K states whose rings stand at different places, and whose sums and
// trackers differ lane by lane.
template <std::size_t K>
std::array<stoch::State, K> distinct_states() {
  std::array<stoch::State, K> s;
  for (std::size_t l = 0; l < K; ++l) {
    s[l].prev_k = ring_at(5, (3 * l) % 5, 10.0 * double(l));
    s[l].prev_d = ring_at(3, (l + 1) % 3, -10.0 * double(l));
    s[l].min_state = {1.0 - double(l), l};
    s[l].max_state = {9.0 + double(l), l + 1};
    s[l].k_sum = 1.5 + double(l);
    s[l].d_sum = -0.25 * double(l);
  }
  return s;
}

template <std::size_t K>
void asset_record_gathers_and_scatters() {
  SCOPED_TRACE(K);
  using Record = stoch_simd::assets::SimdState<K>;
  const std::array<stoch::State, K> before = distinct_states<K>();
  std::array<stoch::State, K> states = before;
  std::array<stoch::State*, K> refs;
  for (std::size_t l = 0; l < K; ++l) refs[l] = &states[l];

  // Gathered: one position, every lane oldest first from slot 0.
  const Record r = Record::make(refs);
  EXPECT_EQ(r.prev_k.index, 0u);
  EXPECT_EQ(r.prev_k.prev_idx, 4u);
  EXPECT_EQ(r.prev_k.count, 5u);
  EXPECT_EQ(r.prev_d.prev_idx, 2u);
  for (std::size_t l = 0; l < K; ++l) {
    const std::vector<double> k = before[l].prev_k.to_ordered_vec(), d = before[l].prev_d.to_ordered_vec();
    for (std::size_t q = 0; q < 5; ++q) EXPECT_EQ(r.prev_k.vals[q][l], k[q]) << l;
    for (std::size_t q = 0; q < 3; ++q) EXPECT_EQ(r.prev_d.vals[q][l], d[q]) << l;
    EXPECT_EQ(r.min_state.extreme[l], before[l].min_state.min);
    EXPECT_EQ(r.max_state.trail[l], before[l].max_state.trail);
    EXPECT_EQ(r.k_sum[l], before[l].k_sum);
    EXPECT_EQ(r.d_sum[l], before[l].d_sum);
  }

  // Scattered with no bar between: lane l back into state l, its rings
  // laid out from slot 0, their values in the same order.
  r.write_states(refs);
  for (std::size_t l = 0; l < K; ++l) {
    EXPECT_EQ(states[l].prev_k.index, 0u);
    EXPECT_EQ(states[l].prev_k.prev_idx, 4u);
    EXPECT_EQ(states[l].prev_d.count, 3u);
    EXPECT_EQ(states[l].prev_k.to_ordered_vec(), before[l].prev_k.to_ordered_vec());
    EXPECT_EQ(states[l].prev_d.to_ordered_vec(), before[l].prev_d.to_ordered_vec());
    stoch_simd::relaid(states[l].prev_k, 5 + (3 * l) % 5);
    stoch_simd::relaid(states[l].prev_d, 3 + (l + 1) % 3);
    EXPECT_EQ(json::to_json(states[l]), json::to_json(before[l]));
  }

  // A broken group: one state too many is refused before anything is
  // built; with one too few the lanes present get their rings, sums and
  // maxima, then the call stops before any minimum.
  std::array<stoch::State, K + 1> more{};
  std::array<stoch::State*, K + 1> more_refs;
  for (std::size_t l = 0; l <= K; ++l) {
    more[l] = before[l % K];
    more_refs[l] = &more[l];
  }
  EXPECT_THROW(Record::make(more_refs), InternalFault);
  Record changed = Record::make(refs);
  changed.k_sum = changed.k_sum + 100.0;
  changed.min_state.extreme = changed.min_state.extreme - 100.0;
  changed.max_state.extreme = changed.max_state.extreme + 100.0;
  std::array<stoch::State, K> fewer = before;
  std::array<stoch::State*, K> fewer_refs;
  for (std::size_t l = 0; l < K; ++l) fewer_refs[l] = &fewer[l];
  EXPECT_THROW(changed.write_states(std::span<stoch::State* const>(fewer_refs.data(), K - 1)), InternalFault);
  for (std::size_t l = 0; l + 1 < K; ++l) {
    EXPECT_EQ(fewer[l].k_sum, before[l].k_sum + 100.0);
    EXPECT_EQ(fewer[l].max_state.max, before[l].max_state.max + 100.0);
    EXPECT_EQ(fewer[l].min_state.min, before[l].min_state.min);
    EXPECT_EQ(fewer[l].prev_k.index, 0u);
  }
  EXPECT_EQ(json::to_json(fewer[K - 1]), json::to_json(before[K - 1]));
}

// Over option sets every lane keeps its own rings, of its own capacities
// and at its own positions: gathered and scattered with no bar between,
// every state comes back as it was.
template <std::size_t K>
void option_record_gathers_and_scatters() {
  SCOPED_TRACE(K);
  using Record = stoch_simd::options::SimdState<K>;
  std::array<stoch::State, K> before = distinct_states<K>();
  for (std::size_t l = 0; l < K; ++l) {
    before[l].prev_k = ring_at(3 + l % 3, l % 3, double(l));
    before[l].prev_d = ring_at(1 + l % 4, 0, -double(l));
  }
  std::array<stoch::State, K> states = before;
  std::array<stoch::State*, K> refs;
  for (std::size_t l = 0; l < K; ++l) refs[l] = &states[l];
  const Record r = Record::make(refs);
  for (std::size_t l = 0; l < K; ++l) {
    EXPECT_EQ(r.prev_k.capacity[l], 3 + l % 3);
    EXPECT_EQ(r.prev_k.index[l], l % 3);
    EXPECT_EQ(r.prev_d.vals[l], before[l].prev_d.vals);
  }
  r.write_states(refs);
  for (std::size_t l = 0; l < K; ++l) EXPECT_EQ(json::to_json(states[l]), json::to_json(before[l]));
  std::array<stoch::State*, K + 1> more;
  for (std::size_t l = 0; l <= K; ++l) more[l] = refs[l % K];
  EXPECT_THROW(Record::make(more), InternalFault);
}

}  // namespace

// The lanes in lock step gather K states into one record (one ring
// position for all lanes over assets, a position per lane over option sets)
// and scatter it back.
TEST(StochLaneStates, RecordsGatherAndScatter) {
  asset_record_gathers_and_scatters<1>();
  asset_record_gathers_and_scatters<2>();
  asset_record_gathers_and_scatters<4>();
  asset_record_gathers_and_scatters<16>();
  option_record_gathers_and_scatters<1>();
  option_record_gathers_and_scatters<4>();
  option_record_gathers_and_scatters<16>();
}

// ---------------------------------------------------------------------------
// Batch frames

namespace {
namespace by_asset = indicators::simd_indicators::by_asset::stoch;
namespace by_option = indicators::simd_indicators::by_option::stoch;

// Both entry points over assets (the lanes in lock step through the
// engine, and each asset's own call) against each asset's one-series call:
// outputs and states, and each state saved, read back and continued over
// the bars its asset holds back. Assets of different lengths join the lane
// groups at different clocks.
template <std::size_t N>
void assets_equal_one_series(const std::array<double, 3>& o, unsigned seed, test::Shape shape) {
  constexpr std::size_t kMore = 9;  // bars each state continues over
  std::vector<test::Bars> data;
  std::array<Inputs<3>, N> assets;
  const std::size_t base = stoch::min_data(o) + kMore;
  for (std::size_t i = 0; i < N; ++i)
    data.push_back(test::shaped_bars(base + 13 * ((i * 7) % N), seed + unsigned(i), shape));
  for (std::size_t i = 0; i < N; ++i) assets[i] = data[i].hlc(0, data[i].size() - kMore);
  using Entry = decltype(&by_asset::indicator_by_assets<N>);
  for (const Entry entry : {&by_asset::indicator_by_assets<N>, &by_asset::indicator_by_assets_one_series<N>}) {
    auto r = entry(assets, o, std::nullopt);
    ASSERT_TRUE(r.has_value());
    for (std::size_t i = 0; i < N; ++i) {
      const std::string what = "asset " + std::to_string(i);
      auto one = stoch::indicator(assets[i], o);
      ASSERT_TRUE(one.has_value());
      test::expect_lane_is(*r, i, *one, what);
      test::expect_continues_as(r->states[i], one->state, data[i].hlc(data[i].size() - kMore), std::nullopt, what);
    }
  }
}

// Both entry points over option sets (the lanes in lock step through the
// engine; each set's own call, or the lanes over shared rows where two sets
// share their periods) against each set's one-series call over one series:
// outputs and states, and each state saved, read back and continued over the
// bars the series holds back. Sets of different warm-ups join the lane
// groups at different bars; lanes of one group differ in k_period, k_slow
// and d_period.
template <std::size_t N>
void options_equal_one_series(const std::vector<std::array<double, 3>>& table, unsigned seed, test::Shape shape) {
  constexpr std::size_t kMore = 9;
  std::array<std::array<double, 3>, N> sets;
  std::uint64_t need = 0;
  for (std::size_t i = 0; i < N; ++i) {
    sets[i] = table[(i * 5 + seed) % table.size()];
    need = std::max(need, stoch::min_data(sets[i]));
  }
  const test::Bars b = test::shaped_bars(need + 60 + kMore, seed, shape);
  const Inputs<3> in = b.hlc(0, b.size() - kMore);
  using Entry = decltype(&by_option::indicator_by_options<N>);
  for (const Entry entry : {&by_option::indicator_by_options<N>, &by_option::indicator_by_options_rows_or_one_series<N>}) {
    auto r = entry(in, sets, std::nullopt);
    ASSERT_TRUE(r.has_value());
    for (std::size_t i = 0; i < N; ++i) {
      const std::string what = "set " + std::to_string(i);
      auto one = stoch::indicator(in, sets[i]);
      ASSERT_TRUE(one.has_value());
      test::expect_lane_is(*r, i, *one, what);
      test::expect_continues_as(r->states[i], one->state, b.hlc(b.size() - kMore), std::nullopt, what);
    }
  }
}
}  // namespace

// Periods on both sides of the lanes' rescan switch (14/15) and of the
// one-series ones, period 1 and a long one; every shape of test::kShapes.
TEST(StochByAssets, EveryLaneIsTheOneSeriesCall) {
  std::vector<std::array<double, 3>> sets = kOptionSets;
  sets.push_back({13, 3, 3});
  sets.push_back({64, 4, 5});
  for (const auto& o : sets)
    for (const test::Shape shape : test::kShapes) {
      SCOPED_TRACE(testing::Message() << o[0] << "," << o[1] << "," << o[2] << ", " << test::name_of(shape));
      assets_equal_one_series<2>(o, 20, shape);
      assets_equal_one_series<4>(o, 30, shape);
      assets_equal_one_series<8>(o, 40, shape);
      assets_equal_one_series<16>(o, 50, shape);
    }
}

TEST(StochByOptions, EveryLaneIsTheOneSeriesCall) {
  std::vector<std::array<double, 3>> sets = kOptionSets;
  sets.push_back({13, 3, 3});
  sets.push_back({64, 4, 5});
  for (const test::Shape shape : test::kShapes)
    for (unsigned seed = 0; seed < 4; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << test::name_of(shape));
      options_equal_one_series<2>(sets, seed, shape);
      options_equal_one_series<4>(sets, seed, shape);
      options_equal_one_series<8>(sets, seed, shape);
      options_equal_one_series<16>(sets, seed, shape);
    }
}

TEST(StochByAssets, LengthsAndErrors) {
  const Bars a = make_bars(40, 60), b = make_bars(25, 61);
  auto r = by_asset::indicator_by_assets<2>({a.inputs(), b.inputs()}, opts(14, 3, 3));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->outputs[0][0].size(), 23u);
  EXPECT_EQ(r->outputs[0][1].size(), 20u);
  EXPECT_EQ(r->outputs[1][0].size(), 8u);
  EXPECT_EQ(r->outputs[1][1].size(), 5u);

  const Bars tiny = make_bars(10, 62);
  const std::vector<double> close_short(a.close.begin(), a.close.end() - 1);
  const Inputs<3> a_bad{a.high, a.low, close_short};
  const Inputs<3> tiny_bad{tiny.high, a.low, tiny.close};
  struct Case {
    std::array<Inputs<3>, 2> assets;
    std::array<double, 3> options;
    IndicatorError error;
  };
  const Case cases[] = {
      {{a_bad, tiny.inputs()}, opts(14, 3, 3), IndicatorError::InvalidInputs},  // asset 0 decides
      {{tiny_bad, a.inputs()}, opts(14, 3, 3), IndicatorError::NotEnoughData},  // length before equality
      {{a.inputs(), b.inputs()}, opts(14, 0.5, 3), IndicatorError::InvalidOptions},
      {{a.inputs(), tiny.inputs()}, opts(14, 0.5, 3), IndicatorError::NotEnoughData},  // lengths first
      {{tiny.inputs(), tiny.inputs()}, opts(14, 3, NaN), IndicatorError::InvalidOptions},
      {{a.inputs(), b.inputs()}, opts(1e300, 3, 3), IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(by_asset::indicator_by_assets<2>(c.assets, c.options).error(), c.error);
    EXPECT_EQ(by_asset::indicator_by_assets_one_series<2>(c.assets, c.options).error(), c.error);
  }
}

TEST(StochByOptions, LengthsAndErrors) {
  using Entry = decltype(&by_option::indicator_by_options<2>);
  const Entry entries[] = {&by_option::indicator_by_options<2>, &by_option::indicator_by_options_rows_or_one_series<2>};
  const Bars b = make_bars(30, 70);
  for (const Entry entry : entries) {
    auto r = entry(b.inputs(), {opts(14, 3, 3), opts(5, 3, 3)}, std::nullopt);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->outputs[0][0].size(), 13u);
    EXPECT_EQ(r->outputs[0][1].size(), 10u);
    EXPECT_EQ(r->outputs[1][0].size(), 22u);
    EXPECT_EQ(r->outputs[1][1].size(), 19u);

    // (14.9, 3.9, 3.2) needs 23 bars and writes the (14, 3, 3) cells, no more.
    const Bars s = b.slice(0, 23);
    auto f = entry(s.inputs(), {opts(14.9, 3.9, 3.2), opts(2, 2, 2)}, std::nullopt);
    ASSERT_TRUE(f.has_value());
    auto one = stoch::indicator(s.inputs(), opts(14, 3, 3));
    expect_bits(f->outputs[0][0], one->outputs[0]);
    expect_bits(f->outputs[0][1], one->outputs[1]);
  }

  const Bars shorter = b.slice(0, 20);
  const std::vector<double> low_short(b.low.begin(), b.low.end() - 1);
  struct Case {
    Inputs<3> inputs;
    std::array<double, 3> set1;
    IndicatorError error;
  };
  const Case cases[] = {
      {b.inputs(), opts(5, 0.5, 3), IndicatorError::InvalidOptions},
      {shorter.inputs(), opts(5, 0.5, 3), IndicatorError::NotEnoughData},  // (14, 3, 3) needs 21 bars
      {{b.high, low_short, b.close}, opts(5, 3, 3), IndicatorError::InvalidInputs},
      {b.inputs(), opts(5, 3, NaN), IndicatorError::InvalidOptions},
      {b.inputs(), opts(1e300, 3, 3), IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases)
    for (const Entry entry : entries)
      EXPECT_EQ(entry(c.inputs, {opts(14, 3, 3), c.set1}, std::nullopt).error(), c.error);
}

}  // namespace test_stochastic
