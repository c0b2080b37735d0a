// The decision of where a window sum takes its sums afresh, apart from the
// loops: the bars it hands a loop against a brute force of the rule over
// every kind of series, in one run, in runs of any length continued from the
// watch kept, and with windows sharing their magnitudes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

using namespace orvik;
namespace ww = indicators::window_watch;
using orvik::test::Inf;
using orvik::test::NaN;
using Vec = std::vector<double>;

namespace {

// Where a window of `span` magnitudes over m takes its sums afresh, bar by
// bar, from the rule itself: the peak is the smallest power of two at least
// every magnitude since the sums were last taken afresh (from the first
// window on), and a bar after which no value of its window is at least
// peak / 64 takes them afresh, the peak then its window's. A NaN taken in
// (the first window's included) stops it for good; a window of at most
// three values is taken afresh at every bar. Bars 0 .. span - 2 fill the
// first window; bar span - 1 seeds.
std::vector<bool> brute_force(const Vec& m, std::size_t span) {
  std::vector<bool> fresh(m.size(), false);
  double peak = 0.0;
  bool nan = false;
  auto window_peak = [&](std::size_t t) {
    double w = 0.0;
    for (std::size_t k = t + 1 - span; k <= t; ++k)
      if (m[k] > w) w = m[k];
    return ww::ceiling(w);
  };
  for (std::size_t t = span - 1; t < m.size(); ++t) {
    if (t == span - 1) {
      for (std::size_t k = 0; k < span; ++k) nan = nan || std::isnan(m[k]);
      peak = window_peak(t);
      continue;
    }
    nan = nan || std::isnan(m[t]);
    if (nan) continue;
    if (span <= ww::kShort) {
      fresh[t] = true;
      continue;
    }
    if (m[t] > peak) peak = ww::ceiling(m[t]);
    bool large = false;
    for (std::size_t k = t + 1 - span; k <= t; ++k) large = large || !(m[k] < peak / ww::kFactor);
    if (!large) {
      fresh[t] = true;
      peak = window_peak(t);
    }
  }
  return fresh;
}

// Magnitudes of the kinds a market gives: a walk, zeros (bars without a
// trade), values far apart, runs that decay, NaN and infinities, values
// alternating far apart, a sparse series; and powers of two themselves and
// subnormal numbers, where the decision's reading of a scale runs out.
Vec magnitudes(std::mt19937_64& rng, std::size_t n, int kind) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Vec m(n);
  double level = 100.0;
  for (std::size_t i = 0; i < n; ++i) {
    level *= std::exp(0.01 * (u(rng) - 0.5));
    double x = level;
    const double r = u(rng);
    switch (kind) {
      case 0: break;
      case 1: x = r < 0.6 ? 0.0 : x; break;
      case 2: x = r < 0.02 ? x * 1e6 : (r < 0.04 ? x * 1e-6 : x); break;
      case 3: x = (i % 50 < 20) ? std::ldexp(x, -11 * static_cast<int>(i % 50)) : x; break;
      case 4:
        x = i > n / 2 && r < 0.002 ? NaN
                                   : (r < 0.01 ? Inf : (r < 0.02 ? std::numeric_limits<double>::max() : (r < 0.05 ? 0.0 : x)));
        break;
      case 5: x = (i % 2) ? x : x * 1e6; break;
      case 6: x = i % 7 == 0 ? x : 0.0; break;
      // Powers of two themselves, where a peak is one.
      case 7: x = r < 0.3 ? std::exp2(std::round(std::log2(x))) : x; break;
      // Subnormal numbers, and normal ones far above them.
      default: x = r < 0.05 ? x * 1e-200 : x * 1e-310; break;
    }
    m[i] = std::fabs(x);
  }
  return m;
}

constexpr int kKinds = 9;

// How the decision reads the magnitudes: called a bar at a time (written
// out once a chunk), found four bars at a time from a series (`of`), or the
// series' values themselves.
enum class Via { calls, of, values };

