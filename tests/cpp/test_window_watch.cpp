// The decision of where a window sum takes its sums afresh, apart from the
// loops: the bars it hands a loop against a brute force of the rule over
// every kind of series, in one run, in runs of any length continued from the
// watch kept, and with windows sharing their magnitudes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_window_watch {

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
// peak / 64 takes them afresh, the peak then its window's; and so does a bar
// drift_bars(span) bars after they were last taken afresh. A NaN taken in
// (the first window's included) stops it for good; a window of at most
// three values is taken afresh at every bar. Bars 0 .. span - 2 fill the
// first window; bar span - 1 seeds. Also the watch after each bar, as the
// decisions keep it: the peak, the bars since the newest value not below
// its floor, and the bars since the sums were last taken afresh.
struct Brute {
  std::vector<bool> fresh;
  std::vector<ww::Watch> watch;
};
Brute brute_force(const Vec& m, std::size_t span) {
  Brute out{std::vector<bool>(m.size(), false), std::vector<ww::Watch>(m.size())};
  double peak = 0.0;
  bool nan = false;
  const std::size_t drift = ww::drift_bars(span);
  std::size_t fresh_at = span - 1, large_at = span - 1;
  const auto window_peak = [&](std::size_t t) {
    double w = 0.0;
    for (std::size_t k = t + 1 - span; k <= t; ++k)
      if (m[k] > w) w = m[k];
    return ww::ceiling(w);
  };
  // The sums taken afresh after bar t: the window's peak, and its newest
  // value not below the new floor.
  const auto afresh = [&](std::size_t t) {
    for (std::size_t k = t + 1 - span; k <= t; ++k) nan = nan || std::isnan(m[k]);
    peak = window_peak(t);
    fresh_at = t;
    large_at = t - span;  // none (wraps, never read but through the age)
    for (std::size_t k = t + 1; k-- > t + 1 - span;)
      if (!(m[k] < peak / ww::kFactor)) {
        large_at = k;
        break;
      }
  };
  for (std::size_t t = span - 1; t < m.size(); ++t) {
    if (t == span - 1) {
      afresh(t);
    } else if (!nan && std::isnan(m[t])) {
      nan = true;
    } else if (!nan && span <= ww::kShort) {
      out.fresh[t] = true;
      afresh(t);
    } else if (!nan) {
      if (!(m[t] < peak / ww::kFactor)) large_at = t;
      if (m[t] > peak) peak = ww::ceiling(m[t]);
      if (t - large_at >= span || t - fresh_at == drift) {
        out.fresh[t] = true;
        afresh(t);
      }
    }
    out.watch[t] = nan ? ww::Watch{std::numeric_limits<double>::quiet_NaN(), 0}
                       : ww::Watch{peak, t - large_at, {t - fresh_at}};
  }
  return out;
}

