// Williams %R: the worked example, the one-series calculation against a
// brute-force restatement across scan widths, its errors and streaming, the
// saved form and its checks, and both batch frames against the one-series
// path, including the one place where the lanes decide differently.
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
#include "indicators/simd_indicators/willr_simd.hpp"
#include "indicators/willr.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

// Checks one calculation against a brute-force rule, then uses that calculation as the yardstick
// for streaming and for both batch frames. Outputs stand in a fixed order: the oscillator, the
// window minima, the window maxima. The oscillator starts one bar after the extremes, so for
// period P the indexes differ by one throughout. Returned states are compared as their JSON text,
// which covers the window, the extremes and their trails at once. The batch checks hold back the
// last bars of each series, compare lane and one-series call over the rest, then continue both
// states over the bars held back.
ORVIK_BATCH_FORMS(willr)

namespace orvik::indicators::simd_indicators::by_asset::willr {
// Names the assets entry that gives each asset its own one-series call, so the tests can hold it
// beside the lock-step entry, which has the plain name.
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::willr, indicator_by_assets_one_series)
}
namespace orvik::indicators::simd_indicators::by_option::willr {
// For option sets the extra name goes the other way round: here it is the lock-step path that
// needs a declaration of its own.
ORVIK_DECLARE_BY_OPTIONS_AS(::orvik::indicators::willr, indicator_by_options_lock_step)
}

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_williams {

using namespace orvik;
namespace willr = indicators::willr;
namespace by_asset = indicators::simd_indicators::by_asset::willr;
namespace by_option = indicators::simd_indicators::by_option::willr;
using indicator_types::Inputs;
using types::IndicatorError;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
// kAll is built from a span over this array, so the array has to live as long as kAll does; hence
// namespace scope for both.
const bool kBoth[] = {true, true};
// The first flag asks for the minima (outputs[1]), the second for the maxima (outputs[2]). The
// oscillator in outputs[0] has no flag.
const indicator_types::OptionalOutputs kAll = std::span<const bool>(kBoth);

// Three parallel series for one asset. Several tests shorten one of them on purpose to reach the
// length checks, so equal lengths are not an invariant here.
struct Bars {
  std::vector<double> high, low, close;
  Inputs<3> inputs() const { return {high, low, close}; }
  // Takes the half-open range [from, to) of each series. It needs from <= to <= the length of all
  // three; slice(0, 0) gives three empty series.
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
    // The running close itself is rounded, not just its copy. Quarters are exact in binary, so
    // adding or subtracting 0.25 steps rounds nothing and equal prices are equal to the bit.
    c = std::round((c + step(rng)) * 4.0) / 4.0;
    b.close.push_back(c);
    // A spread of 0 to 4 quarters puts the high at most 1.0 above the close, and the low likewise
    // below. Two zero draws make a bar with high == low, which gives period 1 its flat windows.
    b.high.push_back(c + 0.25 * spread(rng));
    b.low.push_back(c - 0.25 * spread(rng));
  }
  return b;
}

// Runs the one-series call, moves its outputs into out and returns its state, so a caller can go
// on streaming from it. It is for bars and periods the call accepts; the error tests call
// willr::indicator directly.
willr::IndicatorState run(const Bars& b, double period, indicator_types::Outputs& out,
                          indicator_types::OptionalOutputs flags = kAll) {
  auto r = willr::indicator(b.inputs(), {period}, flags);
  EXPECT_TRUE(r.has_value());
  out = std::move(r->outputs);
  return std::move(r->state);
}

// Comparing text makes a mismatch print both states in full, and it includes the trails, which
// differ when two paths choose different bars among equal extremes.
void expect_same_state(const willr::IndicatorState& a, const willr::IndicatorState& b) {
  EXPECT_EQ(json::to_json(a), json::to_json(b));
}

}  // namespace

