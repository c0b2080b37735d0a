// Candlestick patterns: the classification of one bar, the register's range
// tables, the matcher (window sizes, order, relation bits always equal to
// their formulas, filters that only narrow), a table of price tests, the
// warm-up averages, the indicator's option and length rules, streaming, and
// the saved state with the states it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "candle_indicators/candle_patterns.hpp"
#include "candle_indicators/generated_registry.hpp"
#include "candle_indicators/pattern_test.hpp"
#include "candle_indicators/registry.hpp"
#include "indicators/candlestick.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_candlestick {

using namespace orvik;
using orvik::test::Bars;
using orvik::test::NaN;
using orvik::test::Vec;
using types::IndicatorError;
namespace cs = indicators::candlestick;
namespace cp = candle_indicators::candle_patterns;
namespace reg = candle_indicators::registry;
namespace pt = candle_indicators::pattern_test;
using cp::CandlePattern;

namespace {

reg::Prices prices(const Bars& b) { return {b.open, b.high, b.low, b.close}; }

// Random bars on a 0.25 grid with gaps between bars (whole bars shifted) and
// some flat bodies, so that gap patterns, dojis and exact equalities occur.
Bars gapped_bars(std::size_t n, unsigned seed) {
  const Bars b = test::make_bars(n, seed, 0.25);
  std::mt19937_64 rng(seed + 1000);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> jump(0.0, 1.5);
  Bars o;
  double offset = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // The offset accumulates, so a jump moves this bar and all later ones to a new level instead
    // of making one outlier. Rounding to quarters keeps the grid: a jump of 0.9 becomes round(3.6)
    // / 4 = 1.0.
    if (unit(rng) < 0.3) offset += std::round(jump(rng) * 4.0) / 4.0;
    double open = b.open[i] + offset, close = b.close[i] + offset;
    // Done after the shift, so the flat body sits at the shifted open; high and low are then
    // widened around the final open and close.
    if (unit(rng) < 0.1) close = open;
    o.open.push_back(open);
    o.close.push_back(close);
    o.high.push_back(std::max({b.high[i] + offset, open, close}));
    o.low.push_back(std::min({b.low[i] + offset, open, close}));
  }
  return o;
}

std::uint32_t type_of(std::uint32_t mandatory) { return mandatory & reg::type::kMask; }

// ---------------------------------------------------------- classification

struct ClassCase {
  const char* what;
  double open, high, low, close, prev_close, ema_line, ema_body;
  // A bit number, not a mask: the test compares the word's type bits with 1u << type.
  unsigned type;
  std::uint32_t flags_set, flags_clear;  // among CloseUp .. LongBody
};

TEST(CandleClassification, EdgesOfTheTypeRules) {
  using namespace reg::type;
  using namespace reg::flag;
  // Written as the product of the limit and the average 100 used in that row, so the body meets
  // the limit exactly and the row tests the equality.
  const double doji_body = 0.03 * 100.0;
  // Each row gives the label, open, high, low, close, previous close, range average, body average,
  // type, then the flags that must be set and those that must be clear. Rows come in pairs around
  // a limit where they can. In the rows on m the bar runs from 0 to 100, so the price itself is
  // the percentage: 45 and 55 are still outside the long-legged zone, 50 is inside.
  const ClassCase cases[] = {
      {"flat bar, no long range: four-price doji with both shadows short", 10, 10, 10, 10, 10, 1, 1, FourPriceDoji,
       ShortLowerShadow | ShortUpperShadow, LongRange},
      {"flat bar with long range (range average 0): a plain doji", 10, 10, 10, 10, 10, 0, 1, Doji,
       LongRange | ShortLowerShadow | ShortUpperShadow, 0},
      {"flat bar, negative range average: a plain doji", 10, 10, 10, 10, 10, -1, 1, Doji, LongRange, 0},
      {"body exactly 0.03 body averages is a doji", 0, 5, -1, doji_body, 0, 100, 100, Doji, Bullish, LongRange},
      {"body exactly 3 averages with short shadows: WhiteCandle", 10, 13.5, 9.5, 13, 10, 1, 1, WhiteCandle,
       LongRange | Bullish | LongBody | ShortLowerShadow | ShortUpperShadow, 0},
      {"the black counterpart: BlackCandle", 13, 13.5, 9.5, 10, 14, 1, 1, BlackCandle, LongRange | LongBody, Bullish},
      {"body above 3 averages: LongWhite", 10, 13.6, 9.5, 13.1, 10, 1, 1, LongWhite, LongRange, 0},
      {"short shadows without long range: ShortWhite", 10, 13.5, 9.5, 13, 10, 100, 1, ShortWhite, 0, LongRange},
      {"m = 45 exactly is not long-legged", 45, 100, 0, 45, 45, 1, 1, Doji, LongRange, 0},
      {"m = 55 exactly is not long-legged", 55, 100, 0, 55, 55, 1, 1, Doji, LongRange, 0},
      {"m = 50: long-legged, both shadow flags forced clear", 50, 100, 0, 50, 50, 1, 1, LongLeggedDoji, LongRange,
       ShortLowerShadow | ShortUpperShadow},
      {"dragonfly with its body bottom also at the low keeps the forced shadows", 9, 10, 9, 10, 9, 1, 100,
       DragonflyDoji, ShortUpperShadow, ShortLowerShadow},
      {"top of the body at the high: dragonfly", 9.95, 10, 8, 10, 9, 1, 100, DragonflyDoji, ShortUpperShadow,
       ShortLowerShadow},
      {"bottom at the low: gravestone", 8, 10, 8, 8.05, 9, 1, 100, GravestoneDoji, ShortLowerShadow,
       ShortUpperShadow},
      {"lower shadow exactly one body: a long shadow", 10, 11.5, 9, 11, 10, 100, 1, WhiteLongShadow,
       Bullish | ShortUpperShadow, ShortLowerShadow},
      {"lower shadow of 3 bodies, long body: LongBodyLongShadow", 10, 11.5, 7, 11, 10, 1, 1, LongBodyLongShadow,
       LongBody, ShortLowerShadow},
      {"lower shadow of 3 bodies, body under the threshold: HighWave", 10, 11.5, 7, 11, 10, 1, 2, HighWave, 0,
       ShortLowerShadow | LongBody},
      {"bullish, lower shadow only and shorter: WhiteClosingMarubozu", 10, 12, 9.5, 12, 10, 1, 1,
       WhiteClosingMarubozu, ShortLowerShadow | ShortUpperShadow, 0},
      {"bearish, lower shadow only and shorter: BlackOpeningMarubozu", 12, 12, 9.5, 10, 13, 1, 1,
       BlackOpeningMarubozu, 0, Bullish | CloseUp},
      {"bullish, upper shadow only and shorter: WhiteOpeningMarubozu", 10, 12.5, 10, 12, 10, 1, 1,
       WhiteOpeningMarubozu, 0, 0},
      {"no shadow, bearish: BlackMarubozu", 12, 12, 10, 10, 11, 1, 1, BlackMarubozu, 0, CloseUp},
      {"high below the body is measured outside the body", 10, 9, 8, 12, 10, 100, 1, WhiteLongShadow,
       ShortUpperShadow, ShortLowerShadow},
      {"NaN previous close: CloseUp", 10, 12, 10, 12, NaN, 1, 1, WhiteMarubozu, CloseUp, 0},
      {"NaN open: not bullish, and every length test fails", NaN, 12, 9, 11, 10, 1, 1, BlackCandle,
       ShortLowerShadow | ShortUpperShadow, Bullish},
  };
  for (const ClassCase& c : cases) {
    // The last argument is the trend flag, kept false here because the table looks only at shape
    // and direction.
    const reg::CandleBits w =
        pt::build_word(c.open, c.high, c.low, c.close, c.prev_close, c.ema_line, c.ema_body, false);
    EXPECT_EQ(type_of(w.mandatory), 1u << c.type) << c.what;
    EXPECT_EQ(w.mandatory & c.flags_set, c.flags_set) << c.what;
    EXPECT_EQ(w.mandatory & c.flags_clear, 0u) << c.what;
    // Relations to the previous bar are decided later by the matcher, so a fresh word carries no
    // true relation.
    EXPECT_EQ(w.lazy_value, 0u) << c.what;
    // A relation bit has two parts: computed says it is decided, value says how. A short shadow
    // settles the matching long-shadow relation as false, so its computed bit is set at once while
    // the value stays 0.
    std::uint16_t preset = 0;
    if (w.mandatory & ShortLowerShadow) preset |= reg::lazy::bit(reg::lazy::LongLowerShadow);
    if (w.mandatory & ShortUpperShadow) preset |= reg::lazy::bit(reg::lazy::LongUpperShadow);
    EXPECT_EQ(w.lazy_computed, preset) << c.what;
  }
}

