// Directional movement family (dm, di, dx): the worked values, Wilder's
// clearing rule with its NaN cases, the fused updates and the factor pair,
// the optional lines, the error order of every form (NaN periods refused),
// the lanes against the one-series path on awkward bars (and, for every
// indicator whose option sets share each bar's true range and moves, across
// the blocks those are taken in), the lane states' gather and scatter, and
// the saved-state texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicators/adx.hpp"
#include "indicators/adxr.hpp"
#include "indicators/atr.hpp"
#include "indicators/di.hpp"
#include "indicators/dm.hpp"
#include "indicators/dx.hpp"
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/di_simd.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

// Holds the directional indicators to the same numbers by several routes: hand-worked values, a
// bar-by-bar replay from `dm::movement`, `true_range` and `std::fma`, and the grouped forms over
// assets or option sets set against the one-series call. Values start from a seed that
// `init_state` builds over the first `period` bars, take one smoothing step per later bar, and end
// in a state that `batch_indicator` carries on. Cell k of a smoothed line therefore belongs to bar
// k + period, while the true-range line starts at bar 1. Comparisons are nearly all exact, so the
// order of the arithmetic and its rounding are part of what is fixed. States are compared through
// their JSON text.
ORVIK_BATCH_FORMS(di)
ORVIK_BATCH_FORMS(dm)
ORVIK_BATCH_FORMS(dx)
ORVIK_OPTIONS_FORM(adx)
ORVIK_OPTIONS_FORM(adxr)
ORVIK_OPTIONS_FORM(atr)
ORVIK_OPTIONS_FORM(natr)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_directional {

using namespace orvik;
using types::IndicatorError;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;
namespace dm = indicators::dm;
namespace di = indicators::di;
namespace dx = indicators::dx;

namespace {

using test::Bars;
using test::expect_same;
using test::gap_bars;
using test::Inf;
using test::NaN;
using test::same_bits;
using Vec = std::vector<double>;

// The raw up moves are 1, 1, -0.5 and the raw down moves (previous low minus low) -0.5, -1.5, 1.
// After the clearing rule they are 1, 1, 0 and 0, 0, 1, which the dm test below relies on.
const Bars kWorked = {.high = {10, 11, 12, 11.5}, .low = {9, 9.5, 11, 10}, .close = {9.5, 10.5, 11.5, 10.5}};

}  // namespace

// ---- the clearing rule --------------------------------------------------------

TEST(Directional, MovementRuleClearsTheSmallerMoveAndKeepsNaN) {
  // `up` and `down` are the raw moves of one bar; the `kept_` pair is what `movement` must leave
  // in their place.
  struct Case {
    double up, down, kept_up, kept_down;
  };
  const Case cases[] = {
      {2, 2, 2, 2},        // equal moves both kept
      {3, 1, 3, 0},        // larger up clears down
      {1, 3, 0, 3},        // larger down clears up
      {-1, 2, 0, 2},       // negative up becomes 0
      {-1, -2, 0, 0},      // both negative
      {NaN, 2, NaN, 2},    // a NaN move clears nothing and stays
      {NaN, -2, NaN, 0},   // the other move is still floored
      {2, NaN, 2, NaN},
  };
  for (const Case& c : cases) {
    // `movement` rewrites both arguments in place, so each call needs fresh copies of the table's
    // values.
    double up = c.up, down = c.down;
    dm::movement(up, down);
    // Bits are compared because a NaN is unequal to itself, so EXPECT_EQ would fail on the rows
    // that must keep one.
    EXPECT_TRUE(same_bits(up, c.kept_up)) << c.up << "," << c.down;
    EXPECT_TRUE(same_bits(down, c.kept_down)) << c.up << "," << c.down;
    // The lanes clear exactly as the one-series rule.
    numeric::Lanes<2> lu = numeric::Lanes<2>::splat(c.up);
    // Both lanes hold the same pair; reading lane 1 shows that the rule reaches beyond the first
    // lane.
    numeric::Lanes<2> ld = numeric::Lanes<2>::splat(c.down);
    dm::movement(lu, ld);
    EXPECT_TRUE(same_bits(lu[1], c.kept_up));
    EXPECT_TRUE(same_bits(ld[1], c.kept_down));
  }
}

// ---- dm -----------------------------------------------------------------------

TEST(Directional, DmWorkedValuesAndState) {
  // `plus` and `minus` are the smoothed sums from bar `period` on, and `multiplier` is 1 - 1 /
  // period with the period truncated.
  struct Case {
    double period;
    Vec plus, minus;
    double multiplier;
  };
  // Period 2: bars 0 and 1 seed the up sum with 1, bar 2 gives 1 × 0.5 + 1 = 1.5 and bar 3 gives
  // 1.5 × 0.5 + 0 = 0.75. 2.9 truncates to 2 and must match it. Period 1 has a multiplier of 0, so
  // nothing is carried over and the lines are the kept moves themselves.
  const Case cases[] = {{2.0, {1.5, 0.75}, {0, 1}, 0.5}, {2.9, {1.5, 0.75}, {0, 1}, 0.5}, {1.0, {1, 1, 0}, {0, 0, 1}, 0.0}};
  for (const Case& c : cases) {
    auto r = dm::indicator(kWorked.hl(), {c.period});
    ASSERT_TRUE(r) << c.period;
    expect_same(r->outputs[0], c.plus, "plus_dm");
    expect_same(r->outputs[1], c.minus, "minus_dm");
    EXPECT_EQ(r->state.multiplier, c.multiplier);
    // The state keeps the last bar's high and low whatever the period, since the next bar's moves
    // are measured from them.
    EXPECT_EQ(r->state.state.prev_high, 11.5);
    EXPECT_EQ(r->state.state.prev_low, 10.0);
  }
  auto r = dm::indicator(kWorked.hl(), {2.0});
  // The sums are saved unscaled: 0.75 and 1.0 are the last cells of the two lines for period 2.
  EXPECT_EQ(json::to_json(r->state),
            R"({"state":{"dmup":0.75,"dmdown":1.0,"prev_high":11.5,"prev_low":10.0},"multiplier":0.5})");
}

TEST(Directional, FirstValueIsOneFusedUpdateOfThePlainWarmUpSum) {
  // Fifteen bars are the fewest that period 14 accepts, and they leave exactly one output, at bar
  // 14.
  const Bars b = gap_bars(15, 3);
  auto r = dm::indicator(b.hl(), {14.0});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->outputs[0].size(), 1u);
  // The seed covers bars 0 to 13, so it is a sum of 13 moves and its `prev_high` and `prev_low`
  // are those of bar 13.
  const dm::State seed = dm::State::init_state(b.high, b.low, 14);
  double up = b.high[14] - seed.prev_high, down = seed.prev_low - b.low[14];
  dm::movement(up, down);
  // `std::fma` rounds once, where a separate multiply and add round twice and can differ in the
  // last bit. The exact comparison thus ties the update to the fused form, with 13/14 applied to
  // the old sum and never to the new move.
  EXPECT_EQ(r->outputs[0][0], std::fma(seed.dmup, 13.0 / 14.0, up));
  EXPECT_EQ(r->outputs[1][0], std::fma(seed.dmdown, 13.0 / 14.0, down));
}

