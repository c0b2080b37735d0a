// Rolling extremes: the window scans and trackers of max/min, and the per-lane
// extremes over lock-step (MultiBuffer) and per-lane (UnsyncBuffer) windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicators/max_state.hpp"
#include "json/json.hpp"
#include "indicators/min_state.hpp"
#include "ring_buffer/lane_window_extremes.hpp"
#include "ring_buffer/multi_buffer/mirror_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/mirror_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_rolling_extremes {

using namespace orvik;
using numeric::Counts;
using numeric::Lanes;
using Found = std::pair<std::size_t, double>;
using Window = std::vector<double>;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Reference: the scans restated declaratively. The extreme of the non-NaN
// values of w[lo, hi) and the newest position holding it; {NaN, none} if all
// are NaN.
struct Ext {
  double v = NaN;
  std::size_t pos = 0;
  bool found = false;
};
Ext extreme_of(const Window& w, std::size_t lo, std::size_t hi, bool is_max) {
  Ext e;
  for (std::size_t j = lo; j < hi; ++j) {
    if (std::isnan(w[j])) continue;
    if (!e.found || (is_max ? w[j] >= e.v : w[j] <= e.v)) e = {w[j], j, true};
  }
  return e;
}

// Scan by blocks of B: a NaN oldest value is the result; otherwise the blocks
// give the extreme of their non-NaN values and w[0]; the minimum's tail loses
// when its starting (newest) value is NaN; otherwise a tail gives the extreme
// of its non-NaN values and wins ties.
Found ref_blocks(const Window& w, std::size_t B, bool is_max) {
  const std::size_t L = w.size();
  if (std::isnan(w[0])) return {0, NaN};
  const std::size_t n = B * ((L - 1) / B);
  Ext e = extreme_of(w, 0, n + 1, is_max);
  if (n + 1 < L) {
    if (is_max || !std::isnan(w[L - 1])) {
      Ext t = extreme_of(w, n + 1, L, is_max);
      if (t.found && (is_max ? t.v >= e.v : t.v <= e.v)) e = t;
    }
  }
  return {e.pos, e.v};
}

// Scan by single values: max forward from a non-NaN oldest value, min
// backward from a non-NaN newest value; a NaN starting value is the result.
Found ref_single(const Window& w, bool is_max) {
  const std::size_t start = is_max ? 0 : w.size() - 1;
  if (std::isnan(w[start])) return {start, NaN};
  Ext e = extreme_of(w, 0, w.size(), is_max);
  return {e.pos, e.v};
}

// Backward scan: the newest value is x; a NaN x stays, other NaN never win.
Found ref_backward(const Window& w, double x, bool is_max) {
  if (std::isnan(x)) return {w.size() - 1, NaN};
  Window c = w;
  c.back() = x;
  Ext e = extreme_of(c, 0, c.size(), is_max);
  return {e.pos, e.v};
}