TEST(CandleClassification, EveryWordHasOneTypeAndOnlyThePresetRelationBits) {
  const Bars b = gapped_bars(3000, 3);
  std::mt19937_64 rng(5);
  // The range reaches below 0, so zero-like and negative averages are classified too and must
  // still give exactly one type.
  std::uniform_real_distribution<double> avg(-0.5, 4.0);
  for (std::size_t t = 1; t < b.size(); ++t) {
    const reg::CandleBits w = pt::build_word(b.open[t], b.high[t], b.low[t], b.close[t], b.close[t - 1], avg(rng),
                                             avg(rng), t % 2 == 0);
    EXPECT_EQ(std::popcount(type_of(w.mandatory)), 1) << t;
    // The type and flag bits together stay within the low 28 bits of the word.
    EXPECT_EQ(w.mandatory >> 28, 0u) << t;
    EXPECT_EQ(w.lazy_value, 0u);
    // 0x6000 is bits 13 and 14, the two shadow relations that a short shadow presets.
    EXPECT_EQ(w.lazy_computed & ~0x6000u, 0u);
  }
}

// ---------------------------------------------------------------- register

TEST(PatternRegister, RangesSplitEachBucketByForecast) {
  // ranges[6] is the unfiltered table and range_table(0) to range_table(5) are the ones for a
  // single forecast. All are indexed by pattern length minus one, then by bucket.
  const auto& r = reg::kRegister;
  std::size_t empty3 = 0, empty4 = 0;
  for (std::size_t k = 1; k <= reg::kLengths; ++k) {
    const auto defs = r.definitions(k);
    for (std::size_t b = 0; b < reg::kBucketCount; ++b) {
      const reg::Range all = r.ranges[6][k - 1][b];
      // No pattern has five bars, so this length exists in the tables but each of its ranges must
      // be exactly 0 to 0.
      if (k == 5) {
        EXPECT_TRUE(all.start == 0 && all.end == 0) << b;
      }
      if (k <= 2) {
        EXPECT_LT(all.start, all.end) << k << " " << b;  // no empty one- or two-bar bucket
      }
      empty3 += k == 3 && all.start == all.end;
      empty4 += k == 4 && all.start == all.end;
      // Each forecast's part must lie inside the bucket and hold only its own forecast, so the
      // parts cannot overlap. If their sizes also add up to the bucket's size, no definition is
      // lost. As a part is one contiguous range, the definitions of a bucket have to stay grouped
      // by forecast.
      std::size_t covered = 0;
      for (std::uint8_t f = 0; f < 6; ++f) {
        const reg::Range part = r.range_table(f)[k - 1][b];
        covered += part.end - part.start;
        for (std::size_t i = part.start; i < part.end; ++i) {
          EXPECT_EQ(static_cast<unsigned>(defs[i].forecast), f);
          EXPECT_TRUE(all.start <= i && i < all.end);
        }
      }
      EXPECT_EQ(covered, all.end - all.start);
    }
  }
  // These two counts pin the present contents of the register: adding a three- or four-bar
  // definition to an empty bucket changes them.
  EXPECT_EQ(empty3, 10u);
  EXPECT_EQ(empty4, 24u);
  // One-bar bucket 0: TakuriLine then BearishStrongLine; nothing for BullishContinuation.
  const reg::Range b0 = r.range_table(255)[0][0];
  ASSERT_EQ(b0.end - b0.start, 2u);
  EXPECT_EQ(r.one[b0.start].pattern, CandlePattern::TakuriLine);
  EXPECT_EQ(r.one[b0.start + 1].pattern, CandlePattern::BearishStrongLine);
  // An empty range is start equal to end; a loop over it does nothing, so a forecast without
  // definitions needs no special case.
  const reg::Range none = r.range_table(3)[0][0];
  EXPECT_EQ(none.start, none.end);
}