// The decision over m in runs of the given lengths, each continued from the
// watch the last one kept (as streaming or a restored state continues),
// `copies` windows of one span reading the same values: the fresh bars of
// each copy, which must agree.
std::vector<bool> decided(const Vec& m, std::size_t span, const std::vector<std::size_t>& runs, std::size_t copies,
                          bool shared, Via via = Via::calls) {
  std::vector<bool> fresh(m.size(), false);
  // The values whose absolutes are m, of either sign.
  Vec signs = m;
  for (std::size_t i = 0; i < signs.size(); i += 3) signs[i] = -signs[i];
  ww::Watch w = ww::seeded(span, [&](std::int64_t k) { return m[static_cast<std::size_t>(k)]; });
  std::size_t first = span;  // bar 0 of the run
  for (std::size_t r = 0; first < m.size(); ++r) {
    const std::size_t n = std::min(runs[r % runs.size()], m.size() - first);
    const auto at = [&, first](std::int64_t i) { return m[first + static_cast<std::size_t>(i)]; };
    const ww::Calls<decltype(at)> calls{at};
    const auto of = ww::of([](const auto& x) { return x[0]; }, m.data() + first);
    const void* const key = shared ? &m : nullptr;
    const ww::Source source = via == Via::calls ? ww::source_of(calls, key)
                              : via == Via::of  ? ww::source_of(of, key)
                                                : ww::Source::of_values(signs.data() + first);
    ww::Stretches st(n);
    for (std::size_t c = 0; c < copies; ++c) st.add(w, span, source);
    ww::Stretch s;
    std::size_t next = 0;
    for (std::size_t c = 0; c < copies; ++c) EXPECT_EQ(st.every_bar(c), span <= ww::kShort);
    while (st.next(s)) {
      EXPECT_EQ(s.from, next);
      EXPECT_LE(s.to, n);
      EXPECT_TRUE(s.every == 0 || s.every == (1u << copies) - 1) << "copies of one window disagree";
      for (std::size_t t = s.from; s.every != 0 && t < s.to; ++t) fresh[first + t] = true;
      if (s.fresh != 0) {
        EXPECT_EQ(s.fresh, (1u << copies) - 1) << "copies of one window disagree at bar " << first + s.to;
        fresh[first + s.to] = true;
        next = s.to + 1;
      } else {
        next = s.to;
      }
    }
    EXPECT_EQ(next, n);
    for (std::size_t c = 1; c < copies; ++c) EXPECT_EQ(json::to_json(st.watch(c)), json::to_json(st.watch(0)));
    w = st.watch(0);
    // The watch kept reads back as it was written.
    const auto back = json::from_json<ww::Watch>(json::to_json(w));
    EXPECT_TRUE(back.has_value());
    first += n;
  }
  return fresh;
}

}  // namespace

TEST(WindowWatch, CeilingIsThePowerOfTwoAbove) {
  EXPECT_EQ(ww::ceiling(0.0), 0.0);
  EXPECT_EQ(ww::ceiling(1.0), 1.0);
  EXPECT_EQ(ww::ceiling(100.0), 128.0);
  EXPECT_EQ(ww::ceiling(128.0), 128.0);
  EXPECT_EQ(ww::ceiling(0.3), 0.5);
  EXPECT_EQ(ww::ceiling(Inf), Inf);
  EXPECT_EQ(ww::ceiling(std::numeric_limits<double>::max()), std::ldexp(1.0, 1023));
  EXPECT_EQ(ww::ceiling(std::numeric_limits<double>::denorm_min()), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(ww::ceiling(NaN), 0.0);
}

// The stretches follow the rule on every kind of series and window, in one
// run and in runs of every length (across the decision's 64-bar blocks and
// its chunks of bars read ahead), continued from the kept watch, with
// windows that read the same values read once or each their own, whichever
// way the magnitudes are read.
TEST(WindowWatch, StretchesFollowTheRuleOnEveryKindOfSeries) {
  std::mt19937_64 rng(7);
  const std::vector<std::vector<std::size_t>> runs = {{1u << 20}, {1}, {3, 64, 1, 511, 513, 2}, {1000, 17, 2048, 2049}};
  for (int kind = 0; kind < kKinds; ++kind) {
    for (std::size_t span : {1u, 2u, 3u, 4u, 5u, 14u, 63u, 64u, 65u, 200u}) {
      const Vec m = magnitudes(rng, 6000, kind);
      const std::vector<bool> want = brute_force(m, span);
      for (std::size_t r = 0; r < runs.size(); ++r)
        for (const bool shared : {false, true})
          for (const Via via : {Via::calls, Via::of, Via::values})
            EXPECT_EQ(decided(m, span, runs[r], shared ? 3 : 2, shared, via), want)
                << "kind " << kind << ", span " << span << ", runs " << r << (shared ? ", shared" : "") << ", via "
                << static_cast<int>(via);
    }
  }
}

TEST(WindowWatch, WindowsOfAPriceWalkAreNeverTakenAfresh) {
  std::mt19937_64 rng(3);
  const Vec m = magnitudes(rng, 5000, 0);
  for (std::size_t span : {4u, 14u, 200u}) {
    const std::vector<bool> fresh = decided(m, span, {5000}, 1, false);
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), true), 0) << span;
  }
}

