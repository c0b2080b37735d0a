// True-range bands (supertrend, keltnerchannel): both cores against a plain
// restatement of their recurrences (fused Wilder and EMA steps, ratchets,
// trend ties, the clamped first band, NaN and inverted bars), edges of the
// warm-up, the order of every form's checks with NaN periods refused, the
// lanes of both batch frames against the one-series calculation on awkward
// bars, the lane states' gather and scatter, and the saved-state texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fault.hpp"
#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/keltnerchannel_simd.hpp"
#include "indicators/simd_indicators/supertrend_simd.hpp"
#include "indicators/supertrend.hpp"
#include "indicators/wilders.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

// Checks the two band indicators at three levels: the one-series call, the bar step and seed
// beneath it, and the batch frames. The reference functions seed over the first p bars, then walk
// the rest bar by bar, keeping their running state beside the output lines, so a test can compare
// each line as well as the state left at the end. The batch helpers take the one-series call as
// their reference and run the same spoiled bars through both. States are mostly compared through
// their JSON text, because a NaN field would fail a plain equality even when both sides agree.
ORVIK_BATCH_FORMS(keltnerchannel)
ORVIK_BATCH_FORMS(supertrend)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_true_range_bands {

using namespace orvik;
using types::IndicatorError;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;
namespace st = indicators::supertrend;
namespace kc = indicators::keltnerchannel;

namespace {

using test::Bars;
using test::flags;
using test::gap_bars;
using test::Inf;
using test::NaN;
using test::same_bits;
using Vec = std::vector<double>;

// Random bars spoiled at chosen places after the warm-ups: a NaN high, a
// NaN low, an inverted bar, an infinite bar, a NaN close.
Bars awkward_bars(std::size_t n, unsigned seed) {
  // n must be at least 40, since n - 40 is unsigned and would wrap. For n = 60 the spoiled bars
  // are 20, 27, 35, 42 and 50, so a period up to 20 still seeds from unspoiled bars.
  Bars b = gap_bars(n, seed);
  // From here on the average true range is NaN, because the Wilder step carries a NaN into each
  // later value. The bars spoiled after it therefore test the trend, band and true-range rules on
  // top of a NaN average.
  b.high[n - 40] = NaN;
  b.low[n - 33] = NaN;
  std::swap(b.high[n - 25], b.low[n - 25]);
  // Inf - Inf is NaN, so this bar's true range is NaN although both distances to the previous
  // close are infinite.
  b.high[n - 18] = b.low[n - 18] = Inf;
  // The harm shows one bar later: bar n - 9 has no usable previous close and its true range falls
  // back to high - low. Keltner's EMA, by contrast, is NaN from this bar on.
  b.close[n - 10] = NaN;
  return b;
}

// Supertrend reads the flags as atr, tr and medprice. Keltner has two optional lines, atr and tr,
// so the third flag selects nothing there.
const std::array<bool, 3> kAll{true, true, true};

// Not symmetric for NaN: a comparison with NaN is false, so y comes back. larger(NaN, 2) is 2,
// while larger(2, NaN) is NaN.
double larger(double x, double y) { return x > y ? x : y; }
// The bar's own range sits innermost, as the y that survives failed comparisons: a NaN pc drops
// out and leaves h - l, but a NaN h or l makes h - l NaN and that stays. For h = 10, l = 8, pc =
// 13 the terms are 2, then 3, then 5, giving 5.
double true_range(double h, double l, double pc) {
  return larger(std::fabs(l - pc), larger(std::fabs(h - pc), h - l));
}

// ---------------------------------------------------------------------------
// Restatements of the recurrences, written from their definitions.

struct SuperTrendRef {
  // Lengths differ for n bars and period p: st and atr hold n - p values, tr holds n - 1 because
  // bar 0 has no previous close, and mid holds n.
  Vec st, atr, tr, mid;  // all four lines, full lengths
  // State carried from bar to bar. The band on the trend's side equals prev_st; the band on the
  // other side is the last raw one, not ratcheted.
  double atr_v = 0, pc = 0, prev_st = 0, prev_ub = 0, prev_lb = 0;
  bool trend = false;
};

// Needs 1 <= p <= n: the seed reads bar p - 1, and with p = 0 that unsigned index would wrap.
SuperTrendRef supertrend_ref(const Bars& b, std::uint64_t p, double step) {
  SuperTrendRef r;
  const std::size_t n = b.high.size();
  const double t = static_cast<double>(p - 1) / static_cast<double>(p);
  // Taken by subtraction because 1.0 / p can differ in the last bits, and the results are compared
  // bit for bit.
  const double a = 1.0 - t;
  // Bar 0 adds its plain range to the seed sum but no entry to the tr line, so p ranges are
  // averaged while p - 1 are listed.
  double sum = b.high[0] - b.low[0];
  for (std::size_t i = 1; i < p; ++i) {
    r.tr.push_back(true_range(b.high[i], b.low[i], b.close[i - 1]));
    sum += r.tr.back();
  }
  for (std::size_t i = 0; i < p; ++i) r.mid.push_back((b.high[i] + b.low[i]) * 0.5);
  r.atr_v = sum / static_cast<double>(p);
  r.pc = b.close[p - 1];
  {
    const double off = step * r.atr_v, mid = (b.high[p - 1] + b.low[p - 1]) * 0.5;
    const double ub = mid + off, lb = mid - off;
    // The seed acts as if the previous value were 0: a close above 0 starts an up trend, while a
    // close of 0, a negative one or NaN starts a down trend.
    r.trend = b.close[p - 1] > 0;
    if (r.trend) {
      // The trend's own band is ratcheted against that zero start. Writing the test as lb > 0 also
      // turns a NaN or -0.0 band into +0.0.
      r.prev_lb = r.prev_st = lb > 0 ? lb : 0.0;
      // The opposite band is kept raw, so that a turn on the next bar has a real band to ratchet
      // against.
      r.prev_ub = ub;
    } else {
      r.prev_ub = r.prev_st = ub < 0 ? ub : 0.0;
      r.prev_lb = lb;
    }
  }
  for (std::size_t i = p; i < n; ++i) {
    const double h = b.high[i], l = b.low[i], c = b.close[i];
    // Uses the close of the bar before, so r.pc may be replaced only at the end of the loop body.
    const double tr = true_range(h, l, r.pc);
    // The fused step rounds once for atr × t plus the addend; a * tr is rounded beforehand.
    // Writing it as two rounded products would change the last bits.
    r.atr_v = std::fma(r.atr_v, t, a * tr);
    const double off = step * r.atr_v, mid = (h + l) * 0.5;
    const double ub = mid + off, lb = mid - off;
    // The trend is settled first, against the value of the previous bar, and only then picks the
    // band. An equal close, or NaN on either side, passes both comparisons by and leaves the trend
    // as it was.
    if (c > r.prev_st) r.trend = true;
    else if (c < r.prev_st) r.trend = false;
    double lbr, ubr;
    // A NaN candidate keeps the carried band, and a NaN carried band gives way to the candidate.
    // Otherwise the lower band can only rise; on a tie the new one is taken, which matters for 0.0
    // against -0.0.
    if (std::isnan(lb)) lbr = r.prev_lb;
    else if (std::isnan(r.prev_lb)) lbr = lb;
    else lbr = r.prev_lb > lb ? r.prev_lb : lb;
    // Mirror image of the lower band: the upper band can only fall, with the same NaN and tie
    // rules.
    if (std::isnan(ub)) ubr = r.prev_ub;
    else if (std::isnan(r.prev_ub)) ubr = ub;
    else ubr = r.prev_ub < ub ? r.prev_ub : ub;
    // Only the band on the trend's side keeps its ratcheted value. The other is stored raw, even
    // if NaN, which is why a turn after a NaN bar can give a NaN value.
    if (r.trend) {
      r.prev_st = r.prev_lb = lbr;
      r.prev_ub = ub;
    } else {
      r.prev_st = r.prev_ub = ubr;
      r.prev_lb = lb;
    }
    r.pc = c;
    r.st.push_back(r.prev_st);
    r.atr.push_back(r.atr_v);
    r.tr.push_back(tr);
    r.mid.push_back(mid);
  }
  return r;
}

struct KeltnerRef {
  // The first four lines hold n - p values each, tr holds n - 1.
  Vec lower, middle, upper, atr, tr;
  double atr_v = 0, pc = 0, ema = 0;
};

// Needs 1 <= p <= n, as the seed reads the close of bar p - 1. With p = 1 both smoothings vanish:
// the EMA is the bar's close and the average is its true range.
KeltnerRef keltner_ref(const Bars& b, std::uint64_t p, double step) {
  KeltnerRef r;
  // Two separate factor pairs: Wilder's t = (p - 1) / p with its complement u, and the EMA's a = 2
  // / (p + 1) with its complement bb. For p = 3 that is 2/3 and 1/3 against 0.5 and 0.5.
  const double t = static_cast<double>(p - 1) / static_cast<double>(p), u = 1.0 - t;
  const double a = 2.0 / (static_cast<double>(p) + 1.0), bb = 1.0 - a;
  double sum = b.high[0] - b.low[0];
  // The EMA starts from the first close, not from a mean, and is already stepped through the
  // warm-up, so it has seen p closes when the first output bar arrives.
  r.ema = b.close[0];
  for (std::size_t i = 1; i < p; ++i) {
    r.tr.push_back(true_range(b.high[i], b.low[i], b.close[i - 1]));
    sum += r.tr.back();
    r.ema = std::fma(r.ema, bb, a * b.close[i]);
  }
  r.atr_v = sum / static_cast<double>(p);
  r.pc = b.close[p - 1];
  for (std::size_t j = p; j < b.high.size(); ++j) {
    const double tr = true_range(b.high[j], b.low[j], r.pc);
    r.atr_v = std::fma(r.atr_v, t, u * tr);
    r.ema = std::fma(r.ema, bb, a * b.close[j]);
    // One product serves both bands, so upper and lower are each a single rounded addition away
    // from the EMA.
    const double band = r.atr_v * step;
    r.middle.push_back(r.ema);
    r.upper.push_back(r.ema + band);
    r.lower.push_back(r.ema - band);
    r.atr.push_back(r.atr_v);
    r.tr.push_back(tr);
    r.pc = b.close[j];
  }
  return r;
}

// ---------------------------------------------------------------------------
// SuperTrend core

TEST(SuperTrend, FollowsTheRestatedRecurrenceOnEveryKindOfBar) {
  struct Case {
    Bars bars;
    double period, step;
  };
  Bars negative = gap_bars(80, 3, -50.0);  // negative closes: the seed starts a down trend
  // The set covers ordinary bars, spoiled bars, a down-trend seed, period 1, where nothing is
  // smoothed, and a fractional period.
  const Case cases[] = {{gap_bars(120, 1), 10, 3.0}, {awkward_bars(120, 2), 7, 2.0},
                        {negative, 5, 1.5},             {gap_bars(60, 4), 1, 0.5},
                        {gap_bars(60, 5), 2.9, 1.0}};
  for (const Case& c : cases) {
    // The cast drops the fraction, so a period of 2.9 is checked as 2.
    const auto p = static_cast<std::uint64_t>(c.period);
    const SuperTrendRef ref = supertrend_ref(c.bars, p, c.step);
    const auto r = st::indicator(c.bars.hlc(), {c.period, c.step}, flags(kAll));
    ASSERT_TRUE(r) << c.period;
    EXPECT_TRUE(same_bits(r->outputs[0], ref.st)) << c.period;
    EXPECT_TRUE(same_bits(r->outputs[1], ref.atr));
    EXPECT_TRUE(same_bits(r->outputs[2], ref.tr));
    EXPECT_TRUE(same_bits(r->outputs[3], ref.mid));
    const st::State& s = r->state.state;
    // The end state is checked as well as the lines, since the raw opposite band does not appear
    // in any output.
    EXPECT_TRUE(same_bits(Vec{s.atr_state.atr, s.atr_state.prev_close, s.prev_st, s.prev_ub, s.prev_lb},
                          {ref.atr_v, ref.pc, ref.prev_st, ref.prev_ub, ref.prev_lb}));
    EXPECT_EQ(s.trend, ref.trend);
    EXPECT_EQ(r->state.step, c.step);
  }
  // The Wilder step is fused: plain arithmetic drifts away within these bars.
  const Bars b = gap_bars(200, 9);
  const auto r = st::indicator(b.hlc(), {14, 3}, flags(kAll));
  // Starts from the first reported average, so any difference comes from the steps and not from
  // the seed.
  double atr = r->outputs[1][0];
  bool drifted = false;
  const auto [t, a] = r->state.multipliers;
  for (std::size_t i = 1; i < r->outputs[1].size() && !drifted; ++i) {
    // The tr line starts at bar 1 and the atr line at bar 14, so entry i of atr, which is bar 14 +
    // i, pairs with tr entry 13 + i.
    atr = atr * t + a * r->outputs[2][13 + i];
    drifted = atr != r->outputs[1][i];
  }
  EXPECT_TRUE(drifted);
  EXPECT_EQ(r->state.multipliers.second, 1.0 - 13.0 / 14.0);  // by subtraction, not 1/14
}

TEST(SuperTrend, LengthsSelectionsAndWarmUpEdges) {
  // Eleven bars are the fewest that period 10 accepts: one value and one average, ten true ranges
  // from bar 1 on, eleven mid prices.
  const Bars b = gap_bars(11, 6);
  const auto r = st::indicator(b.hlc(), {10, 3}, flags(kAll));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0].size(), 1u);
  EXPECT_EQ(r->outputs[1].size(), 1u);
  EXPECT_EQ(r->outputs[2].size(), 10u);
  EXPECT_EQ(r->outputs[3].size(), 11u);
  // Flags may be fewer or more than the optional lines: a missing flag counts as false, and the
  // fourth one below changes nothing.
  const std::array<bool, 1> only_atr{true};
  const std::array<bool, 4> only_medprice{false, false, true, true};
  const auto a = st::indicator(b.hlc(), {10, 3}, flags(only_atr));
  EXPECT_EQ((std::array{a->outputs[1].size(), a->outputs[2].size(), a->outputs[3].size()}),
            (std::array<std::size_t, 3>{1, 0, 0}));
  const auto m = st::indicator(b.hlc(), {10, 3}, flags(only_medprice));
  EXPECT_EQ((std::array{m->outputs[1].size(), m->outputs[2].size(), m->outputs[3].size()}),
            (std::array<std::size_t, 3>{0, 0, 11}));
  // Period 1: t = 0 and a = 1, every ATR is its bar's true range.
  const auto one = st::indicator(b.hlc(), {1, 3}, flags(kAll));
  EXPECT_EQ(one->state.multipliers, (st::Multipliers{0.0, 1.0}));
  // Both lines start at bar 1 here, because the seed uses up bar 0 alone, so they can be compared
  // entry by entry.
  EXPECT_TRUE(same_bits(one->outputs[1], one->outputs[2]));
  EXPECT_EQ(one->outputs[3].size(), 11u);
}

