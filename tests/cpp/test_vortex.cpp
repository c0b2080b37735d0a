// Vortex indicator: the worked values and saved text, the output alignment,
// the error order of every form, NaN periods refused, the drift of the
// difference-updated sums, streaming against one whole call, option lanes
// of short windows against their one-series calls, and saved
// states whose ring would index outside its storage.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vortex.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(vortex)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_vortex {

using namespace orvik;
using types::IndicatorError;
namespace vx = indicators::vortex;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;

namespace {

using Vec = std::vector<double>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
const std::array<bool, 1> kTr = {true};

struct Bars {
  Vec high, low, close;
  indicator_types::Inputs<3> in() const { return {high, low, close}; }
  indicator_types::Inputs<3> range(std::size_t from, std::size_t to) const {
    return {std::span(high).subspan(from, to - from), std::span(low).subspan(from, to - from),
            std::span(close).subspan(from, to - from)};
  }
};

Bars random_bars(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> spread(0.0, 1.0);
  Bars b;
  double c = 100.0;
  for (std::size_t i = 0; i < n; ++i) {
    c += step(rng);
    b.close.push_back(c);
    b.high.push_back(c + spread(rng));
    b.low.push_back(c - spread(rng));
  }
  return b;
}

const Bars kWorked = {{10, 11, 12, 12}, {8, 9, 9, 10}, {9, 10, 11, 10}};

bool same_bits(std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
  return true;
}

}  // namespace

TEST(Vortex, WorkedExampleValuesAndSavedText) {
  auto r = vx::indicator(kWorked.in(), {2.0}, kTr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], Vec({1.2}));
  EXPECT_EQ(r->outputs[1], Vec({0.8}));
  EXPECT_EQ(r->outputs[2], Vec({2.0, 3.0, 2.0}));
  const std::string text = json::to_json(r->state);
  EXPECT_EQ(text,
            R"({"buffer":{"index":1,"capacity":2,"count":2,"prev_idx":0,"vecs":[[2.0,3.0],[[3.0,2.0],[3.0,2.0]]]},)"
            R"("vm_sums":[6.0,4.0],"prev_low_high":[10.0,12.0],"prev_close":10.0,"tr_sum":5.0,)"
            // The watch of the sums (window_watch.hpp): the largest value of
            // the window is 3, whose power of two is 4, and it is the newest.
            R"("watch":{"peak":4.0,"quiet":0,"since":0}})");

  // Restored, in object or array form, the state continues like the original.
  const Bars next = {{13, 12}, {11, 10}, {12, 11}};
  auto original = r->state;
  const auto expected = original.batch_indicator(next.in(), kTr);
  ASSERT_TRUE(expected);
  const std::string array_form =
      R"([{"capacity":2,"index":0,"index":1,"count":2,"prev_idx":0,"vecs":[[2.0,3.0],[[3.0,2.0],[3.0,2.0]]]},)"
      R"([6.0,4.0],[10.0,12.0],10.0,5.0])";
  for (const std::string& t : {text, array_form}) {
    auto back = json::from_json<vx::IndicatorState>(t);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->batch_indicator(next.in(), kTr), expected) << t;
  }
}

TEST(Vortex, AlignmentAndSelection) {
  const Bars b = random_bars(6, 3);
  // n = p + 1: both lines empty, tr holds bars 1 .. p.
  auto r = vx::indicator(b.in(), {5.0}, kTr);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->outputs[0].empty());
  EXPECT_TRUE(r->outputs[1].empty());
  EXPECT_EQ(r->outputs[2].size(), 5u);
  const std::array<bool, 1> off = {false};
  for (auto flags : {indicator_types::OptionalOutputs{}, indicator_types::OptionalOutputs(std::span<const bool>()),
                     indicator_types::OptionalOutputs(off)}) {
    auto q = vx::indicator(b.in(), {2.9}, flags);  // works as period 2
    ASSERT_TRUE(q);
    EXPECT_EQ(q->outputs[0].size(), 3u);
    EXPECT_TRUE(q->outputs[2].empty());
  }
}

TEST(Vortex, PeriodOneTakesEachBarOnItsOwn) {
  const Bars b = {{5, 7, 6, 9}, {3, 4, 2, 6}, {4, 6, 3, 8}};
  auto r = vx::indicator(b.in(), {1.0});
  ASSERT_TRUE(r);
  // Bars 2 and 3: TR 4 (vm+ 2, vm- 5), TR 6 (vm+ 7, vm- 0).
  EXPECT_EQ(r->outputs[0], Vec({2.0 / 4.0, 7.0 / 6.0}));
  EXPECT_EQ(r->outputs[1], Vec({5.0 / 4.0, 0.0 / 6.0}));
}

