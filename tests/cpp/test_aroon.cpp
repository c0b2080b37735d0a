// Aroon and the Aroon oscillator: the one-series calculation against a
// brute-force restatement on tie-heavy data (every rescan width), the worked
// values, the check order, streaming, the saved form and its checks, and the
// four batch frames against the one-series path.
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

#include "indicators/aroon.hpp"
#include "indicators/aroonosc.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(aroon)
ORVIK_BATCH_FORMS(aroonosc)
ORVIK_EXTREME_ROWS_FORMS(aroon)
ORVIK_EXTREME_ROWS_FORMS(aroonosc)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_aroon {

using namespace orvik;
namespace aroon = indicators::aroon;
namespace aroonosc = indicators::aroonosc;
namespace by_asset = indicators::simd_indicators::by_asset;
namespace by_option = indicators::simd_indicators::by_option;
using indicator_types::Inputs;
using indicator_types::Outputs;
using types::IndicatorError;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Bars {
  std::vector<double> high, low;
  Inputs<2> inputs() const { return {high, low}; }
  Bars slice(std::size_t from, std::size_t to) const {
    auto cut = [&](const std::vector<double>& v) { return std::vector<double>(v.begin() + from, v.begin() + to); };
    return {cut(high), cut(low)};
  }
};

// Prices on a coarse grid, so windows often hold equal highs and equal lows.
Bars make_bars(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> step(-2, 2), spread(0, 2);
  Bars b;
  int c = 100;
  for (std::size_t i = 0; i < n; ++i) {
    c += step(rng);
    b.high.push_back(c + spread(rng));
    b.low.push_back(c - spread(rng));
  }
  return b;
}

// Aroon restated from its definition: at bar t, the age of the newest bar of
// t - p .. t holding the extreme, scored (p - age) * (100 / p), at most 100.
Outputs reference(const Bars& b, std::uint64_t p) {
  const double m = 100.0 / static_cast<double>(p);
  Outputs out(2);
  for (std::size_t t = p; t < b.high.size(); ++t) {
    std::size_t lo = t - p, hi = t - p;
    for (std::size_t s = t - p; s <= t; ++s) {
      if (b.low[s] <= b.low[lo]) lo = s;
      if (b.high[s] >= b.high[hi]) hi = s;
    }
    out[0].push_back(std::min(100.0, static_cast<double>(p - (t - lo)) * m));
    out[1].push_back(std::min(100.0, static_cast<double>(p - (t - hi)) * m));
  }
  return out;
}

const std::array<bool, 2> kBoth{true, true};

}  // namespace

TEST(Aroon, EveryRescanWidthMatchesTheDefinitionOnTies) {
  const Bars b = make_bars(400, 1);
  for (std::uint64_t p = 1; p <= 40; ++p) {
    auto r = aroon::indicator(b.inputs(), {static_cast<double>(p)});
    ASSERT_TRUE(r) << p;
    EXPECT_EQ(r->outputs, reference(b, p)) << "period " << p;
  }
}