TEST(SuperTrend, SeedStartsFromAZeroStateAndClampsItsFirstBand) {
  // Bars 0, 1 seed (p = 2); close[1] decides the first trend.
  struct Case {
    double close1;
    bool up;
    double st;  // the state's prev_st after the seed
  };
  // mid 10, TR of bar 1 = 2, ATR 2, step 1: bands 8 and 12; around −10: −12 and −8.
  const Case cases[] = {{10, true, 8}, {-10, false, -8}, {0, false, 0}, {NaN, false, 0}};
  for (const Case& c : cases) {
    // Prices sit around -10 only for the negative close; the 0 and NaN cases keep positive prices,
    // where the down trend's upper band of 12 is clamped to 0.
    const double m = std::isnan(c.close1) || c.close1 >= 0 ? 10 : -10;
    const Bars b{.high = {m + 1, m + 1, m}, .low = {m - 1, m - 1, m}, .close = {m, c.close1, m}};
    const auto r = st::indicator(b.hlc(), {2, 1});
    ASSERT_TRUE(r);
    // Step 1 and period 2; the empty spans mean that no tr or mid price is recorded. The seed is
    // called directly because the indicator's state has already moved on by bar 2.
    const auto s = st::State::init_state(b.high, b.low, b.close, 1, 2, {}, {});
    EXPECT_EQ(s.trend, c.up) << c.close1;
    EXPECT_EQ(s.prev_st, c.st) << c.close1;
  }
  // A band on the wrong side of zero is clamped to 0: an up trend over
  // negative prices starts from a lower band of 0, a down trend over positive
  // prices from an upper band of 0.
  const Bars up_over_negative{.high = {-5, -5, -5}, .low = {-7, -7, -7}, .close = {-6, 1, -6}};
  // Mid -6 and an average of 2 give a raw lower band of -8, which becomes 0.
  const auto u = st::State::init_state(up_over_negative.high, up_over_negative.low, up_over_negative.close, 1, 2,
                                       {}, {});
  EXPECT_TRUE(u.trend);
  EXPECT_EQ(u.prev_lb, 0.0);
  EXPECT_FALSE(std::signbit(u.prev_lb));
  const Bars down_over_positive{.high = {7, 7, 7}, .low = {5, 5, 5}, .close = {6, -1, 6}};
  // Mid 6 and an average of 2 give a raw upper band of 8, which becomes 0.
  const auto d = st::State::init_state(down_over_positive.high, down_over_positive.low, down_over_positive.close, 1,
                                       2, {}, {});
  EXPECT_FALSE(d.trend);
  EXPECT_EQ(d.prev_ub, 0.0);
}

