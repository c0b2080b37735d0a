// Moving-average difference oscillators (apo, ppo, macd): the worked values,
// every line of every form against a bar-by-bar restatement with the fused
// multiply-adds written out (fractional periods whose counts coincide, period
// 1, signal period 1 included), the check order of each form, and the saved
// state's form.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common.hpp"
#include "indicators/apo.hpp"
#include "indicators/macd.hpp"
#include "indicators/ppo.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

// Tests three moving-average difference indicators by computing each expected line a second time
// with a plain loop over the bars and comparing cell by cell. `restate` yields one value per bar,
// the `expected_*` functions cut those series to the bars on which each output line starts, and
// `check_forms` holds the one-series, streamed, by-asset and by-option results against them. Small
// hand-computed series then pin the absolute numbers, and a table of inputs run through
// `check_errors` pins which error each calling form reports. The last tests cover states: an empty
// batch must leave them unchanged, and their JSON must read back to the same text and continue
// identically.
ORVIK_BATCH_FORMS(apo)
ORVIK_BATCH_FORMS(macd)
ORVIK_BATCH_FORMS(ppo)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_ma_difference {

using namespace orvik;
using types::IndicatorError;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;

namespace {

using test::in;
using test::NaN;
using test::normal_walk;
using Vec = std::vector<double>;
using Lines = std::vector<Vec>;
// One flag for each of the two average lines. The array has static storage, so the span taken from
// it on the next line stays valid for all tests.
constexpr bool kAll[] = {true, true};
const indicator_types::OptionalOutputs all_flags = std::span<const bool>(kAll);

// ---- the restatement -------------------------------------------------------

// Every bar's averages, each from x[0] by fma(prev, 1 − a, a·x) with the
// product rounded on its own; the signal from the line of bar L − 1.
struct Bars {
  // All four hold one cell per input bar, so an index here is a bar number. `signal` is 0 before
  // bar L − 1; these cells are placeholders that no expected line includes.
  Vec short_ema, long_ema, line, signal;
};

// Needs a non-empty `x`, since bar 0 seeds both averages. The expressions must keep their exact
// shape: a product folded into the fma, or split out of it, would round differently and break the
// exact comparisons.
Bars restate(const Vec& x, double short_period, double long_period, double signal_period) {
  // The period is reduced to its whole count first, so 2.2 and 2.7 both give 2 / (2 + 1). Period 1
  // gives a = 1 and 1 − a = 0, which makes the average equal to the bar itself for finite input.
  const auto alpha = [](double p) { return 2.0 / (static_cast<double>(common::to_count(p)) + 1.0); };
  const double as = alpha(short_period), al = alpha(long_period), ag = alpha(signal_period);
  const std::size_t l = common::to_count(long_period);
  Bars b;
  double s = x[0], g = 0.0, lo = x[0];
  for (std::size_t t = 0; t < x.size(); ++t) {
    if (t > 0) {
      s = std::fma(s, 1.0 - as, as * x[t]);
      lo = std::fma(lo, 1.0 - al, al * x[t]);
    }
    const double line = s - lo;
    // The signal is seeded with the line of bar L − 1 and smoothed only from the next bar on. With
    // L = 1 the seed falls on bar 0, which is why this test stands outside the `t > 0` branch.
    if (t + 1 == l) g = line;
    else if (t + 1 > l) g = std::fma(g, 1.0 - ag, ag * line);
    b.short_ema.push_back(s);
    b.long_ema.push_back(lo);
    b.line.push_back(line);
    b.signal.push_back(g);
  }
  return b;
}

// Bars `from` .. end of a per-bar series.
Vec from(std::span<const double> v, std::size_t bar) {
  // `bar` may equal the length, giving an empty line, but must not exceed it, because the start
  // iterator would then lie past the end.
  return Vec(v.begin() + static_cast<std::ptrdiff_t>(bar), v.end());
}

// Multiplies by 100 before dividing, and that order decides the last bit. The divisor is replaced
// only when the long average is zero, negative or NaN; a tiny positive average is used as it is.
double percent(double s, double l) {
  const double eps = 2.220446049250313e-16;
  return ((s - l) * 100.0) / (l > 0.0 ? l : eps);
}

// The main line and `long_ema` start at bar L − 1, but `short_ema` starts at bar S. With periods 1
// and 3 over four bars that gives lengths 2, 3 and 2. The signal period of 1 passed to `restate`
// is a filler, as the signal is not used here.
Lines expected_apo(const Vec& x, double sp, double lp) {
  const Bars b = restate(x, sp, lp, 1.0);
  const std::size_t s = common::to_count(sp), l = common::to_count(lp);
  Vec apo;
  for (std::size_t t = l - 1; t < x.size(); ++t) apo.push_back(b.short_ema[t] - b.long_ema[t]);
  return {apo, from(b.short_ema, s), from(b.long_ema, l - 1)};
}

// Unlike apo, the main line and `long_ema` start one bar later, at bar L, so a series of exactly L
// bars would leave them empty.
Lines expected_ppo(const Vec& x, double sp, double lp) {
  const Bars b = restate(x, sp, lp, 1.0);
  const std::size_t s = common::to_count(sp), l = common::to_count(lp);
  Vec ppo;
  for (std::size_t t = l; t < x.size(); ++t) ppo.push_back(percent(b.short_ema[t], b.long_ema[t]));
  return {ppo, from(b.short_ema, s), from(b.long_ema, l)};
}

// The signal is seeded at bar L − 1 but shown only after G − 1 further bars, hence L + G − 2 for
// signal and histogram. Both counts must be at least 1, or the unsigned subtraction would wrap.
// With 12, 26, 9 the line starts at bar 25 and the signal at bar 33.
Lines expected_macd(const Vec& x, double sp, double lp, double gp) {
  const Bars b = restate(x, sp, lp, gp);
  const std::size_t s = common::to_count(sp), l = common::to_count(lp), g = common::to_count(gp);
  Vec hist;
  for (std::size_t t = l + g - 2; t < x.size(); ++t) hist.push_back(b.line[t] - b.signal[t]);
  return {from(b.line, l - 1), from(b.signal, l + g - 2), hist, from(b.short_ema, s), from(b.long_ema, l)};
}

// Sizes are asserted before cells so that the indexing stays in range. A failed ASSERT leaves only
// this function, and the caller goes on with its next comparison. Cells are compared with ==, so a
// NaN cell would fail even against NaN.
void expect_lines(const indicator_types::Outputs& got, const Lines& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].size(), want[k].size()) << what << " line " << k;
    for (std::size_t i = 0; i < got[k].size(); ++i)
      ASSERT_EQ(got[k][i], want[k][i]) << what << " line " << k << " cell " << i;  // bit for bit
  }
}