TEST(Aroon, WorkedValues) {
  // p = 1: 100 when the bar holds the extreme (ties included), else 0.
  const Bars two{{1, 2, 2, 1}, {5, 4, 4, 6}};
  auto r = aroon::indicator(two.inputs(), {1.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (std::vector<double>{100, 100, 0}));
  EXPECT_EQ(r->outputs[1], (std::vector<double>{100, 100, 0}));

  // A flat series scores p * (100 / p), one unit in the last place above 100
  // for p = 11, which the lines bring back to 100.
  const Bars flat{std::vector<double>(13, 3.0), std::vector<double>(13, 3.0)};
  r = aroon::indicator(flat.inputs(), {11.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(11.0 * (100.0 / 11.0), std::nextafter(100.0, 200.0));
  EXPECT_EQ(r->outputs[1], (std::vector<double>(2, 100.0)));
  EXPECT_EQ(r->outputs[0], r->outputs[1]);

  // Rising highs score 100 throughout, falling highs 0.
  std::vector<double> up, down;
  for (int i = 0; i < 20; ++i) {
    up.push_back(i);
    down.push_back(-i);
  }
  r = aroon::indicator({up, down}, {7.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[1], std::vector<double>(13, 100.0));
  EXPECT_EQ(r->outputs[0], std::vector<double>(13, 100.0));
  r = aroon::indicator({down, up}, {7.0});
  EXPECT_EQ(r->outputs[1], std::vector<double>(13, 0.0));

  // p = 6, the lowest low one bar back: the product 5 * (100 / 6), not 500 / 6.
  const Bars six{{9, 9, 9, 9, 9, 9, 9, 9}, {5, 5, 5, 5, 5, 5, 1, 2}};
  r = aroon::indicator(six.inputs(), {6.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0].back(), 5.0 * (100.0 / 6.0));
  EXPECT_NE(r->outputs[0].back(), 500.0 / 6.0);

  // A period of 2.7 counts as 2.
  r = aroon::indicator(make_bars(30, 2).inputs(), {2.7});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state.period, 2u);
  EXPECT_EQ(r->state.multiplier, 50.0);
  EXPECT_EQ(r->outputs, reference(make_bars(30, 2), 2));
}

TEST(Aroon, ChecksInOrder) {
  const Bars b = make_bars(15, 3);
  const std::vector<double> short_low(b.low.begin(), b.low.begin() + 3);
  struct Case {
    Inputs<2> in;
    double period;
    IndicatorError error;
  };
  const Case cases[] = {
      {b.inputs(), 0.5, IndicatorError::InvalidOptions},
      // NaN would count as 0 and score 0 * inf: refused like any period below 1.
      {b.inputs(), NaN, IndicatorError::InvalidOptions},
      {{b.high, short_low}, 0.0, IndicatorError::InvalidOptions},
      {b.inputs(), 15.0, IndicatorError::NotEnoughData},
      {b.inputs(), 1e20, IndicatorError::NotEnoughData},
      {{std::span<const double>(b.high).first(3), b.low}, 14.0, IndicatorError::NotEnoughData},
      {{b.high, short_low}, 14.0, IndicatorError::InvalidInputs},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(aroon::indicator(c.in, {c.period}).error(), c.error) << c.period;
    EXPECT_EQ(aroonosc::indicator(c.in, {c.period}).error(), c.error) << c.period;
  }
  auto one = aroon::indicator(b.inputs(), {14.0});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->outputs[0].size(), 1u);
}

TEST(Aroonosc, IsUpMinusDownWithSelectedLines) {
  const Bars b = make_bars(200, 4);
  for (double p : {1.0, 4.0, 5.0, 14.0, 15.0, 29.0, 30.0}) {
    auto a = aroon::indicator(b.inputs(), {p});
    ASSERT_TRUE(a);
    struct Sel {
      std::vector<bool> flags;
      bool down, up;
    };
    for (const auto& [flags, down, up] : {Sel{{}, false, false}, Sel{{true}, true, false},
                                          Sel{{false, true}, false, true}, Sel{{true, true, true}, true, true}}) {
      bool raw[3] = {};
      for (std::size_t i = 0; i < flags.size(); ++i) raw[i] = flags[i];
      auto o = aroonosc::indicator(b.inputs(), {p}, std::span<const bool>(raw, flags.size()));
      ASSERT_TRUE(o);
      ASSERT_EQ(o->outputs[0].size(), a->outputs[0].size());
      for (std::size_t i = 0; i < o->outputs[0].size(); ++i)
        EXPECT_EQ(o->outputs[0][i], a->outputs[1][i] - a->outputs[0][i]);
      EXPECT_EQ(o->outputs[1], down ? a->outputs[0] : indicator_types::Line{});
      EXPECT_EQ(o->outputs[2], up ? a->outputs[1] : indicator_types::Line{});
      // Seeded differently, the oscillator reaches the same state.
      EXPECT_EQ(json::to_json(o->state), json::to_json(a->state));
    }
  }
}

TEST(Aroon, StreamingEqualsOneCall) {
  const Bars b = make_bars(300, 5);
  for (double p : {1.0, 4.0, 6.0, 30.0}) {
    auto whole = aroon::indicator(b.inputs(), {p});
    auto part = aroon::indicator(b.slice(0, 40).inputs(), {p});
    ASSERT_TRUE(whole && part);
    Outputs got = part->outputs;
    for (std::size_t at = 40; at < 300;) {
      const std::size_t to = std::min<std::size_t>(300, at + 1 + at % 23);
      auto more = part->state.batch_indicator(b.slice(at, to).inputs());
      ASSERT_TRUE(more);
      for (std::size_t k = 0; k < 2; ++k) got[k].insert(got[k].end(), (*more)[k].begin(), (*more)[k].end());
      at = to;
    }
    EXPECT_EQ(got, whole->outputs);
    EXPECT_EQ(json::to_json(part->state), json::to_json(whole->state));
  }
  auto r = aroon::indicator(b.slice(0, 20).inputs(), {5.0});
  const std::string before = json::to_json(r->state);
  const std::vector<double> none;
  EXPECT_EQ(r->state.batch_indicator({none, b.low}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(r->state.batch_indicator({b.high, none}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(r->state), before);
}

TEST(Aroon, SavedForm) {
  const Bars b{{1.0, 3.5, 4.5}, {3.0, 2.5, 3.5}};
  auto r = aroon::indicator(b.inputs(), {2.0});
  ASSERT_TRUE(r);
  const std::string text = json::to_json(r->state);
  EXPECT_EQ(text,
            R"({"high":[3.5,4.5],"low":[2.5,3.5],"state":{"min_state":{"min":2.5,"trail":1},)"
            R"("max_state":{"max":4.5,"trail":0}},"period":2,"multiplier":50.0})");
  // The array form, and the oscillator reading the same text.
  const auto arr = json::from_json<aroonosc::IndicatorState>(
      R"([[3.5,4.5],[2.5,3.5],[{"min":2.5,"trail":1},{"max":4.5,"trail":0}],2,50.0])");
  ASSERT_TRUE(arr);
  EXPECT_EQ(json::to_json(*arr), text);

  const auto missing = json::from_json<aroon::IndicatorState>(R"({"high":[],"period":0})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message.rfind("missing field `low` at line 1", 0), 0u) << missing.error().message;
  EXPECT_FALSE(json::from_json<aroon::IndicatorState>(R"({"high":[3.5,4.5],"low":[2.5,3.5],"state":)"
                                                       R"({"min_state":{"min":2.5,"trail":1},"max_state":)"
                                                       R"({"max":4.5,"trail":0}},"period":2.0,"multiplier":50})"));
}

TEST(Aroon, BrokenSavedStatesAreRefused) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {R"({"high":[],"low":[],"state":{"min_state":{"min":1,"trail":0},"max_state":{"max":1,"trail":0}},)"
       R"("period":0,"multiplier":1})",
       "`period` must be at least 1"},
      {R"({"high":[1],"low":[1,2],"state":{"min_state":{"min":1,"trail":0},"max_state":{"max":1,"trail":0}},)"
       R"("period":2,"multiplier":50})",
       "`high` holds 1 values"},
      {R"({"high":[1,2],"low":[1],"state":{"min_state":{"min":1,"trail":0},"max_state":{"max":1,"trail":0}},)"
       R"("period":2,"multiplier":50})",
       "`low` holds 1 values"},
      {R"({"high":[1,2],"low":[1,2],"state":{"min_state":{"min":1,"trail":3},"max_state":{"max":1,"trail":0}},)"
       R"("period":2,"multiplier":50})",
       "`min_state.trail` 3 exceeds `period` 2"},
      {R"({"high":[1,2],"low":[1,2],"state":{"min_state":{"min":1,"trail":2},)"
       R"("max_state":{"max":1,"trail":18446744073709551615}},"period":2,"multiplier":50})",
       "`max_state.trail` 18446744073709551615 exceeds"},
  };
  for (const Case& c : cases) {
    const auto r = json::from_json<aroon::IndicatorState>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().message.find(c.says), std::string::npos) << r.error().message;
  }
  // A trail standing at the period is inside the window.
  const auto ok = json::from_json<aroon::IndicatorState>(
      R"({"high":[1,2],"low":[1,2],"state":{"min_state":{"min":1,"trail":2},"max_state":{"max":2,"trail":2}},)"
      R"("period":2,"multiplier":50})");
  ASSERT_TRUE(ok);
}

namespace {

// Assets of different lengths on tie-heavy data, each against its own one-series call.
template <class State, std::size_t N, class Batch, class One>
void assets_match(Batch&& batch, One&& one, double period) {
  std::array<Bars, N> bars;
  std::array<Inputs<2>, N> in;
  for (std::size_t i = 0; i < N; ++i) {
    bars[i] = make_bars(45 + 13 * i, 10 + static_cast<unsigned>(i));
    in[i] = bars[i].inputs();
  }
  auto r = batch(in, period);
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < N; ++i) {
    auto s = one(in[i], period);
    ASSERT_TRUE(s);
    EXPECT_EQ(r->outputs[i], s->outputs) << "asset " << i << " period " << period;
    EXPECT_EQ(json::to_json(r->states[i]), json::to_json(s->state));
  }
}


// Over option sets that share a period the frame's lanes keep their own
// trackers and rescan a window only when its extreme leaves it (single
// values from the newest back up to period 13, from 14 the older values by
// blocks of 8 and then the newest; a window holding a NaN as the one-series
// path rescans it), every lane reading the bar once from lane 0. Each lane
// gives its one-series values and state, and the extreme rows (the path the
// Python form takes) the same bits: walks, ties, missing bars and a still
// stretch; periods on both sides of every switch of scans and a long one;
// the shortest series. Every state, saved and read back, continues as the
// one-series state does.
TEST(AroonLanes, OwnTrackersGiveTheOneSeriesAndTheRowsValues) {
  using test::Shape;
  constexpr std::size_t kMore = 40;  // bars each state continues over
  for (const Shape shape : test::kShapes) {
    for (const std::uint64_t p : {1, 4, 5, 13, 14, 29, 30, 64}) {
      const std::string what = std::string(test::name_of(shape)) + ", period " + std::to_string(p);
      const double period = static_cast<double>(p);
      for (const std::size_t length : {10 * p + 90, std::size_t{65}}) {
        const test::Bars b = test::shaped_bars(length + kMore, unsigned(37 + p), shape);
        const Inputs<2> x = b.hl(0, length), more = b.hl(length);
        // Two sets of each period, so that the lanes share their rows.
        const std::array<std::array<double, 1>, 8> sets{
            {{period}, {14}, {13}, {1}, {period}, {14}, {13}, {1}}};
        auto own = by_option::aroon::indicator_by_options<8>(x, sets);
        auto rows = by_option::aroon::indicator_by_options_extreme_rows<8>(x, sets);
        if (length < p + 1) {
          ASSERT_FALSE(own || rows);
          EXPECT_EQ(own.error(), rows.error());
          continue;
        }
        ASSERT_TRUE(own && rows) << what;
        test::expect_same_lanes(*own, *rows, what + ", option sets against rows");
        for (std::size_t k = 0; k < 8; ++k) {
          auto one = aroon::indicator(x, sets[k]);
          ASSERT_TRUE(one);
          test::expect_lane_is(*own, k, *one, what + ", set " + std::to_string(k));
          test::expect_continues_as(own->states[k], one->state, more, std::nullopt,
                                    what + ", set " + std::to_string(k));
        }
      }
    }
  }
}

// The other frames on the lanes' own trackers, beside the rows' forms the
// Python forms take: both indicators over assets (every lane under one
// period, each reading its own asset, single values up to period 14) and
// the oscillator over option sets (a period per lane, single values up to
// 13). One row per form: its own-tracker frame, its rows' form and the
// one-series call it answers to.
template <class State>
using Batch = types::Result<indicator_types::BatchCalculation<State>>;
using Flags = indicator_types::OptionalOutputs;
constexpr bool kDown[] = {true}, kUp[] = {false, true}, kBothLines[] = {true, true};
const Flags kSelections[] = {std::nullopt, std::span<const bool>(kDown), std::span<const bool>(kUp),
                             std::span<const bool>(kBothLines)};

struct AroonAssets {
  static constexpr const char* name = "aroon over assets";
  static constexpr bool assets = true;
  using State = aroon::IndicatorState;
  static Batch<State> own(const std::array<Inputs<2>, 8>& a, double p, Flags) {
    return by_asset::aroon::indicator_by_assets<8>(a, {p});
  }
  static Batch<State> rows(const std::array<Inputs<2>, 8>& a, double p, Flags) {
    return by_asset::aroon::indicator_by_assets_extreme_rows<8>(a, {p});
  }
  static auto one(const Inputs<2>& x, double p, Flags) { return aroon::indicator(x, {p}); }
};
struct AroonoscAssets {
  static constexpr const char* name = "aroonosc over assets";
  static constexpr bool assets = true;
  using State = aroonosc::IndicatorState;
  static Batch<State> own(const std::array<Inputs<2>, 8>& a, double p, Flags f) {
    return by_asset::aroonosc::indicator_by_assets<8>(a, {p}, f);
  }
  static Batch<State> rows(const std::array<Inputs<2>, 8>& a, double p, Flags f) {
    return by_asset::aroonosc::indicator_by_assets_extreme_rows<8>(a, {p}, f);
  }
  static auto one(const Inputs<2>& x, double p, Flags f) { return aroonosc::indicator(x, {p}, f); }
};
struct AroonoscOptions {
  static constexpr const char* name = "aroonosc over option sets";
  static constexpr bool assets = false;
  using State = aroonosc::IndicatorState;
  using Sets = std::array<std::array<double, 1>, 8>;
  static Batch<State> own(const Inputs<2>& x, const Sets& sets, Flags f) {
    return by_option::aroonosc::indicator_by_options<8>(x, sets, f);
  }
  static Batch<State> rows(const Inputs<2>& x, const Sets& sets, Flags f) {
    return by_option::aroonosc::indicator_by_options_extreme_rows<8>(x, sets, f);
  }
  static auto one(const Inputs<2>& x, double p, Flags f) { return aroonosc::indicator(x, {p}, f); }
};

// Every lane of one form over every shape of data, periods on both sides of
// every switch of scans and a long one, the shortest series and a longer
// one: each lane its one-series values and state, the rows' form the same
// bits, each state saved, read back and continued as the one-series state.
// Over assets 8 of different lengths (lanes joining one by one, groups of
// every size); over option sets two of each period, so that the rows' lanes
// run too.
template <class F>
void expect_own_trackers() {
  using test::Shape;
  constexpr std::size_t kMore = 40;
  std::size_t round = 0;
  for (const Shape shape : test::kShapes)
    for (const std::uint64_t p : {1, 4, 5, 13, 14, 15, 29, 30, 64}) {
      const double period = static_cast<double>(p);
      for (const std::size_t length : {10 * p + 90, p + 1}) {
        const Flags flags = kSelections[round++ % 4];
        const std::string what = std::string(F::name) + ", " + test::name_of(shape) + ", period " +
                                 std::to_string(p) + ", " + std::to_string(length) + " bars";
        std::array<test::Bars, 8> bars;
        std::array<Inputs<2>, 8> x, more;
        for (std::size_t i = 0; i < 8; ++i) {
          const std::size_t n = F::assets ? length + 7 * i : length;
          bars[i] = test::shaped_bars(n + kMore, unsigned(11 * p + i + (F::assets ? 0 : 100)), shape);
          x[i] = bars[i].hl(0, n);
          more[i] = bars[i].hl(n);
        }
        std::array<double, 8> periods;
        auto own = [&] {
          if constexpr (F::assets) {
            periods.fill(period);
            return std::pair{F::own(x, period, flags), F::rows(x, period, flags)};
          } else {
            const typename F::Sets sets{{{period}, {14}, {13}, {1}, {period}, {14}, {13}, {1}}};
            for (std::size_t i = 0; i < 8; ++i) periods[i] = sets[i][0];
            x.fill(x[0]);
            more.fill(more[0]);
            return std::pair{F::own(x[0], sets, flags), F::rows(x[0], sets, flags)};
          }
        }();
        auto& [lanes, rows] = own;
        if (!lanes || !rows) {
          ASSERT_EQ(lanes.has_value(), rows.has_value()) << what;
          EXPECT_EQ(lanes.error(), rows.error()) << what;
          continue;
        }
        test::expect_same_lanes(*lanes, *rows, what + ", own trackers against rows");
        for (std::size_t k = 0; k < 8; ++k) {
          auto one = F::one(x[k], periods[k], flags);
          ASSERT_TRUE(one) << what;
          test::expect_lane_is(*lanes, k, *one, what + ", lane " + std::to_string(k));
          test::expect_continues_as(lanes->states[k], one->state, more[k], flags, what + ", lane " + std::to_string(k));
        }
      }
    }
}

TEST(AroonLanes, OwnTrackersOfEveryFormGiveTheOneSeriesAndTheRowsValues) {
  expect_own_trackers<AroonAssets>();
  expect_own_trackers<AroonoscAssets>();
  expect_own_trackers<AroonoscOptions>();
}

// Each form's frame fails as its rows' form does, in the same order, over a
// grid of periods and series: a short or uneven series, or one asset's,
// before a bad period.
template <class F>
void expect_own_trackers_fail_alike() {
  const test::Bars b = test::make_bars(30, 3);
  const std::vector<double> short_low(b.low.begin(), b.low.end() - 1), empty;
  for (const double period : {0.5, 1.0, 14.0, NaN, 1e20, -3.0, 29.0, 30.0})
    for (const std::vector<double>* low : {&b.low, &short_low, &empty}) {
      SCOPED_TRACE(::testing::Message() << F::name << ", period " << period << ", low length " << low->size());
      const Inputs<2> good{b.high, b.low}, x{b.high, *low};
      auto [own, rows] = [&] {
        if constexpr (F::assets) {
          const std::array<Inputs<2>, 8> a{good, good, x, good, Inputs<2>{empty, empty}, good, good, good};
          const std::array<Inputs<2>, 8> b_first{good, good, good, good, x, good, good, good};
          return low == &empty ? std::pair{F::own(a, period, std::nullopt), F::rows(a, period, std::nullopt)}
                               : std::pair{F::own(b_first, period, std::nullopt), F::rows(b_first, period, std::nullopt)};
        } else {
          const typename F::Sets sets{{{14}, {period}, {14}, {period}, {2}, {3}, {4}, {5}}};
          return std::pair{F::own(x, sets, std::nullopt), F::rows(x, sets, std::nullopt)};
        }
      }();
      ASSERT_EQ(own.has_value(), rows.has_value());
      if (!own) {
        EXPECT_EQ(own.error(), rows.error());
      }
    }
}

TEST(AroonLanes, OwnTrackersOfEveryFormFailAsTheRowsForms) {
  expect_own_trackers_fail_alike<AroonAssets>();
  expect_own_trackers_fail_alike<AroonoscAssets>();
  expect_own_trackers_fail_alike<AroonoscOptions>();
}

// The frame checks as the rows' form does, in the same order: each failing
// call of a grid gives the same error on both paths.
TEST(AroonLanes, OwnTrackersFailAsTheRowsForm) {
  const test::Bars b = test::make_bars(30, 3);
  const std::vector<double> short_low(b.low.begin(), b.low.end() - 1), empty;
  for (const double period : {0.5, 1.0, 14.0, NaN, 1e20, -3.0, 29.0, 30.0})
    for (const std::vector<double>* low : {&b.low, &short_low, &empty}) {
      SCOPED_TRACE(::testing::Message() << "period " << period << ", low length " << low->size());
      const Inputs<2> x{b.high, *low};
      const std::array<std::array<double, 1>, 4> sets{{{14}, {period}, {14}, {period}}};
      auto own = by_option::aroon::indicator_by_options<4>(x, sets);
      auto rows = by_option::aroon::indicator_by_options_extreme_rows<4>(x, sets);
      ASSERT_EQ(own.has_value(), rows.has_value());
      if (!own) {
        EXPECT_EQ(own.error(), rows.error());
      }
    }
}

}  // namespace

TEST(AroonLanes, AssetsEqualOneSeries) {
  for (double p : {1.0, 13.0, 14.0, 15.0, 17.0, 24.0, 40.0}) {
    assets_match<aroon::IndicatorState, 4>(
        [](const auto& in, double q) { return by_asset::aroon::indicator_by_assets<4>(in, {q}); },
        [](const Inputs<2>& in, double q) { return aroon::indicator(in, {q}); }, p);
    assets_match<aroon::IndicatorState, 16>(
        [](const auto& in, double q) { return by_asset::aroon::indicator_by_assets<16>(in, {q}); },
        [](const Inputs<2>& in, double q) { return aroon::indicator(in, {q}); }, p);
    assets_match<aroonosc::IndicatorState, 8>(
        [](const auto& in, double q) {
          return by_asset::aroonosc::indicator_by_assets<8>(in, {q}, std::span<const bool>(kBoth));
        },
        [](const Inputs<2>& in, double q) { return aroonosc::indicator(in, {q}, std::span<const bool>(kBoth)); },
        p);
  }
}

TEST(AroonLanes, OptionSetsEqualOneSeries) {
  const Bars b = make_bars(120, 20);
  const std::array<std::array<double, 1>, 8> sets{{{5.0}, {13.0}, {14.0}, {40.0}, {1.0}, {2.9}, {15.0}, {14.0}}};
  auto a = by_option::aroon::indicator_by_options<8>(b.inputs(), sets);
  const bool up_only[2] = {false, true};
  auto o = by_option::aroonosc::indicator_by_options<8>(b.inputs(), sets, std::span<const bool>(up_only));
  ASSERT_TRUE(a && o);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    auto sa = aroon::indicator(b.inputs(), sets[i]);
    auto so = aroonosc::indicator(b.inputs(), sets[i], std::span<const bool>(up_only));
    EXPECT_EQ(a->outputs[i], sa->outputs) << sets[i][0];
    EXPECT_EQ(o->outputs[i], so->outputs) << sets[i][0];
    EXPECT_TRUE(o->outputs[i][1].empty());
    EXPECT_EQ(json::to_json(a->states[i]), json::to_json(sa->state));
    EXPECT_EQ(json::to_json(o->states[i]), json::to_json(so->state));
  }
}

TEST(AroonLanes, FrameChecksInOrder) {
  const Bars b = make_bars(6, 30);
  const std::vector<double> none;
  using R = IndicatorError;
  // Over assets: every asset's lengths, then the period; NaN refused.
  const std::array<Inputs<2>, 2> fine{b.inputs(), b.inputs()};
  const std::array<Inputs<2>, 2> empty_second{b.inputs(), Inputs<2>{none, none}};
  const std::array<Inputs<2>, 2> uneven{Inputs<2>{b.high, none}, Inputs<2>{none, none}};
  EXPECT_EQ(by_asset::aroon::indicator_by_assets<2>(empty_second, {0.0}).error(), R::NotEnoughData);
  EXPECT_EQ(by_asset::aroon::indicator_by_assets<2>(fine, {0.0}).error(), R::InvalidOptions);
  EXPECT_EQ(by_asset::aroonosc::indicator_by_assets<2>(fine, {NaN}).error(), R::InvalidOptions);
  EXPECT_EQ(by_asset::aroon::indicator_by_assets<2>(uneven, {1.0}).error(), R::InvalidInputs);
  EXPECT_EQ(by_asset::aroonosc::indicator_by_assets<2>(fine, {1e20}).error(), R::NotEnoughData);
  // Over option sets: the series against the longest period, then each period.
  EXPECT_EQ(by_option::aroon::indicator_by_options<2>(b.inputs(), {{{0.0}, {5.0}}}).error(), R::InvalidOptions);
  EXPECT_EQ(by_option::aroonosc::indicator_by_options<2>(b.inputs(), {{{5.0}, {NaN}}}).error(), R::InvalidOptions);
  EXPECT_EQ(by_option::aroon::indicator_by_options<2>(b.slice(0, 5).inputs(), {{{0.0}, {5.0}}}).error(),
            R::NotEnoughData);
  EXPECT_EQ(by_option::aroonosc::indicator_by_options<2>(b.inputs(), {{{1e20}, {1.0}}}).error(), R::NotEnoughData);
}

}  // namespace test_aroon