// Magnitudes of the kinds a market gives: a walk, zeros (bars without a
// trade, alone or in stretches), values far apart, runs that decay, NaN and
// infinities, values alternating far apart, a sparse series; and powers of
// two themselves and subnormal numbers, where the decision's reading of a
// scale runs out.
Vec magnitudes(std::mt19937_64& rng, std::size_t n, int kind) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Vec m(n);
  double level = 100.0, walk = 3.0;
  int quiet = 0;  // bars left of a stretch without a trade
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
      case 8: x = r < 0.05 ? x * 1e-200 : x * 1e-310; break;
      // Magnitudes exactly at the floor of a peak that is a power of two
      // (64, floor 1), and just below it: at the floor a value is large.
      case 9: x = (i % 40 == 0) ? 64.0 : (r < 0.5 ? 1.0 : std::nextafter(1.0, 0.0)); break;
      // A long run of one exact power of two (the peak the value itself),
      // then values between its floor and twice that: a peak taken as twice
      // the run's would leave them below its floor.
      case 10: x = i < n / 2 ? 64.0 : 1.5; break;
      // Stretches without a trade, each followed by trades that rise by
      // powers of two a bar, raising the peak several times within a few
      // bars of the window of zeros taken afresh; now and then an infinity
      // among them, and late in the series a NaN.
      case 12: {
        const auto k = static_cast<int>(i % 24);
        x = k < 14 ? 0.0 : std::ldexp(x, (k - 14) * (r < 0.5 ? 1 : 3));
        if (k == 19 && r < 0.03) x = Inf;
        if (i > n * 3 / 4 && k == 17 && r < 0.01) x = NaN;
        break;
      }
      // Nine bars without a trade, then four that do: the first raises the
      // peak of the window of zeros, and those after it in the same four
      // are by turns of its size, far below its floor, far above it, 0,
      // subnormal (where the floor of a subnormal peak is 0, and a 0 after
      // it large), infinite, and late in the series NaN.
      case 13: {
        if (i % 13 < 9) {
          x = 0.0;
        } else if (i % 13 > 9) {
          x = r < 0.3    ? x
              : r < 0.5  ? x * 0x1p-9
              : r < 0.65 ? x * 0x1p9
              : r < 0.75 ? 0.0
              : r < 0.85 ? x * 1e-320
              : r < 0.95 ? (i > n * 3 / 4 && r < 0.87 ? NaN : Inf)
                         : x;
        } else if (r < 0.2) {
          x *= 1e-318;
        }
        break;
      }
      // A walk that crosses 0 again and again (its magnitudes near 0 far
      // below its peak, so that no chunk near 0 settles from its scale),
      // with runs of 1 to 9 values far below the rest across the
      // decision's 64-bar blocks, from a few bars before a block's first
      // to a few after: whether a window is left without a large value
      // turns on bars of two blocks, and a block of small values that
      // leaves none so must not be passed as one that forgets nothing.
      case 14: {
        walk += 2.0 * (r - 0.5);
        // The block whose first bar is nearest, and the bars from it.
        const std::size_t block = (i + 32) / 64;
        const auto into = static_cast<std::int64_t>((i + 32) % 64) - 32;
        const auto length = static_cast<std::int64_t>(1 + block % 9);
        const std::int64_t start = -length / 2 - static_cast<std::int64_t>((block / 9) % 3);
        x = into >= start && into < start + length ? walk * 1e-6 : walk;
        break;
      }
      // Trades of like sizes between stretches without one of 1 to 24 bars,
      // each drawn anew: stretches of exactly a window's length across
      // every edge of the decision's 64-bar blocks, a window of zeros at a
      // run's or a chunk's first bar and a peak of 0 coming in; now and then
      // a trade far below the rest (a 128th, below a peak's floor, or a
      // 32nd, just above it), which a block of zeros and trades must not be
      // passed by its zero bits alone for.
      case 15: {
        if (quiet > 0) {
          x = 0.0;
          --quiet;
        } else {
          x *= 1.0 + u(rng);
          x = r < 0.015 ? x * 0x1p-7 : r < 0.03 ? x * 0x1p-5 : x;
          if (u(rng) < 0.7) quiet = 1 + static_cast<int>(u(rng) * 24.0);
        }
        break;
      }
      // A trade after a window of zeros, three bars later one far below it
      // (below its floor), then none for the rest of 100 bars: the window
      // that holds the small one is left, its peak that trade's, and left
      // again once the trade has gone. A block of bars from a bar just
      // after the small trade must not take the first window for one of
      // zeros (whose peak is 0, and every 0 after it large).
      case 16: {
        const std::size_t k = i % 100;
        x = k == 0 ? x : k == 3 ? x * 0x1p-7 : 0.0;
        break;
      }
      // Trades of like sizes between stretches without one whose lengths
      // are the table's windows' own or one short of them (and those of a
      // window longer than a chunk), drawn anew: windows never left for
      // many chunks, and runs of exactly a window's length across every
      // edge of a chunk and of its 64-bar blocks; now and then a trade far
      // below the rest (a 128th, below a peak's floor) or a tiny one, which
      // a chunk passed at once as never left must not take for large.
      case 17: {
        if (quiet > 0) {
          x = 0.0;
          --quiet;
        } else {
          static constexpr int kGaps[] = {3, 4, 7, 8, 13, 14, 62, 63, 64, 65, 199, 200, 1099, 1100};
          x *= 1.0 + 0.5 * u(rng);
          x = r < 0.02 ? x * 0x1p-7 : r < 0.03 ? x * 1e-300 : x;
          const double g = u(rng);
          // Mostly gaps shorter than the longer windows, so that those go
          // on for chunks without being left.
          quiet = g < 0.6 ? 1 + static_cast<int>(u(rng) * 6.0) : kGaps[static_cast<std::size_t>(u(rng) * 14.0)];
        }
        break;
      }
      // A walk climbing back from near 0, by turns: values between a peak of
      // 64 and its floor (some 64 itself), then values from 2 to 64 with one
      // above 64 by less than a sixteenth of it (its ceiling 128, whose
      // floor is 2), then a stretch between the two floors. The value a
      // hair above the peak has the peak's top sixteen bits, and a scale
      // read from them must still raise the peak for it, or the stretch
      // after it, below the raised floor, leaves no window; now and then a
      // value between the floors comes before that stretch. Turns of 250
      // bars, each a few bars earlier against the decision's blocks, and
      // every fourth scaled to the least normal peaks, whose floors are
      // subnormal (the top bits of one below 2^-1026 are 0, and tell
      // nothing of a value below it).
      case 18: {
        const std::size_t k = i % 250, cycle = i / 250;
        if (k < 64) {
          x = r < 0.1 ? 64.0 : 1.0 + 63.0 * r;
        } else if (k < 196) {
          x = k == 64 + cycle * 37 % 132 ? 64.0 * (1.0 + 0x1p-10 * (1.0 + 60.0 * r)) : 2.0 + 62.0 * r;
          if (cycle % 3 == 1 && k == 100 + cycle % 90) x = 1.5;  // below the raised floor, above the old
        } else {
          x = r < 0.9 ? 1.5 : 3.0;
        }
        if (cycle % 4 == 3) x = std::ldexp(x, -1028);
        break;
      }
      // Stretches of 1 to 20 bars without a trade, most of the bars: windows
      // of zeros taken afresh every few dozen bars, their peaks 0, raised
      // again by the bars that trade after them, a bar or two apart.
      default: {
        if (quiet == 0 && r < 0.1) quiet = 1 + static_cast<int>(u(rng) * 20.0);
        x = quiet > 0 ? 0.0 : x * (1.0 + 9.0 * u(rng));
        quiet = std::max(quiet - 1, 0);
        break;
      }
    }
    m[i] = std::fabs(x);
  }
  return m;
}