TEST(Directional, NaNHighPoisonsOnlyTheUpSum) {
  Bars b = gap_bars(30, 5);
  // The high enters only the up move. `movement` clears nothing when one move is NaN, so the down
  // move is merely floored at 0 and its sum stays finite.
  b.high[20] = NaN;
  auto r = dm::indicator(b.hl(), {5.0});
  ASSERT_TRUE(r);
  // Bar 20 is cell 20 - 5 = 15. A NaN sum stays NaN through each later update, so there is no
  // recovery once the bar has passed.
  for (std::size_t k = 15; k < r->outputs[0].size(); ++k) EXPECT_TRUE(std::isnan(r->outputs[0][k]));
  for (double v : r->outputs[1]) EXPECT_FALSE(std::isnan(v));
}

// ---- di and dx -------------------------------------------------------------------

TEST(Directional, DiStepMatchesItsDefinition) {
  const Bars b = gap_bars(40, 7);
  // The first flag asks for the atr line, `outputs[2]`, and the second for the true-range line,
  // `outputs[3]`.
  const std::array<bool, 2> both{true, true};
  auto r = di::indicator(b.hlc(), {14.0}, std::span<const bool>(both));
  ASSERT_TRUE(r);
  const auto [t, m1] = r->state.multipliers;
  EXPECT_EQ(t, 13.0 / 14.0);
  // The second factor is taken as one minus the first, not as 1.0 / 14.0. The two differ in their
  // last bits: the literal below is slightly smaller than the double nearest to 1/14.
  EXPECT_EQ(m1, 1.0 - 13.0 / 14.0);
  EXPECT_EQ(m1, 0.0714285714285714);
  // Replay by hand from the seed.
  Vec tr_out(39);
  di::State s = di::State::init_state(b.high, b.low, b.close, 14, tr_out);
  // S, U and D are decayed sums, not averages. A constant true range r drives S towards r / (1 -
  // 13/14) = 14r, which is why the atr line needs the factor `m1` and the DI ratios do not.
  double S = s.atr_state.atr, U = s.di_state.dmup, D = s.di_state.dmdown;
  for (std::size_t j = 14; j < 40; ++j) {
    // The previous close goes into the true range and the previous high and low into the moves;
    // all three come from bar j - 1, as they do in the carried state.
    const double pc = b.close[j - 1];
    const double tr = indicators::tr::true_range(b.high[j], b.low[j], pc);
    double up = b.high[j] - b.high[j - 1], down = b.low[j - 1] - b.low[j];
    dm::movement(up, down);
    S = std::fma(S, t, tr);
    U = std::fma(U, t, up);
    D = std::fma(D, t, down);
    // The quotient is formed once and multiplied into both sums. Writing 100 × U / S instead could
    // round differently and break the exact comparisons.
    const double q = 100.0 / S;
    EXPECT_EQ(r->outputs[0][j - 14], q * U);
    EXPECT_EQ(r->outputs[1][j - 14], q * D);
    EXPECT_EQ(r->outputs[2][j - 14], m1 * S);
    // True ranges are indexed from bar 1, so bar j sits at j - 1, while the smoothed lines start
    // at bar 14.
    EXPECT_EQ(r->outputs[3][j - 1], tr);
  }
  // The loop above covered cells 13 to 38 of the true-range line; these are the 13 warm-up cells
  // written by `init_state`.
  for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(r->outputs[3][i], tr_out[i]);
  // dx advances the same state, and its optional lines are di's.
  auto x = dx::indicator(b.hlc(), {14.0}, std::span<const bool>(both));
  ASSERT_TRUE(x);
  EXPECT_EQ(json::to_json(x->state), json::to_json(r->state));
  expect_same(x->outputs[1], r->outputs[2], "atr");
  expect_same(x->outputs[2], r->outputs[3], "tr");
  // U and D still hold the sums of the last bar here. S has no part in dx, as it would cancel
  // between numerator and denominator.
  EXPECT_EQ(x->outputs[0].back(), (std::fabs(U - D) * 100.0) / (D + U));
}