// ---- every form of one indicator ------------------------------------------

// Runs one indicator's five forms over one option set and compares each
// against the restatement: the one-series call, a stream in two pieces,
// lane 5 of sixteen assets of different lengths, and every lane of sixteen
// option sets (the set itself among others of other warm-ups).
template <std::size_t O, class One, class Assets, class Options, class Want>
void check_forms(const std::array<double, O>& set, const std::array<double, O>& other, One one, Assets assets,
                 Options options, Want want) {
  const std::string what = "options " + std::to_string(set[0]) + ", " + std::to_string(set[1]);
  const Vec x = normal_walk(120, 3);
  auto r = one(in(x), set, all_flags);
  ASSERT_TRUE(r.has_value()) << what;
  expect_lines(r->outputs, want(x, set), what + " one series");

  // The first piece must itself satisfy the length rule of each option set used. The most
  // demanding, 12, 26.6, 9.6, asks for 35 bars, so 60 leaves room.
  const std::size_t cut = 60;
  auto head = one(in(Vec(x.begin(), x.begin() + cut)), set, all_flags);
  ASSERT_TRUE(head.has_value());
  const Vec tail(x.begin() + cut, x.end());
  auto more = head->state.batch_indicator(in(tail), all_flags);
  ASSERT_TRUE(more.has_value());
  // A continued stream has no warm-up, so each of its lines has one cell per tail bar and must
  // equal the last 60 cells of the single call's line.
  for (std::size_t k = 0; k < more->size(); ++k)
    EXPECT_EQ((*more)[k], Vec(r->outputs[k].end() - static_cast<std::ptrdiff_t>(tail.size()), r->outputs[k].end()))
        << what << " stream line " << k;
  // `batch_indicator` advanced the head's state in place, so after the tail it must match the
  // state of the uncut call.
  EXPECT_EQ(json::to_json(head->state), json::to_json(r->state));

  std::vector<Vec> series;
  std::array<indicator_types::Inputs<1>, 16> lanes;
  // Lengths run from 70 to 175 bars in steps of 7, so no two lanes finish their warm-up at the
  // same distance from the end. Each asset has its own seed, so a mix-up between lanes shows in
  // the values.
  for (std::size_t i = 0; i < 16; ++i) series.push_back(normal_walk(70 + 7 * i, 10 + i));
  for (std::size_t i = 0; i < 16; ++i) lanes[i] = in(series[i]);
  auto by_assets = assets(lanes, set, all_flags);
  ASSERT_TRUE(by_assets.has_value()) << what;
  for (std::size_t i = 0; i < 16; ++i) {
    expect_lines(by_assets->outputs[i], want(series[i], set), what + " asset " + std::to_string(i));
    // Values alone would not show a lane whose final state was stored wrongly, so each state is
    // also compared with that of the one-series call on the same asset.
    EXPECT_EQ(json::to_json(by_assets->states[i]), json::to_json(one(lanes[i], set, all_flags)->state));
  }

  std::array<std::array<double, O>, 16> sets;
  // Lanes 1, 4, 7, 10 and 13 carry the set under test and the other eleven carry `other`, so
  // different warm-ups are interleaved within the group.
  for (std::size_t i = 0; i < 16; ++i) sets[i] = i % 3 == 1 ? set : other;
  auto by_options = options(in(x), sets, all_flags);
  ASSERT_TRUE(by_options.has_value()) << what;
  for (std::size_t i = 0; i < 16; ++i) {
    expect_lines(by_options->outputs[i], want(x, sets[i]), what + " set " + std::to_string(i));
    EXPECT_EQ(json::to_json(by_options->states[i]), json::to_json(one(in(x), sets[i], all_flags)->state));
  }
}