constexpr int kKinds = 19;

// Bar by bar, the windows a run of `st` takes afresh (after the bar, or at
// it, summed afresh at every bar), as a loop driven by it meets them: each
// chunk as it says where it settles, else through its events. The chunks
// cover the run in order; a chunk's windows summed afresh at every bar and
// taken afresh at its last bar for the drift are `all` or none.
// Where `seen` is given (the values every window takes in, bar i's at
// seen[i], of either sign), each chunk the decisions follow is handed the
// scales a loop finds as it runs it (window_watch::Seen), bar by bar.
std::vector<unsigned> masks_of(ww::Chunks& st, std::size_t n, unsigned all, const double* seen = nullptr) {
  std::vector<unsigned> mask(n, 0);
  ww::Chunk c;
  std::size_t next = 0;
  while (st.next(c)) {
    EXPECT_EQ(c.from, next);
    EXPECT_GT(c.to, c.from);
    EXPECT_LE(c.to, n);
    EXPECT_LE(c.to - c.from, ww::Chunks::kChunk);
    EXPECT_TRUE(c.every == 0 || c.every == all) << "windows of one span disagree";
    ww::Seen found;
    const std::size_t last = c.due != 0 ? c.to - 1 : c.to;
    if (seen != nullptr && !c.ahead) {
      ww::PairScaling scaling;
      for (std::size_t t = c.from; t < last; ++t) scaling.add(seen[t]);
      for (std::size_t i = 0; i < st.size(); ++i) found.set(i, scaling.scale());
    }
    if (seen != nullptr && !c.ahead ? st.settled(c, &found, last) : st.settled(c)) {
      for (std::size_t t = c.from; t < c.to; ++t) mask[t] = c.every;
      mask[c.to - 1] |= c.due;
    } else {
      unsigned e = c.every;
      std::size_t t = c.from;
      for (const ww::Event& ev : st.events(c)) {
        EXPECT_GE(ev.bar, t);
        EXPECT_LT(ev.bar, c.to);
        for (; t < ev.bar; ++t) mask[t] = e;
        e = ev.every;
        mask[ev.bar] = e | ev.fresh;
        t = ev.bar + 1;
      }
      for (; t < c.to; ++t) mask[t] = e;
    }
    next = c.to;
  }
  EXPECT_EQ(next, n);
  return mask;
}