// Windows that read the same values each decide from their own watch and
// span: a window whose watch still holds a large value that has left, and one
// a bar longer, beside one that does not, each take their sums afresh where
// each would alone, over several chunks (where windows found alike at a
// chunk's start share its decision).
TEST(WindowWatch, WindowsOfOneSeriesDecideEachFromItsOwnWatch) {
  std::mt19937_64 rng(5);
  for (const int kind : {0, 1, 6}) {
    const Vec m = magnitudes(rng, 9000, kind);
    const std::size_t first = 20, n = m.size() - first;
    const ww::Source source = ww::Source::of_values(m.data() + first);
    const ww::Watch seeded = ww::seeded(14, ww::Source::of_values(m.data() + first - 1));
    const std::array<std::pair<ww::Watch, std::uint64_t>, 4> windows = {
        {{seeded, 14}, {ww::Watch{std::ldexp(1.0, 40), 0}, 14}, {seeded, 14}, {seeded, 15}}};
    const auto run = [&](std::size_t from, std::size_t count) {
      ww::Stretches st(n);
      for (std::size_t i = from; i < from + count; ++i) st.add(windows[i].first, windows[i].second, source);
      std::vector<std::vector<bool>> fresh(count, std::vector<bool>(n, false));
      ww::Stretch s;
      while (st.next(s))
        for (std::size_t i = 0; i < count; ++i)
          if ((s.fresh >> i) & 1u) fresh[i][s.to] = true;
      std::vector<std::string> kept;
      for (std::size_t i = 0; i < count; ++i) kept.push_back(json::to_json(st.watch(i)));
      return std::pair{fresh, kept};
    };
    const auto [together, kept] = run(0, windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const auto [alone, alone_kept] = run(i, 1);
      EXPECT_EQ(together[i], alone[0]) << "kind " << kind << ", window " << i;
      EXPECT_EQ(kept[i], alone_kept[0]) << "kind " << kind << ", window " << i;
    }
    EXPECT_NE(together[1], together[0]) << "kind " << kind << ": the far peak took nothing afresh";
  }
}

// A NaN keeps its window's sums NaN for good: the bars after it that would
// leave the window without a large value (a spike before or after it has
// left) take nothing afresh, and the watch kept says so across a saved form.
TEST(WindowWatch, ANaNIsNeverForgotten) {
  for (const std::size_t spike : {10u, 30u, 45u}) {
    Vec m(200, 100.0);
    m[40] = NaN;
    m[spike] = 1e9;
    const std::vector<bool> fresh = decided(m, 14, {7}, 1, false);
    for (std::size_t t = 40; t < m.size(); ++t) EXPECT_FALSE(fresh[t]) << "spike " << spike << ", bar " << t;
  }
  ww::Stretches st(3);
  const Vec m = {1.0, NaN, 1.0, 1.0, 1.0};
  const auto at = [&](std::int64_t i) { return m[static_cast<std::size_t>(i + 2)]; };
  const ww::Calls<decltype(at)> calls{at};
  st.add(ww::seeded(2, [&](std::int64_t k) { return m[static_cast<std::size_t>(k)]; }), 2, ww::source_of(calls));
  ww::Stretch s;
  while (st.next(s)) {
  }
  EXPECT_TRUE(std::isnan(st.watch(0).peak));
  const auto back = json::from_json<ww::Watch>(json::to_json(st.watch(0)));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(std::isnan(back->peak));
}