TEST(WillrIndicator, WorkedExampleAndSplitRun) {
  // With period 3 the first extremes come at bar 2 and the first oscillator value at bar 3. There
  // the window's highs reach 13 and its lows 7, with close 10: (13 - 10) * 100 / 6 = 50. Bar 4
  // closes at 11.5: 1.5 * 100 / 6 = 25. At bar 5 the low of 7 has left, so 1.5 * 100 / 3 = 50.
  const Bars b{{10, 12, 11, 13, 12, 13}, {8, 9, 7, 10, 11, 10}, {9, 11, 8, 10, 11.5, 11.5}};
  indicator_types::Outputs out;
  const willr::IndicatorState s = run(b, 3.0, out);
  EXPECT_EQ(out[0], (std::vector<double>{50, 25, 50}));
  EXPECT_EQ(out[1], (std::vector<double>{7, 7, 7, 10}));
  EXPECT_EQ(out[2], (std::vector<double>{12, 13, 13, 13}));
  // A trail counts the bars since the extreme. The lows 10, 11, 10 hold their minimum twice and
  // the newer bar wins, so the trail is 0, not 2; the same goes for the two highs of 13.
  EXPECT_EQ(json::to_json(s),
            R"({"state":{"min_state":{"min":10.0,"trail":0},"max_state":{"max":13.0,"trail":0}},)"
            R"("high":[13.0,12.0,13.0],"low":[10.0,11.0,10.0],"period":3})");

  indicator_types::Outputs head;
  // Stopping after five bars leaves the minimum 7 at the oldest place of the window (trail 2). The
  // next bar pushes it out, so the continued call has to find the new minimum, 10, from the saved
  // window.
  willr::IndicatorState split = run(b.slice(0, 5), 3.0, head);
  EXPECT_EQ(head[0], (std::vector<double>{50, 25}));
  EXPECT_EQ(json::to_json(split),
            R"({"state":{"min_state":{"min":7.0,"trail":2},"max_state":{"max":13.0,"trail":1}},)"
            R"("high":[11.0,13.0,12.0],"low":[7.0,10.0,11.0],"period":3})");
  auto tail = split.batch_indicator(b.slice(5, 6).inputs(), kAll);
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ((*tail)[0], (std::vector<double>{50}));
  EXPECT_EQ((*tail)[1], (std::vector<double>{10}));
  EXPECT_EQ((*tail)[2], (std::vector<double>{13}));
  expect_same_state(split, s);
}

// Every scan path (single values, blocks of 4, blocks of 8) gives the
// window's extremes and the formula's value, ties included.
TEST(WillrIndicator, MatchesDefinitionAcrossScanWidths) {
  // 160 bars leave at least 119 oscillator values at the longest period, 41, so extremes enter and
  // leave the window many times at each width.
  const Bars b = make_bars(160, 3);
  for (double period : {1.0, 2.0, 13.0, 14.0, 24.0, 25.0, 29.0, 30.0, 41.0}) {
    SCOPED_TRACE(period);
    const std::size_t p = static_cast<std::size_t>(period);
    indicator_types::Outputs out;
    run(b, period, out);
    // The oscillator has n - P values and the extremes n - P + 1: for period 14, 146 and 147.
    ASSERT_EQ(out[0].size(), b.high.size() - p);
    ASSERT_EQ(out[1].size(), b.high.size() - p + 1);
    for (std::size_t t = p - 1; t < b.high.size(); ++t) {
      // The window ending at bar t is [t + 1 - p, t + 1). Adding 1 before subtracting p keeps the
      // unsigned index at 0 for the first window, where t - p would wrap.
      const double lo = *std::min_element(b.low.begin() + (t + 1 - p), b.low.begin() + (t + 1));
      const double hi = *std::max_element(b.high.begin() + (t + 1 - p), b.high.begin() + (t + 1));
      EXPECT_EQ(out[1][t + 1 - p], lo);
      EXPECT_EQ(out[2][t + 1 - p], hi);
      // The first full window has extremes but no oscillator value; going on would index out[0]
      // with t - p, which wraps here.
      if (t < p) continue;
      // The comparison below is exact, so the order of operations counts: multiplying by 100
      // before dividing can round differently from dividing first.
      const double q = ((hi - b.close[t]) * 100.0) / (hi - lo);
      // In a flat window q is 0 / 0, which is NaN, so the range is tested first and q is never
      // passed to min and max there.
      const double expected = hi - lo == 0.0 ? 0.0 : std::min(100.0, std::max(0.0, q));
      EXPECT_EQ(out[0][t - p], expected) << "bar " << t;
    }
  }
}