// Whole periods, period 1, fractional periods whose counts coincide
// (2.2/2.7: short_ema one cell shorter than the main line for apo), long
// periods in (1, 2) (S = L = 1: the lanes start at bar 0).
const std::array<std::array<double, 2>, 6> kPairs = {{{12, 26}, {1, 3}, {2.2, 2.7}, {1, 1.5}, {2.5, 4.9}, {12.9, 26.5}}};

// The generic lambdas are needed because a function template or overload set cannot be passed as
// an argument by name. `O` is given explicitly so that the braced `{3, 9}` can initialise the
// second array.
TEST(MaDifference, ApoEveryFormMatchesTheRestatement) {
  for (const auto& set : kPairs)
    check_forms<2>(
        set, {3, 9}, [](auto&&... a) { return indicators::apo::indicator(a...); },
        [](auto&&... a) { return ia::apo::indicator_by_assets<16>(a...); },
        [](auto&&... a) { return io::apo::indicator_by_options<16>(a...); },
        [](const Vec& x, const std::array<double, 2>& o) { return expected_apo(x, o[0], o[1]); });
}

// With the pair 1 and 1.5 both counts are 1, so the two averages coincide and the percentage is 0
// from bar 1 on.
TEST(MaDifference, PpoEveryFormMatchesTheRestatement) {
  for (const auto& set : kPairs)
    check_forms<2>(
        set, {3, 9}, [](auto&&... a) { return indicators::ppo::indicator(a...); },
        [](auto&&... a) { return ia::ppo::indicator_by_assets<16>(a...); },
        [](auto&&... a) { return io::ppo::indicator_by_options<16>(a...); },
        [](const Vec& x, const std::array<double, 2>& o) { return expected_ppo(x, o[0], o[1]); });
}

