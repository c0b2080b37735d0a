// Average directional index and rating (adx, adxr): both against a
// restatement of Wilder's definition with its fused steps, the warm-up cells
// of every optional line, the check order of every form (NaN periods, a
// period count of 1 for adxr, saturating lengths), the lanes against the
// one-series path on awkward bars, streaming, and refused saved states.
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
#include "indicators/simd_indicators/batch.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

// Compares the output lines of adx and adxr with a second, plain computation of the same formulas,
// then uses the one-series functions as the yardstick for the other ways of calling them. The
// reference lines are indexed by bar, and a helper cuts each to the length of the output it is
// compared with. The by-asset and by-option forms must return the lines that separate calls
// return. Streaming goes through saved text, so that text must carry everything a later batch
// needs.
ORVIK_BATCH_FORMS(adx)
ORVIK_BATCH_FORMS(adxr)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_average_directional {

using namespace orvik;
using types::IndicatorError;
namespace ia = indicators::simd_indicators::by_asset;
namespace io = indicators::simd_indicators::by_option;
namespace adx = indicators::adx;
namespace adxr = indicators::adxr;

namespace {

using test::Bars;
using test::expect_same;
using test::gap_bars;
using test::NaN;
using Vec = std::vector<double>;

// Wilder's definition restated bar by bar: every line over all bars, NaN
// where a line has no value. adx holds the seed at bar 2p − 2.
struct Reference {
  // One cell per bar in each line, so index i means bar i throughout and two lines can be read at
  // the same index.
  Vec adx, dx, atr, tr;
};

// Needs p of at least 1 and a non-empty series: p - 1 is unsigned and would wrap at 0, and bar 0
// is read before the loop.
Reference reference(const Bars& b, std::uint64_t p) {
  const std::size_t n = b.high.size();
  Reference r{Vec(n, NaN), Vec(n, NaN), Vec(n, NaN), Vec(n, NaN)};
  // m1 is taken from the rounded t, not computed as 1 / p. For p = 3 the two differ in the last
  // digit, 0.33333333333333337 against 0.3333333333333333, and that difference would spread into
  // atr and adx.
  const double t = static_cast<double>(p - 1) / static_cast<double>(p), m1 = 1.0 - t;
  // A comparison with NaN is false, so the second argument wins when either one is NaN. The
  // argument order in the true range below therefore matters.
  const auto big = [](double x, double y) { return x > y ? x : y; };
  // The range sum starts with bar 0's own range, so after the seed bars it holds p terms, while
  // the two movement sums hold p - 1.
  double atr = b.high[0] - b.low[0], up_sum = 0.0, down_sum = 0.0, adx_sum = 0.0, adx = 0.0;
  for (std::size_t i = 1; i < n; ++i) {
    const double h = b.high[i], l = b.low[i], pc = b.close[i - 1];
    const double tr = big(std::fabs(l - pc), big(std::fabs(h - pc), h - l));
    double up = h - b.high[i - 1], down = b.low[i - 1] - l;
    // Only the larger movement survives: up 2 and down 1 become 2 and 0, up -1 and down 3 become 0
    // and 3. Two equal positive movements are both kept, since neither strict comparison holds.
    if (up < 0) up = 0;
    else if (up > down) down = 0;
    if (down < 0) down = 0;
    else if (down > up) up = 0;
    r.tr[i] = tr;
    if (i < p) {  // plain sums over the seed bars
      atr = atr + tr;
      up_sum = up_sum + up;
      down_sum = down_sum + down;
    } else {
      // fma rounds once where a separate product and sum round twice, so splitting these steps
      // could change the last digits.
      atr = std::fma(atr, t, tr);
      up_sum = std::fma(up_sum, t, up);
      down_sum = std::fma(down_sum, t, down);
    }
    // The first DX belongs to bar p - 1. It enters the adx seed below although the dx line starts
    // one bar later.
    if (i + 1 < p) continue;
    double dx = (std::fabs(up_sum - down_sum) * 100.0) / (down_sum + up_sum);
    // Written as a negated test so that the NaN of 0 / 0, when neither side has moved, also
    // becomes 0. With dx <= 0 the NaN would stay and spoil each later adx.
    if (!(dx > 0)) dx = 0;
    if (i >= p) {
      r.dx[i] = dx;
      // The smoothed sum is about p times the average range, so m1 scales it back.
      r.atr[i] = m1 * atr;
    }
    // Sums the DX of bars p - 1 to 2p - 2, which is p values; for p = 3 those are bars 2, 3 and 4,
    // and bar 4 gets their mean. With p = 1 this branch is never entered and adx simply equals dx,
    // because t is 0.
    if (i + 1 < 2 * p) {
      adx_sum = adx_sum + dx;
      if (i + 2 == 2 * p) r.adx[i] = adx = adx_sum / static_cast<double>(p);
    } else {
      r.adx[i] = adx = std::fma(adx, t, m1 * dx);
    }
  }
  return r;
}

// The last `len` cells of a full-length reference line.
Vec tail(std::span<const double> v, std::size_t len) {
  // len must not exceed v.size(), or the start iterator would lie before the data.
  return Vec(v.end() - static_cast<std::ptrdiff_t>(len), v.end());
}

// Four flags cover adxr's four optional lines (adx, dx, atr, tr); adx has three and is given the
// same array.
const bool kAll[] = {true, true, true, true};
const indicator_types::OptionalOutputs kAllFlags = std::span<const bool>(kAll);

}  // namespace

TEST(AverageDirectional, AdxAndAdxrFollowTheDefinition) {
  // Period 1 makes the smoothing factor 0, and 14 still leaves room in 60 bars for adxr, whose
  // first value is then at bar 39.
  for (std::uint64_t p : {1u, 2u, 3u, 5u, 14u}) {
    const Bars b = gap_bars(60, static_cast<unsigned>(p));
    const Reference r = reference(b, p);
    const auto a = adx::indicator(b.hlc(), {static_cast<double>(p)}, kAllFlags);
    ASSERT_TRUE(a.has_value()) << p;
    const std::size_t n = 60;
    // The output starts at bar 2p - 1, one bar after the seed, which is not returned. For p = 14
    // that leaves 33 values, from bar 27 to bar 59.
    expect_same(a->outputs[0], tail(r.adx, n - 2 * p + 1), "adx");
    expect_same(a->outputs[1], tail(r.dx, n - p), "dx");
    expect_same(a->outputs[2], tail(r.atr, n - p), "atr");
    expect_same(a->outputs[3], tail(r.tr, n - 1), "tr");
    if (p < 2) continue;
    const auto x = adxr::indicator(b.hlc(), {static_cast<double>(p)}, kAllFlags);
    ASSERT_TRUE(x.has_value()) << p;
    Vec rating;
    // The first rating, at bar 3p - 3, averages that bar's adx with the one p - 1 bars earlier,
    // which is the seed at bar 2p - 2. So the seed counts here although the adx line leaves it
    // out.
    for (std::size_t i = 3 * p - 3; i < n; ++i) rating.push_back((r.adx[i - (p - 1)] + r.adx[i]) * 0.5);
    expect_same(x->outputs[0], rating, "adxr");
    for (std::size_t k = 1; k < 5; ++k) expect_same(x->outputs[k], a->outputs[k - 1], "adxr optional line");
  }
}

TEST(AverageDirectional, FactorPairAndEdges) {
  const Bars b = gap_bars(6, 1);
  // This is 1 - 2.0 / 3.0 in double arithmetic; 1.0 / 3.0 would end in a different digit and fail.
  EXPECT_EQ(adx::indicator(b.hlc(), {3.0})->state.multipliers.second, 0.33333333333333337);
  // n = 2p gives one adx value; n = 3p − 2 one adxr value; selections read their flags only.
  const bool only_tr[] = {false, false, true};
  // Six bars are 2 * 3, the shortest input for period 3. The flags stand for dx, atr and tr in
  // that order, and an unselected line comes back empty while keeping its place in outputs.
  const auto a = adx::indicator(b.hlc(), {3.0}, std::span<const bool>(only_tr));
  EXPECT_EQ(a->outputs[0].size(), 1u);
  EXPECT_TRUE(a->outputs[1].empty() && a->outputs[2].empty());
  EXPECT_EQ(a->outputs[3].size(), 5u);
  const Bars c = gap_bars(7, 2);
  EXPECT_EQ(adxr::indicator(c.hlc(), {3.0})->outputs[0].size(), 1u);
  // A flat series: every movement and range 0, DX 0/0 written as 0.
  const Bars flat{.high = Vec(10, 5.0), .low = Vec(10, 5.0), .close = Vec(10, 5.0)};
  const auto f = adxr::indicator(flat.hlc(), {3.0}, kAllFlags);
  for (const auto& line : f->outputs)
    for (double v : line) EXPECT_EQ(v, 0.0);
}

TEST(AverageDirectional, CheckOrderInEveryForm) {
  const Bars b = gap_bars(20, 3);
  Bars uneven = b;
  uneven.close.pop_back();
  const Bars short_bars = gap_bars(3, 4);
  struct Case {
    const Bars* bars;
    double period;
    IndicatorError adx, adxr;       // one series
    IndicatorError adx_f, adxr_f;   // both frames: lengths before periods
  };
  // 2^63 as a period count: doubling it in 64 bits wraps to 0, and a minimum length of 0 would let
  // any input through. The expected NotEnoughData needs a length that saturates.
  const double huge = 9223372036854775808.0;
  // The two uneven rows show the order: with period 0.5 the one-series form reports the period,
  // the frames the unequal lengths. A series that is merely too short does not come first in
  // either, as the row of three bars with a NaN period shows.
  const Case cases[] = {
      {&b, 0.5, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions,
       IndicatorError::InvalidOptions},
      {&b, NaN, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions,
       IndicatorError::InvalidOptions},
      {&b, 1.5, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions,
       IndicatorError::InvalidOptions},
      {&short_bars, NaN, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions,
       IndicatorError::InvalidOptions, IndicatorError::InvalidOptions},
      {&short_bars, 5.0, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData,
       IndicatorError::NotEnoughData},
      {&b, huge, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData, IndicatorError::NotEnoughData,
       IndicatorError::NotEnoughData},
      {&uneven, 2.0, IndicatorError::InvalidInputs, IndicatorError::InvalidInputs, IndicatorError::InvalidInputs,
       IndicatorError::InvalidInputs},
      {&uneven, 0.5, IndicatorError::InvalidOptions, IndicatorError::InvalidOptions, IndicatorError::InvalidInputs,
       IndicatorError::InvalidInputs},
  };
  for (const Case& c : cases) {
    const std::array<double, 1> o{c.period};
    const auto in = c.bars->hlc();
    // adx accepts a period count of 1; adxr does not.
    const bool adx_ok = c.period == 1.5 && c.bars == &b;
    if (adx_ok) {
      EXPECT_TRUE(adx::indicator(in, o).has_value());
      EXPECT_TRUE((ia::adx::indicator_by_assets<2>({in, in}, o).has_value()));
    } else {
      EXPECT_EQ(adx::indicator(in, o).error(), c.adx) << c.period;
      EXPECT_EQ((ia::adx::indicator_by_assets<2>({in, in}, o).error()), c.adx_f) << c.period;
      EXPECT_EQ((io::adx::indicator_by_options<2>(in, {o, o}).error()), c.adx_f) << c.period;
    }
    EXPECT_EQ(adxr::indicator(in, o).error(), c.adxr) << c.period;
    EXPECT_EQ((ia::adxr::indicator_by_assets<2>({in, in}, o).error()), c.adxr_f) << c.period;
    EXPECT_EQ((io::adxr::indicator_by_options<2>(in, {o, o}).error()), c.adxr_f) << c.period;
  }
  EXPECT_EQ(adx::min_data(14), 28u);
  EXPECT_EQ(adxr::min_data(14), 40u);
}

// The lanes run the one-series step, so NaN and inverted bars give the
// one-series values bit for bit, in every lane group the engine forms.
TEST(AverageDirectional, LanesEqualTheOneSeriesPath) {
  std::array<Bars, 4> assets;
  // Lengths 50, 57, 64 and 71, so the lanes run out of bars at different points.
  for (unsigned i = 0; i < 4; ++i) assets[i] = gap_bars(50 + 7 * i, 10 + i);
  // For period 5 the first rating is at bar 12, so both awkward bars fall after the warm-up of
  // their lanes.
  assets[1].high[40] = NaN;
  assets[2].high[35] = assets[2].low[35] - 2.0;  // high below low
  std::array<indicator_types::Inputs<3>, 4> in;
  for (unsigned i = 0; i < 4; ++i) in[i] = assets[i].hlc();

  const auto ba = ia::adx::indicator_by_assets<4>(in, {5.0}, kAllFlags);
  const auto bx = ia::adxr::indicator_by_assets<4>(in, {5.0}, kAllFlags);
  ASSERT_TRUE(ba.has_value() && bx.has_value());
  for (unsigned i = 0; i < 4; ++i) {
    const auto a = adx::indicator(in[i], {5.0}, kAllFlags);
    const auto x = adxr::indicator(in[i], {5.0}, kAllFlags);
    for (std::size_t k = 0; k < 4; ++k) expect_same(ba->outputs[i][k], a->outputs[k], "adx asset line");
    for (std::size_t k = 0; k < 5; ++k) expect_same(bx->outputs[i][k], x->outputs[k], "adxr asset line");
    // Comparing the written text covers each field the state saves, not just the output lines.
    EXPECT_EQ(json::to_json(ba->states[i]), json::to_json(a->state));
    EXPECT_EQ(json::to_json(bx->states[i]), json::to_json(x->state));
  }

  // Period 14 appears twice and the periods are unsorted, so results must come back in the order
  // of the sets. The longest, 20, has its first rating at bar 57, before the altered bars 60 and
  // 62.
  const std::array<std::array<double, 1>, 4> sets{{{14.0}, {5.0}, {14.0}, {20.0}}};
  const Bars& one = assets[3];  // 71 bars, NaN-free
  Bars odd = one;
  odd.high[60] = NaN;
  odd.high[62] = odd.low[62] - 1.0;
  const auto oa = io::adx::indicator_by_options<4>(odd.hlc(), sets, kAllFlags);
  const auto ox = io::adxr::indicator_by_options<4>(odd.hlc(), sets, kAllFlags);
  ASSERT_TRUE(oa.has_value() && ox.has_value());
  for (unsigned i = 0; i < 4; ++i) {
    const auto a = adx::indicator(odd.hlc(), sets[i], kAllFlags);
    const auto x = adxr::indicator(odd.hlc(), sets[i], kAllFlags);
    for (std::size_t k = 0; k < 4; ++k) expect_same(oa->outputs[i][k], a->outputs[k], "adx set line");
    for (std::size_t k = 0; k < 5; ++k) expect_same(ox->outputs[i][k], x->outputs[k], "adxr set line");
    EXPECT_EQ(json::to_json(ox->states[i]), json::to_json(x->state));
  }
}

TEST(AverageDirectional, StreamingContinuesTheWholeCall) {
  const Bars b = gap_bars(60, 7);
  const auto whole = adxr::indicator(b.hlc(), {6.0}, kAllFlags);
  // Period 6 needs 16 bars for adxr, so the first 20 complete the warm-up and each of the
  // remaining 40 yields one value per line.
  const Bars head = b.slice(0, 20);
  auto part = adxr::indicator(head.hlc(), {6.0}, kAllFlags);
  const auto rest = indicator_types::Inputs<3>{std::span<const double>(b.high).subspan(20),
                                               std::span<const double>(b.low).subspan(20),
                                               std::span<const double>(b.close).subspan(20)};
  auto restored = json::from_json<adxr::IndicatorState>(json::to_json(part->state));
  ASSERT_TRUE(restored.has_value());
  // Advances restored in place, which is why its text can be compared with the state of the whole
  // call afterwards.
  const auto more = restored->batch_indicator(rest, kAllFlags);
  ASSERT_TRUE(more.has_value());
  expect_same(more->at(0), tail(whole->outputs[0], 40), "adxr continued");
  expect_same(more->at(1), tail(whole->outputs[1], 40), "adx continued");
  EXPECT_EQ(json::to_json(*restored), json::to_json(whole->state));
  const indicator_types::Inputs<3> none{};
  EXPECT_EQ(part->state.batch_indicator(none).error(), IndicatorError::NotEnoughData);
}

TEST(AverageDirectional, BrokenRingsAreRefusedOnReading) {
  const Bars b = gap_bars(30, 8);
  const std::string good = json::to_json(adxr::indicator(b.hlc(), {4.0})->state);
  ASSERT_TRUE(json::from_json<adxr::IndicatorState>(good).has_value());
  // Replaces the first occurrence only. If the text is absent, replace at npos throws
  // std::out_of_range, so a renamed field cannot go unnoticed.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // Period 4 keeps p - 1 = 3 earlier adx values, so the valid indices are 0 to 2. The altered
  // texts are still well-formed JSON, so the refusal has to come from checking the values.
  for (const std::string& bad : {with("\"index\":0", "\"index\":3"), with("\"capacity\":3", "\"capacity\":0"),
                                 with("\"capacity\":3", "\"capacity\":5")})
    EXPECT_FALSE(json::from_json<adxr::IndicatorState>(bad).has_value()) << bad;
}

}  // namespace test_average_directional