// How the decision reads the magnitudes: called a bar at a time (written
// out once a chunk), found four bars at a time from a series (`of`), or the
// series' values themselves.
enum class Via { calls, of, values, seen };

// The decision over m in runs of the given lengths, each continued from the
// watch the last one kept (as streaming or a restored state continues),
// `copies` windows of one span reading the same values: the fresh bars of
// each copy, which must agree.
std::vector<bool> decided(const Vec& m, std::size_t span, const std::vector<std::size_t>& runs, std::size_t copies,
                          bool shared, Via via = Via::calls, const Brute* brute = nullptr,
                          std::size_t bars = std::numeric_limits<std::size_t>::max()) {
  bars = std::min(bars, m.size());
  std::vector<bool> fresh(bars, false);
  // The values whose absolutes are m, of either sign: every third negative,
  // and all of them in a stretch longer than the decisions' chunks.
  Vec signs = m;
  for (std::size_t i = 0; i < signs.size(); ++i)
    if (i % 3 == 0 || (i > 2000 && i < 4500)) signs[i] = -signs[i];
  ww::Watch w = ww::seeded(span, [&](std::int64_t k) { return m[static_cast<std::size_t>(k)]; });
  std::size_t first = span;  // bar 0 of the run
  for (std::size_t r = 0; first < bars; ++r) {
    const std::size_t n = std::min(runs[r % runs.size()], bars - first);
    const auto at = [&, first](std::int64_t i) { return m[first + static_cast<std::size_t>(i)]; };
    const ww::Calls<decltype(at)> calls{at};
    const auto of = ww::of([](const auto& x) { return x[0]; }, m.data() + first);
    const void* const key = shared ? &m : nullptr;
    const ww::Source source = via == Via::calls ? ww::source_of(calls, key)
                              : via == Via::of  ? ww::source_of(of, key)
                                                : ww::Source::of_values(signs.data() + first);
    const double* const seen = via == Via::seen ? signs.data() + first : nullptr;
    // Decided before the loop or after it alike: every other run each way.
    ww::Chunks st(n, r % 2 == 1);
    for (std::size_t c = 0; c < copies; ++c) st.add(w, span, source);
    for (std::size_t c = 0; c < copies; ++c) EXPECT_EQ(st.every_bar(c), span <= ww::kShort);
    const unsigned all = (1u << copies) - 1;
    const std::vector<unsigned> mask = masks_of(st, n, all, seen);
    for (std::size_t t = 0; t < n; ++t) {
      EXPECT_TRUE(mask[t] == 0 || mask[t] == all) << "copies of one window disagree at bar " << first + t;
      fresh[first + t] = mask[t] != 0;
    }
    for (std::size_t c = 1; c < copies; ++c) EXPECT_EQ(json::to_json(st.watch(c)), json::to_json(st.watch(0)));
    w = st.watch(0);
    // The watch kept is the rule's after the run's last bar.
    if (brute != nullptr) {
      const ww::Watch& b = brute->watch[first + n - 1];
      EXPECT_TRUE(std::bit_cast<std::uint64_t>(w.peak) == std::bit_cast<std::uint64_t>(b.peak) &&
                  w.quiet == b.quiet && w.since.bars == b.since.bars)
          << "after bar " << first + n - 1 << ": " << json::to_json(w) << " against " << json::to_json(b);
    }
    // The watch kept reads back as it was written (a few runs' are enough).
    if (r < 8) {
      EXPECT_TRUE(json::from_json<ww::Watch>(json::to_json(w)).has_value());
    }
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

// A stretch's scale and exact range, as a source reads them, are those of
// its magnitudes taken one by one, for stretches of every length and start
// (its fours read in pairs, then a four, then the bars left) with a value
// the bounds must not lose at each of its bars: a NaN of either sign, an
// infinity, a subnormal, a zero, one far above or below the rest; from a
// series' absolutes and from magnitudes a reading forms (Of), which leaves
// a NaN's sign as the arithmetic gave it.
TEST(WindowWatch, AStretchsBoundsAreThoseOfEachOfItsValues) {
  const Vec specials = {NaN, -NaN, Inf, std::numeric_limits<double>::denorm_min(), 0.0, 1e300, 1e-300, -5.0};
  const auto top16 = [](double v) { return static_cast<std::int16_t>(std::bit_cast<std::uint64_t>(v) >> 48); };
  Vec x(64);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 100.0 + static_cast<double>(i % 7);
  for (const double special : specials)
    for (std::size_t from = 0; from < 8; ++from)
      for (std::size_t n = 0; n <= 40; ++n)
        for (std::size_t at = 0; at < std::max<std::size_t>(n, 1); ++at) {
          Vec v = x;
          if (n != 0) v[from + at] = special;
          const auto of = ww::of([](const auto& a) { return a[0]; }, v.data());
          for (const bool absolutes : {true, false}) {
            const ww::Source source = absolutes ? ww::Source::of_values(v.data()) : ww::source_of(of);
            ww::Scale want;
            ww::Range exact;
            for (std::size_t i = from; i < from + n; ++i) {
              const double m = absolutes ? std::fabs(v[i]) : v[i];
              want.least = std::min(want.least, top16(m));
              want.most = std::max(want.most, top16(m));
              if (m != m) {
                exact.nan = true;
              } else {
                exact.low = std::min(exact.low, m);
                exact.top = std::max(exact.top, m);
              }
            }
            const auto f = static_cast<std::int64_t>(from), t = static_cast<std::int64_t>(from + n);
            const ww::Scale got = source.scale(source.context, f, t);
            const ww::Range range = source.range(source.context, f, t);
            const std::string where = "special " + std::to_string(special) + ", from " + std::to_string(from) +
                                      ", bars " + std::to_string(n) + ", at " + std::to_string(at) +
                                      (absolutes ? ", absolutes" : ", of");
            EXPECT_EQ(got.least, want.least) << where;
            EXPECT_EQ(got.most, want.most) << where;
            EXPECT_EQ(range.nan, exact.nan) << where;
            if (!exact.nan) {
              EXPECT_EQ(range.low, exact.low) << where;
              EXPECT_EQ(range.top, exact.top) << where;
            }
          }
        }
}

// The stretches follow the rule on every kind of series and window, in one
// run and in runs of every length (across the decision's 64-bar blocks and
// its chunks of bars read ahead), continued from the kept watch, with
// windows that read the same values read once or each their own, whichever
// way the magnitudes are read.
TEST(WindowWatch, StretchesFollowTheRuleOnEveryKindOfSeries) {
  std::mt19937_64 rng(7);
  // Runs of one bar each over the first bars only: each is a run of its own.
  const std::vector<std::vector<std::size_t>> runs = {{1u << 20}, {1}, {3, 64, 1, 511, 513, 2}, {1000, 17, 2048, 2049}};
  for (int kind = 0; kind < kKinds; ++kind) {
    for (std::size_t span : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 14u, 63u, 64u, 65u, 200u, 1100u}) {
      const Vec m = magnitudes(rng, 6000, kind);
      const Brute brute = brute_force(m, span);
      const std::vector<bool>& want = brute.fresh;
      for (std::size_t r = 0; r < runs.size(); ++r)
        for (const bool shared : {false, true})
          for (const Via via : {Via::calls, Via::of, Via::values, Via::seen})
            EXPECT_EQ(decided(m, span, runs[r], shared ? 3 : 2, shared, via, &brute, runs[r].size() == 1 && runs[r][0] == 1 ? 700 : m.size()), 
                      runs[r].size() == 1 && runs[r][0] == 1 ? std::vector<bool>(want.begin(), want.begin() + 700) : want)
                << "kind " << kind << ", span " << span << ", runs " << r << (shared ? ", shared" : "") << ", via "
                << static_cast<int>(via);
    }
  }
}

// A price walk's windows are taken afresh only for the drift: every
// drift_bars(span) bars after the seed, at the same bars however the run is
// cut.
// A run's decisions recorded as one loop's windows took them, and handed to
// another loop over the same magnitudes from the same watch (option lanes
// of one series whose windows are alike): it is handed the same bars, as
// the rule takes them, and keeps the same watch, decided after its loop or
// before it, on every kind of series.
TEST(WindowWatch, ARecordedRunIsHandedOutAgainAsDecided) {
  std::mt19937_64 rng(17);
  for (int kind = 0; kind < kKinds; ++kind) {
    const Vec m = magnitudes(rng, 5000, kind);
    for (const std::size_t span : {3u, 14u})
      for (const bool ahead : {false, true}) {
        const ww::Watch w = ww::seeded(span, [&](std::int64_t k) { return m[static_cast<std::size_t>(k)]; });
        const std::size_t n = m.size() - span;
        const auto at = [&](std::int64_t i) { return m[span + static_cast<std::size_t>(i)]; };
        const ww::Calls<decltype(at)> calls{at};
        ww::Chunks::Script script;
        ww::Chunks first(n, ahead), again(n, ahead);
        first.add(w, span, ww::source_of(calls));
        again.add(w, span, ww::source_of(calls));
        first.record(&script);
        again.replay(&script);
        const std::vector<unsigned> decided = masks_of(first, n, 1);
        EXPECT_EQ(masks_of(again, n, 1), decided) << "kind " << kind << ", span " << span;
        EXPECT_EQ(json::to_json(again.watch(0)), json::to_json(first.watch(0)));
        const Brute b = brute_force(m, span);
        for (std::size_t t = 0; t < n; ++t)
          EXPECT_EQ(decided[t] != 0, static_cast<bool>(b.fresh[span + t])) << "kind " << kind << ", bar " << span + t;
      }
  }
}

TEST(WindowWatch, WindowsOfAPriceWalkAreTakenAfreshOnlyForTheDrift) {
  std::mt19937_64 rng(3);
  const Vec m = magnitudes(rng, 9000, 0);
  for (std::size_t span : {4u, 14u, 200u}) {
    for (const auto& runs : std::vector<std::vector<std::size_t>>{{9000}, {1000, 3, 4096}}) {
      const std::vector<bool> fresh = decided(m, span, runs, 1, false);
      EXPECT_EQ(fresh, brute_force(m, span).fresh) << span;
      for (std::size_t t = 0; t < m.size(); ++t)
        EXPECT_EQ(fresh[t], t > span && (t - (span - 1)) % ww::drift_bars(span) == 0) << span << ", bar " << t;
    }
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
      ww::Chunks st(n);
      for (std::size_t i = from; i < from + count; ++i) st.add(windows[i].first, windows[i].second, source);
      std::vector<std::vector<bool>> fresh(count, std::vector<bool>(n, false));
      const std::vector<unsigned> mask = masks_of(st, n, 0);
      for (std::size_t t = 0; t < n; ++t)
        for (std::size_t i = 0; i < count; ++i)
          if ((mask[t] >> i) & 1u) fresh[i][t] = true;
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
  ww::Chunks st(3);
  const Vec m = {1.0, NaN, 1.0, 1.0, 1.0};
  const auto at = [&](std::int64_t i) { return m[static_cast<std::size_t>(i + 2)]; };
  const ww::Calls<decltype(at)> calls{at};
  st.add(ww::seeded(2, [&](std::int64_t k) { return m[static_cast<std::size_t>(k)]; }), 2, ww::source_of(calls));
  masks_of(st, 3, 1);
  EXPECT_TRUE(std::isnan(st.watch(0).peak));
  const auto back = json::from_json<ww::Watch>(json::to_json(st.watch(0)));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(std::isnan(back->peak));
}

TEST(WindowWatch, SavedFormIsCheckedWhenRead) {
  EXPECT_EQ(json::to_json(ww::Watch{128.0, 3}), R"({"peak":128.0,"quiet":3,"since":0})");
  EXPECT_EQ(json::to_json(ww::Watch{128.0, 3, {5000}}), R"({"peak":128.0,"quiet":3,"since":5000})");
  // A watch saved before its drift count counts from where it is restored.
  const auto old = json::from_json<ww::Watch>(R"({"peak":0.5,"quiet":2})");
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->since.bars, 0u);
  const auto back = json::from_json<ww::Watch>(R"({"peak":0.5,"quiet":0})");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->peak, 0.5);
  for (const char* ok : {R"({"peak":0.0,"quiet":7})", R"({"peak":1e999,"quiet":0})", R"({"peak":null,"quiet":0})"})
    EXPECT_TRUE(json::from_json<ww::Watch>(ok).has_value()) << ok;
  for (const char* bad : {R"({"peak":100.0,"quiet":0})", R"({"peak":-1.0,"quiet":0})", R"({"peak":-1e999,"quiet":0})",
                          R"({"peak":0.5,"quiet":-1})", R"({"peak":0.5})", R"({"peak":0.5,"quiet":0,"since":-1})"})
    EXPECT_FALSE(json::from_json<ww::Watch>(bad).has_value()) << bad;
}