TEST(MaDifference, MacdEveryFormMatchesTheRestatement) {
  // Signal period 1 (long_ema and, with S = L, short_ema have no cell for the
  // lanes' first bar), L = 1 (the line starts at bar 0), L = G = 1.
  const std::array<std::array<double, 3>, 7> sets = {
      {{12, 26, 9}, {1, 3, 3}, {5.2, 5.7, 1}, {3, 10, 1}, {1.2, 1.5, 3}, {1, 1.5, 1}, {12, 26.6, 9.6}}};
  // For 12, 26.6, 9.6 the counts are 26 and 9, so the signal starts at bar 33 as it does for 12,
  // 26, 9, even though the fractional set requires one more bar of input.
  for (const auto& set : sets)
    check_forms<3>(
        set, {3, 6, 2}, [](auto&&... a) { return indicators::macd::indicator(a...); },
        [](auto&&... a) { return ia::macd::indicator_by_assets<16>(a...); },
        [](auto&&... a) { return io::macd::indicator_by_options<16>(a...); },
        [](const Vec& x, const std::array<double, 3>& o) { return expected_macd(x, o[0], o[1], o[2]); });
}

// ---- worked values ---------------------------------------------------------

TEST(MaDifference, WorkedValuesAndSavedText) {
  // With period 1 the short average is the bar itself. With period 3 the weight is 0.5, so the
  // long average runs 1, 1.5, 2.25, 3.125. The differences at bars 2 and 3 are 3 − 2.25 = 0.75 and
  // 4 − 3.125 = 0.875.
  const Vec x = {1, 2, 3, 4};
  auto apo = indicators::apo::indicator(in(x), {1, 3}, all_flags);
  ASSERT_TRUE(apo.has_value());
  expect_lines(apo->outputs, {{0.75, 0.875}, {2, 3, 4}, {2.25, 3.125}}, "apo");
  // Each multiplier pair is a weight and its complement: 1 and 0 for period 1, 0.5 and 0.5 for
  // period 3. The exact text is compared, so key order and number format are fixed here too.
  EXPECT_EQ(json::to_json(apo->state),
            R"({"multipliers":[[1.0,0.0],[0.5,0.5]],"state":{"short_ema":4.0,"long_ema":3.125}})");

  auto ppo = indicators::ppo::indicator(in(x), {1, 3}, all_flags);
  ASSERT_TRUE(ppo.has_value());
  // Only bar 3 remains for the percentage: (4 − 3.125) × 100 / 3.125 = 28.
  expect_lines(ppo->outputs, {{28}, {2, 3, 4}, {3.125}}, "ppo");

  // The long average runs 0, 0, 4, 6, 7, 7.5, so the line from bar 2 is 4, 2, 1, 0.5. The signal
  // is seeded with 4 and goes 3, 2, 1.25, of which the last two are shown. The histogram is 1 − 2
  // = −1 and 0.5 − 1.25 = −0.75.
  const Vec y = {0, 0, 8, 8, 8, 8};
  auto macd = indicators::macd::indicator(in(y), {1, 3, 3}, all_flags);
  ASSERT_TRUE(macd.has_value());
  expect_lines(macd->outputs, {{4, 2, 1, 0.5}, {2, 1.25}, {-1, -0.75}, {0, 8, 8, 8, 8}, {6, 7, 7.5}}, "macd");
  EXPECT_EQ(json::to_json(macd->state),
            R"({"multipliers":[[1.0,0.0],[0.5,0.5],[0.5,0.5]],"state":{"short_ema":8.0,"long_ema":7.5,"signal":1.25}})");

  // Assets of 4 and 3 bars join the lanes at clocks 2 and 3.
  const Vec a = {5, 6, 7};
  // The assets are aligned on their last bar, so bar 2 of the shorter one falls on clock 3. Its
  // long average runs 5, 5.5, 6.25, which gives the single value 7 − 6.25 = 0.75.
  auto assets = ia::apo::indicator_by_assets<2>({in(x), in(a)}, {1, 3}, all_flags);
  ASSERT_TRUE(assets.has_value());
  expect_lines(assets->outputs[0], {{0.75, 0.875}, {2, 3, 4}, {2.25, 3.125}}, "asset 0");
  expect_lines(assets->outputs[1], {{0.75}, {6, 7}, {6.25}}, "asset 1");
  EXPECT_EQ(json::to_json(assets->states[1].state), R"({"short_ema":7.0,"long_ema":6.25})");

  // Set (1, 3) runs alone over clocks 2 .. 5, then both sets together.
  const Vec z = {0, 0, 0, 0, 0, 0, 8, 8};
  // Set 1 has weights 0.5 and 0.25. Its averages are 4 and 2 at bar 6, then 6 and 3.5 at bar 7,
  // giving 2 and 2.5. No flags are passed, so the two average lines must come back empty.
  auto sets = io::apo::indicator_by_options<2>(in(z), {{{1, 3}, {3, 7}}});
  ASSERT_TRUE(sets.has_value());
  expect_lines(sets->outputs[0], {{0, 0, 0, 0, 4, 2}, {}, {}}, "set 0");
  expect_lines(sets->outputs[1], {{2, 2.5}, {}, {}}, "set 1");
  EXPECT_EQ(json::to_json(sets->states[1]),
            R"({"multipliers":[[0.5,0.5],[0.25,0.75]],"state":{"short_ema":6.0,"long_ema":3.5}})");
}