TEST(Vortex, ErrorOrderOfEveryForm) {
  const Bars b = random_bars(20, 1);
  const Bars short_low = {b.high, Vec(b.low.begin(), b.low.end() - 1), b.close};
  const Bars tiny = {Vec(14, 1.0), Vec(3, 1.0), Vec(14, 1.0)};
  struct Case {
    const Bars* bars;
    double period;
    IndicatorError error;
  };
  const Case cases[] = {
      {&b, 0.5, IndicatorError::InvalidOptions},   {&b, NaN, IndicatorError::InvalidOptions},
      {&b, 1e20, IndicatorError::NotEnoughData},   {&tiny, 14.0, IndicatorError::NotEnoughData},
      {&short_low, 3.0, IndicatorError::InvalidInputs},
  };
  for (const Case& c : cases) {
    auto one = vx::indicator(c.bars->in(), {c.period});
    ASSERT_FALSE(one) << c.period;
    EXPECT_EQ(one.error(), c.error) << c.period;
    auto lanes = io::vortex::indicator_by_options<2>(c.bars->in(), {{{3.0}, {c.period}}});
    ASSERT_FALSE(lanes) << c.period;
    EXPECT_EQ(lanes.error(), c.error) << c.period;
    auto assets = ia::vortex::indicator_by_assets<2>({b.in(), c.bars->in()}, {c.period});
    ASSERT_FALSE(assets) << c.period;
    EXPECT_EQ(assets.error(), c.error) << c.period;
  }
  // The batch frames test lengths before the period.
  const Bars empty;
  auto a = ia::vortex::indicator_by_assets<2>({b.in(), empty.in()}, {0.5});
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), IndicatorError::NotEnoughData);
}

TEST(Vortex, StreamingEqualsOneCallAndFailedBatchLeavesStateAlone) {
  const Bars b = random_bars(60, 7);
  auto whole = vx::indicator(b.in(), {9.0}, kTr);
  ASSERT_TRUE(whole);
  auto head = vx::indicator(b.range(0, 20), {9.0}, kTr);
  ASSERT_TRUE(head);
  vx::IndicatorState s = head->state;
  const std::string before = json::to_json(s);
  const Bars empty;
  auto e = s.batch_indicator(empty.in(), kTr);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), IndicatorError::NotEnoughData);
  auto uneven = s.batch_indicator({std::span(b.high).subspan(20, 5), std::span(b.low).subspan(20, 4),
                                   std::span(b.close).subspan(20, 5)});
  ASSERT_FALSE(uneven);
  EXPECT_EQ(uneven.error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(s), before);

  Vec up(head->outputs[0].begin(), head->outputs[0].end()), tr(head->outputs[2].begin(), head->outputs[2].end());
  for (auto [from, to] : {std::pair<std::size_t, std::size_t>{20, 21}, {21, 40}, {40, 60}}) {
    auto o = s.batch_indicator(b.range(from, to), kTr);
    ASSERT_TRUE(o);
    up.insert(up.end(), (*o)[0].begin(), (*o)[0].end());
    tr.insert(tr.end(), (*o)[2].begin(), (*o)[2].end());
  }
  EXPECT_TRUE(same_bits(up, whole->outputs[0]));
  EXPECT_TRUE(same_bits(tr, whole->outputs[2]));
  EXPECT_EQ(json::to_json(s), json::to_json(whole->state));
}

TEST(Vortex, DegenerateBars) {
  // Constant bars: every window sum is 0, so both lines are 0/0.
  const Bars flat = {Vec(5, 3.0), Vec(5, 3.0), Vec(5, 3.0)};
  auto f = vx::indicator(flat.in(), {2.0}, kTr);
  ASSERT_TRUE(f);
  for (double v : f->outputs[0]) EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(f->outputs[2], Vec(4, 0.0));

  // A bar of TR 1e17 then one of TR 1: the difference update leaves 0, not 1.
  const Bars drift = {{0, 1e17, 1e17}, {0, 0, 1e17 - 1}, {0, 1e17, 1e17}};
  auto d = vx::indicator(drift.in(), {1.0});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->state.tr_sum, 0.0);
  EXPECT_EQ(d->outputs[0][0], Inf);

  // High below low: the larger distance wins (TR 1); a NaN close leaves
  // the next bar's range.
  const Bars odd = {{0, 1, 5}, {0, 3, 4}, {2, NaN, 4}};
  auto o = vx::indicator(odd.in(), {1.0}, kTr);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->outputs[2], Vec({1.0, 1.0}));
}

TEST(Vortex, BatchFramesEqualTheOneSeriesCall) {
  const Bars a = random_bars(40, 11), b = random_bars(33, 12);
  auto assets = ia::vortex::indicator_by_assets<2>({a.in(), b.in()}, {4.0}, kTr);
  ASSERT_TRUE(assets);
  auto opts = io::vortex::indicator_by_options<4>(a.in(), {{{4.0}, {1.0}, {7.5}, {30.0}}}, kTr);
  ASSERT_TRUE(opts);
  const std::array<std::pair<const Bars*, double>, 2> asset_rows = {{{&a, 4.0}, {&b, 4.0}}};
  for (std::size_t i = 0; i < 2; ++i) {
    auto one = vx::indicator(asset_rows[i].first->in(), {asset_rows[i].second}, kTr);
    ASSERT_TRUE(one);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(assets->outputs[i][k], one->outputs[k]));
    EXPECT_EQ(json::to_json(assets->states[i]), json::to_json(one->state));
  }
  const double periods[] = {4.0, 1.0, 7.5, 30.0};
  for (std::size_t i = 0; i < 4; ++i) {
    auto one = vx::indicator(a.in(), {periods[i]}, kTr);
    ASSERT_TRUE(one);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(opts->outputs[i][k], one->outputs[k]));
  }
}