TEST(PatternCatalogue, TextsAsTheUserReadsThem) {
  // These texts are compared byte by byte, with their spelling, letter case and the leading space
  // of one of them. Two patterns may share an id, so an id alone does not identify a pattern.
  EXPECT_EQ(cp::get_info(CandlePattern::SouthernDoji).id, "sourtherndoji");
  EXPECT_EQ(cp::get_info(CandlePattern::BearishHaramiCross).id, cp::get_info(CandlePattern::BearishHarami).id);
  EXPECT_EQ(cp::get_info(CandlePattern::TurnUp).full_name, "Turn UP");
  EXPECT_EQ(cp::get_info(CandlePattern::UniqueThreeRiverBottom).japanese_name, " sankawa soko zuka");
  // The accented letters are given as UTF-8 bytes. A hex escape takes in all hex digits that
  // follow it, so each one here is followed by a character that is not one, such as k or j.
  EXPECT_EQ(cp::get_info(CandlePattern::Collapsingdojistar).japanese_name, "H\xC5\x8Dkai suru D\xC5\x8Dj\xC4\xAB Sut\xC4\x81");
  EXPECT_EQ(cp::name(CandlePattern::BullSidebySideWhiteLines), "BullSidebySideWhiteLines");
  EXPECT_EQ(cp::get_info(CandlePattern::BullishEngulfing).related_pattern, 72);
  EXPECT_EQ(cp::get_info(CandlePattern::Hammer).related_pattern, 255);
  // The enum values are ordered by pattern length: 0 to 11 have one bar, 12 to 45 two, 46 to 73
  // three and the rest four. A new pattern put in the middle would shift these limits.
  for (std::size_t v = 0; v < cp::kPatternCount; ++v)
    EXPECT_EQ(cp::get_info(static_cast<CandlePattern>(v)).bar_count, v < 12 ? 1u : v < 46 ? 2u : v < 74 ? 3u : 4u);
}

// ------------------------------------------------------------------ matcher

// Words built from the bars with fixed averages; the newest bar is the last.
struct Fixture {
  Bars bars;
  std::vector<reg::CandleBits> words;
  pt::State state;

  // Bar 0 only supplies the previous close, so words[0] belongs to bar 1 and there is one word
  // fewer than bars. trend needs an entry for each bar, though trend[0] is not read.
  Fixture(Bars b, double average, std::vector<bool> trend) : bars(std::move(b)) {
    for (std::size_t t = 1; t < bars.size(); ++t)
      words.push_back(pt::build_word(bars.open[t], bars.high[t], bars.low[t], bars.close[t], bars.close[t - 1],
                                     average, average, trend[t]));
    // The same average goes into the state, so the price tests see the values the words were built
    // with.
    state.ema_state.ema_line = state.ema_state.ema_body = average;
  }
  // n is the number of newest words handed over and must not exceed words.size(). The matcher
  // writes the relation bits it decides into these words, which is why tests look at them
  // afterwards.
  std::optional<std::vector<CandlePattern>> match(std::size_t n, std::uint8_t filter = 255) {
    EXPECT_LE(n, words.size());
    // Set on each call, so a test can change fast_average after building the fixture.
    state.ema_state.ema[2] = fast_average;
    return reg::get_validated_patterns_with_group_trend_dispatch(
        reg::kRegister, std::span<reg::CandleBits>(words).last(n), n, prices(bars), bars.size() - 1, state,
        reg::kRegister.range_table(filter));
  }
  // Far above the fixtures' prices of about 10 to 13, unless a test lowers it.
  double fast_average = 100.0;
};

TEST(PatternMatcher, WindowSizeAndTheGroupWithoutBuckets) {
  // Bars 1 .. 5 classified; bar 5 a HighWave-free black candle.
  Bars b{.open = {10, 10, 11, 12, 12.5, 13},
         .high = {10.5, 11.2, 12.2, 12.8, 13.2, 13.2},
         .low = {9.5, 9.8, 10.8, 11.8, 12.2, 11.4},
         .close = {10, 11, 12, 12.5, 13, 11.5}};
  Fixture f(b, 1.0, {false, false, false, true, true, true});
  // A one-bar pattern already needs two words, its own and that of the bar before it, so windows
  // of 0 and 1 words give no result.
  EXPECT_FALSE(f.match(0).has_value());
  EXPECT_FALSE(f.match(1).has_value());
  // A newest word of type LongBodyLongShadow examines nothing and decides no relation bit.
  f.words.back().mandatory = (f.words.back().mandatory & ~reg::type::kMask) | (1u << reg::type::LongBodyLongShadow);
  // Since the matcher caches its decisions in the words, equality after the call shows that it
  // returned before testing any relation.
  const auto before = f.words;
  EXPECT_FALSE(f.match(5).has_value());
  EXPECT_EQ(f.words, before);
}

TEST(PatternMatcher, RelationBitsAreTheirFormulasNotTheGapShortcut) {
  // FallingWindow's conditions on bar 2 test HighAboveMid, HighInRange,
  // LowAboveMid and LowInRange. Bar 2's range contains bar 1's, their bodies
  // overlap and bar 2 closes lower: both InRange bits are false, but its
  // high lies above bar 1's middle, so it is no falling window.
  Bars b{.open = {12, 12, 11, 10.9},
         .high = {12.3, 12.2, 11.6, 11.8},
         .low = {11.7, 10.8, 10.4, 10.0},
         .close = {12, 11, 10.5, 10.45}};
  // The two pattern bars described above are indices 2 and 3 here. The newest range, 10.0 to 11.8,
  // encloses the earlier 10.4 to 11.6, and its close of 10.45 is under 10.5.
  Fixture f(b, 0.5, {false, false, false, false});
  // The close it is compared with is 10.5, so an average of 20 satisfies that test and only the
  // relations can reject the pattern.
  f.fast_average = 20.0;  // the price test: E > c1
  // Filtered to its forecast, no other definition decides bar 2's bits first.
  const auto r = f.match(3, static_cast<std::uint8_t>(candle_indicators::types::ForecastType::BearishContinuation));
  const reg::CandleBits& newest = f.words.back();
  const std::uint16_t tested = reg::lazy::bit(reg::lazy::HighAboveMid) | reg::lazy::bit(reg::lazy::LowAboveMid) |
                               reg::lazy::bit(reg::lazy::HighInRange) | reg::lazy::bit(reg::lazy::LowInRange);
  // Computed must hold all four bits, so each relation was really evaluated and not left out
  // because another one seemed to imply it.
  EXPECT_EQ(newest.lazy_computed & tested, tested);
  EXPECT_TRUE(newest.lazy_value & reg::lazy::bit(reg::lazy::HighAboveMid));
  // Other patterns of the same forecast may match or none at all; the test only excludes this one.
  if (r) {
    EXPECT_EQ(std::count(r->begin(), r->end(), CandlePattern::FallingWindow), 0);
  }
}