// The extreme of a NaN-free window with the newest position holding it.
Found brute(std::span<const double> w, bool is_max) {
  Window c(w.begin(), w.end());
  Ext e = extreme_of(c, 0, c.size(), is_max);
  return {e.pos, e.v};
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

::testing::AssertionResult same_found(const Found& got, const Found& want) {
  if (got.first == want.first && same(got.second, want.second)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.first << ", " << got.second << "), want (" << want.first
                                       << ", " << want.second << ")";
}

std::string show(const Window& w) {
  std::string s;
  for (double v : w) s += (std::isnan(v) ? std::string("nan") : std::to_string(v)) + " ";
  return s;
}

Found max_scan(const Window& w, int kind) {
  switch (kind) {
    case 1: return indicators::max::find_max_single(w);
    case 4: return indicators::max::find_max<4>(w);
    default: return indicators::max::find_max<8>(w);
  }
}
Found min_scan(const Window& w, int kind) {
  switch (kind) {
    case 1: return indicators::min::find_min_single(w);
    case 4: return indicators::min::find_min<4>(w);
    default: return indicators::min::find_min<8>(w);
  }
}
// The block scans under the names their C++ callers know.
Found block_search(const Window& w, int kind, bool is_max) {
  if (kind == 4) return is_max ? indicators::max::find_max_simd<4>(w) : indicators::min::find_min_simd<4>(w);
  return is_max ? indicators::max::find_max_simd<8>(w) : indicators::min::find_min_simd<8>(w);
}

Found max_backward(const Window& w, double x) {
  return indicators::rolling_extreme::find_backward<indicators::rolling_extreme::Highest>(w, x);
}
Found min_backward(const Window& w, double x) {
  return indicators::rolling_extreme::find_backward<indicators::rolling_extreme::Lowest>(w, x);
}

}  // namespace

// ---------------------------------------------------------------------------
// Window scans

TEST(WindowScans, HandMadeCases) {
  struct Case {
    const char* what;
    Window w;
    int kind;  // 1 single values, 4 or 8 blocks
    Found max, min;
  };
  const std::vector<Case> cases = {
      {"single value", {5}, 8, {0, 5}, {0, 5}},
      {"tie goes to newest (single)", {3, 7, 7, 5}, 1, {2, 7}, {0, 3}},
      {"tie goes to newest (blocks 4)", {3, 7, 7, 5, 7, 1}, 4, {4, 7}, {5, 1}},
      // Ten values, B = 8: one block w[1..8] and a tail w[9].
      {"max at 2 and 9: tail wins tie", {0, 1, 9, 3, 4, 5, 6, 7, 8, 9}, 8, {9, 9}, {0, 0}},
      {"max at 2 and 5: newest in block", {0, 1, 9, 3, 4, 9, 6, 7, 8, 2}, 8, {5, 9}, {0, 0}},
      {"block max equals oldest: block wins", {5, 5, 1, 1, 1}, 4, {1, 5}, {4, 1}},
      {"NaN oldest poisons the block scan", {NaN, 1, 9, 3, 4, 2}, 4, {0, NaN}, {0, NaN}},
      {"NaN oldest, single values", {NaN, 1, 9, 3, 0}, 1, {0, NaN}, {4, 0}},
      {"NaN newest, single values", {4, 1, 9, 3, NaN}, 1, {2, 9}, {4, NaN}},
      {"NaN inside a block is passed over", {2, NaN, 8, NaN, 1}, 4, {2, 8}, {4, 1}},
      {"all-NaN block is skipped", {2, NaN, NaN, NaN, NaN, 1}, 4, {0, 2}, {5, 1}},
      // B = 4, L = 7: block w[1..4], tail w[5], w[6].
      // A NaN first in the maximum's tail is passed over: the 9 after it is
      // newer than the blocks, and a tracker that lost it would keep a smaller
      // maximum on the windows without NaN after this one.
      {"NaN first tail value (max) is passed over", {1, 2, 3, 2, 1, NaN, 9}, 4, {6, 9}, {4, 1}},
      {"all-NaN tail (max) loses", {1, 2, 3, 2, 1, NaN, NaN}, 4, {2, 3}, {4, 1}},
      {"NaN newest tail value (min) loses the tail", {5, 6, 7, 6, 5, -9, NaN}, 4, {2, 7}, {4, 5}},
      {"NaN inside the tail is skipped", {1, 2, 3, 2, 1, 0, NaN, 9}, 4, {7, 9}, {5, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same_found(max_scan(c.w, c.kind), c.max)) << c.what << " (max, width " << c.kind << ")";
    EXPECT_TRUE(same_found(min_scan(c.w, c.kind), c.min)) << c.what << " (min, width " << c.kind << ")";
    if (c.kind == 1) continue;
    EXPECT_TRUE(same_found(block_search(c.w, c.kind, true), c.max)) << c.what << " (find_max_simd<" << c.kind << ">)";
    EXPECT_TRUE(same_found(block_search(c.w, c.kind, false), c.min)) << c.what << " (find_min_simd<" << c.kind << ">)";
  }
}

TEST(WindowScans, BackwardScan) {
  // The newest value is the argument, not the window's last slot.
  EXPECT_TRUE(same_found(max_backward(Window{3, 7, 7, 0}, 5), {2, 7}));
  EXPECT_TRUE(same_found(min_backward(Window{3, 7, 7, 99}, 5), {0, 3}));
  EXPECT_TRUE(same_found(max_backward(Window{3, 7, 7, 0}, 7), {3, 7}));
  // A NaN oldest value never wins; a NaN new value always stays.
  EXPECT_TRUE(same_found(max_backward(Window{NaN, 2, 1}, 1), {1, 2}));
  EXPECT_TRUE(same_found(max_backward(Window{4, 2, 1}, NaN), {2, NaN}));
  EXPECT_TRUE(same_found(min_backward(Window{4, 2, 1}, NaN), {2, NaN}));
  EXPECT_TRUE(same_found(min_backward(Window{0}, 6), {0, 6}));
}

TEST(WindowScans, MatchReferenceOnRandomWindowsWithTiesAndNaN) {
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<int> value(0, 4), len(1, 41), pct(0, 99);
  for (int iter = 0; iter < 20000; ++iter) {
    const int nan_pct = iter % 3 == 0 ? 0 : (iter % 3 == 1 ? 8 : 30);
    Window w(len(rng));
    for (double& v : w) v = pct(rng) < nan_pct ? NaN : value(rng);
    const double x = pct(rng) < nan_pct ? NaN : value(rng);
    for (bool is_max : {true, false}) {
      const char* which = is_max ? "max" : "min";
      for (int kind : {1, 4, 8}) {
        const Found want = kind == 1 ? ref_single(w, is_max) : ref_blocks(w, kind, is_max);
        const Found got = is_max ? max_scan(w, kind) : min_scan(w, kind);
        ASSERT_TRUE(same_found(got, want)) << which << " width " << kind << " over " << show(w);
      }
      for (int kind : {4, 8})
        ASSERT_TRUE(same_found(block_search(w, kind, is_max), ref_blocks(w, kind, is_max)))
            << which << " find_" << which << "_simd<" << kind << "> over " << show(w);
      const Found got = is_max ? max_backward(w, x) : min_backward(w, x);
      ASSERT_TRUE(same_found(got, ref_backward(w, x, is_max))) << which << " backward, x " << x << " over " << show(w);
      if (nan_pct == 0) {
        // Without NaN every scan is the window's extreme at its newest position.
        const Found b = brute(w, is_max);
        for (int kind : {1, 4, 8})
          ASSERT_TRUE(same_found(is_max ? max_scan(w, kind) : min_scan(w, kind), b)) << which << " " << show(w);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Trackers

TEST(Trackers, WorkedExamples) {
  {  // max, period 3 over 5, 7, 7, 2, 1, 0, primed as the one-series calculation primes it
    const Window s{5, 7, 7, 2, 1, 0};
    indicators::max::State st{s[0], 3};
    std::vector<double> out(4);
    std::vector<std::uint64_t> trails;
    for (std::size_t k = 0; k < 4; ++k) {
      st.update<1>(std::span<const double>(s).subspan(k, 3));
      out[k] = st.max;
      trails.push_back(st.trail);
    }
    EXPECT_EQ(out, (Window{7, 7, 7, 2}));
    EXPECT_EQ(trails, (std::vector<std::uint64_t>{0, 1, 2, 2}));
  }
  {  // min, period 4 over 3, 1, 2, 1, 5, 5, 5, 5: the older 1 leaves unnoticed
    const Window s{3, 1, 2, 1, 5, 5, 5, 5};
    indicators::min::State st{s[0], 4};
    std::vector<double> out(5);
    indicators::min::cycle_min<1>(s, 4, 3, out, st);
    EXPECT_EQ(out, (Window{1, 1, 1, 1, 5}));
    EXPECT_EQ(st.trail, 0u);
  }
  {  // init_state: a complete window, then one step of an incomplete one
    std::vector<double> out(1, -1.0);
    auto m = indicators::max::State::init_state(Window{4, 9, 9, 1}, 4, 3, out);
    EXPECT_EQ(m.max, 9.0);
    EXPECT_EQ(m.trail, 1u);
    EXPECT_EQ(out[0], 9.0);
    m = indicators::max::State::init_state(Window{4, 1, 6}, 5, 2, {});
    EXPECT_EQ(m.max, 6.0);
    EXPECT_EQ(m.trail, 0u);
    const auto n = indicators::min::State::init_state(Window{4, 1, 6}, 5, 2, {});
    EXPECT_EQ(n.min, 4.0);
    EXPECT_EQ(n.trail, 3u);
  }
}

// Every scan width run as the series loop equals the brute-force extreme of
// each window, with the trail of its newest occurrence, on data with many ties.
TEST(Trackers, SeriesLoopMatchesBruteForce) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> value(0, 5);
  for (std::uint64_t p : {1, 2, 3, 4, 5, 8, 9, 13, 14, 15, 29, 30, 31, 40}) {
    Window s(200);
    for (double& v : s) v = value(rng);
    for (int rep = 0; rep < 2; ++rep) {
      if (rep == 1) std::sort(s.begin(), s.end(), std::greater<>());  // the maximum expires every bar
      const std::size_t bars = s.size() - p + 1;
      for (int w : {1, 4, 8}) {
        std::vector<double> omax(bars), omin(bars);
        indicators::max::State smax{s[0], p};
        indicators::min::State smin{s[0], p};
        std::vector<std::uint64_t> tmax, tmin;
        for (std::size_t k = 0; k < bars; ++k) {
          const auto win = std::span<const double>(s).subspan(k, p);
          switch (w) {
            case 1: smax.update<1>(win); smin.update<1>(win); break;
            case 4: smax.update<4>(win); smin.update<4>(win); break;
            default: smax.update<8>(win); smin.update<8>(win); break;
          }
          const Found bmax = brute(win, true), bmin = brute(win, false);
          ASSERT_EQ(smax.max, bmax.second) << "p " << p << " w " << w << " bar " << k;
          ASSERT_EQ(smax.trail, p - 1 - bmax.first) << "p " << p << " w " << w << " bar " << k;
          ASSERT_EQ(smin.min, bmin.second) << "p " << p << " w " << w << " bar " << k;
          ASSERT_EQ(smin.trail, p - 1 - bmin.first) << "p " << p << " w " << w << " bar " << k;
          omax[k] = smax.max;
          omin[k] = smin.min;
        }
        // The series loop gives the same outputs and final record.
        std::vector<double> lmax(bars), lmin(bars);
        indicators::max::State cmax{s[0], p};
        indicators::min::State cmin{s[0], p};
        switch (w) {
          case 1: indicators::max::cycle_max<1>(s, p, p - 1, lmax, cmax); indicators::min::cycle_min<1>(s, p, p - 1, lmin, cmin); break;
          case 4: indicators::max::cycle_max<4>(s, p, p - 1, lmax, cmax); indicators::min::cycle_min<4>(s, p, p - 1, lmin, cmin); break;
          default: indicators::max::cycle_max<8>(s, p, p - 1, lmax, cmax); indicators::min::cycle_min<8>(s, p, p - 1, lmin, cmin); break;
        }
        EXPECT_EQ(lmax, omax);
        EXPECT_EQ(lmin, omin);
        EXPECT_EQ(cmax.trail, smax.trail);
        EXPECT_EQ(cmin.trail, smin.trail);
      }
      // init_state over the first window agrees with the loop's first bar.
      const auto im = indicators::max::State::init_state(s, p, p - 1, {});
      const Found b = brute(std::span<const double>(s).first(p), true);
      EXPECT_EQ(im.max, b.second);
      EXPECT_EQ(im.trail, p - 1 - b.first);
    }
  }
}

TEST(Trackers, NaNNeverTakesOverAndAgesTheExtreme) {
  indicators::max::State m{5, 0};
  const Window w{1, 5, NaN};
  m.update<1>(w);
  EXPECT_EQ(m.max, 5.0);
  EXPECT_EQ(m.trail, 1u);
  indicators::min::State n{1, 0};
  n.update<4>(Window{1, 5, NaN});
  EXPECT_EQ(n.min, 1.0);
  EXPECT_EQ(n.trail, 1u);
}

TEST(Trackers, TrailCheckForOwners) {
  const indicators::max::State ok{1.0, 2}, late{1.0, 3};
  const indicators::min::State far{1.0, 9};
  EXPECT_FALSE(ok.check_trail(3).has_value());
  EXPECT_EQ(*late.check_trail(3), "max trail 3 is not below the period 3");
  EXPECT_EQ(*far.check_trail(3), "min trail 9 is not below the period 3");
}

TEST(Trackers, JsonForm) {
  EXPECT_EQ(json::to_json(indicators::max::State{101.5, 3}), R"({"max":101.5,"trail":3})");
  EXPECT_EQ(json::to_json(indicators::min::State{-2.0, 0}), R"({"min":-2.0,"trail":0})");
  for (const char* text : {R"({"trail":2,"max":3.5,"note":1})", "[3.5, 2]"}) {
    const auto r = json::from_json<indicators::max::State>(text);
    ASSERT_TRUE(r.has_value()) << text << ": " << r.error().message;
    EXPECT_EQ(r->max, 3.5);
    EXPECT_EQ(r->trail, 2u);
  }
  struct Case {
    const char* text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {R"({"max":3.5})", "missing field `trail` at line 1 column 11"},
      {R"({"max":3.5,"max":1.0,"trail":0})", "duplicate field `max` at line 1 column 16"},
      {R"({"max":true,"trail":0})", "invalid type: boolean `true`, expected f64 at line 1 column 11"},
      {"[3.5]", "invalid length 1, expected struct State with 2 elements at line 1 column 5"},
      {"[3.5,1,0]", "trailing characters at line 1 column 8"},
      {R"({"max":1.0,"trail":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 21"},
      {"true", "invalid type: boolean `true`, expected struct State at line 1 column 4"},
  };
  for (const Case& c : cases) {
    const auto r = json::from_json<indicators::max::State>(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
  const auto m = json::from_json<indicators::min::State>(R"({"min":-0.0,"trail":4})");
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(std::signbit(m->min));
}

// ---------------------------------------------------------------------------
// Passes: the tracker run through a Pass gives, bar by bar, the value and
// trail of the tracker stepping alone, on any data and from any record.

namespace {

namespace re = indicators::rolling_extreme;

bool same_bits(double a, double b) {
  return std::isnan(a) ? std::isnan(b) : !std::isnan(b) && a == b && std::signbit(a) == std::signbit(b);
}

// Series that stress the pass: trends that make the extreme leave every bar,
// ties of +0 and -0, infinities, NaN alone, dense and in runs.
std::vector<std::pair<std::string, Window>> pass_series(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step;
  std::uniform_int_distribution<int> small(-2, 2), pct(0, 99);
  std::vector<std::pair<std::string, Window>> out;
  Window walk(n), ties(n), up(n), down(n), spiky(n), sparse, dense, runs;
  double c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    walk[i] = c += step(rng);
    ties[i] = small(rng) == 0 ? (pct(rng) < 50 ? -0.0 : 0.0) : small(rng);
    up[i] = double(i / 3);
    down[i] = -double(i / 2);
    spiky[i] = pct(rng) < 3 ? (pct(rng) < 50 ? Inf : -Inf) : small(rng);
  }
  sparse = walk;
  dense = ties;
  runs = up;
  for (std::size_t i = 0; i < n; ++i) {
    if (pct(rng) < 2) sparse[i] = NaN;
    if (pct(rng) < 25) dense[i] = NaN;
    if (i % 97 < 6) runs[i] = NaN;
  }
  for (auto& [name, w] : {std::pair{"walk", walk}, {"ties", ties}, {"up", up}, {"down", down}, {"spiky", spiky},
                          {"sparse NaN", sparse}, {"dense NaN", dense}, {"NaN runs", runs}})
    out.emplace_back(name, w);
  return out;
}

template <class Side, std::size_t W>
void pass_matches_steps(const Window& s, std::uint64_t span, std::size_t first, const re::Tracker<Side>& from,
                        const std::string& what) {
  re::Tracker<Side> alone = from, passed = from;
  const std::size_t bars = s.size() - (first + span - 1);
  re::Pass<Side> pass(span, bars);
  for (std::size_t k = 0; k < bars; ++k) {
    const auto window = std::span<const double>(s).subspan(first + k, span);
    alone.template update<W>(window);
    passed.template update<W>(window, pass);
    ASSERT_TRUE(same_bits(passed.extreme(), alone.extreme()) && passed.trail == alone.trail)
        << what << " bar " << k << ": got (" << passed.extreme() << ", " << passed.trail << "), want ("
        << alone.extreme() << ", " << alone.trail << ")";
  }
}

template <class Side>
void pass_matches_steps_all_widths(const Window& s, std::uint64_t span, std::size_t first,
                                   const re::Tracker<Side>& from, const std::string& what) {
  pass_matches_steps<Side, 1>(s, span, first, from, what + " width 1");
  pass_matches_steps<Side, 4>(s, span, first, from, what + " width 4");
  pass_matches_steps<Side, 8>(s, span, first, from, what + " width 8");
}

}  // namespace

TEST(Passes, EqualTheTrackerSteppingAlone) {
  std::mt19937_64 rng(99);
  for (std::uint64_t span : {1, 2, 3, 4, 5, 8, 9, 13, 14, 15, 29, 30, 31, 64, 150}) {
    for (const auto& [name, s] : pass_series(4 * span + 90, span)) {
      std::uniform_int_distribution<std::size_t> pick(0, s.size() - 1);
      std::uniform_int_distribution<std::uint64_t> age(0, span - 1);
      const std::string what = name + " span " + std::to_string(span);
      // Primed to rescan its first window, as the calculations start; from a
      // value and age of the data (a record that may not be this window's
      // extreme); and starting in the middle of the array.
      pass_matches_steps_all_widths<re::Highest>(s, span, 0, {{s[0], span}}, what + " primed max");
      pass_matches_steps_all_widths<re::Lowest>(s, span, 0, {{s[0], span}}, what + " primed min");
      for (int rep = 0; rep < 3; ++rep) {
        const std::size_t first = rep == 0 ? 0 : pick(rng) % (s.size() - span + 1);
        pass_matches_steps_all_widths<re::Highest>(s, span, first, {{s[pick(rng)], age(rng)}}, what + " max");
        pass_matches_steps_all_widths<re::Lowest>(s, span, first, {{s[pick(rng)], age(rng)}}, what + " min");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Runs: a tracker's whole run, cut into pieces of any length that share one
// Scratch, gives bar by bar the value and age of the tracker stepping alone,
// and leaves the same tracker, on any data and from any record; and hands
// back, piece by piece, exactly the windows holding a NaN.

namespace {

template <class Side, std::size_t W>
void run_matches_steps(const Window& s, std::uint64_t span, const re::Tracker<Side>& from, std::size_t cut,
                       const std::string& what) {
  const std::size_t bars = s.size() - (span - 1);
  re::Tracker<Side> alone = from, ran = from, plain = from;
  std::vector<double> want(bars), got(bars), got_plain(bars);
  std::vector<std::uint64_t> want_age(bars), got_age(bars);
  for (std::size_t k = 0; k < bars; ++k) {
    alone.template update<W>(std::span<const double>(s).subspan(k, span));
    want[k] = alone.extreme();
    want_age[k] = alone.trail;
  }
  re::Scratch scratch;
  scratch.wants_gaps = true;
  for (std::size_t at = 0; at < bars; at += cut) {
    const std::size_t len = std::min(cut, bars - at);
    re::run<Side, W>(std::span<const double>(s).subspan(at), span, ran, std::span(got).subspan(at, len),
                     std::span(got_age).subspan(at, len), scratch);
    std::vector<double> blanked(len, 0.0);
    scratch.gaps.blank(blanked.data());
    for (std::size_t k = 0; k < len; ++k) {
      const auto window = std::span<const double>(s).subspan(at + k, span);
      const bool held = std::any_of(window.begin(), window.end(), [](double x) { return std::isnan(x); });
      ASSERT_EQ(std::isnan(blanked[k]), held) << what << " gaps, bar " << at + k;
    }
  }
  re::run<Side, W>(s, span, plain, got_plain);
  for (std::size_t k = 0; k < bars; ++k) {
    ASSERT_TRUE(same_bits(got[k], want[k]) && got_age[k] == want_age[k])
        << what << " bar " << k << ": got (" << got[k] << ", " << got_age[k] << "), want (" << want[k] << ", "
        << want_age[k] << ")";
    ASSERT_TRUE(same_bits(got_plain[k], want[k])) << what << " whole run, bar " << k;
  }
  EXPECT_TRUE(same_bits(ran.extreme(), alone.extreme()) && ran.trail == alone.trail) << what << " final tracker";
  EXPECT_TRUE(same_bits(plain.extreme(), alone.extreme()) && plain.trail == alone.trail)
      << what << " final tracker of the whole run";
}

template <class Side>
void run_matches_steps_all_widths(const Window& s, std::uint64_t span, const re::Tracker<Side>& from,
                                  std::size_t cut, const std::string& what) {
  run_matches_steps<Side, 1>(s, span, from, cut, what + " width 1");
  run_matches_steps<Side, 4>(s, span, from, cut, what + " width 4");
  run_matches_steps<Side, 8>(s, span, from, cut, what + " width 8");
}

}  // namespace

TEST(Runs, EqualTheTrackerSteppingAlone) {
  std::mt19937_64 rng(7);
  for (std::uint64_t span : {1, 2, 3, 5, 14, 30, 31, 64, 150}) {
    // Long enough for stretches that run as two halves (4 spans of clean
    // windows), with pieces of one bar, a few bars, and a few spans.
    for (const auto& [name, s] : pass_series(12 * span + 200, span + 1000)) {
      std::uniform_int_distribution<std::size_t> pick(0, s.size() - 1);
      std::uniform_int_distribution<std::uint64_t> age(0, span - 1);
      const std::string what = name + " span " + std::to_string(span);
      for (std::size_t cut : {std::size_t{1}, std::size_t{7}, 3 * span + 5, s.size()}) {
        const std::string w = what + " pieces of " + std::to_string(cut);
        run_matches_steps_all_widths<re::Highest>(s, span, {{s[0], span}}, cut, w + " primed max");
        run_matches_steps_all_widths<re::Lowest>(s, span, {{s[0], span}}, cut, w + " primed min");
        run_matches_steps_all_widths<re::Highest>(s, span, {{s[pick(rng)], age(rng)}}, cut, w + " max");
        run_matches_steps_all_widths<re::Lowest>(s, span, {{s[pick(rng)], age(rng)}}, cut, w + " min");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Lock-step lanes (MultiBuffer, mirror layout)

namespace {

namespace mb = ring_buffer::multi_buffer;
namespace lw = ring_buffer::lane_window_extremes;

// Lane j of the maximum's and the minimum's pairs set to the extremes of
// `win` (oldest first, the newest last) and their trails, by brute force.
template <std::size_t N>
void set_lane(lw::ExtremePair<N>& mx, lw::ExtremePair<N>& mn, std::size_t j, std::span<const double> win) {
  const Found a = brute(win, true), b = brute(win, false);
  mx.first.set(j, a.second);
  mx.second.set(j, win.size() - 1 - a.first);
  mn.first.set(j, b.second);
  mn.second.set(j, win.size() - 1 - b.first);
}

// Whether lane j of both pairs holds the extremes of `win` and their trails.
template <std::size_t N>
::testing::AssertionResult lane_holds(const lw::ExtremePair<N>& mx, const lw::ExtremePair<N>& mn, std::size_t j,
                                      std::span<const double> win) {
  lw::ExtremePair<N> want_mx = mx, want_mn = mn;
  set_lane(want_mx, want_mn, j, win);
  if (mx.first[j] == want_mx.first[j] && mx.second[j] == want_mx.second[j] && mn.first[j] == want_mn.first[j] &&
      mn.second[j] == want_mn.second[j])
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "lane " << j << ": max (" << mx.first[j] << ", trail " << mx.second[j]
                                       << "), want (" << want_mx.first[j] << ", " << want_mx.second[j] << "); min ("
                                       << mn.first[j] << ", trail " << mn.second[j] << "), want ("
                                       << want_mn.first[j] << ", " << want_mn.second[j] << ") over "
                                       << show(Window(win.begin(), win.end()));
}

template <std::size_t K, std::size_t N>
void lockstep_matches_brute_force(std::uint64_t p, std::uint64_t seed, int nbars) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> value(0, 6);
  std::array<Window, N> hist;
  // Start from a partial window, as a caller gathering freshly seeded assets.
  const std::size_t pre = p / 2;
  for (auto& h : hist)
    for (std::size_t i = 0; i < pre; ++i) h.push_back(value(rng));
  std::array<std::span<const double>, N> views;
  for (std::size_t j = 0; j < N; ++j) views[j] = hist[j];
  auto buf = mb::mirror_buffer::MirrorBuffer::from_slice<N>(views, p);
  mb::mirror_buffer::ExtremePair<N> mx{Lanes<N>::zero(), Counts<N>::zero()}, mn = mx;
  for (std::size_t j = 0; j < N; ++j) {
    if (pre == 0) {  // primed: the first bar rescans
      mx.second.set(j, p - 1);
      mn.second.set(j, p - 1);
      continue;
    }
    set_lane(mx, mn, j, hist[j]);
  }
  for (int bar = 0; bar < nbars; ++bar) {
    Lanes<N> x;
    for (std::size_t j = 0; j < N; ++j) {
      x.set(j, value(rng));
      hist[j].push_back(x[j]);
    }
    buf.push_mirrored(x);
    const auto rmin = mb::mirror_buffer::MinMaxBuffer::min<K>(buf, mn, x, p);
    const auto rmax = mb::mirror_buffer::MinMaxBuffer::max<K>(buf, mx, x, p);
    for (std::size_t j = 0; j < N; ++j) {
      const std::size_t len = hist[j].size() < p ? hist[j].size() : p;
      ASSERT_TRUE(lane_holds(mx, mn, j, std::span<const double>(hist[j]).last(len)))
          << "K " << K << " N " << N << " p " << p << " bar " << bar;
      ASSERT_EQ(rmax.first[j], mx.first[j]);
      ASSERT_EQ(rmin.second[j], mn.second[j]);
    }
  }
}

}  // namespace

TEST(LockStepExtremes, MatchBruteForcePerLane) {
  std::uint64_t seed = 1;
  for (std::uint64_t p : {1, 2, 4, 9, 14, 15, 17, 24, 33}) {
    lockstep_matches_brute_force<1, 2>(p, ++seed, 150);
    lockstep_matches_brute_force<8, 2>(p, ++seed, 150);
    lockstep_matches_brute_force<1, 4>(p, ++seed, 150);
    lockstep_matches_brute_force<8, 8>(p, ++seed, 150);
    lockstep_matches_brute_force<1, 16>(p, ++seed, 150);
    lockstep_matches_brute_force<8, 16>(p, ++seed, 150);
  }
}

TEST(LockStepExtremes, ScanWidthByPeriod) {
  for (const auto& [period, width] : std::vector<std::pair<std::uint64_t, std::size_t>>{
           {1, 1}, {2, 1}, {14, 1}, {15, 8}, {16, 8}, {std::uint64_t{1} << 40, 8}})
    EXPECT_EQ(mb::mirror_buffer::MinMaxBuffer::scan_width(period), width) << period;
}

TEST(LockStepExtremes, RescanRules) {
  // Lanes 0/1 hold 3, 7, 7 then 5 is pushed; lane 0's extremes expire this
  // bar, lane 1's do not and keep the update step's result.
  const Window a{3, 7, 7}, b{3, 7, 7};
  auto buf = mb::mirror_buffer::MirrorBuffer::from_slice<2>({std::span<const double>(a), std::span<const double>(b)}, 4);
  Lanes<2> x = Lanes<2>::splat(5);
  buf.push_mirrored(x);
  for (int k : {1, 8}) {
    mb::mirror_buffer::ExtremePair<2> mx{Lanes<2>::splat(9), Counts<2>::zero()}, mn{Lanes<2>::splat(-1), Counts<2>::zero()};
    mx.second.set(0, 3);
    mx.second.set(1, 1);
    mn.second.set(0, 3);
    mn.second.set(1, 1);
    if (k == 1) {
      mb::mirror_buffer::MinMaxBuffer::max<1>(buf, mx, x, 4);
      mb::mirror_buffer::MinMaxBuffer::min<1>(buf, mn, x, 4);
    } else {
      mb::mirror_buffer::MinMaxBuffer::max<8>(buf, mx, x, 4);
      mb::mirror_buffer::MinMaxBuffer::min<8>(buf, mn, x, 4);
    }
    EXPECT_EQ(mx.first[0], 7.0);
    EXPECT_EQ(mx.second[0], 1u);
    EXPECT_EQ(mn.first[0], 3.0);
    EXPECT_EQ(mn.second[0], 3u);
    EXPECT_EQ(mx.first[1], 9.0);  // kept, one bar older
    EXPECT_EQ(mx.second[1], 2u);
    EXPECT_EQ(mn.first[1], -1.0);
    EXPECT_EQ(mn.second[1], 2u);
  }
  // A new value equal to the extreme takes over with trail 0.
  mb::mirror_buffer::ExtremePair<2> eq{Lanes<2>::splat(5), Counts<2>::splat(1)};
  mb::mirror_buffer::MinMaxBuffer::max<1>(buf, eq, x, 4);
  EXPECT_EQ(eq.second[0], 0u);
  EXPECT_EQ(eq.second[1], 0u);
}

TEST(LockStepExtremes, NaNRules) {
  // Ten values (one block of 8 and a tail of one) with a NaN at the oldest position.
  Window w{NaN, 1, 2, 8, 3, 4, 5, 6, 7, 0};
  auto buf = mb::mirror_buffer::MirrorBuffer::from_slice<2>({std::span<const double>(w).first(9), std::span<const double>(w).first(9)}, 10);
  const Lanes<2> x = Lanes<2>::splat(0);
  buf.push_mirrored(x);
  mb::mirror_buffer::ExtremePair<2> m8{Lanes<2>::splat(-5), Counts<2>::splat(9)}, m1 = m8;
  mb::mirror_buffer::MinMaxBuffer::max<8>(buf, m8, x, 10);
  mb::mirror_buffer::MinMaxBuffer::max<1>(buf, m1, x, 10);
  EXPECT_TRUE(std::isnan(m8.first[0]));
  EXPECT_EQ(m8.second[0], 9u);  // count - 1
  EXPECT_EQ(m1.first[0], 8.0);
  EXPECT_EQ(m1.second[0], 6u);

  // A NaN new value on a rescan bar: width 1 keeps it; width 8 ignores it for
  // max, and for min with a non-empty tail the whole tail is passed over.
  Window v{4, 3, 9, 2, 5, 6, 7, 8, 9, 1};  // 1 sits in the tail with the new NaN
  auto b2 = mb::mirror_buffer::MirrorBuffer::from_slice<2>({std::span<const double>(v), std::span<const double>(v)}, 11);
  const Lanes<2> nan = Lanes<2>::splat(NaN);
  b2.push_mirrored(nan);  // 11 values: block w[1..8], tail w[9], w[10]
  mb::mirror_buffer::ExtremePair<2> a1{Lanes<2>::splat(0), Counts<2>::splat(10)}, a8 = a1, i1 = a1, i8 = a1;
  mb::mirror_buffer::MinMaxBuffer::max<1>(b2, a1, nan, 11);
  mb::mirror_buffer::MinMaxBuffer::max<8>(b2, a8, nan, 11);
  mb::mirror_buffer::MinMaxBuffer::min<1>(b2, i1, nan, 11);
  mb::mirror_buffer::MinMaxBuffer::min<8>(b2, i8, nan, 11);
  EXPECT_TRUE(std::isnan(a1.first[0]));
  EXPECT_EQ(a1.second[0], 0u);
  EXPECT_EQ(a8.first[0], 9.0);
  EXPECT_EQ(a8.second[0], 2u);
  EXPECT_TRUE(std::isnan(i1.first[0]));
  EXPECT_EQ(i8.first[0], 2.0);  // the tail's 1 is passed over
  EXPECT_EQ(i8.second[0], 7u);
}

// ---------------------------------------------------------------------------
// Per-lane windows (UnsyncBuffer)

namespace {

namespace ub = ring_buffer::unsync_multi_buffer;
using ring_buffer::single_buffer::generic_buffer::Buffer;

template <std::size_t N>
void unsync_matches_brute_force(const std::array<std::uint64_t, N>& periods, std::uint64_t seed, int nbars) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> value(0, 6);
  std::array<Window, N> hist;
  std::vector<Buffer<double>> bufs;
  Counts<N> per = Counts<N>::zero();
  ub::mirror_buffer::ExtremePair<N> mx{Lanes<N>::zero(), Counts<N>::zero()}, mn = mx;
  for (std::size_t i = 0; i < N; ++i) {
    // Each option set's warm-up has filled its window; some extra bars set
    // a different index per lane.
    auto b = Buffer<double>::new_mirror(periods[i]);
    const std::size_t fill = periods[i] + i * 3;
    for (std::size_t k = 0; k < fill; ++k) {
      hist[i].push_back(value(rng));
      b.push_mirrored(hist[i].back());
    }
    bufs.push_back(b);
    per.set(i, periods[i]);
    set_lane(mx, mn, i, std::span<const double>(hist[i]).last(periods[i]));
  }
  auto u = ub::multi_buffer::UnsyncBuffer<N>::from_buffers(bufs);
  for (int bar = 0; bar < nbars; ++bar) {
    Lanes<N> x;
    for (std::size_t i = 0; i < N; ++i) {
      x.set(i, value(rng));
      hist[i].push_back(x[i]);
      u.push_mirrored(i, x[i]);
    }
    ub::mirror_buffer::MinMaxBuffer::min(u, mn, x, per);
    ub::mirror_buffer::MinMaxBuffer::max(u, mx, x, per);
    for (std::size_t i = 0; i < N; ++i) {
      ASSERT_TRUE(lane_holds(mx, mn, i, std::span<const double>(hist[i]).last(periods[i])))
          << "period " << periods[i] << " bar " << bar;
    }
  }
  // The windows come back out as Buffers holding the same history.
  const auto out = u.to_f64_buffers();
  for (std::size_t i = 0; i < N; ++i) {
    const auto w = std::span<const double>(out[i].vals).subspan(out[i].index, out[i].capacity);
    EXPECT_TRUE(std::equal(w.begin(), w.end(), hist[i].end() - periods[i]));
  }
}

}  // namespace

TEST(PerLaneExtremes, MatchBruteForceWithOwnPeriods) {
  unsync_matches_brute_force<1>({14}, 11, 120);
  unsync_matches_brute_force<2>({4, 20}, 12, 120);
  unsync_matches_brute_force<4>({5, 13, 14, 100}, 13, 300);
  unsync_matches_brute_force<8>({1, 2, 3, 13, 14, 15, 22, 9}, 14, 150);
  std::array<std::uint64_t, 16> p16{};
  for (std::size_t i = 0; i < 16; ++i) p16[i] = 1 + (i * 7) % 31;
  unsync_matches_brute_force<16>(p16, 15, 150);
}

TEST(PerLaneExtremes, RescanOnlyLanesWhoseOwnPeriodExpires) {
  // Lane 0: period 4, window 3, 7, 7, 5 after the push, trail + 1 = 4.
  // Lane 1: period 20, trail + 1 = 6: keeps the update step's result.
  auto b0 = Buffer<double>::new_mirror(4);
  for (double v : {9, 3, 7, 7}) b0.push_mirrored(v);
  auto b1 = Buffer<double>::new_mirror(20);
  for (int k = 0; k < 20; ++k) b1.push_mirrored(k);
  auto u = ub::multi_buffer::UnsyncBuffer<2>::from_buffers(std::vector<Buffer<double>>{b0, b1});
  Lanes<2> x;
  x.set(0, 5);
  x.set(1, 1);
  u.push_mirrored(0, 5);
  u.push_mirrored(1, 1);
  Counts<2> per;
  per.set(0, 4);
  per.set(1, 20);
  ub::mirror_buffer::ExtremePair<2> mx{Lanes<2>::splat(99), Counts<2>::splat(3)}, mn{Lanes<2>::splat(-99), Counts<2>::splat(3)};
  mx.second.set(1, 5);
  mn.second.set(1, 5);
  ub::mirror_buffer::MinMaxBuffer::min(u, mn, x, per);
  ub::mirror_buffer::MinMaxBuffer::max(u, mx, x, per);
  EXPECT_EQ(mx.first[0], 7.0);
  EXPECT_EQ(mx.second[0], 1u);
  EXPECT_EQ(mn.first[0], 3.0);
  EXPECT_EQ(mn.second[0], 3u);
  EXPECT_EQ(mx.first[1], 99.0);
  EXPECT_EQ(mx.second[1], 6u);
  EXPECT_EQ(mn.first[1], -99.0);
  EXPECT_EQ(mn.second[1], 6u);
}

TEST(PerLaneExtremes, ScanChosenByEachLanesPeriod) {
  // After the push both lanes' windows start with a NaN: period 13 scans by
  // values (the NaN never wins), period 14 by blocks (the NaN oldest stays).
  const Window w{0, NaN, 1, 2, 8, 3, 4, 5, 6, 7, 0, 1, 2, 3};
  auto b13 = Buffer<double>::new_mirror(13), b14 = Buffer<double>::new_mirror(14);
  for (std::size_t k = 0; k < 13; ++k) b13.push_mirrored(w[k]);
  for (double v : w) b14.push_mirrored(v);
  auto u = ub::multi_buffer::UnsyncBuffer<2>::from_buffers(std::vector<Buffer<double>>{b13, b14});
  const Lanes<2> x = Lanes<2>::splat(4);
  u.push_mirrored(0, 4);
  u.push_mirrored(1, 4);
  Counts<2> per;
  per.set(0, 13);
  per.set(1, 14);
  ub::mirror_buffer::ExtremePair<2> mx{Lanes<2>::splat(0), Counts<2>::zero()};
  mx.second.set(0, 12);
  mx.second.set(1, 13);
  ub::mirror_buffer::MinMaxBuffer::max(u, mx, x, per);
  EXPECT_EQ(mx.first[0], 8.0);  // window NaN, 1, 2, 8, 3, 4, 5, 6, 7, 0, 1, 2, 4
  EXPECT_EQ(mx.second[0], 9u);
  EXPECT_TRUE(std::isnan(mx.first[1]));
  EXPECT_EQ(mx.second[1], 13u);
}

}  // namespace test_rolling_extremes