TEST(WillrIndicator, ErrorsInOrderAndSelections) {
  const Bars b = make_bars(20, 1);
  Bars short_close = b;
  // High and low keep 20 values and close has 19, so a period of 19 has enough bars by the high
  // and fails only when the lengths are compared.
  short_close.close.pop_back();
  const Bars tiny = b.slice(0, 3);
  struct Case {
    const Bars* bars;
    double period;
    IndicatorError error;
  };
  // The expected order is option, then amount of data, then equal lengths. Period 19 needs 20
  // bars, which the high has, so the short close is reported; period 20 needs 21 and fails before
  // that. Infinity and 1e20, which exceeds any 64-bit count, are treated as periods too long for
  // the data, while NaN is a bad option.
  const Case cases[] = {
      {&b, 0.5, IndicatorError::InvalidOptions},
      {&b, NaN, IndicatorError::InvalidOptions},
      {&tiny, NaN, IndicatorError::InvalidOptions},  // the option before the data
      {&b, 1e20, IndicatorError::NotEnoughData},
      {&b, Inf, IndicatorError::NotEnoughData},
      {&b, 20.0, IndicatorError::NotEnoughData},
      {&short_close, 19.0, IndicatorError::InvalidInputs},
      {&short_close, 20.0, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    auto r = willr::indicator(c.bars->inputs(), {c.period});
    ASSERT_FALSE(r.has_value()) << c.period;
    EXPECT_EQ(r.error(), c.error) << c.period;
  }

  // P + 1 bars: one willr value, two extremes; 14.9 runs as 14.
  auto one = willr::indicator(b.slice(0, 15).inputs(), {14.9}, kAll);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->outputs[0].size(), 1u);
  EXPECT_EQ(one->outputs[1].size(), 2u);
  EXPECT_EQ(one->state.period, 14u);

  const bool max_only[] = {false, true};
  // A list shorter than the number of optional outputs is allowed: the flag that is absent counts
  // as false, so the maxima stay empty.
  const bool min_only[] = {true};
  auto mx = willr::indicator(b.inputs(), {5.0}, std::span<const bool>(max_only));
  auto mn = willr::indicator(b.inputs(), {5.0}, std::span<const bool>(min_only));
  auto none = willr::indicator(b.inputs(), {5.0});
  EXPECT_TRUE(mx->outputs[1].empty());
  // 20 bars at period 5 give 20 - 5 + 1 = 16 extremes.
  EXPECT_EQ(mx->outputs[2].size(), 16u);
  EXPECT_EQ(mn->outputs[1].size(), 16u);
  EXPECT_TRUE(mn->outputs[2].empty());
  EXPECT_TRUE(none->outputs[1].empty() && none->outputs[2].empty());
}

TEST(WillrIndicator, FlatWindowAndPeriodOne) {
  const Bars flat{{5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}};
  indicator_types::Outputs out;
  run(flat, 2.0, out);
  EXPECT_EQ(out[0], (std::vector<double>{0, 0}));

  // With period 1 each window is a single bar, so the extremes must be the input series
  // themselves, while the oscillator still skips the first bar.
  const Bars b{{10, 12, 11}, {8, 9, 11}, {9, 12, 11}};
  run(b, 1.0, out);
  EXPECT_EQ(out[0], (std::vector<double>{0, 0}));  // close at the high; then a bar with high == low
  EXPECT_EQ(out[1], b.low);
  EXPECT_EQ(out[2], b.high);
}