// The whole recogniser over random bars: every decided relation bit equals
// its formula (bits 13 and 14 preset from the shadow flags excepted), every
// result lists lengths in order without repeats, and a filter only narrows.
TEST(PatternMatcher, FiltersNarrowAndCachedBitsAreFormulas) {
  const Bars b = gapped_bars(4000, 11);
  const std::array<double, 3> options = {5.0, 4.0, 3.0};
  auto all = cs::indicator(b.ohlc(), options);
  ASSERT_TRUE(all);
  std::size_t matched = 0, lengths_seen = 0;
  for (const cs::Patterns& p : all->results) {
    // An empty optional stands for a bar without patterns, so a list that is present must have at
    // least one entry.
    if (!p) continue;
    ++matched;
    EXPECT_FALSE(p->empty());
    // Within a bar, patterns are listed by non-decreasing length and none appears twice.
    for (std::size_t i = 1; i < p->size(); ++i) {
      EXPECT_LE(cp::bar_count((*p)[i - 1]), cp::bar_count((*p)[i]));
      EXPECT_EQ(std::count(p->begin(), p->end(), (*p)[i]), 1);
    }
    // Sets one bit per length seen; 0xE below is the bits for lengths 1, 2 and 3.
    for (CandlePattern x : *p) lengths_seen |= 1u << cp::bar_count(x);
  }
  // Guards against passing without testing anything: if the random bars produced few matches, the
  // loops above would check next to nothing.
  EXPECT_GT(matched, 400u);
  EXPECT_EQ(lengths_seen & 0xE, 0xEu);  // one-, two- and three-bar patterns occur
  for (std::uint8_t f = 0; f < 6; ++f) {
    auto one = cs::indicator(b.ohlc(), options, f);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->results.size(), all->results.size());
    for (std::size_t j = 0; j < all->results.size(); ++j) {
      // The filtered call must equal the unfiltered list with the other forecasts removed, in the
      // same order, which is stricter than being a subset of it.
      std::vector<CandlePattern> expected;
      if (all->results[j])
        for (CandlePattern p : *all->results[j])
          if (static_cast<std::uint8_t>(cp::forecast(p)) == f) expected.push_back(p);
      // When the filter removes everything, the result must be an empty optional, not a list
      // without entries.
      if (expected.empty()) {
        EXPECT_FALSE(one->results[j].has_value()) << int(f) << " bar " << j;
      } else {
        EXPECT_EQ(one->results[j].value_or(std::vector<CandlePattern>{}), expected) << int(f) << " bar " << j;
      }
    }
  }
  // The cache of the final window against the formulas.
  const auto& view = all->state.state.pattern_test.bars.view;
  // view gives the five words oldest first, so entry i belongs to bar size - 5 + i and the newest
  // is entry 4.
  for (std::size_t i = 0; i < 5; ++i) {
    const std::size_t bar = b.size() - 5 + i;
    // The preset shadow bits come from the shadow flags and not from the relation formula, so they
    // are taken out before the comparison. Bits that were not decided carry no meaning and are
    // masked as well.
    std::uint16_t decided = view[i].lazy_computed;
    if (view[i].mandatory & reg::flag::ShortLowerShadow) decided &= ~reg::lazy::bit(reg::lazy::LongLowerShadow);
    if (view[i].mandatory & reg::flag::ShortUpperShadow) decided &= ~reg::lazy::bit(reg::lazy::LongUpperShadow);
    EXPECT_EQ(view[i].lazy_value & decided, reg::relation_bits(prices(b), bar, decided)) << i;
  }
}

// Bar by bar: once the matcher has run, every definition of the bar's buckets
// whose types and flags all pass has every relation bit it tests decided, so
// its final test never passes an undecided bit.
TEST(PatternMatcher, EveryTestedRelationBitIsDecidedBeforeUse) {
  const Bars b = gapped_bars(1500, 13);
  // 40 bars are more than the 13 these options need. The rest is fed one bar at a time, because
  // the window can only be inspected after a batch.
  auto r = cs::indicator(b.ohlc(0, 40), {5, 4, 3});
  ASSERT_TRUE(r);
  cs::IndicatorState state = r->state;
  std::size_t checked = 0;
  for (std::size_t t = 40; t < b.size(); ++t) {
    ASSERT_TRUE(state.batch_indicator(b.ohlc(t, t + 1)));
    const auto& window = state.state.pattern_test.bars.view;
    const std::uint32_t w = window[4].mandatory;
    // Finds the first group whose mask contains the newest word's type. A type in none of the four
    // has no buckets, so that bar is skipped.
    std::size_t g = 0;
    while (g < 4 && !(w & reg::type::kGroupMask[g])) ++g;
    if (g == 4) continue;
    // Two bits from the newest word: a bearish bar that closes higher than the previous one gives
    // 2, a bullish one 3.
    const std::size_t direction = 2 * ((w & reg::flag::CloseUp) != 0) + ((w & reg::flag::Bullish) != 0);
    for (std::size_t k = 1; k <= 4; ++k) {
      // k pattern bars plus the bar before them. With k = 4 this is the whole window, which is why
      // five words are kept.
      const std::span<const reg::CandleBits> candles(window.data() + 4 - k, k + 1);
      // The trend comes from the bar before the pattern, the group and direction from the newest
      // bar. Group 1 with an uptrend and direction 2 gives 8 + 4 + 2 = bucket 14.
      const std::size_t bucket = 8 * g + 4 * ((candles[0].mandatory & reg::flag::UpTrend) != 0) + direction;
      const reg::Range range = reg::kRegister.range_table(255)[k - 1][bucket];
      for (std::size_t i = range.start; i < range.end; ++i) {
        const reg::PatternDefinition& d = reg::kRegister.definitions(k)[i];
        // The bar before the pattern has conditions of its own only where test_before is set;
        // otherwise it merely selects the bucket.
        bool pass = !d.test_before || d.conditions[0].mandatory_passes(candles[0].mandatory);
        for (std::size_t j = 1; j <= k; ++j) pass = pass && d.conditions[j].mandatory_passes(candles[j].mandatory);
        // A definition already rejected by type or flags never reads its relations, so undecided
        // bits are allowed there.
        if (!pass) continue;
        for (std::size_t j = 1; j <= k; ++j) {
          // Any bit in the mask that is not yet computed would be read as false, and the pattern
          // could be accepted or refused wrongly.
          EXPECT_EQ(d.conditions[j].lazy_mask & ~candles[j].lazy_computed, 0)
              << cp::name(d.pattern) << " bar " << t << " candle " << j;
          // Counts only conditions that test a relation, so the lower limit at the end proves that
          // the check above had real work.
          checked += d.conditions[j].lazy_mask != 0;
        }
      }
    }
  }
  EXPECT_GT(checked, 500u);
}