TEST(MaDifference, PpoDividesByEpsilonAtOrBelowZero) {
  // For the zeros the long average is 0, so the divisor is the epsilon and 0 / ε stays 0 instead
  // of becoming NaN.
  const Vec zeros(6, 0.0), negative = {-1, -2, -3, -4};
  auto r = indicators::ppo::indicator(in(zeros), {2, 3});
  ASSERT_TRUE(r.has_value());
  for (double v : r->outputs[0]) EXPECT_EQ(v, 0.0);
  r = indicators::ppo::indicator(in(negative), {1, 3});
  ASSERT_TRUE(r.has_value());  // long −3.125, short −4: −0.875 × 100 / ε
  EXPECT_EQ(r->outputs[0], Vec{(-0.875 * 100.0) / 2.220446049250313e-16});
  // A coin priced below the epsilon: the average is no floor's business, and
  // the percentage is that of the same series at any power-of-two price.
  Vec prices = test::walk(40, 2), tiny = prices;
  // Scaling by a power of two is exact here, so both averages and their difference scale without
  // new rounding and the factor cancels in the quotient. That is why the percentages can be
  // compared for equality. Replacing small positive averages with the epsilon would break this.
  for (double& v : tiny) v = std::ldexp(v, -60);
  auto big = indicators::ppo::indicator(in(prices), {3, 7}), small = indicators::ppo::indicator(in(tiny), {3, 7});
  ASSERT_TRUE(big && small);
  EXPECT_EQ(small->outputs[0], big->outputs[0]);
}

// ---- checks, in each form's order ----------------------------------------

struct ErrorCase {
  const char* what;
  std::size_t length;
  // Rows for the two-period indicators leave the third entry at 0, and `check_errors` copies only
  // the first `O` entries.
  std::array<double, 3> options;
  std::optional<IndicatorError> one, assets, sets;  // nullopt: accepted
};

template <std::size_t O, class One, class Assets, class Options>
void check_errors(const ErrorCase& c, One one, Assets assets, Options options) {
  // The second asset is 50 bars longer, so the series under test is the shorter lane and a refusal
  // has to come from it or from the options.
  const Vec x = normal_walk(c.length, 1), longer = normal_walk(c.length + 50, 2);
  std::array<double, O> set{};
  for (std::size_t i = 0; i < O; ++i) set[i] = c.options[i];
  // A valid set with small periods fills the other lane, so the expected error can only stem from
  // the set under test. One bad set refuses the whole call.
  std::array<double, O> fine{};
  fine[0] = 1;
  fine[1] = 2;
  if constexpr (O == 3) fine[2] = 1;
  // Turns a result into its error, or nullopt on success, so that accepted and refused calls can
  // be compared with the same expression.
  const auto kind = [](const auto& r) { return r ? std::nullopt : std::optional(r.error()); };
  EXPECT_EQ(kind(one(in(x), set, std::nullopt)), c.one) << c.what << ": one series";
  EXPECT_EQ(kind(assets(std::array{in(longer), in(x)}, set, std::nullopt)), c.assets) << c.what << ": assets";
  EXPECT_EQ(kind(options(in(x), std::array{fine, set}, std::nullopt)), c.sets) << c.what << ": option sets";
}

constexpr auto OK = std::nullopt;
constexpr auto Opt = IndicatorError::InvalidOptions;
constexpr auto Short = IndicatorError::NotEnoughData;

