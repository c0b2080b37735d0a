// The watch that tells a window sum where to take itself afresh: the rule on
// single bars against a brute force over the window, the four-bar and
// 64-bar tests against the single bars, the saved watch and its reading.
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
// peak / 64 (NaN counting as large) takes them afresh, the peak then its
// window's. Bars 0 .. span - 2 fill the first window; bar span - 1 seeds.
std::vector<bool> brute_force(const Vec& m, std::size_t span) {
  std::vector<bool> fresh(m.size(), false);
  double peak = 0.0;
  auto window_peak = [&](std::size_t t) {
    double w = 0.0;
    for (std::size_t k = t + 1 - span; k <= t; ++k)
      if (m[k] > w) w = m[k];
    return ww::ceiling(w);
  };
  for (std::size_t t = span - 1; t < m.size(); ++t) {
    if (t == span - 1) {
      peak = window_peak(t);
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

// How a tracker takes the bars: each through enter, four at a time where
// plain4 settles them, four at a time where pass_small4 settles them from
// small values found against the tracker's floor by the caller (as trackers
// sharing one floor find them once), or in blocks of 64 where settle_block
// does, some of which count fewer bars (the rest of the block holding
// anything).
enum class Pace { kBar, kFour, kSmall, kBlock };

// The same through a tracker, its first window seeded.
std::vector<bool> tracked(const Vec& m, std::size_t span, Pace pace) {
  std::vector<bool> fresh(m.size(), false);
  const ww::Watch seed = ww::seeded(span, [&](std::int64_t k) { return m[k]; });
  ww::Tracker w = ww::Tracker::start(seed, span);
  const std::size_t first = span;  // bar 0 of the tracker
  const std::size_t n = m.size() - first;
  auto magnitude = [&](std::int64_t i) { return m[first + i]; };
  std::size_t i = 0;
  auto one = [&](std::size_t b) {
    const auto t = static_cast<std::int64_t>(b);
    if (w.enter(magnitude(t), t)) {
      fresh[first + b] = true;
      w.restart(t, [&](std::int64_t k) { return magnitude(t - (w.span() - 1) + k); });
    }
  };
  for (; pace == Pace::kFour && i + 4 <= n; i += 4) {
    if (w.plain4(numeric::Quad::load(m.data() + first + i), static_cast<std::int64_t>(i))) continue;
    for (std::size_t b = i; b < i + 4; ++b) one(b);
  }
  for (; pace == Pace::kSmall && i + 4 <= n; i += 4) {
    const numeric::Quad q = numeric::Quad::load(m.data() + first + i);
    const numeric::Quad floor = numeric::Quad::splat(w.peak() / ww::kFactor), peak = numeric::Quad::splat(w.peak());
    if (ww::bits(q > peak) == 0 && w.pass_small4(ww::bits(q < floor), static_cast<std::int64_t>(i))) continue;
    for (std::size_t b = i; b < i + 4; ++b) one(b);
  }
  constexpr std::int64_t kCounted[] = {64, 37, 64, 5, 64, 61, 1, 64};
  for (std::size_t block = 0; pace == Pace::kBlock && i + 64 <= n; ++block) {
    // Bar i is the block's bar 0: the tracker counts it as `origin`.
    const auto tracker = [&](std::size_t) -> ww::Tracker& { return w; };
    const std::int64_t counted = kCounted[block % std::size(kCounted)];
    const ww::Settled<1> b = ww::settle_block<1>(
        tracker, 0,
        [&](std::size_t g) {
          // Bars past those counted hold what would trouble any tracker.
          std::array<double, 4> q;
          for (std::size_t j = 0; j < 4; ++j)
            q[j] = static_cast<std::int64_t>(g + j) >= counted ? (j % 2 ? 0.0 : 1e300) : m[first + i + g + j];
          return std::array<numeric::Quad, 1>{numeric::Quad::load(q.data())};
        },
        block % 3 != 0, counted, static_cast<std::int64_t>(i));
    EXPECT_LE(b.at, counted);
    const auto clear = static_cast<std::size_t>(b.at) / 4 * 4;
    ww::pass_block<1>(tracker, b, 0, static_cast<std::int64_t>(clear), static_cast<std::int64_t>(i));
    for (std::size_t k = i + clear; k < i + static_cast<std::size_t>(counted); ++k) one(k);
    i += std::max<std::size_t>(clear, static_cast<std::size_t>(counted));
  }
  for (; i < n; ++i) one(i);
  // The watch saved and started again gives the same tracker.
  const ww::Watch kept = w.stop(n);
  EXPECT_EQ(kept.quiet, ww::Tracker::start(kept, span).stop(0).quiet);
  return fresh;
}

// Magnitudes of the kinds a market gives: a walk, zeros (bars without a
// trade), values far apart, runs that decay, NaN, infinities.
Vec magnitudes(std::mt19937_64& rng, std::size_t n, int kind) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Vec m(n);
  double level = 100.0;
  for (std::size_t i = 0; i < n; ++i) {
    level *= std::exp(0.01 * (u(rng) - 0.5));
    double x = level;
    const double r = u(rng);
    switch (kind) {
      case 0: break;                                                   // a walk
      case 1: x = r < 0.6 ? 0.0 : x; break;                            // bars without a trade
      case 2: x = r < 0.02 ? x * 1e6 : (r < 0.04 ? x * 1e-6 : x); break;  // slips both ways
      case 3: x = (i % 50 < 20) ? std::ldexp(x, -11 * static_cast<int>(i % 50)) : x; break;  // decaying runs
      case 4: x = r < 0.01 ? NaN : (r < 0.02 ? Inf : (r < 0.03 ? std::numeric_limits<double>::max() : (r < 0.05 ? 0.0 : x))); break;
      default: x = (i % 2) ? x : x * 1e6; break;                       // alternating
    }
    m[i] = std::fabs(x);
  }
  return m;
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

// The tracker takes its sums afresh exactly where the rule says, bar by bar
// and four bars at a time, for windows shorter and longer than four bars.
TEST(WindowWatch, TrackerFollowsTheRuleOnEveryKindOfSeries) {
  std::mt19937_64 rng(7);
  for (int kind = 0; kind < 6; ++kind) {
    for (std::size_t span : {1u, 2u, 3u, 4u, 5u, 14u, 200u}) {
      const Vec m = magnitudes(rng, 3000, kind);
      const std::vector<bool> want = brute_force(m, span);
      EXPECT_EQ(tracked(m, span, Pace::kBar), want) << "kind " << kind << ", span " << span << ", bar by bar";
      EXPECT_EQ(tracked(m, span, Pace::kFour), want) << "kind " << kind << ", span " << span << ", four at a time";
      EXPECT_EQ(tracked(m, span, Pace::kSmall), want) << "kind " << kind << ", span " << span << ", small bits given";
      EXPECT_EQ(tracked(m, span, Pace::kBlock), want) << "kind " << kind << ", span " << span << ", in blocks";
    }
  }
}

TEST(WindowWatch, WindowsOfAPriceWalkAreNeverTakenAfresh) {
  std::mt19937_64 rng(3);
  const Vec m = magnitudes(rng, 5000, 0);
  for (std::size_t span : {1u, 14u, 200u}) {
    const std::vector<bool> fresh = tracked(m, span, Pace::kBlock);
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), true), 0) << span;
  }
}