TEST(Directional, DegenerateSeriesWriteZeroNotNaN) {
  // With no range and no movement all sums are 0. Plain arithmetic would give 100 / 0 = Inf and
  // Inf × 0 = NaN for DI, and 0 / 0 = NaN for DX, so the zero case has to be handled apart from a
  // NaN sum.
  const Vec flat(10, 5.0);
  const Bars f{.high = flat, .low = flat, .close = flat};
  auto r = di::indicator(f.hlc(), {3.0});
  auto x = dx::indicator(f.hlc(), {3.0});
  ASSERT_TRUE(r && x);
  for (double v : r->outputs[0]) EXPECT_EQ(v, 0.0);
  for (double v : r->outputs[1]) EXPECT_EQ(v, 0.0);
  for (double v : x->outputs[0]) EXPECT_EQ(v, 0.0);
  // A NaN high poisons the true-range and movement sums: DI and DX are NaN
  // from then on (they were written as 0, a market without movement).
  Bars b = gap_bars(30, 9);
  b.high[20] = NaN;
  auto n = di::indicator(b.hlc(), {5.0});
  auto nx = dx::indicator(b.hlc(), {5.0});
  ASSERT_TRUE(n && nx);
  for (std::size_t k = 0; k < n->outputs[0].size(); ++k) {
    EXPECT_EQ(std::isnan(n->outputs[0][k]), k >= 15) << k;
    // Unlike the minus line of dm, the minus DI turns NaN as well, because it is divided by the
    // poisoned true-range sum.
    EXPECT_EQ(std::isnan(n->outputs[1][k]), k >= 15) << k;
    EXPECT_EQ(std::isnan(nx->outputs[0][k]), k >= 15) << k;
  }
  // Rising bars: dmdown stays 0, dx is (dmup × 100) / dmup, at most 100.
  Bars up;
  // Each bar's up move is 1 and its raw down move -1, which the clearing rule floors to 0.
  for (int i = 0; i < 12; ++i) {
    up.high.push_back(10.0 + i);
    up.low.push_back(9.0 + i);
    up.close.push_back(9.5 + i);
  }
  auto u = dx::indicator(up.hlc(), {4.0});
  ASSERT_TRUE(u);
  for (double v : u->outputs[0]) {
    // Multiplying by 100 and dividing again may round just under 100, so a small tolerance is
    // allowed below but nothing above.
    EXPECT_NEAR(v, 100.0, 1e-12);
    EXPECT_LE(v, 100.0);
  }
}