TEST(MaDifference, ApoAndPpoChecks) {
  // The one-series form judges the periods first, the batch frames the lengths.
  const ErrorCase apo[] = {
      {"n = L", 26, {12, 26}, OK, OK, OK},
      {"n = L - 1", 25, {12, 26}, Short, Short, Short},
      {"short below 1", 30, {0.5, 10}, Opt, Opt, Opt},
      {"short not below long", 30, {26, 26}, Opt, Opt, Opt},
      {"too short and bad periods", 10, {26, 12}, Opt, Short, Short},
      {"long saturates", 30, {5, 1e20}, Short, Short, Short},
      {"NaN short", 30, {NaN, 10}, Opt, Opt, Opt},
      {"NaN long", 30, {5, NaN}, Opt, Opt, Opt},
  };
  // Exactly 26 bars suffice for a long period of 26, since the first value sits at bar L − 1. A
  // long period of 1e20 is a valid option above the short one, so only the length refuses it.
  for (const ErrorCase& c : apo)
    check_errors<2>(
        c, [](auto&&... a) { return indicators::apo::indicator(a...); },
        [](auto&&... a) { return ia::apo::indicator_by_assets<2>(a...); },
        [](auto&&... a) { return io::apo::indicator_by_options<2>(a...); });

  const ErrorCase ppo[] = {
      {"n = L + 1", 27, {12, 26}, OK, OK, OK},
      {"n = L", 26, {12, 26}, Short, Short, Short},
      {"too short and bad periods", 10, {26, 12}, Opt, Short, Short},
      {"long saturates", 30, {5, 1e20}, Short, Short, Short},
      {"NaN long", 30, {5, NaN}, Opt, Opt, Opt},
      {"NaN long, empty series", 0, {5, NaN}, Opt, Short, Short},
  };
  // The two NaN rows differ only in length. With 30 bars the frames report the option, with none
  // they report the missing data, because they look at lengths first. The one-series form reports
  // the option both times.
  for (const ErrorCase& c : ppo)
    check_errors<2>(
        c, [](auto&&... a) { return indicators::ppo::indicator(a...); },
        [](auto&&... a) { return ia::ppo::indicator_by_assets<2>(a...); },
        [](auto&&... a) { return io::ppo::indicator_by_options<2>(a...); });
}

TEST(MaDifference, MacdChecks) {
  // The fractional rows turn on adding before truncating: 26.6 + 9.6 = 36.2 gives 36 − 1 = 35
  // bars, whereas the separate counts 26 and 9 would ask for only 34.
  const ErrorCase macd[] = {
      {"n = L + G - 1", 34, {12, 26, 9}, OK, OK, OK},
      {"n = L + G - 2", 33, {12, 26, 9}, Short, Short, Short},
      // Fractional periods are summed before truncation: 36.2 asks 35 bars.
      {"fractional sum", 34, {12, 26.6, 9.6}, Short, Short, Short},
      {"fractional sum met", 35, {12, 26.6, 9.6}, OK, OK, OK},
      {"too short and bad periods", 10, {26, 12, 9}, Opt, Short, Short},
      {"long enough, bad periods", 40, {26, 12, 9}, Opt, Opt, Opt},
      {"signal below 1", 40, {12, 26, 0.9}, Opt, Opt, Opt},
      {"sum below 1 asks the largest count", 40, {0.5, -5, 3}, Opt, Short, Short},
      // The length rule would wrap a NaN long or signal period into the
      // largest count; a NaN period is refused as such in every form.
      {"NaN long", 40, {12, NaN, 9}, Opt, Opt, Opt},
      {"NaN signal", 40, {12, 26, NaN}, Opt, Opt, Opt},
      {"NaN short", 40, {NaN, 26, 9}, Opt, Opt, Opt},
      {"NaN short, too short", 10, {NaN, 26, 9}, Opt, Opt, Opt},
  };
  // In the batch frames a NaN is refused before the length is tested, so ten bars with a NaN short
  // period give an option error, while ten bars with merely misordered periods give a length
  // error.
  for (const ErrorCase& c : macd)
    check_errors<3>(
        c, [](auto&&... a) { return indicators::macd::indicator(a...); },
        [](auto&&... a) { return ia::macd::indicator_by_assets<2>(a...); },
        [](auto&&... a) { return io::macd::indicator_by_options<2>(a...); });
}