TEST(SuperTrend, BarStepTiesNaNBandsAndTurns) {
  using R = st::Running<double, bool>;
  // A close equal to the previous value keeps either trend.
  for (bool trend : {true, false}) {
    // Field order is atr, previous close, prev_st, prev_ub, prev_lb, trend. The step takes high,
    // low, close, the two Wilder factors and the band width, and returns value, atr, tr and mid
    // price.
    R r{1, 100, 100, 105, 95, trend};
    r.step(101, 99, 100, 0.5, 0.5, 1.0);
    EXPECT_EQ(r.trend, trend);
  }
  // A candidate band equal to the carried one is taken: only a zero's sign shows it.
  R zero{0, -0.0, -1, 5, 0.0, true};
  zero.step(-0.0, -0.0, 1, 0.0, 1.0, 1.0);
  EXPECT_TRUE(zero.trend);
  EXPECT_TRUE(std::signbit(zero.prev_lb));
  EXPECT_TRUE(std::signbit(zero.prev_st));
  // A NaN high: NaN TR, ATR and bands; the up trend keeps its lower band.
  R up{2, 100, 97, 103, 97, true};
  // The close of 101 is above 97, so the trend holds and the NaN lower band is ignored, while the
  // upper band, being the opposite side, is overwritten with NaN.
  const auto v = up.step(NaN, 99, 101, 0.5, 0.5, 1.0);
  EXPECT_TRUE(std::isnan(v[1]) && std::isnan(v[2]) && std::isnan(v[3]));
  EXPECT_EQ(v[0], 97);
  EXPECT_EQ(up.prev_lb, 97);
  EXPECT_TRUE(std::isnan(up.prev_ub));
  // Then a close below it turns the trend: from there the value is NaN.
  const auto w = up.step(100, 98, 90, 0.5, 0.5, 1.0);
  EXPECT_FALSE(up.trend);
  EXPECT_TRUE(std::isnan(w[0]));
  // A NaN close keeps the trend, and the next bar's TR is its own range.
  R keep{1, 100, 97, 103, 97, true};
  keep.step(101, 99, NaN, 0.5, 0.5, 1.0);
  EXPECT_TRUE(keep.trend);
  // Range 104 - 101 = 3. Had the close before the NaN, 100, been kept as the previous close, the
  // answer would be 4.
  const auto next = keep.step(104, 101, 102, 0.5, 0.5, 1.0);
  EXPECT_EQ(next[2], 3);
  // The first bar of a new down trend ratchets against the raw upper band of
  // the bar before: min(prev raw ub, this ub).
  R turn{1, 100, 99, 101.5, 99, true};
  // The close of 98 is below 99 and turns the trend; the carried raw band 101.5 is below the new
  // 102 and is taken.
  const auto t1 = turn.step(101, 99, 98, 0.0, 1.0, 1.0);  // atr = TR = 2: ub 102
  EXPECT_FALSE(turn.trend);
  EXPECT_EQ(t1[0], 101.5);
}