TEST(CandlestickStreaming, PiecesWithChangingFiltersEqualOneCallRestricted) {
  const Bars b = gapped_bars(1500, 21);
  const std::array<double, 3> options = {14.0, 20.0, 9.0};
  auto whole = cs::indicator(b.ohlc(), options);
  ASSERT_TRUE(whole);
  const std::size_t first = 60;
  auto part = cs::indicator(b.ohlc(0, first), options);
  ASSERT_TRUE(part);
  auto state = part->state;
  std::mt19937_64 rng(4);
  std::size_t pos = first;
  // results starts at the first bar that can be judged, so bar t is entry t - offset. With these
  // options the minimum is 35 bars and the offset is 34.
  const std::size_t offset = b.size() - whole->results.size();  // the bar of result 0
  unsigned batches = 0;
  while (pos < b.size()) {
    // Pieces of 1 to 50 bars, cut at the end of the data, so the batch borders fall at varying
    // places within patterns.
    const std::size_t step = std::min<std::size_t>(1 + rng() % 50, b.size() - pos);
    // Cycles through the six forecasts and then 255 for no filter, so consecutive batches run on
    // the same state with different filters.
    const std::uint8_t filter = batches % 7 == 6 ? 255 : static_cast<std::uint8_t>(batches % 7);
    auto r = state.batch_indicator(b.ohlc(pos, pos + step), filter);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), step);
    for (std::size_t j = 0; j < step; ++j) {
      std::vector<CandlePattern> expected;
      if (const auto& w = whole->results[pos + j - offset])
        for (CandlePattern p : *w)
          if (filter == 255 || static_cast<std::uint8_t>(cp::forecast(p)) == filter) expected.push_back(p);
      if (expected.empty()) {
        EXPECT_FALSE((*r)[j].has_value());
      } else {
        EXPECT_EQ((*r)[j].value_or(std::vector<CandlePattern>{}), expected);
      }
    }
    pos += step;
    ++batches;
  }
  // The whole state is not compared: a filter decides which definitions run and so which relation
  // bits get cached. The kept prices and averages must not depend on it.
  EXPECT_EQ(state.open, whole->state.open);
  EXPECT_EQ(state.close, whole->state.close);
  EXPECT_EQ(json::to_json(state.state.ema_state), json::to_json(whole->state.state.ema_state));
}

// ------------------------------------------------------------- price tests

struct PriceCase {
  const char* what;
  // The pattern's bar count fixes the length of the price columns, one more than k, because bar 0
  // precedes the pattern and is often just zeros.
  CandlePattern pattern;
  Vec o, h, l, c;  // bars 0 .. k
  // These go into ema[2], ema_line and ema_body of the state, in that order.
  double E, EL, EB;
  std::uint32_t newest_type;  // type bit of the newest word
  bool expected;
};