TEST(MaDifference, EmptyBatchLeavesTheStateAlone) {
  const Vec x = normal_walk(40, 4), none;
  auto apo = indicators::apo::indicator(in(x), {3, 8});
  auto ppo = indicators::ppo::indicator(in(x), {3, 8});
  auto macd = indicators::macd::indicator(in(x), {3, 8, 4});
  // The states are captured as text before the refused calls. Matching text afterwards shows that
  // the refusal came before any field was changed.
  const std::string before[] = {json::to_json(apo->state), json::to_json(ppo->state), json::to_json(macd->state)};
  EXPECT_EQ(apo->state.batch_indicator(in(none)).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(ppo->state.batch_indicator(in(none)).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(macd->state.batch_indicator(in(none)).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(json::to_json(apo->state), before[0]);
  EXPECT_EQ(json::to_json(ppo->state), before[1]);
  EXPECT_EQ(json::to_json(macd->state), before[2]);
}

// ---- saved state -------------------------------------------------------------

TEST(MaDifference, SavedStateForms) {
  using Apo = indicators::apo::IndicatorState;
  using Macd = indicators::macd::IndicatorState;
  // The object form takes keys in any order, skips the unknown `x` and accepts integers for
  // doubles. The array form is positional: multipliers first, then the short and long averages.
  auto object = json::from_json<Apo>(R"({"state":{"long_ema":2,"short_ema":1,"x":0},"multipliers":[[1,0],[0.5,0.5]]})");
  auto array = json::from_json<Apo>("[[[1,0],[0.5,0.5]],[1,2]]");
  ASSERT_TRUE(object.has_value());
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(json::to_json(*object), json::to_json(*array));

  const struct {
    const char* text;
    const char* message_part;
  } refused[] = {
      {R"({"multipliers":[[1,0],[0.5,0.5]]})", "missing field `state`"},
      {R"({"multipliers":[[1,0],[0.5,0.5,1]],"state":[1,2]})", "trailing characters"},
      {R"({"multipliers":[[1,0],[0.5,0.5]],"state":[[],2]})", "invalid type: sequence"},
      {"[[[1,0],[0.5,0.5]]]", "struct IndicatorState with 2 elements"},
  };
  // Only a part of each message is matched, so the surrounding wording may change without breaking
  // the test.
  for (const auto& r : refused) {
    auto got = json::from_json<Apo>(r.text);
    ASSERT_FALSE(got.has_value()) << r.text;
    EXPECT_NE(got.error().message.find(r.message_part), std::string::npos) << got.error().message;
  }
  // macd's state has a third value, the signal, so the two-element state that suits apo must be
  // refused here.
  auto macd = json::from_json<Macd>(R"({"multipliers":[[1,0],[0.5,0.5],[0.5,0.5]],"state":[8,7.5]})");
  ASSERT_FALSE(macd.has_value());
  EXPECT_NE(macd.error().message.find("struct State with 3 elements"), std::string::npos) << macd.error().message;

  // A state whose averages went NaN is written with null, read back as it
  // was, and continues like the original.
  const Vec x = {1, NaN, 3, 4};
  // The NaN at bar 1 persists even in the period 1 average, because the update multiplies the
  // previous value by 0 and NaN × 0 is still NaN.
  auto r = indicators::apo::indicator(in(x), {1, 3});
  ASSERT_TRUE(r);
  const std::string text = json::to_json(r->state);
  EXPECT_NE(text.find("null"), std::string::npos);
  auto back = json::from_json<Apo>(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  // States are compared as text because NaN is unequal to itself, so a comparison of the numbers
  // would fail even after a faithful round trip.
  EXPECT_EQ(json::to_json(*back), text);
  auto ahead = r->state.batch_indicator(in(Vec{5, 6}));
  auto again = back->batch_indicator(in(Vec{5, 6}));
  ASSERT_TRUE(ahead && again);
  test::expect_same(*ahead, *again);
  EXPECT_EQ(json::to_json(*back), json::to_json(r->state));
}

}  // namespace

}  // namespace test_ma_difference