TEST(WillrStreaming, PiecesEqualOneWholeCall) {
  const Bars b = make_bars(300, 5);
  for (double period : {1.0, 13.0, 14.0, 25.0, 29.0, 33.0}) {
    SCOPED_TRACE(period);
    indicator_types::Outputs whole;
    const willr::IndicatorState full = run(b, period, whole);
    const std::size_t p = static_cast<std::size_t>(period);
    indicator_types::Outputs out;
    // The first piece holds p + 7 bars, so its state already carries a full window and each later
    // bar yields one value of every output.
    willr::IndicatorState s = run(b.slice(0, p + 7), period, out);
    std::size_t at = p + 7;
    // The pieces grow as 1, 3, 7, 15 and so on, the last one cut to what remains. That covers
    // calls shorter than the window as well as calls that replace it entirely.
    for (std::size_t step = 1; at < b.high.size(); step = step * 2 + 1) {
      const std::size_t to = std::min(b.high.size(), at + step);
      auto r = s.batch_indicator(b.slice(at, to).inputs(), kAll);
      ASSERT_TRUE(r.has_value());
      for (std::size_t j = 0; j < to - at; ++j) {
        // Bar at + j of the series sits at index at + j - p in the oscillator line and one further
        // along in the extremes.
        EXPECT_EQ((*r)[0][j], whole[0][at - p + j]);
        EXPECT_EQ((*r)[1][j], whole[1][at - p + 1 + j]);
        EXPECT_EQ((*r)[2][j], whole[2][at - p + 1 + j]);
      }
      at = to;
    }
    expect_same_state(s, full);
  }
}

// A refused call must have checked its inputs before changing the state, so that the caller can go
// on with the same state and correct bars.
TEST(WillrStreaming, RefusedBatchLeavesStateUntouched) {
  const Bars b = make_bars(30, 2);
  indicator_types::Outputs out;
  willr::IndicatorState s = run(b, 5.0, out);
  const std::string before = json::to_json(s);
  const std::vector<double> empty;
  auto e = s.batch_indicator({empty, empty, empty});
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error(), IndicatorError::NotEnoughData);
  // High and low agree and only close is short, so the refusal shows that the third series is
  // compared too.
  const std::vector<double> two{1, 2}, one{1};
  auto u = s.batch_indicator({two, two, one});
  ASSERT_FALSE(u.has_value());
  EXPECT_EQ(u.error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(s), before);
}