TEST(WindowWatch, SavedFormIsCheckedWhenRead) {
  EXPECT_EQ(json::to_json(ww::Watch{128.0, 3}), R"({"peak":128.0,"quiet":3})");
  const auto back = json::from_json<ww::Watch>(R"({"peak":0.5,"quiet":0})");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->peak, 0.5);
  for (const char* ok : {R"({"peak":0.0,"quiet":7})", R"({"peak":1e999,"quiet":0})", R"({"peak":null,"quiet":0})"})
    EXPECT_TRUE(json::from_json<ww::Watch>(ok).has_value()) << ok;
  for (const char* bad : {R"({"peak":100.0,"quiet":0})", R"({"peak":-1.0,"quiet":0})", R"({"peak":-1e999,"quiet":0})",
                          R"({"peak":0.5,"quiet":-1})", R"({"peak":0.5})"})
    EXPECT_FALSE(json::from_json<ww::Watch>(bad).has_value()) << bad;
}

// The one-series way in: the loop runs every bar once, in order, plainly
// between the bars the decision hands it, and those with the windows it
// names: one at a time, or, where the loop takes them so, as stretches.
TEST(WindowWatch, RunHandsTheLoopEveryBarOnce) {
  std::mt19937_64 rng(11);
  for (int kind = 0; kind < kKinds; ++kind) {
    const std::array<Vec, 2> m = {magnitudes(rng, 2000, kind), magnitudes(rng, 2000, kind)};
    const std::array<std::size_t, 2> spans = {14, 3};
    const std::size_t first = 14, n = 2000 - first;
    for (const bool stretches : {false, true}) {
      std::array<ww::Watch, 2> w;
      for (std::size_t k = 0; k < 2; ++k)
        w[k] = ww::seeded(spans[k],
                          [&](std::int64_t j) { return m[k][first - spans[k] + static_cast<std::size_t>(j)]; });
      std::array<std::vector<bool>, 2> fresh;
      fresh.fill(std::vector<bool>(m[0].size(), false));
      std::size_t handed = 0;  // stretches of more than one bar
      const auto one = [&](std::size_t s, std::size_t t, unsigned f) {
        EXPECT_EQ(t, s);
        for (std::size_t k = 0; k < 2; ++k) fresh[k][first + t] = ((f >> k) & 1u) != 0;
        return s + 1;
      };
      const auto several = [&](std::size_t s, std::size_t from, std::size_t to, unsigned f) {
        EXPECT_EQ(from, s);
        handed += to - from > 1 ? 1 : 0;
        for (std::size_t t = from; t < to; ++t) s = one(s, t, f);
        return s;
      };
      const auto magnitude = [&](std::size_t k, std::int64_t i) { return m[k][first + static_cast<std::size_t>(i)]; };
      const auto plain = [&](std::size_t s, std::size_t from, std::size_t to) {
        EXPECT_EQ(from, s);
        return to;
      };
      const std::size_t ran =
          stretches ? ww::run<2>(std::size_t{0}, {&w[0], &w[1]}, {spans[0], spans[1]}, n, magnitude, plain,
                                 several)
                    : ww::run<2>(std::size_t{0}, {&w[0], &w[1]}, {spans[0], spans[1]}, n, magnitude, plain, one);
      EXPECT_EQ(ran, n);
      // The window of three is summed afresh at every bar: handed over in
      // stretches, until a NaN stops it.
      if (stretches && !std::isnan(w[1].peak)) {
        EXPECT_GT(handed, 0u) << "kind " << kind;
      }
      for (std::size_t k = 0; k < 2; ++k) {
        std::vector<bool> want =
            brute_force({m[k].begin() + static_cast<std::ptrdiff_t>(first - spans[k]), m[k].end()}, spans[k]);
        want.insert(want.begin(), first - spans[k], false);
        EXPECT_EQ(fresh[k], want) << "kind " << kind << ", window " << k << (stretches ? ", in stretches" : "");
      }
    }
  }
}