TEST(PatternPriceTests, RulesOnSmallFixtures) {
  using P = CandlePattern;
  using namespace reg::type;
  // Compares equal to 0.0 although its bits differ, so a bitwise comparison of the two lows would
  // fail the row that uses it.
  const double z = -0.0;
  // The NaN rows pin how each comparison is written: a rule stated as a rejection lets NaN pass,
  // one stated as a requirement fails on it, so turning !(a > b) into a <= b changes results. The
  // in-neck rows show a limit: the first body runs from 20 to 10, so a close of 11.5 lies 1.5 / 10
  // = 15 % into it and passes, while 11.6 lies 16 % into it and fails.
  const PriceCase cases[] = {
      {"equal highs", P::TweezersTop, {1, 10, 11}, {2, 12, 12}, {0, 9, 10}, {1, 11, 10}, 0, 0, 0, BlackCandle, true},
      {"highs differing in the last digit", P::TweezersTop, {1, 10, 11}, {2, 12, std::nextafter(12.0, 13.0)},
       {0, 9, 10}, {1, 11, 10}, 0, 0, 0, BlackCandle, false},
      {"0.0 and -0.0 are equal", P::TweezersBottom, {1, 1, 1}, {2, 2, 2}, {0, 0.0, z}, {1, 1, 1}, 0, 0, 0, BlackCandle,
       true},
      {"a NaN low fails", P::TweezersBottom, {1, 1, 1}, {2, 2, 2}, {0, NaN, NaN}, {1, 1, 1}, 0, 0, 0, BlackCandle,
       false},
      {"matching low compares closes", P::MatchingLow, {0, 12, 11}, {0, 12, 11}, {0, 9, 8}, {0, 10, 10}, 0, 0, 0,
       BlackMarubozu, true},
      {"in-neck at exactly 15 %", P::InNeck, {0, 20, 9}, {0, 20, 12}, {0, 10, 9}, {0, 10, 11.5}, 0, 0, 0,
       WhiteCandle, true},
      {"in-neck just above 15 %", P::InNeck, {0, 20, 9}, {0, 20, 12}, {0, 10, 9}, {0, 10, 11.6}, 0, 0, 0,
       WhiteCandle, false},
      {"in-neck with a NaN position passes", P::InNeck, {0, 20, 9}, {0, 20, 12}, {0, 10, 9}, {0, 10, NaN}, 0, 0, 0,
       WhiteCandle, true},
      {"flat first body, close at it: evening star fails", P::EveningStar, {0, 10, 11, 11}, {0, 10, 12, 11},
       {0, 10, 10, 9}, {0, 10, 11.5, 10}, 0, 0, 0, BlackCandle, false},
      {"flat first body, close at it: morning star fails", P::MorningStar, {0, 10, 9, 9}, {0, 10, 9, 10},
       {0, 10, 8, 9}, {0, 10, 8.5, 10}, 0, 0, 0, WhiteCandle, false},
      {"flat first body, close above: morning star", P::MorningStar, {0, 10, 9, 9}, {0, 10, 9, 11}, {0, 10, 8, 9},
       {0, 10, 8.5, 10.5}, 0, 0, 0, WhiteCandle, true},
      {"flat first body, close below: evening star", P::EveningStar, {0, 10, 11, 11}, {0, 10, 12, 11},
       {0, 10, 10, 9}, {0, 10, 11.5, 9.5}, 0, 0, 0, BlackCandle, true},
      {"identical crows fail on a NaN open", P::IdenticalThreeCrows, {0, 12, NaN, 10}, {0, 12, 11, 10},
       {0, 10, 9, 8}, {0, 11, 10, 9}, 0, 0, 0, BlackCandle, false},
      {"identical crows opening at the previous closes", P::IdenticalThreeCrows, {0, 12, 11, 10}, {0, 12, 11, 10},
       {0, 10, 9, 8}, {0, 11, 10, 9}, 0, 0, 0, BlackCandle, true},
      {"zero-body belt hold, low below", P::BearishBelthold, {0, 10}, {0, 10}, {0, 9}, {0, 10}, 0, 0, 0,
       BlackOpeningMarubozu, false},
      {"zero-body belt hold, low at the body", P::BearishBelthold, {0, 10}, {0, 11}, {0, 10}, {0, 10}, 0, 0, 0,
       BlackOpeningMarubozu, true},
      {"zero-body takuri line under the average", P::TakuriLine, {0, 10}, {0, 10}, {0, 9}, {0, 10}, 11, 0, 0,
       WhiteLongShadow, true},
      {"inverted hammer passes a NaN comparison", P::InvertedHammer, {0, 12, 11}, {0, 12, 12}, {0, 9, 10.5},
       {0, NaN, 11.2}, 0, 0, 0, WhiteLongShadow, true},
      {"inverted hammer opening above the first close", P::InvertedHammer, {0, 12, 11}, {0, 12, 12}, {0, 9, 10.5},
       {0, 10, 11.2}, 0, 0, 0, WhiteLongShadow, false},
      {"hanging man fails with a NaN average", P::HangingMan, {0, 11}, {0, 11}, {0, 8}, {0, 10.5}, NaN, 0, 0,
       BlackLongShadow, false},
      {"turn up", P::TurnUp, {0, 9, 11}, {0, 12, 12}, {0, 8, 10.5}, {0, 8.5, 11.5}, 10, 0, 0, WhiteCandle, true},
      {"turn up with the second open under the average", P::TurnUp, {0, 9, 9.9}, {0, 12, 12}, {0, 8, 9.5},
       {0, 8.5, 11.5}, 10, 0, 0, WhiteCandle, false},
      {"strong line: LongWhite passes at once", P::BullishStrongLine, {0, 10}, {0, 11}, {0, 10}, {0, 11}, 0, 0, 5,
       LongWhite, true},
      {"strong line: body must exceed three averages", P::BearishStrongLine, {0, 13}, {0, 13}, {0, 10}, {0, 10}, 0, 0,
       1, LongBlack, false},
      {"concealing baby swallow: bar 3 closes at its low", P::ConcealingBabySwallow, {0, 10, 9, 8, 9}, {0, 10, 9, 8.5, 9.2},
       {0, 9, 8, 7, 6}, {0, 9, 8, 7, 6.5}, 0, 0, 0, BlackCandle, true},
      {"three-line strike covering the span", P::BearishThreeLineStrike, {0, 12, 11, 10, 8.5}, {0, 12, 11, 10, 12.5},
       {0, 11, 10, 9, 8.5}, {0, 11, 10, 9, 12.2}, 0, 0, 0, WhiteCandle, true},
      {"three-line strike equal to the span", P::BullishThreeLineStrike, {0, 10, 11, 12, 12}, {0, 11, 12, 13, 12},
       {0, 10, 11, 12, 10}, {0, 11, 12, 13, 10}, 0, 0, 0, BlackCandle, false},
      {"side-by-side lines within tolerance", P::BullSidebySideWhiteLines, {0, 10, 12, 12.01}, {0, 11.5, 13, 13},
       {0, 9.9, 12, 12}, {0, 11.5, 12.9, 12.9}, 0, 1, 0, ShortWhite, true},
      {"deliberation with a NaN body passes", P::Deliberation, {0, 10, 11, 12}, {0, 11, 12, 13}, {0, 10, 11, 12},
       {0, 11, 12, NaN}, 0, 0, 0, ShortWhite, true},
  };
  for (const PriceCase& c : cases) {
    const std::size_t k = cp::bar_count(c.pattern);
    // Stops the test when a row has the wrong number of bars, because the price test would
    // otherwise read past the end of the column.
    ASSERT_EQ(c.o.size(), k + 1) << c.what;
    pt::State state;
    state.ema_state.ema[2] = c.E;
    state.ema_state.ema_line = c.EL;
    state.ema_state.ema_body = c.EB;
    std::vector<reg::CandleBits> candles(k + 1);
    // Only the newest word gets a type, and no word has flags. The price test is called directly,
    // without the matcher's checks of types, flags and relations, so a row can pass here with bars
    // the matcher would reject earlier.
    candles[k].mandatory = 1u << c.newest_type;
    const reg::Prices prices{c.o, c.h, c.l, c.c};
    // k is also the index of the newest bar, as the columns start at bar 0.
    EXPECT_EQ(candle_indicators::generated_registry::calc(c.pattern, prices, k, state, candles), c.expected) << c.what;
  }
}

TEST(PatternPriceTests, BullishHaramiReadsItsDojiRelationsFromThePrices) {
  // A doji wholly inside the first body fails, whatever the cache says.
  const Vec o{0, 12, 10.5}, h{0, 12.2, 10.8}, l{0, 9.8, 10.2}, c{0, 10, 10.5};
  pt::State state;
  std::vector<reg::CandleBits> candles(3);
  candles[2].mandatory = 1u << reg::type::Doji;
  const reg::Prices prices{o, h, l, c};
  EXPECT_FALSE(candle_indicators::generated_registry::calc(CandlePattern::BullishHarami, prices, 2, state, candles));
  // All relations decided with value 0 means all false. If the test trusted these bits, it would
  // now accept the pattern.
  candles[2].lazy_computed = 0xFFFF;  // a stale cache claiming neither lies inside
  EXPECT_FALSE(candle_indicators::generated_registry::calc(CandlePattern::BullishHarami, prices, 2, state, candles));
  // Raising only the high to 12.5 puts it above the body's top of 12. The low is still inside, so
  // one end outside is enough to pass.
  const Vec h_out{0, 12.2, 12.5};
  EXPECT_TRUE(candle_indicators::generated_registry::calc(CandlePattern::BullishHarami, {o, h_out, l, c}, 2, state,
                                                          candles));
}

// ---------------------------------------------------------- warm-up, options