TEST(Directional, IndicesNeverExceed100) {
  // Period 1 over bars rising by 0.19 and 0.29 from a close at the previous
  // high: the kept up move and the true range are the same double d, and
  // (100 / d) × d is 100.00000000000001 for both. Every form gives 100.
  const double d19 = 10.19 - 10.0, d29 = 10.29 - 10.0;
  // These two assertions guard the example itself: if the plain quotient did not overshoot 100,
  // the checks below would prove nothing about the cap.
  ASSERT_GT((100.0 / d19) * d19, 100.0);
  ASSERT_GT((100.0 / d29) * d29, 100.0);
  // Period 1 makes the smoothing factor 0, so each sum is just the current bar's value. Bars 1 and
  // 3 are the rising ones and land in cells 0 and 2.
  const Bars x{.high = {10.0, 10.19, 10.0, 10.29}, .low = {9.9, 10.1, 9.95, 10.2}, .close = {10.0, 10.19, 10.0, 10.29}};
  auto r = di::indicator(x.hlc(), {1.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][0], 100.0);
  EXPECT_EQ(r->outputs[0][2], 100.0);
  using Sets = std::array<std::array<double, 1>, 2>;
  // The period of interest sits in the second slot beside a different one, so the cap is tested in
  // a group whose sets start at different bars.
  auto lanes = io::di::indicator_by_options<2>(x.hlc(), Sets{{{2.0}, {1.0}}});
  ASSERT_TRUE(lanes);
  expect_same(lanes->outputs[1][0], r->outputs[0]);
  for (const auto& line : r->outputs)
    for (double v : line) EXPECT_LE(v, 100.0);
}

TEST(Directional, OptionalLinesFollowTheSelection) {
  const Bars b = gap_bars(30, 11);
  // `atr` and `tr` are the expected line lengths: 30 - 14 = 16 cells, and 30 - 1 = 29 because the
  // true range also covers the warm-up. A line that is not asked for has length 0.
  struct Case {
    // The flags are held as `char` because `std::vector<bool>` packs its elements and cannot
    // supply a span of `bool`.
    std::optional<std::vector<char>> flags;
    std::size_t atr, tr;
  };
  const Case cases[] = {{std::nullopt, 0, 0}, {std::vector<char>{}, 0, 0}, {std::vector<char>{1}, 16, 0},
                        {std::vector<char>{0, 1}, 0, 29}, {std::vector<char>{1, 1, 1}, 16, 29}};
  for (const Case& c : cases) {
    // The span below points into this buffer, so it must outlive both calls. Its three places
    // bound the number of flags a row may hold.
    bool buf[3] = {};
    indicator_types::OptionalOutputs flags;
    if (c.flags) {
      for (std::size_t i = 0; i < c.flags->size(); ++i) buf[i] = (*c.flags)[i];
      // A row without flags leaves `flags` unset, while an empty row gives a span of length 0;
      // both must select nothing. In the last row the third flag has no line to select and is
      // ignored.
      flags = std::span<const bool>(buf, c.flags->size());
    }
    auto r = di::indicator(b.hlc(), {14.0}, flags);
    auto x = dx::indicator(b.hlc(), {14.0}, flags);
    ASSERT_TRUE(r && x);
    EXPECT_EQ(r->outputs[0].size(), 16u);
    EXPECT_EQ(r->outputs[2].size(), c.atr);
    EXPECT_EQ(r->outputs[3].size(), c.tr);
    EXPECT_EQ(x->outputs[1].size(), c.atr);
    EXPECT_EQ(x->outputs[2].size(), c.tr);
  }
}

// ---- errors -----------------------------------------------------------------