TEST(WillrJson, ReaderMessagesAndRefusedStates) {
  // The maximum's trail of 2 points at the older of two equal highs. The reader accepts it and the
  // writer gives it back unchanged, although a calculation over these bars would have stored 0.
  const std::string good =
      R"({"state":{"min_state":{"min":10.0,"trail":0},"max_state":{"max":13.0,"trail":2}},)"
      R"("high":[13.0,12.0,13.0],"low":[10.0,11.0,10.0],"period":3})";
  auto ok = json::from_json<willr::IndicatorState>(good);
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  EXPECT_EQ(json::to_json(*ok), good);

  struct Case {
    std::string text;
    std::string message;
  };
  // Each text breaks one rule: the fields must be present, the period at least 1, both windows
  // exactly period long, and each trail below the period, so 2 is refused at period 2. The array
  // form is read by position, and three of its four elements are not enough.
  const Case cases[] = {
      {"{}", "missing field `state`"},
      {R"([{"min_state":[1.0,0],"max_state":[2.0,0]},[1.0],[1.0]])", "struct IndicatorState with 4 elements"},
      {"7", "struct IndicatorState"},
      {R"({"state":{"min_state":{"min":1.0,"trail":0},"max_state":{"max":2.0,"trail":0}},"high":[1.0],"low":[1.0],"period":0})",
       "`period` must be at least 1"},
      {R"({"state":{"min_state":{"min":1.0,"trail":0},"max_state":{"max":2.0,"trail":0}},"high":[1.0,2.0],"low":[1.0],"period":1})",
       "`high` holds 2 values"},
      {R"({"state":{"min_state":{"min":1.0,"trail":0},"max_state":{"max":2.0,"trail":0}},"high":[1.0,2.0],"low":[1.0],"period":2})",
       "`low` holds 1 values"},
      {R"({"state":{"min_state":{"min":1.0,"trail":2},"max_state":{"max":2.0,"trail":0}},"high":[1.0,2.0],"low":[1.0,2.0],"period":2})",
       "trail"},
      {R"({"state":{"min_state":{"min":1.0,"trail":0},"max_state":{"max":2.0,"trail":9}},"high":[1.0,2.0],"low":[1.0,2.0],"period":2})",
       "trail"},
      {R"({"state":{"min_state":{"min":true,"trail":0},"max_state":{"max":2.0,"trail":0}},"high":[1.0],"low":[1.0],"period":1})",
       "line 1"},
  };
  for (const Case& c : cases) {
    auto r = json::from_json<willr::IndicatorState>(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    // Only a part of the message is matched, so the position the reader adds to it does not have
    // to be spelled out in the table.
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
  }
}

namespace {

constexpr std::size_t kMore = 7;  // bars each state continues over

// A lane's outputs and state against the one-series call over its bars but
// the last kMore, and its state saved, read back and continued over those.
template <class Batch>
void expect_lane_matches(const Batch& r, std::size_t i, const test::Bars& bars, double period,
                         indicator_types::OptionalOutputs flags, const std::string& what) {
  // The subtraction below is unsigned, and the bars left after it must still satisfy the period.
  // Callers therefore need at least period + 1 + kMore bars.
  const std::size_t n = bars.size();
  auto one = willr::indicator(bars.hlc(0, n - kMore), {period}, flags);
  // ASSERT leaves only this helper; the caller's loop goes on, so one bad lane does not hide the
  // results of the others.
  ASSERT_TRUE(one.has_value());
  test::expect_lane_is(r, i, *one, what);
  test::expect_continues_as(r.states[i], one->state, bars.hlc(n - kMore), flags, what);
}

// Both entry points over assets: the lanes in lock step through the engine,
// and each asset's own call.
template <std::size_t N>
void expect_assets_match(const std::array<test::Bars, N>& assets, double period,
                         indicator_types::OptionalOutputs flags = kAll) {
  std::array<Inputs<3>, N> in;
  for (std::size_t i = 0; i < N; ++i) in[i] = assets[i].hlc(0, assets[i].size() - kMore);
  using Entry = decltype(&by_asset::indicator_by_assets<N>);
  // Both entries share one signature, so a single loop over function pointers puts them through
  // identical inputs and checks.
  for (const Entry entry : {&by_asset::indicator_by_assets<N>, &by_asset::indicator_by_assets_one_series<N>}) {
    auto r = entry(in, {period}, flags);
    ASSERT_TRUE(r.has_value());
    for (std::size_t i = 0; i < N; ++i) expect_lane_matches(*r, i, assets[i], period, flags, "asset " + std::to_string(i));
  }
}

// The frame over option sets, and the lanes in lock step through the engine
// for any sets (periods alike or not, mixed in a group).
template <std::size_t N>
void expect_options_match(const test::Bars& b, const std::array<std::array<double, 1>, N>& sets,
                          indicator_types::OptionalOutputs flags) {
  // All sets read the same bars, so the lanes differ only in period and thus in the bar at which
  // each one starts.
  const Inputs<3> in = b.hlc(0, b.size() - kMore);
  using Entry = decltype(&by_option::indicator_by_options<N>);
  for (const Entry entry : {&by_option::indicator_by_options<N>, &by_option::indicator_by_options_lock_step<N>}) {
    auto r = entry(in, sets, flags);
    ASSERT_TRUE(r.has_value());
    for (std::size_t i = 0; i < N; ++i)
      expect_lane_matches(*r, i, b, sets[i][0], flags, "set " + std::to_string(i) + ", period " + std::to_string(sets[i][0]));
  }
}

template <std::size_t N>
std::array<test::Bars, N> shaped_assets(std::size_t base, unsigned seed, test::Shape shape) {
  // 5 shares no factor with the lane counts used here, so (i * 5) % N takes each value once and no
  // two assets have the same length. For N = 8 the additions are 0, 35, 14, 49, 28, 7, 42, 21,
  // which keeps the lengths out of caller order.
  std::array<test::Bars, N> a;
  for (std::size_t i = 0; i < N; ++i) a[i] = test::shaped_bars(base + 7 * ((i * 5) % N), seed + unsigned(i), shape);
  return a;
}

}  // namespace

namespace {

// Checks the step between separate states and the record holding one field for K lanes: gather
// through pointers, change the extremes, scatter back.
template <std::size_t K>
void record_gathers_and_scatters() {
  SCOPED_TRACE(K);
  using Record = indicators::simd_indicators::willr_simd::SimdState<K>;
  std::array<willr::State, K> before, states;
  std::array<willr::State*, K> refs;
  // Values differ by lane and by field, so a swapped lane or a mixed-up field shows. Lane 3 has
  // minimum -3 with trail 3 and maximum 13 with trail 6.
  for (std::size_t l = 0; l < K; ++l) {
    before[l].min_state = {-double(l), l};
    before[l].max_state = {10.0 + double(l), 2 * l};
    states[l] = before[l];
    refs[l] = &states[l];
  }
  Record r = Record::make(refs);
  for (std::size_t l = 0; l < K; ++l) {
    EXPECT_EQ(r.min_state.extreme[l], -double(l));
    EXPECT_EQ(r.min_state.trail[l], l);
    EXPECT_EQ(r.max_state.extreme[l], 10.0 + double(l));
    EXPECT_EQ(r.max_state.trail[l], 2 * l);
  }
  // Only the extremes change, so a scatter that failed to write them would leave the old values
  // and be caught below, while the maximum's trail must come back as it was.
  r.min_state.extreme = r.min_state.extreme - 1.0;
  r.max_state.extreme = r.max_state.extreme + 1.0;
  r.write_states(refs);
  for (std::size_t l = 0; l < K; ++l) {
    EXPECT_EQ(states[l].min_state.min, before[l].min_state.min - 1.0);
    EXPECT_EQ(states[l].max_state.max, before[l].max_state.max + 1.0);
    EXPECT_EQ(states[l].max_state.trail, before[l].max_state.trail);
  }
  // One state too few: the gather stops; the scatter writes the minima of
  // the states present, then stops before any maximum.
  const std::span<willr::State* const> fewer(refs.data(), K - 1);
  EXPECT_THROW(Record::make(fewer), InternalFault);
  // The first scatter has already changed the states, so they are reset to tell what the short one
  // writes. Array assignment copies in place, so the pointers in refs still refer to these
  // elements.
  states = before;
  EXPECT_THROW(r.write_states(fewer), InternalFault);
  // Writing the bound as l + 1 < K leaves out the last state, which the short list lacks. For K =
  // 1 the list is empty and the loop does not run.
  for (std::size_t l = 0; l + 1 < K; ++l) {
    EXPECT_EQ(states[l].min_state.min, before[l].min_state.min - 1.0);
    EXPECT_EQ(states[l].max_state.max, before[l].max_state.max);
  }
}

}  // namespace

TEST(WillrLaneStates, RecordGathersAndScatters) {
  record_gathers_and_scatters<1>();
  record_gathers_and_scatters<2>();
  record_gathers_and_scatters<4>();
  record_gathers_and_scatters<16>();
}

// Periods on both sides of the lanes' rescan switch (14/15) and of the
// one-series ones (13/14, 24/25), period 1 and long ones; assets of
// different lengths, which join the lane groups at different clocks; every
// shape of test::kShapes.
TEST(WillrByAssets, EveryLaneIsTheOneSeriesCall) {
  const bool max_only[] = {false, true};
  for (double period : {1.0, 2.0, 13.0, 14.0, 15.0, 24.0, 25.0, 31.0, 70.0})
    for (const test::Shape shape : test::kShapes) {
      SCOPED_TRACE(testing::Message() << "period " << period << ", " << test::name_of(shape));
      // After the bars held back are taken off, the shortest asset still has period + 30 bars, so
      // each lane produces values at every period in the list.
      const std::size_t base = static_cast<std::size_t>(period) + kMore + 30;
      expect_assets_match<2>(shaped_assets<2>(base, 1, shape), period);
      // The flag choice changes with the lane count: maxima alone here, none for 8 lanes, both for
      // 2 and 16.
      expect_assets_match<4>(shaped_assets<4>(base + 40, 3, shape), period, std::span<const bool>(max_only));
      expect_assets_match<8>(shaped_assets<8>(base, 5, shape), period, std::nullopt);
      expect_assets_match<16>(shaped_assets<16>(base + 10, 10, shape), period);
    }
}

TEST(WillrByOptions, EveryLaneIsTheOneSeriesCall) {
  const bool max_only[] = {false, true};
  for (const test::Shape shape : test::kShapes) {
    SCOPED_TRACE(test::name_of(shape));
    // 160 bars less the 7 held back leave 153, more than twice the longest period used below, 70.
    const test::Bars b = test::shaped_bars(160, 9, shape);
    expect_options_match<2>(b, {{{5.0}, {10.0}}}, kAll);
    expect_options_match<2>(b, {{{15.0}, {15.0}}}, kAll);
    expect_options_match<4>(b, {{{20.0}, {5.0}, {10.0}, {1.0}}}, std::span<const bool>(max_only));
    expect_options_match<8>(b, {{{14.0}, {15.0}, {2.0}, {40.0}, {14.0}, {3.0}, {29.0}, {30.0}}}, std::nullopt);
    // One array gives all 16 lanes the same period; the other repeats eight periods twice, so
    // short and long windows and both sides of the rescan limits meet in one call.
    std::array<std::array<double, 1>, 16> same, mixed;
    same.fill({16.0});
    for (std::size_t i = 0; i < 16; ++i) mixed[i] = {double(std::array{1, 13, 14, 15, 24, 25, 70, 14}[i % 8])};
    expect_options_match<16>(b, same, kAll);
    expect_options_match<16>(b, mixed, kAll);
  }
}

TEST(WillrByAssets, ErrorsInOrder) {
  const Bars b = make_bars(30, 1);
  Bars low_short = b;
  low_short.low.pop_back();
  const Bars short_asset = b.slice(0, 10);
  const Bars empty = b.slice(0, 0);
  struct Case {
    const Bars* first;
    const Bars* second;
    double period;
    IndicatorError error;
  };
  // Unlike the one-series call, these frames look at the data first. A period of 0.5 with an empty
  // second asset gives NotEnoughData, and the same period with full assets gives InvalidOptions.
  // In the first row asset 0 has 30 highs, enough for period 14, but only 29 lows; that is
  // reported before asset 1's ten bars are.
  const Case cases[] = {
      {&low_short, &short_asset, 14.0, IndicatorError::InvalidInputs},  // asset 0 decides
      {&b, &b, 0.5, IndicatorError::InvalidOptions},
      {&b, &empty, 0.5, IndicatorError::NotEnoughData},  // the data before the option
      {&b, &b, NaN, IndicatorError::InvalidOptions},
      {&b, &b, 1e300, IndicatorError::NotEnoughData},
      {&b, &b, Inf, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    for (const auto entry : {&by_asset::indicator_by_assets<2>, &by_asset::indicator_by_assets_one_series<2>}) {
      auto r = entry({c.first->inputs(), c.second->inputs()}, {c.period}, std::nullopt);
      ASSERT_FALSE(r.has_value()) << c.period;
      EXPECT_EQ(r.error(), c.error) << c.period;
    }
  }
}

TEST(WillrByOptions, ErrorsInOrder) {
  const Bars b = make_bars(30, 1);
  Bars low_short = b;
  low_short.low.pop_back();
  const Bars three = b.slice(0, 3);
  struct Case {
    const Bars* bars;
    double first, second;
    IndicatorError error;
  };
  // The longest need counts across the sets: 40 asks for 41 bars and fails on 30, whichever set
  // holds it. Three bars are too few for period 5, and that outranks the bad 0.5 in the first set.
  const Case cases[] = {
      {&b, 5.0, 40.0, IndicatorError::NotEnoughData},
      {&three, 0.5, 5.0, IndicatorError::NotEnoughData},  // the data before the option
      {&b, 0.5, 5.0, IndicatorError::InvalidOptions},
      {&b, NaN, 5.0, IndicatorError::InvalidOptions},
      {&b, 1e300, 5.0, IndicatorError::NotEnoughData},
      {&low_short, 5.0, 10.0, IndicatorError::InvalidInputs},
  };
  for (const Case& c : cases) {
    for (const auto entry : {&by_option::indicator_by_options<2>, &by_option::indicator_by_options_lock_step<2>}) {
      auto r = entry(c.bars->inputs(), {{{c.first}, {c.second}}}, std::nullopt);
      ASSERT_FALSE(r.has_value()) << c.first;
      EXPECT_EQ(r.error(), c.error) << c.first;
    }
  }
}

// A window whose every low lies above every high is not flat (its range is
// not 0): every path gives the quotient, brought within [0, 100]; a flat
// window gives 0 on every path.
TEST(WillrLanes, InvertedAndFlatWindowsOnEveryPath) {
  const Bars inverted{{10, 10, 10}, {12, 12, 12}, {11, 11, 11}};
  indicator_types::Outputs one;
  run(inverted, 1.0, one);
  EXPECT_EQ(one[0], (std::vector<double>{50, 50}));  // (10 - 11) * 100 / (10 - 12)
  auto a = by_asset::indicator_by_assets<2>({inverted.inputs(), inverted.inputs()}, {1.0});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->outputs[0][0], (std::vector<double>{50, 50}));
  // Periods 1 and 2 over three bars give two values and one, so the lanes end with lines of
  // different lengths.
  auto o = by_option::indicator_by_options<2>(inverted.inputs(), {{{1.0}, {2.0}}});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->outputs[0][0], (std::vector<double>{50, 50}));
  EXPECT_EQ(o->outputs[1][0], (std::vector<double>{50}));

  // Bar 1 closes below the window: (12 - 9) * 100 / 2 = 150, brought down to 100. Bar 2 closes
  // above it: (12 - 13) * 100 / 2 = -50, brought up to 0.
  const Bars above{{12, 12, 12}, {10, 10, 10}, {13, 9, 13}};  // closes outside the window
  run(above, 1.0, one);
  EXPECT_EQ(one[0], (std::vector<double>{100, 0}));
  // The closes lie off the flat price, so at period 1 bar 1 would give 100 / 0, infinity, and end
  // at 100 if the range were not tested before the limits are applied.
  const Bars flat{{7, 7, 7}, {7, 7, 7}, {8, 6, 7}};
  run(flat, 2.0, one);
  EXPECT_EQ(one[0], (std::vector<double>{0}));
  a = by_asset::indicator_by_assets<2>({flat.inputs(), flat.inputs()}, {1.0});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->outputs[0][0], (std::vector<double>{0, 0}));
  // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign is checked separately: a flat window must
  // give positive zero.
  EXPECT_FALSE(std::signbit(a->outputs[1][0][0]));
}

}  // namespace test_williams