TEST(PatternTestState, WarmUpAveragesAndWindow) {
  const Bars b = gapped_bars(60, 8);
  const std::uint64_t m = 29;  // max(14, 20 + 9)
  // 60 bars are passed but the expected values stop at bar 33, so the later bars must not affect
  // the state.
  const pt::State s = pt::State::init(b.open, b.high, b.low, b.close, 14, 20, 9);
  // The averages restated: fma(old, 1 - a, x * a) from bar 0's seed to bar M + 4.
  const double a[4] = {2.0 / 15.0, 2.0 / 15.0, 2.0 / 21.0, 2.0 / 30.0};
  double e[4] = {b.high[0] - b.low[0], std::fabs(b.open[0] - b.close[0]), b.close[0], b.close[0]};
  double line = 0, body = 0;
  for (std::size_t t = 1; t <= m + 4; ++t) {
    // Taken before the update, so line and body stay one bar behind the other averages: at the end
    // they cover the bars up to M + 3, and e those up to M + 4.
    line = e[0];
    body = e[1];
    const double x[4] = {b.high[t] - b.low[t], std::fabs(b.open[t] - b.close[t]), b.close[t], b.close[t]};
    // The product x * a is rounded first and then joined to the fused step. The results are
    // compared bit for bit, so any other grouping of the same formula may fail.
    for (int i = 0; i < 4; ++i) e[i] = std::fma(e[i], 1.0 - a[i], x[i] * a[i]);
  }
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(test::same_bits(s.ema_state.ema[i], e[i])) << i;
  EXPECT_TRUE(test::same_bits(s.ema_state.ema_line, line));
  EXPECT_TRUE(test::same_bits(s.ema_state.ema_body, body));
  EXPECT_EQ(s.pattern_test.bars.count, 5u);
  // Five words have filled the ring and the index has wrapped to 0, so ring and view can be
  // compared slot by slot below.
  EXPECT_EQ(s.pattern_test.bars.index, 0u);
  // Each word of bars M .. M + 4 without its trend flag, against one built from the bar.
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(s.pattern_test.bars.view[i].mandatory & ~reg::flag::UpTrend,
              s.pattern_test.bars.ring[i].mandatory & ~reg::flag::UpTrend);
}

TEST(PatternTestState, ConstantCloseNeverTrendsUp) {
  Bars b;
  for (int i = 0; i < 80; ++i) {
    // Only the open moves, through 10, 10.5 and 11. With each close at 10, neither the saved trend
    // nor any word in the window may show an uptrend.
    b.open.push_back(10 + (i % 3) * 0.5);
    b.close.push_back(10);
    b.high.push_back(11.5);
    b.low.push_back(9);
  }
  auto r = cs::indicator(b.ohlc(), {3, 2, 2});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->state.state.pattern_test.last_trend);
  for (const reg::CandleBits& w : r->state.state.pattern_test.bars.view) EXPECT_EQ(w.mandatory & reg::flag::UpTrend, 0u);
}

TEST(CandlestickCore, OptionsLengthsAndCheckOrder) {
  const Bars b = gapped_bars(200, 2);
  struct Case {
    std::array<double, 3> options;
    std::size_t min_len;
  };
  // The minimum is max(cp, tp + tsp) + 6: max(14, 29) + 6 = 35 and max(40, 29) + 6 = 46. A period
  // of 1.9 counts as 1, which gives max(1, 2) + 6 = 8.
  for (const Case& c : {Case{{14, 20, 9}, 35}, Case{{40, 20, 9}, 46}, Case{{1.9, 1, 1}, 8}}) {
    EXPECT_EQ(cs::min_data(common::to_count(c.options[0]), common::to_count(c.options[1]),
                           common::to_count(c.options[2])),
              c.min_len);
    auto ok = cs::indicator(b.ohlc(0, c.min_len), c.options);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->results.size(), 1u);  // the first result is bar min_len - 1
    // One bar fewer has to be refused, which together with the single result above fixes the limit
    // from both sides.
    auto short_by_one = cs::indicator(b.ohlc(0, c.min_len - 1), c.options);
    ASSERT_FALSE(short_by_one);
    EXPECT_EQ(short_by_one.error(), IndicatorError::NotEnoughData);
  }
  // Options first (cp, tp, tsp; NaN refused), then the length, then equal lengths.
  for (std::size_t i = 0; i < 3; ++i)
    for (double bad : {0.5, NaN, -1.0}) {
      // Only one option is wrong at a time. The three bars passed are also too few, so
      // InvalidOptions shows that the options are judged before the length.
      std::array<double, 3> options = {14, 20, 9};
      options[i] = bad;
      auto r = cs::indicator(b.ohlc(0, 3), options);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), IndicatorError::InvalidOptions) << i << " " << bad;
    }
  // Far beyond a 64-bit count, yet a valid period, so the answer is missing data and not a bad
  // option.
  auto huge = cs::indicator(b.ohlc(), {1e300, 1, 1});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), IndicatorError::NotEnoughData);
  // Adding 6 to the largest count would wrap round to 5; the minimum has to stay at the maximum
  // instead.
  EXPECT_EQ(cs::min_data(~0ull, 1, 1), ~0ull);
  Bars uneven = b;
  uneven.low.pop_back();
  auto r = cs::indicator(uneven.ohlc(), {14, 20, 9});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), IndicatorError::InvalidInputs);
  auto r2 = cs::indicator(uneven.ohlc(0, 20), {14, 20, 9});
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error(), IndicatorError::NotEnoughData);
}

TEST(CandlestickCore, RefusedBatchesLeaveTheState) {
  const Bars b = gapped_bars(120, 6);
  auto r = cs::indicator(b.ohlc(0, 100), {14, 20, 9});
  ASSERT_TRUE(r);
  // Compared after both refusals, so a check that ran after the state had begun to change would be
  // noticed.
  const std::string before = json::to_json(r->state);
  auto empty = r->state.batch_indicator(b.ohlc(100, 100));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), IndicatorError::NotEnoughData);
  Bars uneven = b;
  uneven.close.pop_back();
  // The close column has 19 values and the others 20.
  auto bad = r->state.batch_indicator({std::span<const double>(b.open).subspan(100, 20),
                                       std::span<const double>(b.high).subspan(100, 20),
                                       std::span<const double>(b.low).subspan(100, 20),
                                       std::span<const double>(uneven.close).subspan(100, 19)});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(r->state), before);
  auto whole = cs::indicator(b.ohlc(), {14, 20, 9});
  // The same state that refused two batches is continued, and its 20 results must match the end of
  // one uninterrupted call.
  auto more = r->state.batch_indicator(b.ohlc(100, 120));
  ASSERT_TRUE(more);
  EXPECT_EQ(*more, std::vector<cs::Patterns>(whole->results.end() - 20, whole->results.end()));
}