TEST(WindowWatch, SavedFormIsCheckedWhenRead) {
  EXPECT_EQ(json::to_json(ww::Watch{128.0, 3}), R"({"peak":128.0,"quiet":3})");
  const auto back = json::from_json<ww::Watch>(R"({"peak":0.5,"quiet":0})");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->peak, 0.5);
  for (const char* ok : {R"({"peak":0.0,"quiet":7})", R"({"peak":1e999,"quiet":0})"})
    EXPECT_TRUE(json::from_json<ww::Watch>(ok).has_value()) << ok;
  for (const char* bad : {R"({"peak":100.0,"quiet":0})", R"({"peak":-1.0,"quiet":0})", R"({"peak":-1e999,"quiet":0})",
                          R"({"peak":0.5,"quiet":-1})", R"({"peak":0.5})"})
    EXPECT_FALSE(json::from_json<ww::Watch>(bad).has_value()) << bad;
}

// Loops that keep what magnitudes(i) formed of bars i .. i + 3 (a flow, a
// range) read it back when they run those bars plainly: both walks ask the
// magnitudes of four bars before running them plainly, with no other four
// bars of the same slot of a block of 64 asked in between, and run every
// bar once, in order; and they take their sums afresh where the rule says,
// whether a block's groups ask their magnitudes again or read those its scan
// kept (`Dear` magnitudes).
TEST(WindowWatch, WalksRunPlainlyOnlyTheBarsWhoseMagnitudesTheyAsked) {
  constexpr std::size_t kSlots = ww::Tracker::kBlock / 4;
  std::mt19937_64 rng(11);
  for (int kind = 0; kind < 6; ++kind) {
    for (std::size_t span : {1u, 3u, 14u, 200u}) {
      // Two series (the lanes of a pair), odd in length: a tail of fewer than four bars.
      const std::array<Vec, 2> m = {magnitudes(rng, 3003, kind), magnitudes(rng, 3003, kind)};
      const std::array<std::vector<bool>, 2> want = {brute_force(m[0], span), brute_force(m[1], span)};
      const std::size_t n = m[0].size() - span;
      const auto at = [&](std::size_t g, std::int64_t i) { return m[g][span + static_cast<std::size_t>(i)]; };
      for (const bool dear : {false, true}) {
        const std::string where =
            "kind " + std::to_string(kind) + ", span " + std::to_string(span) + (dear ? ", kept" : ", asked again");
        std::array<ww::Tracker, 2> w;
        for (std::size_t g = 0; g < 2; ++g)
          w[g] = ww::Tracker::start(ww::seeded(span, [&](std::int64_t k) { return m[g][k]; }), span);
        std::array<std::size_t, kSlots> owner;
        owner.fill(SIZE_MAX);
        std::size_t next = 0;
        const auto magnitudes_of = [&](std::size_t i) {
          owner[i / 4 % kSlots] = i;
          return std::array<numeric::Quad, 2>{numeric::Quad::load(m[0].data() + span + i),
                                              numeric::Quad::load(m[1].data() + span + i)};
        };
        const auto plain = [&](std::size_t i) {
          EXPECT_EQ(owner[i / 4 % kSlots], i) << where << ", bar " << i;
          EXPECT_EQ(i, next);
          next = i + 4;
        };
        std::array<std::vector<bool>, 2> fresh;
        fresh.fill(std::vector<bool>(m[0].size(), false));
        const auto enter = [&](std::size_t g, std::size_t i) {
          const auto t = static_cast<std::int64_t>(i);
          if (w[g].enter(at(g, t), t)) {
            fresh[g][span + i] = true;
            w[g].restart(t, [&](std::int64_t k) { return at(g, t - (w[g].span() - 1) + k); });
          }
        };
        const auto careful = [&](std::size_t from, std::size_t to, unsigned asks) {
          EXPECT_EQ(from, next);
          for (std::size_t i = from; i < to; ++i)
            for (std::size_t g = 0; g < 2; ++g)
              if ((asks >> g) & 1u) enter(g, i);
          next = to;
        };
        if (dear) ww::Groups().walk(w, n, ww::dear(magnitudes_of), plain, careful);
        else ww::Groups().walk(w, n, magnitudes_of, plain, careful);
        EXPECT_EQ(next, n);
        for (std::size_t g = 0; g < 2; ++g) EXPECT_EQ(fresh[g], want[g]) << where << ", lane " << g;

        // The one-series walk, its sums the count of bars run.
        ww::Tracker one = ww::Tracker::start(ww::seeded(span, [&](std::int64_t k) { return m[0][k]; }), span);
        owner.fill(SIZE_MAX);
        std::vector<bool> fresh_one(m[0].size(), false);
        const auto walk_one = [&](auto&& mags) {
          return ww::walk(
              std::size_t{0}, one, n, mags, [&](std::ptrdiff_t i) { return at(0, i); },
              [&](std::size_t s, std::size_t i) {
                EXPECT_EQ(owner[i / 4 % kSlots], i) << where << ", bar " << i;
                EXPECT_EQ(i, s);
                return s + 4;
              },
              [&](std::size_t s, std::size_t i, bool f) {
                EXPECT_EQ(i, s);
                fresh_one[span + i] = f;
                return s + 1;
              });
        };
        const auto first = [&](std::size_t i) { return magnitudes_of(i)[0]; };
        const std::size_t ran = dear ? walk_one(ww::dear(first)) : walk_one(first);
        EXPECT_EQ(ran, n);
        EXPECT_EQ(fresh_one, want[0]) << where << ", one series";
      }
    }
  }
}