TEST(Directional, ErrorOrderOfEveryForm) {
  const Bars b = gap_bars(10, 13);
  // One price series is a bar shorter than the others, which must be reported as InvalidInputs and
  // not cut to the shared length.
  Bars shortlow = b;
  shortlow.low.pop_back();
  Bars shortclose = b;
  shortclose.close.pop_back();
  const Bars tiny = gap_bars(2, 1);
  struct Case {
    const Bars* bars;
    double period;
    IndicatorError one, frames;  // the one-series form tests the period first, the frames the series
  };
  // Ten bars cannot serve period 10, since at least period + 1 are needed. 1e20 and 2^70 exceed
  // any 64-bit count, and converting such a double to an integer is undefined in C++, so they must
  // be refused beforehand. NaN compares false with everything, so a bare `period < 1` test would
  // let it pass.
  const Case cases[] = {
      {&b, 0.5, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {&b, NaN, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {&b, 10.0, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
      {&b, 1e20, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
      {&b, std::ldexp(1.0, 70), IndicatorError::NotEnoughData, IndicatorError::NotEnoughData},
      {&shortlow, 3.0, IndicatorError::InvalidInputs, IndicatorError::InvalidInputs},
      {&tiny, 0.5, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
  };
  // Both expected columns agree in every row here; the differing order shows only in the
  // empty-series check after the loop.
  for (const Case& c : cases) {
    const std::array<double, 1> o{c.period};
    EXPECT_EQ(dm::indicator(c.bars->hl(), o).error(), c.one) << c.period;
    EXPECT_EQ(di::indicator(c.bars->hlc(), o).error(), c.one) << c.period;
    EXPECT_EQ(dx::indicator(c.bars->hlc(), o).error(), c.one) << c.period;
    const std::array<indicator_types::Inputs<2>, 2> a2{c.bars->hl(), c.bars->hl()};
    const std::array<indicator_types::Inputs<3>, 2> a3{c.bars->hlc(), c.bars->hlc()};
    EXPECT_EQ(ia::dm::indicator_by_assets<2>(a2, o).error(), c.frames) << c.period;
    EXPECT_EQ(ia::di::indicator_by_assets<2>(a3, o).error(), c.frames) << c.period;
    EXPECT_EQ(ia::dx::indicator_by_assets<2>(a3, o).error(), c.frames) << c.period;
    // The first set is valid for each well-formed series in the table, so an error in the period
    // has to be found in the second set.
    const std::array<std::array<double, 1>, 2> sets{{{1.0}, {c.period}}};
    EXPECT_EQ(io::dm::indicator_by_options<2>(c.bars->hl(), sets).error(), c.frames) << c.period;
    EXPECT_EQ(io::di::indicator_by_options<2>(c.bars->hlc(), sets).error(), c.frames) << c.period;
    EXPECT_EQ(io::dx::indicator_by_options<2>(c.bars->hlc(), sets).error(), c.frames) << c.period;
  }
  EXPECT_EQ(di::indicator(shortclose.hlc(), {3.0}).error(), IndicatorError::InvalidInputs);
  // The series come before the period in the frames: an empty high with a bad period.
  const Bars empty;
  // Asset 0 is empty and the period is invalid too. NotEnoughData shows that the length was tested
  // before the period.
  const std::array<indicator_types::Inputs<3>, 2> e3{empty.hlc(), b.hlc()};
  EXPECT_EQ(ia::di::indicator_by_assets<2>(e3, {0.5}).error(), IndicatorError::NotEnoughData);
  // Asset 0 decides.
  const std::array<indicator_types::Inputs<3>, 2> first{shortlow.hlc(), tiny.hlc()};
  EXPECT_EQ(ia::dx::indicator_by_assets<2>(first, {5.0}).error(), IndicatorError::InvalidInputs);
}

TEST(Directional, FailedBatchLeavesTheStateUnchanged) {
  const Bars b = gap_bars(30, 17);
  auto r = dx::indicator(b.hlc(), {5.0});
  ASSERT_TRUE(r);
  // The text is taken before the refused calls, so a partial advance of any saved field would show
  // up in the comparison at the end.
  const std::string before = json::to_json(r->state);
  const Vec empty;
  EXPECT_EQ(r->state.batch_indicator({empty, empty, empty}).error(), IndicatorError::NotEnoughData);
  const Vec one{1.0}, two{1.0, 2.0};
  // Only the close is short, so high and low look usable by themselves; all lengths must be
  // checked before the first bar is taken in.
  EXPECT_EQ(r->state.batch_indicator({two, two, one}).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(r->state), before);
  auto m = dm::indicator(b.hl(), {5.0});
  EXPECT_EQ(m->state.batch_indicator({two, one}).error(), IndicatorError::InvalidInputs);
}

// ---- streaming and lanes ------------------------------------------------------

TEST(Directional, StreamingEqualsOneCall) {
  const Bars b = gap_bars(60, 19);
  const std::array<bool, 2> both{true, true};
  const std::span<const bool> f(both);
  auto whole = di::indicator(b.hlc(), {6.0}, f);
  // Twenty bars at period 6 give 14 cells, and the 40 streamed bars give one each without a new
  // warm-up: 54 in all, as in the single call.
  Bars head = b.slice(0, 20);
  auto part = di::indicator(head.hlc(), {6.0}, f);
  ASSERT_TRUE(whole && part);
  // These spans view `b` without copying. The first streamed bar is measured against bar 19, which
  // is known only through the saved state.
  const indicator_types::Inputs<3> rest = {std::span(b.high).subspan(20), std::span(b.low).subspan(20),
                                           std::span(b.close).subspan(20)};
  auto more = part->state.batch_indicator(rest, f);
  ASSERT_TRUE(more);
  // The plus, minus and atr lines are joined; they share the same start bar.
  for (std::size_t k = 0; k < 3; ++k) {
    Vec joined = orvik::test::vec(part->outputs[k]);
    joined.insert(joined.end(), (*more)[k].begin(), (*more)[k].end());
    expect_same(joined, whole->outputs[k], "line " + std::to_string(k));
  }
  EXPECT_EQ(json::to_json(part->state), json::to_json(whole->state));
}

// Awkward bars after the warm-up: a NaN high, a NaN close, an inverted bar, a
// repeated infinity. The lanes run the one-series step, so they agree anyway.
TEST(Directional, LanesEqualOneSeriesOnAwkwardBars) {
  std::vector<Bars> assets;
  // Lengths run from 40 to 85 bars, so the series end at different bars and the lanes cannot all
  // stop together.
  for (unsigned i = 0; i < 16; ++i) assets.push_back(gap_bars(40 + 3 * i, 100 + i));
  assets[1].high[30] = NaN;
  assets[2].close[25] = NaN;
  std::swap(assets[3].high[28], assets[3].low[28]);
  // The first infinite low gives a down move of +Inf; the second gives -Inf - (-Inf) = NaN. The
  // pair thus brings both kinds of value into the sums.
  assets[4].low[30] = assets[4].low[31] = -Inf;
  const std::array<bool, 2> both{true, true};
  const std::span<const bool> f(both);
  std::array<indicator_types::Inputs<3>, 16> a3;
  std::array<indicator_types::Inputs<2>, 16> a2;
  // The inputs are views into `assets`, so the vector must not grow or change from here on.
  for (std::size_t i = 0; i < 16; ++i) {
    a3[i] = assets[i].hlc();
    a2[i] = assets[i].hl();
  }
  auto rdi = ia::di::indicator_by_assets<16>(a3, {7.0}, f);
  auto rdx = ia::dx::indicator_by_assets<16>(a3, {7.0}, f);
  auto rdm = ia::dm::indicator_by_assets<16>(a2, {7.0});
  ASSERT_TRUE(rdi && rdx && rdm);
  for (std::size_t i = 0; i < 16; ++i) {
    auto odi = di::indicator(a3[i], {7.0}, f);
    auto odx = dx::indicator(a3[i], {7.0}, f);
    auto odm = dm::indicator(a2[i], {7.0});
    for (std::size_t k = 0; k < 4; ++k) expect_same(rdi->outputs[i][k], odi->outputs[k], "di asset " + std::to_string(i));
    for (std::size_t k = 0; k < 3; ++k) expect_same(rdx->outputs[i][k], odx->outputs[k], "dx asset " + std::to_string(i));
    for (std::size_t k = 0; k < 2; ++k) expect_same(rdm->outputs[i][k], odm->outputs[k], "dm asset " + std::to_string(i));
    EXPECT_EQ(json::to_json(rdi->states[i]), json::to_json(odi->state));
    EXPECT_EQ(json::to_json(rdx->states[i]), json::to_json(odx->state));
    EXPECT_EQ(json::to_json(rdm->states[i]), json::to_json(odm->state));
  }
  // Option sets joining at their own warm-ups, on the series with the NaN high.
  const std::array<std::array<double, 1>, 4> sets{{{14.0}, {5.0}, {14.0}, {20.0}}};
  auto sdi = io::di::indicator_by_options<4>(assets[1].hlc(), sets, f);
  auto sdx = io::dx::indicator_by_options<4>(assets[1].hlc(), sets, f);
  auto sdm = io::dm::indicator_by_options<4>(assets[1].hl(), sets);
  ASSERT_TRUE(sdi && sdx && sdm);
  for (std::size_t i = 0; i < 4; ++i) {
    auto odi = di::indicator(assets[1].hlc(), sets[i], f);
    auto odx = dx::indicator(assets[1].hlc(), sets[i], f);
    auto odm = dm::indicator(assets[1].hl(), sets[i]);
    for (std::size_t k = 0; k < 4; ++k) expect_same(sdi->outputs[i][k], odi->outputs[k], "di set");
    for (std::size_t k = 0; k < 3; ++k) expect_same(sdx->outputs[i][k], odx->outputs[k], "dx set");
    for (std::size_t k = 0; k < 2; ++k) expect_same(sdm->outputs[i][k], odm->outputs[k], "dm set");
    EXPECT_EQ(json::to_json(sdi->states[i]), json::to_json(odi->state));
  }
  // Asset 1 has 43 bars: period 14 leaves 29 cells and period 5 leaves 38, each set keeping its
  // own full length despite the shared run.
  EXPECT_EQ(sdi->outputs[0][0].size(), assets[1].high.size() - 14);
  EXPECT_EQ(sdi->outputs[1][0].size(), assets[1].high.size() - 5);
}

// Over option sets the bars' true ranges and kept moves are taken once for
// the group, a block of bars at a time. Sets that join at their own warm-ups
// cut the run; awkward bars sit at and around the block edges. Every set of
// atr, natr, di, dx, adx and adxr still equals its one-series call.
TEST(Directional, SharedBarsOfOptionSetsAcrossBlocks) {
  Bars b = gap_bars(4700, 77);
  for (std::size_t at : {2047u, 2048u, 2049u, 2063u, 4110u}) b.high[at] = NaN;
  std::swap(b.high[2060], b.low[2060]);
  b.close[2070] = NaN;
  b.low[4113] = b.low[4114] = -Inf;
  std::array<std::array<double, 1>, 8> sets;
  // 40.5 exercises truncation inside a group, the repeated 2.0 two sets with one start, and 600 a
  // set that joins long after the rest.
  const double periods[8] = {2.0, 14.0, 3.0, 40.5, 7.0, 2.0, 600.0, 9.0};
  for (std::size_t i = 0; i < 8; ++i) sets[i] = {periods[i]};
  const std::array<bool, 4> all{true, true, true, true};
  // Each call below takes a prefix of this one all-true array, as long as the number of optional
  // lines it asks for.
  const std::span<const bool> f(all);
  const auto in = b.hlc();
  auto satr = io::atr::indicator_by_options<8>(in, sets, f.first(1));
  auto snatr = io::natr::indicator_by_options<8>(in, sets, f.first(2));
  auto sdi = io::di::indicator_by_options<8>(in, sets, f.first(2));
  auto sdx = io::dx::indicator_by_options<8>(in, sets, f.first(2));
  auto sadx = io::adx::indicator_by_options<8>(in, sets, f.first(3));
  auto sadxr = io::adxr::indicator_by_options<8>(in, sets, f);
  ASSERT_TRUE(satr && snatr && sdi && sdx && sadx && sadxr);
  // An ASSERT inside the lambda leaves only the lambda, so the remaining indicators are still
  // compared. The line count is checked first because the loop indexes the grouped outputs by the
  // one-series count.
  const auto same = [](const auto& lanes, std::size_t i, const auto& one, const std::string& what) {
    ASSERT_EQ(lanes->outputs[i].size(), one->outputs.size()) << what;
    for (std::size_t k = 0; k < one->outputs.size(); ++k) expect_same(lanes->outputs[i][k], one->outputs[k], what);
    EXPECT_EQ(json::to_json(lanes->states[i]), json::to_json(one->state)) << what;
  };
  for (std::size_t i = 0; i < 8; ++i) {
    // Failures inside `same` name the indicator but not the set; the trace adds its period.
    SCOPED_TRACE(periods[i]);
    same(satr, i, indicators::atr::indicator(in, sets[i], f.first(1)), "atr");
    same(snatr, i, indicators::natr::indicator(in, sets[i], f.first(2)), "natr");
    same(sdi, i, di::indicator(in, sets[i], f.first(2)), "di");
    same(sdx, i, dx::indicator(in, sets[i], f.first(2)), "dx");
    same(sadx, i, indicators::adx::indicator(in, sets[i], f.first(3)), "adx");
    same(sadxr, i, indicators::adxr::indicator(in, sets[i], f), "adxr");
  }
}

TEST(Directional, LaneStateGatherThenScatterIsIdentity) {
  // Each lane gets its own values, so swapped lanes would show. Zeros with a sign, NaN and very
  // large numbers are included because a transfer that did arithmetic on them could alter them.
  std::array<di::State, 16> states;
  for (std::size_t j = 0; j < 16; ++j)
    states[j] = {{double(j), -0.0, NaN, 1e300 + j}, {double(j) * 0.5, -double(j)}};
  const std::array<di::State, 16> before = states;
  std::array<di::State*, 16> ptrs;
  for (std::size_t j = 0; j < 16; ++j) ptrs[j] = &states[j];
  using S16 = indicators::simd_indicators::di_simd::SimdState<16>;
  // `gather` copies all 16 states into lanes and `write_states` puts them back through the same
  // pointers, overwriting the source.
  S16::gather(ptrs).write_states(ptrs);
  for (std::size_t j = 0; j < 16; ++j)
    EXPECT_EQ(json::to_json(states[j]), json::to_json(before[j])) << j;
  // -0.0 equals 0.0 in an ordinary comparison, so the sign bit is read directly.
  EXPECT_TRUE(std::signbit(states[3].di_state.dmdown));
  // Lane order: scattering in reverse exchanges the contents.
  std::array<di::State*, 16> rev;
  for (std::size_t j = 0; j < 16; ++j) rev[j] = ptrs[15 - j];
  // Lane j now goes to `states[15 - j]`. This works only because the gather has copied every state
  // before the first write, otherwise half of them would be overwritten unread.
  S16::gather(ptrs).write_states(rev);
  EXPECT_EQ(states[15].di_state.dmup, 0.0);
  EXPECT_EQ(states[0].di_state.dmup, 15.0);
}

// ---- saved state -----------------------------------------------------------------

TEST(Directional, SavedStateTextsAndReaderMessages) {
  // The braces follow the saved order: the dm part, then the true-range sum with the previous
  // close, then the factor pair. All numbers are exact in binary, so their text is short and
  // fixed.
  const dx::IndicatorState x{{{1.5, 0.25, 101.0, 99.5}, {6.0, 100.0}}, {0.75, 0.25}};
  const std::string text = json::to_json(x);
  EXPECT_EQ(text,
            R"({"state":{"di_state":{"dmup":1.5,"dmdown":0.25,"prev_high":101.0,"prev_low":99.5},)"
            R"("atr_state":{"atr":6.0,"prev_close":100.0}},"multipliers":[0.75,0.25]})");
  // The di form reads into dx and back.
  auto d = json::from_json<di::IndicatorState>(text);
  ASSERT_TRUE(d);
  EXPECT_EQ(json::to_json(*d), text);

  // The array form is positional: the fourth element of the inner array is `prev_low`.
  auto arr = json::from_json<dm::IndicatorState>("[[1.5,0.25,101.5,99.5],0.5]");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->state.prev_low, 99.5);
  // The unknown key `x` holds nested values; the reader must skip them whole and still find the
  // fields after it. Integers are accepted for the double fields.
  auto extra = json::from_json<dm::IndicatorState>(
      R"({"state":{"dmup":1,"x":[1,{}],"dmdown":2,"prev_high":3,"prev_low":4},"multiplier":0.5})");
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->state.dmdown, 2.0);

  // `starts` is only the beginning of the expected message, so whatever follows it may vary.
  struct Bad {
    const char* text;
    const char* starts;
  };
  const Bad bad[] = {
      {R"({"state":{"dmup":1,"dmdown":2,"prev_high":3},"multiplier":0.5})", "missing field `prev_low`"},
      {R"({})", "missing field `state`"},
      {R"({"state":{"dmup":1,"dmup":1},"multiplier":0.5})", "duplicate field `dmup`"},
      {R"([[1,2,3],0.5])", "invalid length 3, expected struct State with 4 elements"},
      {R"({"state":{"dmup":"1","dmdown":2,"prev_high":3,"prev_low":4},"multiplier":0.5})", "invalid type"},
      {R"(null)", "invalid type: null, expected struct IndicatorState"},
  };
  for (const Bad& c : bad) {
    auto r = json::from_json<dm::IndicatorState>(c.text);
    ASSERT_FALSE(r) << c.text;
    // `rfind` with position 0 can match only at the start, which makes this a prefix test; a match
    // further in gives npos and fails.
    EXPECT_EQ(r.error().message.rfind(c.starts, 0), 0u) << r.error().message;
  }
  // Both inner states are complete in their array form, so the one-element `multipliers` is the
  // only reason to refuse. A pair must not be filled up with a default.
  auto pair = json::from_json<dx::IndicatorState>(
      R"({"state":{"di_state":[1,2,3,4],"atr_state":[5,6]},"multipliers":[0.5]})");
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error().message.rfind("invalid length 1, expected a tuple of size 2", 0), 0u) << pair.error().message;
}

}  // namespace test_directional