// -------------------------------------------------------------- saved state

TEST(CandlestickSavedState, RoundTripContinuesWithTheCachedBits) {
  const Bars b = gapped_bars(400, 9);
  auto r = cs::indicator(b.ohlc(0, 300), {5, 4, 3});
  ASSERT_TRUE(r);
  const std::string text = json::to_json(r->state);
  auto back = json::from_json<cs::IndicatorState>(text);
  ASSERT_TRUE(back) << back.error().message;
  // Writing the restored state gives the same text, so no number loses digits on the way through.
  EXPECT_EQ(json::to_json(*back), text);
  auto a = r->state.batch_indicator(b.ohlc(300, 400));
  auto c = back->batch_indicator(b.ohlc(300, 400));
  ASSERT_TRUE(a && c);
  EXPECT_EQ(*a, *c);
  // Covers the cached relation bits too, since both states ran the same unfiltered batch.
  EXPECT_EQ(json::to_json(r->state), json::to_json(*back));
  EXPECT_NE(text.find(R"("count":5)"), std::string::npos);
}

// Changes the first occurrence only. If the text is not found, the failure is recorded and the
// text returned as it was, so later checks run on an unaltered state.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(CandlestickSavedState, ReaderRulesAndRefusedStates) {
  const Bars b = gapped_bars(100, 10);
  auto r = cs::indicator(b.ohlc(), {14, 20, 9});
  ASSERT_TRUE(r);
  const std::string text = json::to_json(r->state);
  // Fragments are produced by the same writer as the full text, so they can be found in it without
  // spelling out numbers.
  const std::string ema = json::to_json(r->state.state.ema_state);
  // Drops the outer braces, so keys can be added at the end or moved around before new braces are
  // put on.
  const std::string ema_inner = ema.substr(1, ema.size() - 2);
  const std::string word = json::to_json(r->state.state.pattern_test.bars.view[4]);
  // The ring index depends on how many bars went in, so the text to look for is built from the
  // actual value.
  const std::string index = R"("index":)" + std::to_string(r->state.state.pattern_test.bars.index);
  const std::string averages = R"("ema":)" + json::to_json(r->state.state.ema_state.ema);

  // Accepted variations.
  struct Ok {
    const char* what;
    std::string text;
  };
  // Moves everything from ema_line onward to the front and puts the part before it last. The
  // second search includes the comma so that none is left dangling. It relies on ema_line not
  // being the first key.
  const std::string ema_reordered = ema_inner.substr(ema_inner.find(R"("ema_line")")) + "," +
                                    ema_inner.substr(0, ema_inner.find(R"(,"ema_line")"));
  // Unknown keys are tolerated in IndicatorState and CandleBits, and a repeated ema_line keeps the
  // later value. In the array form the words' fields go by position; 24576 is 0x6000, the two
  // preset shadow bits.
  const Ok accepted[] = {
      {"EmaState keys in another order", replaced(text, ema, "{" + ema_reordered + "}")},
      {"EmaState with ema_line twice keeps the later", replaced(text, ema, "{" + ema_inner + R"(,"ema_line":7.5})")},
      {"unknown key in IndicatorState", replaced(text, R"({"state":)", R"({"x":[1,{"y":2}],"state":)")},
      {"unknown key in CandleBits", replaced(text, word, word.substr(0, word.size() - 1) + R"(,"extra":1})")},
      {"CandleBits as an array", replaced(text, word, "[" + std::to_string(r->state.state.pattern_test.bars.view[4].mandatory) +
                                                          ",0,24576]")},
  };
  for (const Ok& c : accepted) {
    auto back = json::from_json<cs::IndicatorState>(c.text);
    EXPECT_TRUE(back) << c.what << ": " << (back ? "" : back.error().message);
  }
  // Refers to the second row of the table by position, so a row inserted before it would change
  // which text is read.
  auto later = json::from_json<cs::IndicatorState>(accepted[1].text);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->state.ema_state.ema_line, 7.5);

  struct Bad {
    const char* what;
    std::string text;
    // A fragment that must occur somewhere in the error message, so the position details around it
    // may vary.
    const char* message;
  };
  // The rules differ by type: EmaState refuses an unknown key and the array form, which CandleBits
  // accepts, and a repeated open is refused at the top level. Several rows sit just outside a
  // limit: index 5 for slots 0 to 4, counts 4 and 6 around 5, and 65536 for a 16-bit field. The
  // boolean row adds a dummy key to take up the old number, so the text stays valid JSON and the
  // type is what gets refused.
  const Bad refused[] = {
      {"empty object", "{}", "missing field `state`"},
      {"open twice", replaced(text, R"(,"high":)", R"(,"open":[1,2,3,4,5],"high":)"), "duplicate field `open`"},
      {"unknown key in EmaState", replaced(text, ema, "{" + ema_inner + R"(,"extra":1})"), "unknown field `extra`"},
      {"EmaState as an array", replaced(text, ema, "[1,2]"), "struct EmaState"},
      {"three values in ema", replaced(text, averages, R"("ema":[1,2,3])"), "array of length 4"},
      {"CandleBits of two values", replaced(text, word, "[1,2]"), "struct CandleBits with 3 elements"},
      {"lazy_value 65536", replaced(text, R"("lazy_value":0)", R"("lazy_value":65536)"), ""},
      {"a boolean average", replaced(text, R"("ema_line":)", R"("ema_line":true,"x":)"), "invalid type: boolean"},
      {"window index 5", replaced(text, index, R"("index":5)"), "index 5"},
      {"window count 4", replaced(text, R"("count":5)", R"("count":4)"), "window holds 4 words"},
      {"window count 6", replaced(text, R"("count":5)", R"("count":6)"), "count 6"},
      {"six kept closes", replaced(text, R"("close":[)", R"("close":[1,)"), "`close` holds 6 values"},
      {"four kept lows", replaced(text, R"("low":)" + json::to_json(r->state.low), R"("low":[1,2,3,4])"),
       "`low` holds 4 values"},
      {"trailing text", text + "x", "trailing characters"},
  };
  for (const Bad& c : refused) {
    auto back = json::from_json<cs::IndicatorState>(c.text);
    // Has to stop here when a text is accepted, since the next line reads the error, which then
    // does not exist.
    ASSERT_FALSE(back) << c.what;
    EXPECT_NE(back.error().message.find(c.message), std::string::npos) << c.what << ": " << back.error().message;
  }
}

}  // namespace

}  // namespace test_candlestick