// The bar-by-bar rule stopped after any bar, the last one taken afresh
// among them: its fresh bars and the watch it keeps are the rule's, read
// from a series or from magnitudes written out, over series whose windows of
// zeros are taken afresh every few bars. A watch off at the bar its window
// was taken afresh changes no fresh bar of a longer run (the next bar sets
// it again), only the state a call saves there.
TEST(WindowWatch, BarByBarKeepsTheRulesWatchAfterEveryBar) {
  std::mt19937_64 rng(23);
  for (const int kind : {1, 6, 11, 12, 13, 15, 16}) {
    const Vec m = magnitudes(rng, 700, kind);
    for (const std::size_t span : {4u, 5u, 8u, 9u, 14u, 21u}) {
      const Brute brute = brute_force(m, span);
      const ww::Watch seed = ww::seeded(span, [&](std::int64_t k) { return m[static_cast<std::size_t>(k)]; });
      const std::size_t first = span;
      const ww::Source values = ww::Source::of_values(m.data() + first);
      for (std::size_t n = 1; first + n <= m.size(); ++n) {
        for (const bool written : {false, true}) {
          ww::Decision d(seed, span);
          std::vector<std::uint64_t> fresh((n + 63) / 64, 0);
          const auto end = static_cast<std::int64_t>(n);
          if (d.by_bar(written ? m.data() + first : nullptr, 0, 0, end, fresh.data(), values) != end) continue;
          for (std::size_t t = 0; t < n; ++t)
            ASSERT_EQ(((fresh[t / 64] >> (t % 64)) & 1u) != 0, static_cast<bool>(brute.fresh[first + t]))
                << "kind " << kind << ", span " << span << ", bar " << first + t << " of " << n;
          const ww::Watch w = d.stop(n), &b = brute.watch[first + n - 1];
          ASSERT_TRUE(std::bit_cast<std::uint64_t>(w.peak) == std::bit_cast<std::uint64_t>(b.peak) &&
                      w.quiet == b.quiet && w.since.bars == b.since.bars)
              << "kind " << kind << ", span " << span << ", after bar " << first + n - 1 << ": " << json::to_json(w)
              << " against " << json::to_json(b);
        }
      }
    }
  }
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
    for (const bool stretches : {false, true})
    for (const bool after : {false, true}) {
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
      // The loop's lines are the bars' fresh windows: a chunk run again
      // writes them again.
      const auto plain = [&](std::size_t s, std::size_t from, std::size_t to) {
        EXPECT_EQ(from, s);
        for (std::size_t t = from; t < to; ++t)
          for (std::size_t k = 0; k < 2; ++k) fresh[k][first + t] = false;
        return to;
      };
      const std::array<ww::Watch*, 2> watches{&w[0], &w[1]};
      const std::array<std::uint64_t, 2> each{spans[0], spans[1]};
      constexpr auto kAfter = ww::Order::after;
      const std::size_t ran =
          stretches ? (after ? ww::run<2, kAfter>(std::size_t{0}, watches, each, n, magnitude, plain, several)
                             : ww::run<2>(std::size_t{0}, watches, each, n, magnitude, plain, several))
                    : (after ? ww::run<2, kAfter>(std::size_t{0}, watches, each, n, magnitude, plain, one)
                             : ww::run<2>(std::size_t{0}, watches, each, n, magnitude, plain, one));
      EXPECT_EQ(ran, n);
      // The window of three is summed afresh at every bar: handed over in
      // stretches, until a NaN stops it.
      if (stretches && !std::isnan(w[1].peak)) {
        EXPECT_GT(handed, 0u) << "kind " << kind;
      }
      for (std::size_t k = 0; k < 2; ++k) {
        std::vector<bool> want =
            brute_force({m[k].begin() + static_cast<std::ptrdiff_t>(first - spans[k]), m[k].end()}, spans[k]).fresh;
        want.insert(want.begin(), first - spans[k], false);
        EXPECT_EQ(fresh[k], want) << "kind " << kind << ", window " << k << (stretches ? ", in stretches" : "")
                                  << (after ? ", decided after" : "");
      }
    }
  }
}