TEST(Vortex, OptionLanesOfShortWindowsEqualTheOneSeriesCall) {
  // Windows of one to three bars are summed afresh at every bar, each lane
  // by a loop of its own over the group's history: across blocks of the
  // history, a bar too large for its window's sums (taken afresh once it
  // has left a longer window), a NaN (which stops a short window's fresh
  // sums for good), and both lines with and without the true range.
  struct Row {
    const char* what;
    std::size_t spike, nan;  // bars, or 0 for none
  };
  const Row rows[] = {{"a walk", 0, 0}, {"a spike", 700, 0}, {"a NaN", 0, 1500}, {"a spike then a NaN", 300, 2100}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bars b = random_bars(2600, 21);
    if (row.spike != 0) b.high[row.spike] = 1e12;
    if (row.nan != 0) b.low[row.nan] = NaN;
    for (const std::optional<std::span<const bool>> flags : {std::optional<std::span<const bool>>(kTr),
                                                              std::optional<std::span<const bool>>()}) {
      const double periods[] = {1.0, 2.0, 3.0, 14.0, 2.5, 1.0, 3.0, 200.0};
      auto opts = io::vortex::indicator_by_options<8>(
          b.in(), {{{periods[0]}, {periods[1]}, {periods[2]}, {periods[3]}, {periods[4]}, {periods[5]}, {periods[6]},
                    {periods[7]}}},
          flags);
      ASSERT_TRUE(opts);
      for (std::size_t i = 0; i < 8; ++i) {
        auto one = vx::indicator(b.in(), {periods[i]}, flags);
        ASSERT_TRUE(one);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(opts->outputs[i][k], one->outputs[k])) << i << k;
        EXPECT_EQ(json::to_json(opts->states[i]), json::to_json(one->state)) << i;
      }
    }
  }
}

TEST(Vortex, SavedStatesThatWouldIndexOutsideTheRingAreRefused) {
  const std::string tail = R"(,"vm_sums":[6.0,4.0],"prev_low_high":[10.0,12.0],"prev_close":10.0,"tr_sum":5.0})";
  const std::string rings[] = {
      R"({"index":2,"capacity":2,"count":2,"prev_idx":0,"vecs":[[2.0,3.0],[[3.0,2.0],[3.0,2.0]]]})",
      R"({"index":0,"capacity":0,"count":0,"prev_idx":0,"vecs":[[],[]]})",
      R"({"index":0,"capacity":3,"count":2,"prev_idx":0,"vecs":[[2.0,3.0],[[3.0,2.0],[3.0,2.0]]]})",
      R"({"index":0,"capacity":2,"count":2,"prev_idx":0,"vecs":[[2.0,3.0],[[3.0,2.0]]]})",
      R"({"index":0,"capacity":2,"count":2,"prev_idx":5,"vecs":[[2.0,3.0],[[3.0,2.0],[3.0,2.0]]]})",
  };
  for (const std::string& ring : rings) {
    auto r = json::from_json<vx::IndicatorState>(R"({"buffer":)" + ring + tail);
    EXPECT_FALSE(r) << ring;
  }
  struct Bad {
    std::string text;
    std::string message;
  };
  const std::string ok_ring =
      R"({"index":1,"capacity":2,"count":2,"prev_idx":0,"vecs":[[2.0,3.0],[[3.0,2.0],[3.0,2.0]]]})";
  const Bad bad[] = {
      {R"({"buffer":)" + ok_ring + R"(,"vm_sums":[6.0,4.0],"prev_low_high":[10.0,12.0],"prev_close":10.0})",
       "missing field `tr_sum`"},
      {R"({"vm_sums":[6.0,4.0],"prev_low_high":[10.0,12.0],"prev_close":10.0})", "missing field `buffer`"},
      {R"([)" + ok_ring + R"(,[6.0,4.0],[10.0,12.0],10.0])",
       "invalid length 4, expected struct IndicatorState with 6 elements"},  // the watch the sixth
      {R"({"buffer":)" + ok_ring + R"(,"vm_sums":[6.0,4.0],"prev_low_high":[10.0,12.0],"prev_close":10.0,"tr_sum":[]})",
       "invalid type"},
  };
  for (const Bad& c : bad) {
    auto r = json::from_json<vx::IndicatorState>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
  }
  for (const char* pair : {"[1.0]", "[1.0,2.0,3.0]"}) {
    auto r = json::from_json<vx::IndicatorState>(R"({"buffer":)" + ok_ring + R"(,"vm_sums":)" + pair +
                                                 R"(,"prev_low_high":[10.0,12.0],"prev_close":10.0,"tr_sum":5.0})");
    EXPECT_FALSE(r) << pair;
  }
}

}  // namespace test_vortex
