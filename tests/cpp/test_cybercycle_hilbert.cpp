// The cyber cycle and the Hilbert transform: every value against a bar-by-bar
// restatement of the formulas (the warm-up's short cycles included, and the
// Hilbert taps over the roofing filter's own values), the check order of
// every form, the saved texts and the refused ring positions, the lane
// states' gathering and scattering, the engine's runs, and the batch frames
// lane for lane against the one-series calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "indicators/cybercycle.hpp"
#include "indicators/hilberttransform.hpp"
#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/cybercycle_simd.hpp"
#include "indicators/simd_indicators/hilberttransform_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "json/json.hpp"
#include "ring_buffer/fixed_single_buffer/aged_window.hpp"
#include "test_support.hpp"

// Checks run in layers, each leaning on the one before. cycle_ref and hilbert_ref recompute the
// outputs of the one-series calls, and those calls then serve as the reference for the lane
// states, the engine runs and the batch frames. Numeric outputs are compared cell by cell, while
// saved states are compared through state_text, the JSON text of the whole state. Where a path may
// leave its rings at another rotation, both sides pass through oldest_first before that
// comparison.
ORVIK_BATCH_FORMS(cybercycle)
ORVIK_BATCH_FORMS(hilberttransform)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_cybercycle_hilbert {

using namespace orvik;
using namespace orvik::test;
using types::IndicatorError;
namespace cc = indicators::cybercycle;
namespace ht = indicators::hilberttransform;
namespace rf = indicators::roofingfilter;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;
namespace sim = indicators::simd_indicators;
namespace rt = indicators::simd_indicators::road_train;

namespace {

// The flags are read by position: slot 0 is the cycle's trigger or the Hilbert roofing line, slot
// 1 the Hilbert high-pass line. Flags is built from a span, which only views its array, so these
// arrays sit at namespace scope and outlive each use.
const std::array<bool, 1> kOn = {true};
const std::array<bool, 1> kOff = {false};
const std::array<bool, 2> kBoth = {true, true};
const std::array<bool, 2> kSecondOnly = {false, true};
const std::array<bool, 3> kThree = {true, false, true};
using Flags = indicator_types::OptionalOutputs;
const Flags kTrigger = std::span<const bool>(kOn);
const Flags kAll = std::span<const bool>(kBoth);

// Copies the half-open range from `from` up to but not including `to`: part(x, 0, 7) holds bars 0
// to 6. Nothing checks the bounds, so `from` must not pass `to`, nor `to` the size.
Vec part(std::span<const double> v, std::size_t from, std::size_t to) {
  return Vec(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to));
}

// ---- the cyber cycle restated over whole arrays ---------------------------

struct CycleRef {
  Vec cycle, trigger;  // from bar 6: cell j is bar 6 + j
};

// `fused` false: the two weighted sums of the cycle rounded plainly.
CycleRef cycle_ref(const Vec& x, double alpha, bool fused = true) {
  // u and v are 1 - α/2 and 1 - α. For α = 0.5 they are 0.75 and 0.5, which makes k0 = 0.5625, k1
  // = 1 and k2 = 0.25.
  const double u = 1.0 + alpha * -0.5, v = 1.0 + alpha * -1.0;
  const double k0 = u * u, k1 = 2.0 * v, k2 = v * v;
  const std::size_t n = x.size();
  // Both arrays are indexed by bar and start at zero, so a bar before the first computed value
  // reads 0. No such zero reaches a result: bar 6 needs smooth from bar 4 and c from bar 4.
  Vec smooth(n, 0.0), c(n, 0.0);
  // A 1-2-2-1 average over four prices, hence the start at bar 3 and the factor of one sixth. The
  // grouping into two fused pairs is part of the reference, since another order can round
  // differently.
  for (std::size_t t = 3; t < n; ++t)
    smooth[t] = (std::fma(x[t - 1], 2.0, x[t]) + std::fma(x[t - 2], 2.0, x[t - 3])) * 0.16666666666666666;
  // The warm-up has no feedback yet, so these bars take a quarter of the plain second difference
  // of price. For prices 3, 1, 4, 1, 5 bar 4 gives ((5 - 2) + 4) / 4 = 1.75. Only bars 4 and 5 are
  // later read by the recursion.
  for (std::size_t t = 2; t < 6 && t < n; ++t) c[t] = ((x[t] - (x[t - 1] + x[t - 1])) + x[t - 2]) * 0.25;
  for (std::size_t t = 6; t < n; ++t) {
    const double d = std::fma(smooth[t - 1], -2.0, smooth[t]) + smooth[t - 2];
    // The fused arm rounds from the inside out: first c[t-2] * -k2, then the k1 term is added in
    // one rounding, then the k0 term in another. Changing the nesting would change last bits, and
    // the comparisons are meant to notice that.
    c[t] = fused ? std::fma(k0, d, std::fma(k1, c[t - 1], c[t - 2] * -k2))
                 : k0 * d + (k1 * c[t - 1] + c[t - 2] * -k2);
  }
  // The trigger is the cycle one bar late, so the same array is cut one bar earlier: its cell 0 is
  // bar 5's short cycle. Both cuts have n - 6 cells, and x must hold at least six bars for the
  // ranges to be valid.
  return {part(c, 6, n), part(c, 5, n - 1)};
}

// ---- the Hilbert transform over the roofing filter's own values ----------

// Outputs [in_phase, quadrature, roofing, highpass], all selected.
std::vector<Vec> hilbert_ref(const Vec& x, std::array<double, 2> periods) {
  // The roofing values come from the filter's own call, so this reference tests the taps and the
  // way the filter is fed, not the filter's arithmetic. Its single flag asks for the high-pass
  // line, returned as outputs[1].
  const std::array<bool, 1> on = {true};
  auto r = rf::indicator(in(x), periods, std::span<const bool>(on));
  EXPECT_TRUE(r);
  const auto& roof = r->outputs[0];  // cell k is bar P + k
  Vec in_phase, quadrature;
  // The taps reach back only to k - 6, yet the loop starts at 7: the first seven roofing values
  // just fill the ring. Eight roofing values therefore give one pair, with in_phase = roof[4] and
  // the quadrature built from roof[7], roof[5], roof[3] and roof[1].
  for (std::size_t k = 7; k < roof.size(); ++k) {
    in_phase.push_back(roof[k - 3]);
    // The four weights mirror each other with opposite signs around roof[k - 3], the value used as
    // in_phase, so they sum to zero. The two fused halves are added last, and that order is part
    // of the bitwise reference.
    quadrature.push_back(std::fma(roof[k], 0.0962, roof[k - 2] * 0.5769) +
                         std::fma(roof[k - 4], -0.5769, roof[k - 6] * -0.0962));
  }
  return {in_phase, quadrature, vec(roof), vec(r->outputs[1])};
}

// Turns a state into its JSON text, so one string comparison covers each saved field, ring index
// and count included. A mismatch also prints readably.
template <class R>
std::string state_text(const R& r) {
  return json::to_json(r);
}

// A saved state with every ring read oldest first: the layout that gathering
// a lane leaves, so that lane states compare with one-series states.
template <std::size_t N>
void rotate_oldest_first(ring_buffer::fixed_single_buffer::single_buffer::FixedRingBuffer<double, N>& b) {
  // The ordered copy is taken before any slot is written, because vals is both source and target.
  // A four-slot ring {5, 2, 3, 4} with index 1 becomes {2, 3, 4, 5} with index 0. The loop reads N
  // ordered values, so the ring must be full; count stays as it was.
  const Vec ordered = b.to_ordered_vec();
  for (std::size_t k = 0; k < N; ++k) b.vals[k] = ordered[k];
  b.index = 0;
}
// Takes the state by value, so the caller's state keeps its rotation and can still be compared or
// continued. Both rings are turned; the two previous cycles have no position to normalize.
cc::State oldest_first(cc::State s) {
  rotate_oldest_first(s.price_buf);
  rotate_oldest_first(s.smooth_buf);
  return s;
}
// Only the tap ring has a rotation. The nested roofing state holds plain scalars and is passed
// through as it is.
ht::State oldest_first(ht::State s) {
  rotate_oldest_first(s.buffer);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// The rings' working form

TEST(AgedWindow, StoresWhatTheRingsOwnPushesLeave) {
  namespace aw = ring_buffer::fixed_single_buffer::aged_window;
  using Ring = ring_buffer::fixed_single_buffer::single_buffer::FixedRingBuffer<double, 7>;
  // Every start position and count, and runs shorter and longer than the ring.
  for (std::size_t filled = 0; filled <= 9; ++filled) {
    // The counts sit around the ring length of seven: none, partial runs, exactly one turn, one
    // turn plus one, and two turns plus one. After 15 pushes the position has moved on by 15 mod 7
    // = 1.
    for (const std::uint64_t pushes : {0u, 1u, 3u, 7u, 8u, 15u}) {
      SCOPED_TRACE(::testing::Message() << filled << " values, " << pushes << " pushes");
      Ring ring;
      // Old values start at 100 while the new ones below count from 0, so a slot that wrongly
      // keeps or loses an old value cannot pass as a new one.
      for (std::size_t i = 0; i < filled; ++i) ring.push(100.0 + static_cast<double>(i));
      Ring direct = ring;
      // The window works on its own copy: `ring` is left alone until the store below, while
      // `direct` receives the same pushes through the ring's own method and is the reference.
      auto w = aw::load(ring);
      // ago(1) is the newest value and ago(7) the oldest slot. The comparison covers rings not yet
      // filled too, so the window must agree with the ring on slots that were never pushed.
      for (std::size_t k = 1; k <= 7; ++k) EXPECT_EQ(w.ago(k), ring.ago(k));
      for (std::uint64_t i = 0; i < pushes; ++i) {
        direct.push(static_cast<double>(i));
        w.push(static_cast<double>(i));
        for (std::size_t k = 1; k <= 7; ++k) EXPECT_EQ(w.ago(k), direct.ago(k));
      }
      // The number of pushes is handed in so that position and count can be rebuilt. With 9 values
      // first and 15 pushes after, 24 in all, the index must end at 24 mod 7 = 3 and the count at
      // 7, as in `direct`.
      aw::store(w, ring, pushes);
      EXPECT_EQ(ring.vals, direct.vals);
      EXPECT_EQ(ring.index, direct.index);
      EXPECT_EQ(ring.count, direct.count);
    }
  }
}

// ---------------------------------------------------------------------------
// Cyber cycle, one series

TEST(CyberCycle, EveryValueFollowsTheRestatement) {
  // The α values reach close to both ends of the open interval (0, 1): near 0 the feedback weights
  // approach 2 and -1, near 1 they almost vanish. The lengths start at the minimum of seven bars,
  // where a single cell is produced.
  for (const double alpha : {0.07, 0.5, 0.0001, 0.9999}) {
    for (const std::size_t n : {7u, 8u, 9u, 100u}) {
      SCOPED_TRACE(::testing::Message() << "alpha " << alpha << " length " << n);
      const Vec x = closes(n, 1);
      const CycleRef want = cycle_ref(x, alpha);
      auto r = cc::indicator(in(x), {alpha}, kTrigger);
      // ASSERT rather than EXPECT, because the lines below dereference the result and the test
      // must stop if the call returned an error.
      ASSERT_TRUE(r);
      ASSERT_EQ(r->outputs.size(), 2u);
      expect_same(r->outputs[0], want.cycle, "cybercycle");
      expect_same(r->outputs[1], want.trigger, "trigger");
      // The state has to end on the last cycle written, because the next call reads its first
      // trigger from this field.
      EXPECT_TRUE(same_bits(r->state.state.cycle_prev, want.cycle.back()));
      // The saved multipliers keep k2 positive. The sign is applied only in the weights used for
      // stepping, whose third member is neg_k2.
      const auto [k0, k1, k2] = r->state.multipliers;
      const double u = 1.0 + alpha * -0.5, v = 1.0 + alpha * -1.0;
      EXPECT_EQ(k0, u * u);
      EXPECT_EQ(k1, 2.0 * v);
      EXPECT_EQ(k2, v * v);
    }
  }
  // Seven bars: one cell each, the trigger bar 5's short cycle.
  const Vec x = {3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0};
  auto r = cc::indicator(in(x), {0.07}, kTrigger);
  ASSERT_TRUE(r);
  // For these prices the short cycle of bar 5 is ((9 - 10) + 1) / 4 = 0. The whole vector is
  // compared, so its length of one is checked as well.
  EXPECT_EQ(r->outputs[1], Vec({((9.0 - (5.0 + 5.0)) + 1.0) * 0.25}));
  EXPECT_EQ(r->outputs[0].size(), 1u);
  // A long series, where any unfused or reordered step would show in the
  // last bits somewhere; the trigger is not selected.
  const Vec y = closes(300, 2);
  auto whole = cc::indicator(in(y), {0.07});
  ASSERT_TRUE(whole);
  expect_same(whole->outputs[0], cycle_ref(y, 0.07).cycle);
  EXPECT_TRUE(whole->outputs[1].empty());
  const Vec unfused = cycle_ref(y, 0.07, false).cycle;
  // Guards the strength of the match above: if fused and plain sums agreed on this series,
  // equality would not show which one the code uses. It relies on the build not contracting the
  // plain arm of cycle_ref into fused operations.
  EXPECT_NE(whole->outputs[0], unfused);
}

TEST(CyberCycle, ConstantSeriesGivesZerosAndNaNPropagates) {
  auto r = cc::indicator(in(Vec(40, 123.25)), {0.3}, kTrigger);
  ASSERT_TRUE(r);
  // same_bits is stricter than ==, so the zeros must be positive. The smoothed value is the same
  // on each bar, so the difference d is exactly 0. The k2 term is 0 * -k2 = -0, and adding the k1
  // term's +0 turns it into +0.
  for (const auto& line : r->outputs)
    for (const double v : line) EXPECT_TRUE(same_bits(v, 0.0)) << v;
  // A NaN price: every later cycle is NaN through the feedback.
  Vec x = closes(40, 3);
  // Cell j is bar j + 6, so the first NaN appears in cell 14. The price itself leaves the smoothed
  // values after bar 23 and their differences after bar 25; from there only the recursion carries
  // the NaN on.
  x[20] = NaN;
  auto n = cc::indicator(in(x), {0.3});
  ASSERT_TRUE(n);
  for (std::size_t j = 0; j < n->outputs[0].size(); ++j) EXPECT_EQ(std::isnan(n->outputs[0][j]), j + 6 >= 20) << j;
}

TEST(CyberCycle, SelectionChecksAndMinimum) {
  const Vec x = closes(30, 4);
  // No flags, empty flags, a false first flag and a true flag in slot 1 alone must act alike: the
  // trigger is the only optional output and looks at slot 0. The cycle always has 30 - 6 = 24
  // cells.
  for (const Flags flags : {Flags{}, Flags(std::span<const bool>()), Flags(kOff), Flags(kSecondOnly)}) {
    auto r = cc::indicator(in(x), {0.07}, flags);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outputs[0].size(), 24u);
    EXPECT_TRUE(r->outputs[1].empty());
  }
  // Flags beyond the indicator's optional outputs are ignored, so three flags on one optional
  // output are not an error.
  auto three = cc::indicator(in(x), {0.07}, Flags(kThree));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->outputs[1].size(), 24u);
  // α first, then the length; a NaN α is refused like any α outside (0, 1).
  const Vec six = part(x, 0, 6);
  // The six-bar series is one bar too short as well, so getting InvalidOptions for it shows which
  // check runs first.
  for (const double alpha : {0.0, 1.0, -0.2, 1.5, NaN, Inf}) {
    EXPECT_EQ(cc::indicator(in(x), {alpha}).error(), IndicatorError::InvalidOptions) << alpha;
    EXPECT_EQ(cc::indicator(in(six), {alpha}).error(), IndicatorError::InvalidOptions) << alpha;
  }
  EXPECT_EQ(cc::indicator(in(six), {0.07}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(cc::kMinData, 7u);
}

TEST(CyberCycle, StreamingContinuesBitForBitAndAnEmptyBatchChangesNothing) {
  const Vec x = closes(120, 5);
  auto whole = cc::indicator(in(x), {0.2}, kTrigger);
  ASSERT_TRUE(whole);
  // The cuts run from the smallest series that yields a state to one that leaves a single bar for
  // the second call.
  for (const std::size_t cut : {7u, 8u, 11u, 60u, 119u}) {
    SCOPED_TRACE(cut);
    auto first = cc::indicator(in(part(x, 0, cut)), {0.2}, kTrigger);
    ASSERT_TRUE(first);
    cc::IndicatorState s = first->state;
    const std::string before = state_text(s);
    // The refusal must come before any field is touched, so the state's text is taken before and
    // compared after. A caller may then go on using the same state.
    EXPECT_EQ(s.batch_indicator(in(Vec{}), kTrigger).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(state_text(s), before);
    auto rest = s.batch_indicator(in(part(x, cut, 120)), kTrigger);
    ASSERT_TRUE(rest);
    // A call on `cut` bars has already produced cut - 6 cells, so the continuation must match the
    // rest of the 114. At cut = 60 that is cells 54 to 113, one for each new bar.
    expect_same((*rest)[0], part(whole->outputs[0], cut - 6, 114));
    expect_same((*rest)[1], part(whole->outputs[1], cut - 6, 114));
    // The first new trigger is the last cycle of the earlier call.
    EXPECT_TRUE(same_bits((*rest)[1][0], first->outputs[0].back()));
    // No oldest_first here: one-series streaming pushes each bar into the same rings, so even the
    // rotation must equal that of the single call.
    EXPECT_EQ(state_text(s), state_text(whole->state));
  }
}

TEST(CyberCycle, SeedingOperations) {
  const Vec x = closes(20, 6);
  // seed_warmup: prices of bars 2 .. 5, smoothed values of bars 3 .. 5, the
  // short cycles of bars 5 and 4.
  const cc::State w = cc::State::seed_warmup(x);
  EXPECT_EQ(w.price_buf.to_ordered_vec(), part(x, 2, 6));
  // Six prices have gone into four slots, so the next write position is 6 mod 4 = 2, where the
  // oldest price, bar 2, sits.
  EXPECT_EQ(w.price_buf.index, 2u);
  EXPECT_EQ(w.smooth_buf.count, 3u);
  EXPECT_EQ(w.smooth_buf.index, 0u);
  EXPECT_EQ(w.cycle_prev, ((x[5] - (x[4] + x[4])) + x[3]) * 0.25);
  EXPECT_EQ(w.cycle_prev2, ((x[4] - (x[3] + x[3])) + x[2]) * 0.25);
  // init_state is seed_warmup and the full step of bar 6; it writes cell 0
  // only, and the trigger only when given.
  const auto m = cc::multipliers(0.07);
  // The arrays are longer than the one cell init_state writes and are filled with -1, so a write
  // past cell 0 shows up in the checks on cells 1.
  Vec out(3, -1.0), trig(3, -1.0);
  const cc::State s = cc::State::init_state(x, m, out, trig);
  cc::State stepped = w;
  double t = 0.0;
  EXPECT_TRUE(same_bits(out[0], stepped.update(x[6], cc::weights(m), t)));
  // The trigger of bar 6 is the cycle held before the step, that is bar 5's short cycle. An update
  // that replaced cycle_prev before reading it would give bar 6's own value here.
  EXPECT_EQ(trig[0], w.cycle_prev);
  EXPECT_EQ(out[1], -1.0);
  EXPECT_EQ(trig[1], -1.0);
  EXPECT_EQ(state_text(s), state_text(stepped));
  Vec out2(1);
  // An empty trigger span means the trigger is not wanted. It may only suppress the output and
  // must not alter the resulting state.
  EXPECT_EQ(state_text(cc::State::init_state(x, m, out2, {})), state_text(s));
  EXPECT_EQ(s.price_buf.index, 3u);  // after seven bars
  // Smoothing starts at bar 3, so seven bars have pushed four smoothed values into three slots: 4
  // mod 3 = 1.
  EXPECT_EQ(s.smooth_buf.index, 1u);
}

// ---------------------------------------------------------------------------
// Hilbert transform, one series

TEST(HilbertTransform, EveryValueFollowsTheTapsOverTheRoofingValues) {
  struct Case {
    double ss, hp;
    std::size_t n;
    std::size_t components, roofing, highpass;
  };
  // P is the larger period after truncation. The expected sizes are n - P - 7 components, n - P
  // roofing values and n - hp high-pass values. For 20, 10 on 100 bars that is 73, 80 and 90; the
  // last row truncates to 10 and 3, giving 43, 50 and 57.
  const Case cases[] = {
      {10, 48, 56, 1, 8, 8},    // P + 8 bars
      {20, 10, 100, 73, 80, 90},  // the first 17 high-pass values from the seeding
      {10, 48, 100, 45, 52, 52},
      {48, 10, 100, 45, 52, 90},
      {1, 1, 9, 1, 8, 8},
      {10.9, 3.5, 60, 43, 50, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ss << ", " << c.hp << " on " << c.n);
    const Vec x = closes(c.n, 7);
    auto r = ht::indicator(in(x), {c.ss, c.hp}, kAll);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->outputs.size(), 4u);
    EXPECT_EQ(r->outputs[0].size(), c.components);
    EXPECT_EQ(r->outputs[2].size(), c.roofing);
    EXPECT_EQ(r->outputs[3].size(), c.highpass);
    expect_same(r->outputs, hilbert_ref(x, {c.ss, c.hp}));
    // The state's ring holds the last seven roofing values, oldest first
    // from its index, and its roofing state is the filter's.
    EXPECT_EQ(r->state.state.buffer.to_ordered_vec(), part(r->outputs[2], c.roofing - 7, c.roofing));
    // One value enters the ring per bar from bar P on, so the position is (n - P) mod 7. With 48
    // and 56 bars that is 8 mod 7 = 1. The cast drops the fraction as the indicator does, so 10.9
    // counts as 10.
    EXPECT_EQ(r->state.state.buffer.index, (c.n - static_cast<std::size_t>(std::max(c.ss, c.hp))) % 7);
    EXPECT_EQ(state_text(r->state.state.rf_state), state_text(rf::indicator(in(x), {c.ss, c.hp})->state.state));
  }
  // Fractional periods act as their truncated counts, in the coefficients too.
  const Vec x = closes(80, 8);
  EXPECT_EQ(ht::indicator(in(x), {10.9, 48.2}, kAll)->outputs, ht::indicator(in(x), {10.0, 48.0}, kAll)->outputs);
  // The multipliers must be built from the truncated counts, so those stored for 10.0 and 48.0
  // equal the ones the filter makes from the integers 10 and 48.
  EXPECT_EQ(ht::indicator(in(x), {10.0, 48.0})->state.multipliers, rf::multipliers(10, 48));
}

TEST(HilbertTransform, SelectionChecksAndMinimum) {
  const Vec x = closes(100, 9);
  struct Sel {
    Flags flags;
    bool roofing, highpass;
  };
  // Unlike the cycle, this indicator has two optional outputs, so the flag in slot 1 selects the
  // high-pass line on its own. The two components are present under each selection, with 100 - 20
  // - 7 = 73 cells.
  for (const Sel s : {Sel{Flags{}, false, false}, Sel{Flags(std::span<const bool>()), false, false},
                      Sel{kTrigger, true, false}, Sel{Flags(kSecondOnly), false, true}, Sel{Flags(kThree), true, false},
                      Sel{kAll, true, true}}) {
    auto r = ht::indicator(in(x), {20.0, 10.0}, s.flags);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outputs[0].size(), 73u);
    EXPECT_EQ(r->outputs[1].size(), 73u);
    EXPECT_EQ(r->outputs[2].size(), s.roofing ? 80u : 0u);
    EXPECT_EQ(r->outputs[3].size(), s.highpass ? 90u : 0u);
  }
  // The options first (either period below 1 or NaN), then P + 8 bars,
  // saturating for a huge period.
  const Vec short_x = part(x, 0, 55);
  // The second call on 55 bars settles the order of the checks wherever the period 48 survives,
  // since 48 + 8 = 56 bars would be needed: both faults are present and the options must win.
  for (const std::array<double, 2> bad : {std::array{0.5, 48.0}, std::array{10.0, 0.5}, std::array{NaN, 48.0},
                                          std::array{10.0, NaN}, std::array{-3.0, 5.0}}) {
    EXPECT_EQ(ht::indicator(in(x), bad).error(), IndicatorError::InvalidOptions);
    EXPECT_EQ(ht::indicator(in(short_x), bad).error(), IndicatorError::InvalidOptions);
  }
  EXPECT_EQ(ht::indicator(in(short_x), {10.0, 48.0}).error(), IndicatorError::NotEnoughData);
  // Exactly P + 8 = 56 bars are accepted, where the line above refuses 55. The pair pins the
  // boundary from both sides.
  EXPECT_TRUE(ht::indicator(in(part(x, 0, 56)), {10.0, 48.0}));
  // The last literal is not representable as a double and rounds to 2^64, one past the largest
  // 64-bit count. Converting the period and adding 8 must both stay at the maximum for the series
  // to count as too short.
  for (const double huge : {1e20, Inf, 18446744073709551615.0})
    EXPECT_EQ(ht::indicator(in(x), {huge, 3.0}).error(), IndicatorError::NotEnoughData) << huge;
  // A wrapping sum would turn 2^64 - 4 + 8 into 4, and nearly any series would then look long
  // enough. The result has to stop at the largest value instead.
  EXPECT_EQ(ht::min_length(std::numeric_limits<std::uint64_t>::max() - 3), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(ht::min_length(48), 56u);
}

TEST(HilbertTransform, StreamingContinuesBitForBit) {
  const Vec x = closes(150, 10);
  auto whole = ht::indicator(in(x), {20.0, 10.0}, kAll);
  ASSERT_TRUE(whole);
  // The first cut, 28, is the minimum for these periods: 20 + 8 bars. The last leaves one bar for
  // the continuation.
  for (const std::size_t cut : {28u, 29u, 40u, 149u}) {
    SCOPED_TRACE(cut);
    auto first = ht::indicator(in(part(x, 0, cut)), {20.0, 10.0}, kAll);
    ASSERT_TRUE(first);
    ht::IndicatorState s = first->state;
    const std::string before = state_text(s);
    EXPECT_EQ(s.batch_indicator(in(Vec{}), kAll).error(), IndicatorError::NotEnoughData);
    EXPECT_EQ(state_text(s), before);
    auto rest = s.batch_indicator(in(part(x, cut, 150)), kAll);
    ASSERT_TRUE(rest);
    // Each line starts at its own bar, so each is cut at its own offset: components at bar 27,
    // roofing at bar 20, high-pass at bar 10. At cut = 40 the continuation begins at cells 13, 20
    // and 30.
    expect_same((*rest)[0], part(whole->outputs[0], cut - 27, 123));
    expect_same((*rest)[1], part(whole->outputs[1], cut - 27, 123));
    expect_same((*rest)[2], part(whole->outputs[2], cut - 20, 130));
    expect_same((*rest)[3], part(whole->outputs[3], cut - 10, 140));
    EXPECT_EQ(state_text(s), state_text(whole->state));
  }
}

// ---------------------------------------------------------------------------
// Saved states

TEST(CycleSavedStates, TextsInTheirKeyOrders) {
  const Vec x = closes(40, 11);
  auto c = cc::indicator(in(x), {0.07});
  auto h = ht::indicator(in(part(x, 0, 18)), {10.0, 3.0});
  ASSERT_TRUE(c && h);
  const std::string ct = state_text(c->state), htx = state_text(h->state);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The cycle
  // writes its multipliers first and the Hilbert state puts them last, so the two texts are
  // checked separately.
  EXPECT_EQ(ct.rfind(R"({"multipliers":[)", 0), 0u) << ct;
  EXPECT_NE(ct.find(R"(],"state":{"price_buf":{"vals":[)"), std::string::npos) << ct;
  // After 40 bars the price ring stands at 40 mod 4 = 0. The smoothing ring has taken 37 values
  // and stands at 37 mod 3 = 1, as the next check expects.
  EXPECT_NE(ct.find(R"(,"index":0,"count":4},"smooth_buf":{"vals":[)"), std::string::npos) << ct;
  EXPECT_NE(ct.find(R"(,"index":1,"count":3},"cycle_prev":)"), std::string::npos) << ct;
  EXPECT_NE(ct.find(R"(,"cycle_prev2":)"), std::string::npos) << ct;
  // Freshly seeded (P + 8 bars: one step past the seeding) and after it.
  EXPECT_EQ(htx.rfind(R"({"state":{"buffer":{"vals":[)", 0), 0u) << htx;
  EXPECT_NE(htx.find(R"(,"index":1,"count":7},"rf_state":{"ss_state":{"y1":)"), std::string::npos) << htx;
  EXPECT_NE(htx.find(R"(}},"multipliers":[[)"), std::string::npos) << htx;
  // Seeding alone leaves seven roofing values and index 0. The 18-bar call above made one further
  // step, which is why its text shows index 1.
  ht::State seeded = ht::State::init_state(x, 10, 3, rf::multipliers(10, 3), {}, {});
  EXPECT_NE(state_text(seeded).find(R"(,"index":0,"count":7})"), std::string::npos);
  // Read back as written; other key orders, unknown keys and the array form.
  EXPECT_EQ(state_text(*json::from_json<cc::IndicatorState>(ct)), ct);
  EXPECT_EQ(state_text(*json::from_json<ht::IndicatorState>(htx)), htx);
  // Cuts out the state's object: the key with its colon is 8 characters long, and the length
  // leaves out the closing brace of the outer object. It works because state is the last key in
  // this text.
  const std::string state_part = ct.substr(ct.find(R"("state":)") + 8, ct.size() - ct.find(R"("state":)") - 9);
  // The opening brace, the quoted key and its colon take 15 characters, so the value starts at
  // offset 15 and runs up to the comma before the state key.
  const std::string mult_part = ct.substr(15, ct.find(R"(,"state":)") - 15);
  // At this outer level an unknown key is skipped and the order is free. The ring objects are
  // stricter: the refusals in the next test include an unknown ring field and a ring in array
  // form.
  auto swapped = json::from_json<cc::IndicatorState>(R"({"extra":[1,{}],"state":)" + state_part +
                                                     R"(,"multipliers":)" + mult_part + "}");
  ASSERT_TRUE(swapped) << swapped.error().message;
  EXPECT_EQ(state_text(*swapped), ct);
  // In the array form position replaces the names, so the multipliers must come first and the
  // state second.
  auto arrays = json::from_json<cc::IndicatorState>("[" + mult_part + "," + state_part + "]");
  ASSERT_TRUE(arrays) << arrays.error().message;
  EXPECT_EQ(state_text(*arrays), ct);
}

TEST(CycleSavedStates, BrokenTextsAndRingPositionsAreRefused) {
  const Vec x = closes(40, 12);
  // These sound rings are the building blocks of the texts below. A ring refusal swaps in one
  // faulty ring and keeps the rest, so the error can come only from that change.
  const std::string ring4 = R"({"vals":[1,2,3,4],"index":0,"count":4})";
  const std::string ring3 = R"({"vals":[1,2,3],"index":0,"count":3})";
  auto cc_text = [&](const std::string& p, const std::string& s) {
    return R"({"multipliers":[0.9,1.8,0.8],"state":{"price_buf":)" + p + R"(,"smooth_buf":)" + s +
           R"(,"cycle_prev":0.5,"cycle_prev2":0.25}})";
  };
  const std::string ring7 = R"({"vals":[1,2,3,4,5,6,7],"index":0,"count":7})";
  const std::string rf_text = R"({"ss_state":{"y1":0,"y2":0,"prev_real":0},"hp_state":{"y1":0,"prev_real":0}})";
  auto ht_text = [&](const std::string& b) {
    return R"({"state":{"buffer":)" + b + R"(,"rf_state":)" + rf_text + R"(},"multipliers":[[1,2,3],[4,5]]})";
  };
  // Both templates must parse with sound rings. Otherwise the refusals below could pass because of
  // a mistake in the template itself.
  ASSERT_TRUE(json::from_json<cc::IndicatorState>(cc_text(ring4, ring3)));
  ASSERT_TRUE(json::from_json<ht::IndicatorState>(ht_text(ring7)));

  // `says` is only a part of the expected message, looked up with find, so wording added around it
  // does not break the test.
  struct Refusal {
    std::string text;
    const char* says;
  };
  // Two rules guard a cycle ring: the index must lie below the length, and the count must equal
  // the length. Index 1 with count 3 in four slots passes the first and fails the second, since
  // stepping reads each slot.
  const Refusal cc_refusals[] = {
      {cc_text(R"({"vals":[1,2,3,4],"index":4,"count":4})", ring3), "index 4 is not below its length 4"},
      {cc_text(ring4, R"({"vals":[1,2,3],"index":3,"count":3})"), "index 3 is not below its length 3"},
      {cc_text(R"({"vals":[1,2,3,4],"index":1,"count":3})", ring3), "rings must be full"},
      {cc_text(ring4, R"({"vals":[1,2,3],"index":0,"count":2})"), "rings must be full"},
      {cc_text(ring4, R"({"vals":[1,2,3],"index":0,"count":0})"), "rings must be full"},
      {cc_text(R"({"vals":[1,2,3],"index":0,"count":4})", ring3), "expected vals array of length N"},
      {cc_text(R"({"vals":[1,2,3,4],"index":0,"count":4,"x":1})", ring3), "unknown field `x`"},
      {cc_text(R"([[1,2,3,4],0,4])", ring3), "expected struct FixedRingBuffer"},
      {R"({"multipliers":[0.9,1.8,0.8]})", "missing field `state`"},
      {R"({"state":{"price_buf":)" + ring4 + R"(,"smooth_buf":)" + ring3 + R"(,"cycle_prev":0,"cycle_prev2":0}})",
       "missing field `multipliers`"},
      {R"({"multipliers":[0.9,1.8],"state":{}})", "expected a tuple of size 3"},
      {R"({"multipliers":[0.9,1.8,0.8],"state":{"price_buf":)" + ring4 + R"(,"smooth_buf":)" + ring3 +
           R"(,"cycle_prev":true,"cycle_prev2":0}})",
       "invalid type: boolean `true`"},
      {"[]", "expected struct IndicatorState with 2 elements"},
  };
  for (const Refusal& c : cc_refusals) {
    auto q = json::from_json<cc::IndicatorState>(c.text);
    ASSERT_FALSE(q) << c.text;
    EXPECT_NE(q.error().message.find(c.says), std::string::npos) << q.error().message;
    // Each parse error also carries its place in the text. The texts have no line breaks, so the
    // line is 1 in each case.
    EXPECT_NE(q.error().message.find(" at line 1 column "), std::string::npos) << q.error().message;
  }
  // The count can be wrong on either side with different messages: 8 exceeds the seven slots,
  // while 6 fits but leaves the ring unfilled, which this state does not accept.
  const Refusal ht_refusals[] = {
      {ht_text(R"({"vals":[1,2,3,4,5,6,7],"index":7,"count":7})"), "index 7 is not below its length 7"},
      {ht_text(R"({"vals":[1,2,3,4,5,6,7],"index":0,"count":6})"), "ring must be full"},
      {ht_text(R"({"vals":[1,2,3,4,5,6,7],"index":2,"count":8})"), "count 8 exceeds its length 7"},
      {R"({"state":{"buffer":)" + ring7 + "}}", "missing field `rf_state`"},
      {R"({"state":{"buffer":)" + ring7 + R"(,"rf_state":)" + rf_text + "}}", "missing field `multipliers`"},
      {R"({"state":{"buffer":)" + ring7 + R"(,"rf_state":)" + rf_text + R"(},"multipliers":[[1,2,3],[4]]})",
       "expected a tuple of size 2"},
      {"5", "expected struct IndicatorState"},
  };
  for (const Refusal& c : ht_refusals) {
    auto q = json::from_json<ht::IndicatorState>(c.text);
    ASSERT_FALSE(q) << c.text;
    EXPECT_NE(q.error().message.find(c.says), std::string::npos) << q.error().message;
  }
  // The State reader is the one trendmode and ccfisher embed: it checks the
  // rings at any depth.
  EXPECT_FALSE(json::from_json<cc::State>(R"({"price_buf":{"vals":[1,2,3,4],"index":0,"count":1},"smooth_buf":)" +
                                          ring3 + R"(,"cycle_prev":0,"cycle_prev2":0})"));
  // A restored state continues like the saved one.
  auto c = cc::indicator(in(part(x, 0, 20)), {0.3}, kTrigger);
  ASSERT_TRUE(c);
  auto back = json::from_json<cc::IndicatorState>(state_text(c->state));
  ASSERT_TRUE(back);
  const Vec rest = part(x, 20, 40);
  // Both states advance over the same 20 bars and the full results are compared, so anything lost
  // in writing or reading the text would show in the continued values.
  EXPECT_EQ(back->batch_indicator(in(rest), kTrigger), c->state.batch_indicator(in(rest), kTrigger));
}

// ---------------------------------------------------------------------------
// Lane states

TEST(CycleLaneStates, GatherRotatesOldestFirstAndTheScatterKeepsTheRotation) {
  // Cyber cycle states after 7, 8, 9 and 10 bars: rings at four positions.
  const Vec x = closes(40, 13);
  std::array<cc::State, 4> states;
  // State j has seen 7 + j bars, which puts the price rings at 3, 0, 1 and 2 and the smoothing
  // rings at 1, 2, 0 and 1. The lanes share a single position, so gathering has to bring these
  // into line.
  for (std::size_t j = 0; j < 4; ++j) states[j] = cc::indicator(in(part(x, 0, 7 + j)), {0.2})->state.state;
  EXPECT_EQ(states[0].price_buf.index, 3u);
  EXPECT_EQ(states[0].smooth_buf.index, 1u);
  // Kept as a copy because refs and reads both point into `states`, which write_states overwrites.
  const std::array<cc::State, 4> original = states;
  std::array<cc::State*, 4> refs = {&states[0], &states[1], &states[2], &states[3]};
  const std::array<const cc::State*, 4> reads = {&states[0], &states[1], &states[2], &states[3]};
  auto lanes = sim::cybercycle_simd::SimdState<4>::gather(reads);
  EXPECT_EQ(lanes.price_count, 4u);
  EXPECT_EQ(lanes.smooth_count, 3u);
  EXPECT_EQ(lanes.bars, 0u);
  // The newest price of state j is x[6 + j], so the price k bars ago is x[7 + j - k]. For lane 2
  // and k = 4 that is x[5].
  for (std::size_t j = 0; j < 4; ++j)
    for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(lanes.price_buf.ago(k)[j], x[7 + j - k]) << j << " " << k;
  // Gathered and at once scattered: rotated oldest first, nothing else moves.
  lanes.write_states(refs);
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(state_text(states[j]), state_text(oldest_first(original[j]))) << j;
    EXPECT_EQ(states[j].price_buf.to_ordered_vec(), original[j].price_buf.to_ordered_vec());
  }
  // Every lane then steps exactly as its one-series state, and after r bars
  // the rings stand at r mod 4 and r mod 3.
  const auto w = cc::weights(cc::multipliers(0.2));
  // All four lanes use the same α here, so each weight is copied across the lanes. The third is
  // the already negated k2, in the order the struct expects.
  const cc::Weights<sim::Lanes<4>> lw = {sim::Lanes<4>::splat(w.k0), sim::Lanes<4>::splat(w.k1),
                                         sim::Lanes<4>::splat(w.neg_k2)};
  // `reads` now points at states whose rings the scatter above has rotated. Their values by age
  // are unchanged, so this gather starts from the same history as the unrotated copies in
  // `single`.
  auto again = sim::cybercycle_simd::SimdState<4>::gather(reads);
  std::array<cc::State, 4> single = original;
  for (std::size_t t = 0; t < 5; ++t) {
    sim::Lanes<4> price, trigger;
    // Lane j continues at bar 7 + j, so the lanes step together while standing at different bars
    // of the series. The kernel sees only prices and states, never a bar number.
    for (std::size_t j = 0; j < 4; ++j) price.set(j, x[7 + j + t]);
    const sim::Lanes<4> c = again.step(price, lw, trigger);
    for (std::size_t j = 0; j < 4; ++j) {
      double want_trigger = 0.0;
      EXPECT_TRUE(same_bits(c[j], single[j].update(x[7 + j + t], w, want_trigger)));
      EXPECT_TRUE(same_bits(trigger[j], want_trigger));
    }
  }
  again.write_states(refs);
  for (std::size_t j = 0; j < 4; ++j) {
    // Gathering put each ring at position 0, and five steps lead to 5 mod 4 = 1 and 5 mod 3 = 2 in
    // all lanes, whatever position each state had before. Only the contents by age can match
    // `single`.
    EXPECT_EQ(states[j].price_buf.index, 1u);
    EXPECT_EQ(states[j].smooth_buf.index, 2u);
    EXPECT_EQ(state_text(oldest_first(states[j])), state_text(oldest_first(single[j])));
  }
  // Counts come from the first lane alone; a scatter into fewer states
  // writes only those.
  cc::State partial = original[1];
  // Gives the second lane a count that differs from the first. The gather does not compare the
  // counts, so states gathered together have to agree on them beforehand.
  partial.smooth_buf.count = 2;
  const std::array<const cc::State*, 2> mixed = {&original[0], &partial};
  auto two = sim::cybercycle_simd::SimdState<2>::gather(mixed);
  EXPECT_EQ(two.smooth_count, 3u);
  cc::State untouched = original[2];
  std::array<cc::State*, 2> first_only = {&partial, &untouched};
  // The span holds one pointer for two lanes. Lane 0, which came from original[0], is written into
  // `partial` and so brings its count of 3, while lane 1 is dropped and `untouched` stays as it
  // was.
  two.write_states(std::span<cc::State* const>(first_only).first(1));
  EXPECT_EQ(partial.smooth_buf.count, 3u);
  EXPECT_EQ(state_text(untouched), state_text(original[2]));
}

TEST(CycleLaneStates, HilbertGatherAndScatter) {
  const Vec x = closes(60, 14);
  std::array<ht::State, 2> states;
  // With periods 10 and 20 the roofing line starts at bar 20, so 30 and 31 bars give 10 and 11
  // values. The rings stand at 10 mod 7 = 3 and 11 mod 7 = 4, again two positions to bring
  // together.
  for (std::size_t j = 0; j < 2; ++j) states[j] = ht::indicator(in(part(x, 0, 30 + j)), {10.0, 20.0})->state.state;
  EXPECT_EQ(states[0].buffer.index, 3u);
  const std::array<ht::State, 2> original = states;
  std::array<ht::State*, 2> refs = {&states[0], &states[1]};
  auto lanes = sim::hilberttransform_simd::SimdState<2>::gather(refs);
  EXPECT_EQ(lanes.count, 7u);
  EXPECT_EQ(lanes.buffer.ago(7)[0], original[0].buffer.ago(7));
  EXPECT_EQ(lanes.rf_state.ss_state.y1[1], original[1].rf_state.ss_state.y1);
  const auto c = rf::coefficients(rf::multipliers(10, 20));
  const rf::Coefficients<sim::Lanes<2>> lc = {sim::Lanes<2>::splat(c.c2), sim::Lanes<2>::splat(c.c3),
                                              sim::Lanes<2>::splat(c.h), sim::Lanes<2>::splat(c.a1),
                                              sim::Lanes<2>::splat(c.g)};
  std::array<ht::State, 2> single = original;
  for (std::size_t t = 0; t < 9; ++t) {
    sim::Lanes<2> price = sim::Lanes<2>::zero(), roof, hpv;
    for (std::size_t j = 0; j < 2; ++j) price.set(j, x[30 + j + t]);
    const auto v = lanes.step(price, lc, roof, hpv);
    for (std::size_t j = 0; j < 2; ++j) {
      double r = 0.0, h = 0.0;
      // The one-series step hands back the components as its result and the roofing and high-pass
      // values through its last two arguments. The lane step has the same shape, so the four
      // values can be compared one by one.
      const auto want = ht::step(single[j], x[30 + j + t], c, r, h);
      EXPECT_TRUE(same_bits(v.in_phase[j], want.in_phase));
      EXPECT_TRUE(same_bits(v.quadrature[j], want.quadrature));
      EXPECT_TRUE(same_bits(roof[j], r));
      EXPECT_TRUE(same_bits(hpv[j], h));
    }
  }
  lanes.write_states(refs);
  for (std::size_t j = 0; j < 2; ++j) {
    // Nine pushes into seven slots from position 0 give 9 mod 7 = 2 in both lanes.
    EXPECT_EQ(states[j].buffer.index, 2u);  // nine bars from slot 0
    EXPECT_EQ(state_text(oldest_first(states[j])), state_text(oldest_first(single[j])));
  }
}

// ---------------------------------------------------------------------------
// Engine runs

namespace {

struct RunRecord {
  std::size_t lanes, bars;
};

// The by-asset kernel, recording every group it is handed.
struct RecordingDriver {
  cc::Weights<double> weights;
  // A pointer to the test's own vector: next_run is const and the driver is passed as a temporary,
  // so the records must live outside it to be read after the drive.
  std::vector<RunRecord>* seen;
  template <std::size_t K>
  void next_run(rt::LaneInputs<K> in, rt::LaneOutputs<K> out, rt::LaneStates<cc::State, K> states,
                rt::LaneParams<rt::NoParams, K>) const {
    // Notes the run's width K and its length before the kernel works on it. The lanes of one run
    // cover the same number of bars, so one span's size stands for all.
    seen->push_back({K, in[0][0].size()});
    // The lambda ignores the lane number because all assets share one α. A run with different
    // options per lane would have to choose its weights there.
    sim::cybercycle_simd::run<K>(in, out, states, false, [&](std::size_t) { return weights; });
  }
};

}  // namespace

TEST(CycleEngineRuns, TwoAssetsOfOneHundredAndFiftyBars) {
  const Vec a = closes(100, 15), b = closes(50, 16);
  const auto m = cc::multipliers(0.07);
  // One cell per bar from bar 6 on: 100 - 6 = 94 and 50 - 6 = 44.
  Vec out_a(94), out_b(44), trig_a(94), trig_b(44);
  rt::PrimeMover<cc::State, rt::NoParams, 2> mover;
  std::size_t i = 0;
  for (auto [x, out, trig] : {std::tuple{&a, &out_a, &trig_a}, std::tuple{&b, &out_b, &trig_b}}) {
    cc::State s = cc::State::init_state(*x, m, *out, *trig);
    // init_state has used bars 0 to 6 and filled cell 0, so the run goes on at input 7 and output
    // 1. No lookback is needed because the rings in the state carry the earlier prices. The index
    // ties each final state to its asset.
    mover.add_asset({.inputs = {std::span<const double>(*x)},
                     .outputs = {std::span<double>(*out), std::span<double>(*trig)},
                     .state = s,
                     .index = i++,
                     .lookback = 0,
                     .input_pos = 7,
                     .output_pos = 1});
  }
  EXPECT_EQ(mover.position(), 7u);
  std::vector<RunRecord> seen;
  // drive is called on an rvalue, so the mover is spent afterwards. The outputs were written
  // through the spans given above, and only the final states are returned.
  std::vector<cc::State> finals = std::move(mover).drive(RecordingDriver{cc::weights(m), &seen});
  // Behind the seeding the first asset has 93 bars left and the second 43. The longer one runs
  // alone for 93 - 43 = 50 bars, then both go together for 43 and finish at the same time.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].lanes, 1u);
  EXPECT_EQ(seen[0].bars, 50u);
  EXPECT_EQ(seen[1].lanes, 2u);
  EXPECT_EQ(seen[1].bars, 43u);
  auto one_a = cc::indicator(in(a), {0.07}, kTrigger);
  auto one_b = cc::indicator(in(b), {0.07}, kTrigger);
  expect_same(out_a, one_a->outputs[0]);
  expect_same(trig_a, one_a->outputs[1]);
  expect_same(out_b, one_b->outputs[0]);
  expect_same(trig_b, one_b->outputs[1]);
  // Both rings restarted at slot 0 for the last run of 43 bars.
  for (const cc::State& s : finals) {
    EXPECT_EQ(s.price_buf.index, 43u % 4);
    EXPECT_EQ(s.smooth_buf.index, 43u % 3);
  }
  EXPECT_EQ(state_text(oldest_first(finals[0])), state_text(oldest_first(one_a->state.state)));
  EXPECT_EQ(state_text(oldest_first(finals[1])), state_text(oldest_first(one_b->state.state)));
}

// ---------------------------------------------------------------------------
// Batch frames

TEST(CycleFrames, CheckOrderOfEveryForm) {
  const Vec x = closes(60, 17), six = part(x, 0, 6), seven = part(x, 0, 7);
  // Cyber cycle: α before the data in every form, every set's α before the
  // series in the option-set form.
  for (const double alpha : {0.0, 1.0, NaN, -0.5}) {
    // The second asset is one bar short as well, so InvalidOptions shows that α is judged before
    // the lengths.
    EXPECT_EQ(ia::cybercycle::indicator_by_assets<2>({in(x), in(six)}, {alpha}).error(),
              IndicatorError::InvalidOptions);
    // The faulty α sits in the second set on purpose: the first set is sound, and the series may
    // be judged only after both sets have been looked at.
    EXPECT_EQ(io::cybercycle::indicator_by_options<2>(in(six), {{{0.5}, {alpha}}}).error(),
              IndicatorError::InvalidOptions);
  }
  EXPECT_EQ(ia::cybercycle::indicator_by_assets<2>({in(x), in(six)}, {0.5}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(io::cybercycle::indicator_by_options<2>(in(six), {{{0.5}, {0.2}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_TRUE(ia::cybercycle::indicator_by_assets<2>({in(x), in(seven)}, {0.5}));
  EXPECT_TRUE(io::cybercycle::indicator_by_options<2>(in(seven), {{{0.5}, {0.2}}}));
  // Hilbert: the data of every asset first (P + 8 from the unchecked
  // periods, a NaN one ignored), then the options; by option the series for
  // the longest warm-up first, then the sets in order.
  const Vec short_x = part(x, 0, 55);
  struct Case {
    std::array<double, 2> opts;
    const Vec* data;
    IndicatorError want;
  };
  // At 55 bars a period of 48 needs 56 and fails on the data even beside a bad option, the reverse
  // of the one-series order. With 47 the need is exactly 55, so the data passes and the bad option
  // is reported.
  const Case cases[] = {
      {{0.5, 48.0}, &short_x, IndicatorError::NotEnoughData},
      {{NaN, 48.0}, &short_x, IndicatorError::NotEnoughData},
      {{48.0, NaN}, &short_x, IndicatorError::NotEnoughData},
      {{0.5, 47.0}, &short_x, IndicatorError::InvalidOptions},
      {{NaN, 47.0}, &short_x, IndicatorError::InvalidOptions},
      {{47.0, NaN}, &short_x, IndicatorError::InvalidOptions},
      {{10.0, 48.0}, &short_x, IndicatorError::NotEnoughData},
      {{1e20, 3.0}, &x, IndicatorError::NotEnoughData},
      {{Inf, 3.0}, &x, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.opts[0] << ", " << c.opts[1]);
    EXPECT_EQ(ia::hilberttransform::indicator_by_assets<2>({in(x), in(*c.data)}, c.opts).error(), c.want);
    // The first set needs only 11 bars and is sound, so the expected error must come from the
    // second set.
    EXPECT_EQ(io::hilberttransform::indicator_by_options<2>(in(*c.data), {{{3.0, 3.0}, c.opts}}).error(), c.want);
  }
  EXPECT_TRUE(ia::hilberttransform::indicator_by_assets<2>({in(x), in(part(x, 0, 56))}, {10.0, 48.0}));
  // One option set too long for the series fails the whole call.
  EXPECT_EQ(io::hilberttransform::indicator_by_options<2>(in(short_x), {{{10.0, 48.0}, {3.0, 3.0}}}).error(),
            IndicatorError::NotEnoughData);
}

TEST(CycleFrames, CycleAssetsOfDifferentLengthsEqualTheirOneSeriesCalls) {
  std::array<Vec, 16> data;
  // Since 5 and 16 share no factor, (i * 5) % 16 takes each value once: sixteen different lengths
  // from 60 to 165, not sorted by index. Asset 3 is the longest and asset 0 the shortest, so
  // results must find their way back to their own index.
  for (std::size_t i = 0; i < 16; ++i) data[i] = closes(60 + 7 * ((i * 5) % 16), 20 + unsigned(i));
  data[6] = part(data[6], 0, 7);  // seeded only: never in a run
  std::array<indicator_types::Inputs<1>, 16> a16;
  for (std::size_t i = 0; i < 16; ++i) a16[i] = in(data[i]);
  for (const Flags flags : {kTrigger, Flags{}}) {
    auto r = ia::cybercycle::indicator_by_assets<16>(a16, {0.07}, flags);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 16; ++i) {
      auto one = cc::indicator(a16[i], {0.07}, flags);
      expect_same(r->outputs[i], one->outputs, "asset " + std::to_string(i));
      EXPECT_EQ(r->states[i].multipliers, one->state.multipliers);
      EXPECT_EQ(state_text(oldest_first(r->states[i].state)), state_text(oldest_first(one->state.state))) << i;
    }
    // Compared without oldest_first: no run has gathered this state, so its rings still have the
    // rotation that seeding gave them.
    EXPECT_EQ(state_text(r->states[6]), state_text(cc::indicator(a16[6], {0.07})->state));
  }
  // Equal lengths: one run of 93 bars, rings at 1 and 0 where the one-series
  // state stands at 0 and 1.
  const Vec hundred = closes(100, 21);
  auto r100 = ia::cybercycle::indicator_by_assets<2>({in(hundred), in(hundred)}, {0.07});
  ASSERT_TRUE(r100);
  EXPECT_EQ(r100->states[1].state.price_buf.index, 1u);
  EXPECT_EQ(r100->states[1].state.smooth_buf.index, 0u);
  EXPECT_EQ(cc::indicator(in(hundred), {0.07})->state.state.price_buf.index, 0u);

  // Seven bars are too few for the Hilbert calls below, where a period of 48 needs 56, and one
  // short asset fails the whole call. The input is taken again after the assignment so that it
  // refers to the new data.
  data[6] = closes(60, 26);
  a16[6] = in(data[6]);
  for (const std::array<double, 2> opts : {std::array{10.0, 48.0}, std::array{48.0, 10.0}, std::array{1.0, 1.0}}) {
    for (const Flags flags : {kAll, Flags(kSecondOnly), kTrigger, Flags{}}) {
      auto r = ia::hilberttransform::indicator_by_assets<16>(a16, opts, flags);
      ASSERT_TRUE(r);
      for (std::size_t i = 0; i < 16; ++i) {
        auto one = ht::indicator(a16[i], opts, flags);
        expect_same(r->outputs[i], one->outputs, "Hilbert asset " + std::to_string(i));
        EXPECT_EQ(state_text(oldest_first(r->states[i].state)), state_text(oldest_first(one->state.state))) << i;
        EXPECT_EQ(r->states[i].multipliers, one->state.multipliers);
      }
    }
  }
  // 2, 4 and 8 lanes; the shortest asset starts at the end of the longest
  // one's run, and each state continues like its one-series state.
  auto c2 = ia::cybercycle::indicator_by_assets<2>({a16[3], a16[0]}, {0.3}, kTrigger);
  // The eight assets have eight different lengths, so they join the run at different bars. Asset 7
  // is checked because it sits in the last place of the call.
  auto c8 = ia::cybercycle::indicator_by_assets<8>({a16[0], a16[1], a16[2], a16[3], a16[4], a16[5], a16[6], a16[7]},
                                                   {0.3}, kTrigger);
  auto h4 = ia::hilberttransform::indicator_by_assets<4>({a16[3], a16[0], a16[9], a16[1]}, {20.0, 10.0}, kAll);
  ASSERT_TRUE(c2 && c8 && h4);
  expect_same(c2->outputs[0], cc::indicator(a16[3], {0.3}, kTrigger)->outputs, "2 lanes");
  expect_same(c8->outputs[7], cc::indicator(a16[7], {0.3}, kTrigger)->outputs, "8 lanes");
  expect_same(h4->outputs[2], ht::indicator(a16[9], {20.0, 10.0}, kAll)->outputs, "4 lanes");
  const Vec more = closes(30, 27);
  auto single = cc::indicator(a16[3], {0.3}, kTrigger)->state;
  // The batch state has rotated rings and the one-series state has not, yet the continued outputs
  // must agree, because stepping reads the rings by age and not by slot.
  EXPECT_EQ(c2->states[0].batch_indicator(in(more), kTrigger), single.batch_indicator(in(more), kTrigger));
  auto hsingle = ht::indicator(a16[9], {20.0, 10.0}, kAll)->state;
  EXPECT_EQ(h4->states[2].batch_indicator(in(more), kAll), hsingle.batch_indicator(in(more), kAll));
}

TEST(CycleFrames, OptionSetsEqualTheirOneSeriesCalls) {
  const Vec x = closes(100, 28);
  // Cyber cycle: sixteen α, all in one run from bar 6.
  std::array<std::array<double, 1>, 16> alphas;
  // Since 7 and 16 share no factor, this visits sixteen different values from 0.01 to 0.91 in
  // mixed order, all inside (0, 1). For i = 1 it is 0.01 + 0.06 * 7 = 0.43.
  for (std::size_t i = 0; i < 16; ++i) alphas[i] = {0.01 + 0.06 * static_cast<double>((i * 7) % 16)};
  for (const Flags flags : {kTrigger, Flags{}}) {
    auto r = io::cybercycle::indicator_by_options<16>(in(x), alphas, flags);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 16; ++i) {
      auto one = cc::indicator(in(x), alphas[i], flags);
      expect_same(r->outputs[i], one->outputs, "alpha " + std::to_string(i));
      EXPECT_EQ(r->states[i].multipliers, one->state.multipliers);
      // One run of 94 bars from the warm-up's rotation.
      EXPECT_EQ(r->states[i].state.price_buf.index, 94u % 4);
      // By option the lanes start at bar 6 and run 100 - 6 = 94 bars, one more than by asset,
      // where bar 6 is already done during seeding. So the rings end at 94 mod 4 = 2 and 94 mod 3
      // = 1.
      EXPECT_EQ(r->states[i].state.smooth_buf.index, 94u % 3);
      EXPECT_EQ(state_text(oldest_first(r->states[i].state)), state_text(oldest_first(one->state.state)));
    }
  }
  // Seven bars: one value per set, computed in the lanes.
  const Vec seven = part(x, 0, 7);
  auto r7 = io::cybercycle::indicator_by_options<2>(in(seven), {{{0.1}, {0.9}}}, kTrigger);
  ASSERT_TRUE(r7);
  expect_same(r7->outputs[1], cc::indicator(in(seven), {0.9}, kTrigger)->outputs);

  // Hilbert: sets of different warm-ups join one another; 45 and 73 values.
  const std::array<std::array<double, 2>, 4> sets = {{{10, 48}, {20, 10}, {1, 1}, {10.9, 3.5}}};
  // The larger periods of the four sets are 48, 20, 1 and 10, so their components hold 45, 73, 92
  // and 83 cells. The set with the shortest warm-up starts first and the others join later.
  for (const Flags flags : {kAll, Flags(kSecondOnly), Flags{}}) {
    auto r = io::hilberttransform::indicator_by_options<4>(in(x), sets, flags);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outputs[0][0].size(), 45u);
    EXPECT_EQ(r->outputs[1][0].size(), 73u);
    for (std::size_t i = 0; i < 4; ++i) {
      auto one = ht::indicator(in(x), sets[i], flags);
      expect_same(r->outputs[i], one->outputs, "set " + std::to_string(i));
      EXPECT_EQ(r->states[i].multipliers, one->state.multipliers);
      EXPECT_EQ(state_text(oldest_first(r->states[i].state)), state_text(oldest_first(one->state.state)));
    }
  }
  std::array<std::array<double, 2>, 16> sets16;
  // Repeats the four sets four times, so several lanes share a warm-up and enter at the same bar,
  // a case the four different sets above do not have.
  for (std::size_t i = 0; i < 16; ++i) sets16[i] = sets[i % 4];
  auto r16 = io::hilberttransform::indicator_by_options<16>(in(x), sets16, kAll);
  ASSERT_TRUE(r16);
  for (std::size_t i = 0; i < 16; ++i)
    expect_same(r16->outputs[i], ht::indicator(in(x), sets16[i], kAll)->outputs, "16 sets, set " + std::to_string(i));
}

}  // namespace test_cybercycle_hilbert