// A sum carried alone, whose careful bars take it afresh from its window
// (AllAfresh), runs a chunk again from its first event, not from its first
// bar: its lines, its sum and its watch are those of the run that starts
// again at the chunk's first bar, on every kind of series, for windows just
// above three values and longer, where chunks are decided after the loop
// and, after one that took a window afresh, before it.
TEST(WindowWatch, ASumTakenAfreshWholeRunsAgainFromItsFirstEvent) {
  std::mt19937_64 rng(23);
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (int kind = 0; kind < kKinds; ++kind) {
    for (const std::size_t span : {4u, 5u, 14u, 200u}) {
      const Vec m = magnitudes(rng, 5000, kind);
      const std::size_t n = m.size() - span;
      struct Out {
        std::vector<std::uint64_t> line;
        std::uint64_t sum;
        ww::Watch watch;
      };
      const auto ran = [&](auto wrap) {
        std::vector<double> line(n);
        double seed = 0.0;
        for (std::size_t k = 0; k < span; ++k) seed = seed + m[k];
        ww::Watch watch = ww::seeded(span, [&](std::int64_t k) { return m[static_cast<std::size_t>(k)]; });
        const auto plain = [&](double s, std::size_t from, std::size_t to) {
          for (std::size_t j = from; j < to; ++j) {
            s = s + (m[span + j] - m[j]);
            line[j] = s;
          }
          return s;
        };
        const auto careful = [&](double s, std::size_t from, std::size_t to) {
          for (std::size_t j = from; j < to; ++j) {
            s = 0.0;
            for (std::size_t k = 1; k <= span; ++k) s = s + m[j + k];
            line[j] = s;
          }
          return s;
        };
        const auto magnitude = [&](std::int64_t i) { return m[static_cast<std::size_t>(static_cast<std::int64_t>(span) + i)]; };
        const double sum = ww::run<ww::Order::after>(seed, watch, span, n, magnitude, plain, wrap(careful));
        Out out{{}, bits(sum), watch};
        for (const double x : line) out.line.push_back(bits(x));
        return out;
      };
      const Out whole = ran([](auto c) { return c; });
      const Out from_event = ran([](auto c) { return ww::AllAfresh{c}; });
      EXPECT_EQ(from_event.line, whole.line) << "kind " << kind << ", span " << span;
      EXPECT_EQ(from_event.sum, whole.sum) << "kind " << kind << ", span " << span;
      EXPECT_EQ(bits(from_event.watch.peak), bits(whole.watch.peak)) << "kind " << kind << ", span " << span;
      EXPECT_EQ(from_event.watch.quiet, whole.watch.quiet) << "kind " << kind << ", span " << span;
      EXPECT_EQ(from_event.watch.since.bars, whole.watch.since.bars) << "kind " << kind << ", span " << span;
    }
  }
}

}  // namespace test_window_watch