TEST(SuperTrend, ValueRatchetsWithinATrend) {
  const Bars b = gap_bars(2000, 11);
  // Seeds from bars 0 to 9 with step 2, so the walk must begin at bar 10 and pass the same period
  // and step again.
  const auto seed = st::State::init_state(b.high, b.low, b.close, 2, 10, {}, {});
  auto r = seed.running();
  const auto [t, a] = indicators::wilders::multipliers(10);
  int turns = 0;
  for (std::size_t i = 10; i < b.high.size(); ++i) {
    const bool was_up = r.trend;
    // Read before the step, which overwrites prev_st.
    const double before = r.prev_st;
    const double v = r.step(b.high[i], b.low[i], b.close[i], t, a, 2.0)[0];
    // A turn jumps to the band on the other side of price, so the ordering is checked only between
    // bars of one trend.
    if (r.trend != was_up) ++turns;
    else if (r.trend) EXPECT_GE(v, before) << i;
    else EXPECT_LE(v, before) << i;
  }
  // Guards the test itself: without enough turns, one of the two branches above might hardly have
  // run.
  EXPECT_GT(turns, 10);
}

TEST(SuperTrend, StreamingEqualsOneCallAndRefusesBadBatchesUntouched) {
  const Bars b = awkward_bars(150, 12);
  const auto whole = st::indicator(b.hlc(), {9, 2.5}, flags(kAll));
  auto part = st::indicator(b.hlc(0, 40), {9, 2.5}, flags(kAll));
  indicator_types::Outputs acc = part->outputs;
  // The pieces start at bars 40, 77 and 114, the last with 36 bars. The NaN high is at bar 110, so
  // a NaN average has to pass through the saved state at 114.
  for (std::size_t at = 40; at < 150; at += 37) {
    const Bars piece = b.slice(at, at + std::min<std::size_t>(37, 150 - at));
    const auto more = part->state.batch_indicator(piece.hlc(), flags(kAll));
    ASSERT_TRUE(more);
    for (std::size_t k = 0; k < 4; ++k) acc[k].insert(acc[k].end(), (*more)[k].begin(), (*more)[k].end());
  }
  EXPECT_TRUE(same_bits(acc, whole->outputs));
  EXPECT_EQ(json::to_json(part->state), json::to_json(whole->state));

  // Both refusals must leave the state as it was, so a caller can go on with the next good batch.
  const std::string before = json::to_json(part->state);
  const Vec empty, five(5, 1.0), four(4, 1.0);
  EXPECT_EQ(part->state.batch_indicator({empty, empty, empty}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(part->state.batch_indicator({five, five, four}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(part->state), before);
  // A continued state has no warm-up: five bars give five values at once. Without flags the
  // optional lines are present but empty.
  const auto none = part->state.batch_indicator({five, five, five});
  EXPECT_EQ((std::array{(*none)[0].size(), (*none)[1].size(), (*none)[2].size(), (*none)[3].size()}),
            (std::array<std::size_t, 4>{5, 0, 0, 0}));
}

// The one-series errors of both indicators, in their order.
TEST(TrueRangeBands, OneSeriesChecksInOrderWithNaNPeriodsRefused) {
  const Bars ok = gap_bars(20, 13);
  const Vec empty;
  // Nine highs beside twenty lows and closes: period 9 needs ten bars, so the count fails first,
  // while period 5 gets past it and reaches the equality check.
  const Vec h9(ok.high.begin(), ok.high.begin() + 9);
  struct Case {
    indicator_types::Inputs<3> in;
    double period, step;
    std::optional<IndicatorError> err;
  };
  // Twenty bars accept period 19 and refuse 20, since one bar must follow the seed. 1e20 exceeds a
  // 64-bit count, where a plain cast is undefined in C++, and has to end as too few bars, as does
  // Inf.
  const Case cases[] = {
      {{empty, empty, empty}, 0, 1, IndicatorError::InvalidOptions},  // options before lengths
      {ok.hlc(), 0.5, 1, IndicatorError::InvalidOptions},
      {ok.hlc(), -3, 1, IndicatorError::InvalidOptions},
      {ok.hlc(), NaN, 1, IndicatorError::InvalidOptions},  // never a count of 0
      {ok.hlc(), 5, 0, IndicatorError::InvalidOptions},
      {ok.hlc(), 5, -1, IndicatorError::InvalidOptions},
      {ok.hlc(), 5, NaN, IndicatorError::InvalidOptions},
      {{empty, empty, empty}, 5, NaN, IndicatorError::InvalidOptions},
      {ok.hlc(), 20, 1, IndicatorError::NotEnoughData},
      {ok.hlc(), 1e20, 1, IndicatorError::NotEnoughData},
      {ok.hlc(), Inf, 1, IndicatorError::NotEnoughData},
      {{h9, ok.low, ok.close}, 9, 1, IndicatorError::NotEnoughData},  // length before equality
      {{ok.high, ok.low, h9}, 5, 1, IndicatorError::InvalidInputs},
      {{ok.high, h9, ok.close}, 5, 1, IndicatorError::InvalidInputs},
      {ok.hlc(), 19, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto s = st::indicator(c.in, {c.period, c.step});
    const auto k = kc::indicator(c.in, {c.period, c.step});
    // Turns a result into an optional error, so that success, nullopt, fits into the same table.
    EXPECT_EQ(s ? std::nullopt : std::optional(s.error()), c.err) << c.period << " " << c.step;
    EXPECT_EQ(k ? std::nullopt : std::optional(k.error()), c.err) << c.period << " " << c.step;
  }
}

// ---------------------------------------------------------------------------
// Keltner channel core

TEST(KeltnerChannel, FollowsTheRestatedRecurrence) {
  const struct {
    Bars bars;
    double period, step;
  } cases[] = {{gap_bars(100, 21), 14, 1.5}, {awkward_bars(100, 22), 6, 2}, {gap_bars(30, 23), 1, 1},
               {gap_bars(30, 24), 2.9, 3}};
  for (const auto& c : cases) {
    const auto p = static_cast<std::uint64_t>(c.period);
    const KeltnerRef ref = keltner_ref(c.bars, p, c.step);
    const auto r = kc::indicator(c.bars.hlc(), {c.period, c.step}, flags(kAll));
    ASSERT_TRUE(r);
    // Line order is lower, middle, upper, atr, tr.
    EXPECT_TRUE(same_bits(r->outputs, {ref.lower, ref.middle, ref.upper, ref.atr, ref.tr})) << c.period;
    const kc::State& s = r->state.state;
    EXPECT_TRUE(same_bits(Vec{s.atr_state.atr, s.atr_state.prev_close, s.ema}, {ref.atr_v, ref.pc, ref.ema}));
  }
  // The first pair is Wilder's, the second the EMA's. Each second factor is 1 minus the first,
  // hence 0.33333333333333337 and not the double nearest to 1/3.
  EXPECT_EQ(kc::multipliers(2), (kc::Multipliers{{0.5, 0.5}, {0.6666666666666666, 0.33333333333333337}}));
  EXPECT_EQ(kc::multipliers(3).first.second, 0.33333333333333337);
  EXPECT_EQ(kc::multipliers(14).first.second, 0.0714285714285714);
}

TEST(KeltnerChannel, LengthsSelectionsAndStreaming) {
  const Bars b = awkward_bars(90, 25);
  const std::array<bool, 2> only_tr{false, true};
  const std::array<bool, 1> only_atr{true};
  // Fifteen bars at period 14 leave one channel value and fourteen true ranges.
  const auto r = kc::indicator(b.hlc(0, 15), {14, 2}, flags(only_tr));
  EXPECT_EQ((std::array{r->outputs[0].size(), r->outputs[3].size(), r->outputs[4].size()}),
            (std::array<std::size_t, 3>{1, 0, 14}));
  const auto a = kc::indicator(b.hlc(0, 15), {14, 2}, flags(only_atr));
  EXPECT_EQ((std::array{a->outputs[3].size(), a->outputs[4].size()}), (std::array<std::size_t, 2>{1, 0}));

  const std::array<bool, 2> both{true, true};
  const auto whole = kc::indicator(b.hlc(), {7, 2}, flags(both));
  auto part = kc::indicator(b.hlc(0, 30), {7, 2}, flags(both));
  indicator_types::Outputs acc = part->outputs;
  // The split at bar 30 lies before the first spoiled bar, 50, so all the spoiled bars run through
  // the continued state.
  const auto more = part->state.batch_indicator(b.hlc(30), flags(both));
  for (std::size_t k = 0; k < 5; ++k) acc[k].insert(acc[k].end(), (*more)[k].begin(), (*more)[k].end());
  EXPECT_TRUE(same_bits(acc, whole->outputs));
  EXPECT_EQ(json::to_json(part->state), json::to_json(whole->state));
  const Vec empty;
  const std::string before = json::to_json(part->state);
  EXPECT_EQ(part->state.batch_indicator({empty, empty, empty}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(json::to_json(part->state), before);
}

// ---------------------------------------------------------------------------
// Batch frames: every lane is the one-series calculation, bit for bit, even
// on NaN, inverted and infinite bars (the lanes take the one true range).

template <std::size_t N, class Core, class ByAssets>
void expect_assets_equal_one_series(Core core, ByAssets by_assets, const std::array<double, 2>& options,
                                    indicator_types::OptionalOutputs f) {
  // Holds the series that the inputs below view, so it has to live as long as they are used.
  std::array<Bars, N> bars;
  std::array<indicator_types::Inputs<3>, N> in;
  for (std::size_t i = 0; i < N; ++i) {
    // Each asset is 13 bars longer than the one before, so the lanes run out at different bars and
    // are spoiled at different bars too.
    bars[i] = awkward_bars(60 + 13 * i, 100 + static_cast<unsigned>(i));
    in[i] = bars[i].hlc();
  }
  const auto r = by_assets(in, options, f);
  ASSERT_TRUE(r);
  for (std::size_t i = 0; i < N; ++i) {
    const auto one = core(in[i], options, f);
    EXPECT_TRUE(same_bits(r->outputs[i], one->outputs)) << N << " asset " << i;
    EXPECT_EQ(json::to_json(r->states[i]), json::to_json(one->state)) << N << " asset " << i;
  }
}

template <std::size_t N, class Core, class ByOptions>
void expect_options_equal_one_series(Core core, ByOptions by_options, indicator_types::OptionalOutputs f) {
  const Bars b = awkward_bars(120, 7);
  std::array<std::array<double, 2>, N> sets;
  // Since 5 and 17 share no factor, up to sixteen sets get distinct periods, in no sorted order:
  // 1.5, 6.5, 11.5, 16.5, 4.5 and so on, cut to 1, 6, 11, 16, 4. The steps rise by 0.25 from 0.5.
  for (std::size_t k = 0; k < N; ++k) sets[k] = {1.0 + static_cast<double>((k * 5) % 17) + 0.5, 0.5 + 0.25 * k};
  const auto r = by_options(b.hlc(), sets, f);
  ASSERT_TRUE(r);
  for (std::size_t k = 0; k < N; ++k) {
    const auto one = core(b.hlc(), sets[k], f);
    EXPECT_TRUE(same_bits(r->outputs[k], one->outputs)) << N << " set " << k;
    EXPECT_EQ(json::to_json(r->states[k]), json::to_json(one->state)) << N << " set " << k;
  }
}

TEST(TrueRangeBandsLanes, EveryFormEqualsTheOneSeriesCalculation) {
  const std::array<bool, 2> only_tr{false, true};
  const std::array<bool, 3> only_medprice{false, false, true};
  // Wrapping the calls in generic lambdas gives the helpers one kind of callable for every
  // indicator and batch form.
  auto sti = [](const auto&... a) { return st::indicator(a...); };
  auto kci = [](const auto&... a) { return kc::indicator(a...); };
  // No flags, all flags and two single selections: an unrequested line must be empty in the lanes
  // as well, and asking for one line must not change another.
  for (indicator_types::OptionalOutputs f :
       {indicator_types::OptionalOutputs{}, flags(kAll), flags(only_tr), flags(only_medprice)}) {
    expect_assets_equal_one_series<2>(sti, [](const auto&... a) { return ia::supertrend::indicator_by_assets<2>(a...); },
                                      {10, 3}, f);
    expect_assets_equal_one_series<16>(
        sti, [](const auto&... a) { return ia::supertrend::indicator_by_assets<16>(a...); }, {7.5, 2}, f);
    expect_assets_equal_one_series<8>(kci, [](const auto&... a) { return ia::keltnerchannel::indicator_by_assets<8>(a...); },
                                      {10, 1.5}, f);
    expect_options_equal_one_series<4>(sti, [](const auto&... a) { return io::supertrend::indicator_by_options<4>(a...); }, f);
    expect_options_equal_one_series<16>(sti, [](const auto&... a) { return io::supertrend::indicator_by_options<16>(a...); }, f);
    expect_options_equal_one_series<2>(kci, [](const auto&... a) { return io::keltnerchannel::indicator_by_options<2>(a...); }, f);
    expect_options_equal_one_series<8>(kci, [](const auto&... a) { return io::keltnerchannel::indicator_by_options<8>(a...); }, f);
  }
}

TEST(TrueRangeBandsLanes, FramesCheckInTheirOwnOrder) {
  const Bars long1 = gap_bars(30, 31), long2 = gap_bars(50, 32), short1 = gap_bars(5, 33);
  // Thirty highs and lows but 29 closes: enough bars for period 5, yet uneven.
  Bars unequal = gap_bars(30, 34);
  unequal.close.pop_back();
  using Assets = std::array<indicator_types::Inputs<3>, 2>;
  struct AssetCase {
    Assets in;
    std::array<double, 2> options;
    IndicatorError supertrend, keltner;  // supertrend judges data first, keltner options first
  };
  // With several assets the first failing one decides: a 5-bar asset ahead of the uneven one
  // reports too few bars at period 10.
  const AssetCase assets[] = {
      {{long1.hlc(), short1.hlc()}, {5, 0}, IndicatorError::NotEnoughData, IndicatorError::InvalidOptions},
      {{long1.hlc(), long2.hlc()}, {5, 0}, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{long1.hlc(), long2.hlc()}, {NaN, 1}, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{long1.hlc(), long2.hlc()}, {5, NaN}, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {{long1.hlc(), short1.hlc()}, {5, NaN}, IndicatorError::NotEnoughData, IndicatorError::InvalidOptions},
      {{long1.hlc(), unequal.hlc()}, {5, 1}, IndicatorError::InvalidInputs, IndicatorError::InvalidInputs},
      {{short1.hlc(), unequal.hlc()}, {10, 1}, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
      {{long1.hlc(), long2.hlc()}, {Inf, 1}, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
  };
  for (const AssetCase& c : assets) {
    EXPECT_EQ(ia::supertrend::indicator_by_assets<2>(c.in, c.options).error(), c.supertrend) << c.options[0];
    EXPECT_EQ(ia::keltnerchannel::indicator_by_assets<2>(c.in, c.options).error(), c.keltner) << c.options[0];
  }
  // Over option sets, both: the data against the longest period, then the sets.
  struct OptionCase {
    const Bars* bars;
    std::array<std::array<double, 2>, 2> sets;
    IndicatorError err;
  };
  // Five bars against a longest period of 14 fail on the data even though the other set has period
  // 0 or a NaN step. With twenty bars the same sets get as far as the option check.
  const Bars five = gap_bars(5, 35), twenty = gap_bars(20, 36);
  const OptionCase options[] = {
      {&five, {{{0, 1}, {14, 2}}}, IndicatorError::NotEnoughData},
      {&twenty, {{{0, 1}, {14, 2}}}, IndicatorError::InvalidOptions},
      {&twenty, {{{5, 1}, {NaN, 2}}}, IndicatorError::InvalidOptions},
      {&twenty, {{{5, 1}, {6, -1}}}, IndicatorError::InvalidOptions},
      {&twenty, {{{5, 1}, {6, NaN}}}, IndicatorError::InvalidOptions},
      {&five, {{{14, NaN}, {3, 1}}}, IndicatorError::NotEnoughData},
      {&twenty, {{{5, 1}, {1e20, 2}}}, IndicatorError::NotEnoughData},
      {&twenty, {{{5, 1}, {Inf, 2}}}, IndicatorError::NotEnoughData},
  };
  for (const OptionCase& c : options) {
    EXPECT_EQ(io::supertrend::indicator_by_options<2>(c.bars->hlc(), c.sets).error(), c.err) << c.sets[1][0];
    EXPECT_EQ(io::keltnerchannel::indicator_by_options<2>(c.bars->hlc(), c.sets).error(), c.err) << c.sets[1][0];
  }
  Bars bad = twenty;
  bad.low.pop_back();
  EXPECT_EQ(io::supertrend::indicator_by_options<2>(bad.hlc(), {{{1, 1}, {2, 1}}}).error(), IndicatorError::InvalidInputs);
}

TEST(TrueRangeBandsLanes, OptionSetsKeepTheirOwnWarmUpsAndOrder) {
  const Bars b = gap_bars(10, 41);
  const std::array<bool, 3> f{false, true, true};
  // The longer period comes first on purpose: results must follow the order of the sets, 10 - 5 =
  // 5 values and then 10 - 3 = 7, each set with its own step.
  const auto r = io::supertrend::indicator_by_options<2>(b.hlc(), {{{5, 3}, {3, 2}}}, flags(f));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][0].size(), 5u);
  EXPECT_EQ(r->outputs[1][0].size(), 7u);
  EXPECT_EQ(r->outputs[0][2].size(), 9u);
  EXPECT_EQ(r->outputs[1][3].size(), 10u);
  EXPECT_EQ(r->states[0].step, 3);
  EXPECT_EQ(r->states[1].step, 2);
  // Sixteen periods 1 .. 16: set k holds n − k − 1 values.
  const Bars c = gap_bars(40, 42);
  std::array<std::array<double, 2>, 16> sets;
  for (std::size_t k = 0; k < 16; ++k) sets[k] = {static_cast<double>(k + 1), 2};
  const auto s = io::keltnerchannel::indicator_by_options<16>(c.hlc(), sets);
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(s->outputs[k][1].size(), 40 - k - 1);
}

// A state becomes a lane record (with its factors and step), pairs of records
// one record over two lanes (the trend a lane mask) and back, bit for bit:
// NaN, infinities, -0.0 and both trends.
TEST(TrueRangeBandsLanes, LaneRecordsGatherAndScatterAsExactCopies) {
  namespace lw = indicators::simd_indicators::lane_walk;
  namespace sts = indicators::simd_indicators::supertrend_simd;
  namespace kcs = indicators::simd_indicators::keltnerchannel_simd;
  // State 1 has a NaN previous close, state 2 a -Inf value, all of them a -0.0 upper and an Inf
  // lower band, and the even ones are in an up trend.
  std::array<st::State, 4> states;
  for (std::size_t j = 0; j < 4; ++j)
    states[j] = {{j + 0.5, j == 1 ? NaN : 100.0 + j}, j == 2 ? -Inf : 1.0 * j, -0.0, Inf, j % 2 == 0};
  std::array<sts::Lane<double>, 4> lanes;
  std::array<sts::Lane<double>*, 4> refs;
  for (std::size_t j = 0; j < 4; ++j) {
    lanes[j] = sts::lane(states[j], {0.9, 0.1}, 3.0);
    refs[j] = &lanes[j];
  }
  for (std::size_t pair = 0; pair < 4; pair += 2) {
    auto v = lw::gather<2, sts::Lane>(refs.data() + pair);
    EXPECT_TRUE(v.trend.lane(0));
    EXPECT_FALSE(v.trend.lane(1));
    // Clearing the records first proves that scatter writes every field back; otherwise the old
    // contents would pass the comparison.
    lanes[pair] = lanes[pair + 1] = {};
    lw::scatter<2, sts::Lane>(v, refs.data() + pair);
  }
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(json::to_json(sts::state(lanes[j])), json::to_json(states[j])) << j;
    EXPECT_EQ(lanes[j].width, 3.0);
  }
  EXPECT_TRUE(std::signbit(lanes[3].prev_ub));
  // A single lane has to go through the same record type, for use where no pair is available.
  auto one = lw::gather<1, sts::Lane>(refs.data());
  EXPECT_TRUE(one.trend.lane(0));
  lanes[0] = {};
  lw::scatter<1, sts::Lane>(one, refs.data());
  EXPECT_EQ(json::to_json(sts::state(lanes[0])), json::to_json(states[0]));

  std::array<kc::State, 2> k{kc::State{{1, NaN}, 2}, kc::State{{-Inf, 4}, 5}};
  std::array<kcs::Lane<double>, 2> kl{kcs::lane(k[0], kc::multipliers(3), 2.0),
                                      kcs::lane(k[1], kc::multipliers(3), 2.0)};
  std::array<kcs::Lane<double>*, 2> krefs{&kl[0], &kl[1]};
  auto kv = lw::gather<2, kcs::Lane>(krefs.data());
  kl = {};
  lw::scatter<2, kcs::Lane>(kv, krefs.data());
  // Infinity has no JSON number, so it is written as -1e999, a literal too large for a double.
  EXPECT_EQ(json::to_json(kcs::state(kl[1])), R"({"atr_state":{"atr":-1e999,"prev_close":4.0},"ema":5.0})");
  EXPECT_TRUE(std::isnan(kcs::state(kl[0]).atr_state.prev_close));
}

// ---------------------------------------------------------------------------
// Saved states

TEST(TrueRangeBandsJson, TextsAndReaderMessages) {
  // The factor 0.09999999999999998 is 1 - 0.9 in doubles. It must be printed with all its digits,
  // or a reloaded state would go on with different bits.
  const st::IndicatorState s{{{1.25, 101.5}, 99.5, 103, 99.5, true}, {0.9, 0.09999999999999998}, 3};
  const std::string text =
      R"({"state":{"atr_state":{"atr":1.25,"prev_close":101.5},"prev_st":99.5,"prev_ub":103.0,"prev_lb":99.5,)"
      R"("trend":true},"multipliers":[0.9,0.09999999999999998],"step":3.0})";
  EXPECT_EQ(json::to_json(s), text);
  EXPECT_EQ(json::to_json(*json::from_json<st::IndicatorState>(text)), text);
  // The list form carries no names, so each value is matched by its place in the struct.
  EXPECT_EQ(json::to_json(*json::from_json<st::IndicatorState>(
                R"([[[1.25,101.5],99.5,103,99.5,true],[0.9,0.09999999999999998],3])")),
            text);
  // substr(1) drops the opening brace, which puts an unknown field in front of the real ones; the
  // reader has to skip it, nested value included.
  EXPECT_TRUE(json::from_json<st::IndicatorState>(R"({"extra":[1],)" + text.substr(1)));

  // Here the factors come before the state, the reverse of supertrend's text, and the list form
  // depends on that order.
  const kc::IndicatorState k{kc::multipliers(14), {{1.25, 101.5}, 100.75}, 1.5};
  EXPECT_EQ(json::to_json(k),
            R"({"multipliers":[[0.9285714285714286,0.0714285714285714],[0.13333333333333333,0.8666666666666667]],)"
            R"("state":{"atr_state":{"atr":1.25,"prev_close":101.5},"ema":100.75},"step":1.5})");

  // Reads the error directly, so each text passed in has to be one the reader refuses.
  auto st_error = [](const std::string& t) { return json::from_json<st::IndicatorState>(t).error().message; };
  auto kc_error = [](const std::string& t) { return json::from_json<kc::IndicatorState>(t).error().message; };
  const struct {
    std::string message, expected;
  } errors[] = {
      {st_error("{}"), "missing field `state`"},
      {st_error(R"({"step":1,"step":2})"), "duplicate field `step`"},
      {st_error("[[[1,2],1,2,3,true]]"), "struct IndicatorState with 3 elements"},
      {st_error("7"), "struct IndicatorState"},
      {st_error(R"({"state":[[1,2],1,2,3],"multipliers":[1,0],"step":1})"), "struct State with 5 elements"},
      {st_error(R"({"state":[[1,2],1,2,3,1],"multipliers":[1,0],"step":1})"), "invalid type"},  // trend not a bool
      {st_error(R"({"state":{"atr_state":{"atr":"1","prev_close":1},"prev_st":1,"prev_ub":1,"prev_lb":1,)"
                R"("trend":false},"multipliers":[1,0],"step":1})"),
       "invalid type"},
      {st_error(text + " x"), "trailing characters"},
      {kc_error(R"({"multipliers":[[1,0],[1,0]],"step":1})"), "missing field `state`"},
      {kc_error(R"({"multipliers":[[1,0],[1,0,3]],"state":[[1,2],3],"step":1})"), "trailing"},
      {kc_error(R"({"multipliers":[[1,0],[1,0]],"state":[[1,2]],"step":1})"), "struct State with 2 elements"},
      {kc_error("[]"), "struct IndicatorState with 3 elements"},
  };
  // Looks for a fragment, so that wording or position details around it may differ.
  for (const auto& e : errors) EXPECT_NE(e.message.find(e.expected), std::string::npos) << e.expected << " / " << e.message;
}

}  // namespace

}  // namespace test_true_range_bands
