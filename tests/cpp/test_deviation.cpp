// Standard deviation, Bollinger Bands and volatility: worked values, the two
// seedings and where the lanes may differ from the one-series path because of
// them, the shared return ring of the volatility option lanes, a value far
// larger than the rest of its window leaving it, refused periods (NaN
// included) and refused saved states.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/stddev.hpp"
#include "indicators/stillness.hpp"
#include "indicators/volatility.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(bbands)
ORVIK_BATCH_FORMS(stddev)
ORVIK_BATCH_FORMS(volatility)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_deviation {

namespace {

namespace stddev = orvik::indicators::stddev;
namespace bbands = orvik::indicators::bbands;
namespace volatility = orvik::indicators::volatility;
namespace simd = orvik::indicators::simd_indicators;
using orvik::indicator_types::Inputs;
using orvik::indicator_types::OptionalOutputs;
using orvik::types::IndicatorError;
using orvik::test::EPS;
using orvik::test::in;
using orvik::test::Inf;
using orvik::test::NaN;
using orvik::test::walk;

using Series = std::vector<double>;

const bool kTrue[] = {true};
const OptionalOutputs kWithSma = std::span<const bool>(kTrue);

template <class T>
std::string json_of(const T& v) {
  return orvik::json::to_json(v);
}

// ---- stddev ----------------------------------------------------------------

TEST(Stddev, WorkedValuesAndFinalState) {
  const Series x = {1, 2, 3, 4, 5};
  auto r = stddev::indicator(in(x), {3.0}, kWithSma);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0], (Series{0.8164965809277257, 0.8164965809277255}));
  EXPECT_EQ(r->outputs[1], (Series{3.0, 4.0}));
  EXPECT_EQ(json_of(r->state),
            R"({"real":[3.0,4.0,5.0],"state":{"sum":12.0,"sum_sq":50.0,"watch":{"peak":8.0,"quiet":0,"since":0}},"period":3,)"
            R"("multiplier":0.3333333333333333})");
}

TEST(Stddev, StreamingInPiecesEqualsOneCall) {
  const Series x = {10.3, 10.6, 10.8, 10.7, 11.0, 11.2, 11.1, 11.3, 11.5, 11.4};
  auto whole = stddev::indicator(in(x), {5.0}, kWithSma);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->outputs[0], (Series{0.21540659228546102, 0.18547236990993812, 0.2059126028197443,
                                       0.17204650534096147, 0.14142135623749133}));
  EXPECT_EQ(whole->outputs[1], (Series{10.86, 10.96, 11.06, 11.219999999999999, 11.299999999999999}));

  const Series head(x.begin(), x.begin() + 6), tail(x.begin() + 6, x.end());
  auto part = stddev::indicator(in(head), {5.0}, kWithSma);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->state.batch_indicator(in(Series{})).error(), IndicatorError::NotEnoughData);
  auto more = part->state.batch_indicator(in(tail), kWithSma);
  ASSERT_TRUE(more);
  Series joined = orvik::test::vec(part->outputs[0]);
  joined.insert(joined.end(), (*more)[0].begin(), (*more)[0].end());
  EXPECT_EQ(joined, whole->outputs[0]);
  EXPECT_EQ(json_of(part->state), json_of(whole->state));
}

TEST(Stddev, StillWindowsHaveNoDeviation) {
  // A window holding one value throughout has the deviation 0, not a floor.
  for (const Series& x : {Series{2, 2, 2, 2}, Series(8, 7.0), Series(8, 0.0), Series(8, 1.1)}) {
    auto r = stddev::indicator(in(x), {2.0});
    ASSERT_TRUE(r);
    for (double d : r->outputs[0]) EXPECT_EQ(d, 0.0);
  }
  auto one = stddev::indicator(in(walk(50, 3)), {1.0});  // every window of one value is still
  ASSERT_TRUE(one);
  for (double d : one->outputs[0]) EXPECT_EQ(d, 0.0);

  // After 300 noisy bars the sums carry residue: a still window's variance
  // from them is some ulps of the sum of squares, and another on the asset
  // path, which seeds with rounded squares. Every path gives 0 once the
  // window is still, and the bar before it, whose window holds one move,
  // keeps the root of its sums.
  Series x = walk(300, 3);
  x.insert(x.end(), 8, x.back());
  const Series other = walk(320, 4);
  auto whole = stddev::indicator(in(x), {5.0});
  auto assets = simd::by_asset::stddev::indicator_by_assets<2>({in(other), in(x)}, {5.0});
  auto options = simd::by_option::stddev::indicator_by_options<2>(in(x), {{{3.0}, {5.0}}});
  ASSERT_TRUE(whole && assets && options);
  const std::size_t n = whole->outputs[0].size();
  for (const Series& d : {orvik::test::vec(whole->outputs[0]), orvik::test::vec(assets->outputs[1][0]),
                          orvik::test::vec(options->outputs[1][0])}) {
    ASSERT_EQ(d.size(), n);
    for (std::size_t i = n - 5; i < n; ++i) EXPECT_EQ(d[i], 0.0) << i;
    EXPECT_GT(d[n - 6], 1e-4);
  }
  // Streaming from a state saved on the still stretch.
  auto head = stddev::indicator(in(Series(x.begin(), x.end() - 3)), {5.0});
  ASSERT_TRUE(head);
  EXPECT_EQ(orvik::test::vec((*head->state.batch_indicator(in(Series(3, x.back()))))[0]), Series(3, 0.0));

  // No floor: the deviation of a series times 2^-60 is the deviation times
  // 2^-60, far below the machine epsilon.
  Series tiny = walk(40, 5);
  for (double& v : tiny) v = std::ldexp(v, -60);
  auto big = stddev::indicator(in(walk(40, 5)), {5.0}), small = stddev::indicator(in(tiny), {5.0});
  ASSERT_TRUE(big && small);
  for (std::size_t i = 0; i < big->outputs[0].size(); ++i)
    EXPECT_EQ(small->outputs[0][i], std::ldexp(big->outputs[0][i], -60));

  // A NaN makes the sums NaN for good: the deviation is NaN from then on, as
  // the mean is.
  Series gap = walk(20, 6);
  gap[8] = NaN;
  auto broken = stddev::indicator(in(gap), {3.0}, kWithSma);
  ASSERT_TRUE(broken);
  for (std::size_t i = 0; i < broken->outputs[0].size(); ++i) {
    EXPECT_EQ(std::isnan(broken->outputs[0][i]), i + 3 >= 8) << i;
    EXPECT_EQ(std::isnan(broken->outputs[1][i]), i + 3 >= 8) << i;
  }
}

TEST(Stddev, PeriodsAndLengths) {
  const Series x = walk(12, 1);
  struct Case {
    double period;
    std::size_t length;
    std::optional<IndicatorError> error;
    std::size_t outputs;
  };
  const Case cases[] = {
      {0.5, 12, IndicatorError::InvalidOptions, 0},
      {NaN, 12, IndicatorError::InvalidOptions, 0},  // would otherwise run as period 0
      {1e300, 12, IndicatorError::NotEnoughData, 0},
      {Inf, 12, IndicatorError::NotEnoughData, 0},
      {4.0, 4, IndicatorError::NotEnoughData, 0},
      {4.0, 5, std::nullopt, 1},
      {1.9, 12, std::nullopt, 11},
  };
  for (const Case& c : cases) {
    const Series s(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(c.length));
    auto r = stddev::indicator(in(s), {c.period});
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error) << c.period;
    } else {
      ASSERT_TRUE(r) << c.period;
      EXPECT_EQ(r->outputs[0].size(), c.outputs);
    }
  }
}

TEST(Stddev, OnlyTheFirstFlagSelectsTheMean) {
  const Series x = walk(20, 2);
  const bool t_f[] = {true, false}, f_t[] = {false, true};
  const std::pair<OptionalOutputs, bool> cases[] = {
      {std::nullopt, false},
      {std::span<const bool>(), false},
      {std::span<const bool>(f_t), false},
      {std::span<const bool>(t_f), true},
  };
  for (const auto& [flags, with] : cases) {
    auto r = stddev::indicator(in(x), {4.0}, flags);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outputs[1].size(), with ? r->outputs[0].size() : 0u);
  }
}

TEST(Stddev, SavedStateReaderAndChecks) {
  using stddev::IndicatorState;
  auto ok = orvik::json::from_json<IndicatorState>(
      R"({"period":2,"extra":[1],"multiplier":0.5,"state":[3,5],"real":[1,2]})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->period, 2u);
  EXPECT_EQ(ok->state.sum_sq, 5.0);
  EXPECT_TRUE(orvik::json::from_json<IndicatorState>(R"([[1,2],{"sum":3,"sum_sq":5},2,0.5])"));

  const std::pair<const char*, const char*> refused[] = {
      {R"({"state":{"sum":3,"sum_sq":5},"period":2,"multiplier":0.5})", "missing field `real` at line 1 column"},
      {R"({"real":[1,2],"real":[1,2],"state":{"sum":3,"sum_sq":5},"period":2,"multiplier":0.5})",
       "duplicate field `real`"},
      {R"([[1,2],{"sum":3,"sum_sq":5},2])", "invalid length 3, expected struct IndicatorState with 4 elements"},
      {R"({"real":[1,2],"state":[3],"period":2,"multiplier":0.5})", "invalid length 1, expected struct State with 3 elements"},
      // Windows the streaming step cannot pair bars with.
      {R"({"real":[1],"state":{"sum":3,"sum_sq":5},"period":2,"multiplier":0.5})", "invalid state: `real` holds 1"},
      {R"({"real":[],"state":{"sum":0,"sum_sq":0},"period":0,"multiplier":0.5})", "invalid state: `period`"},
  };
  for (const auto& [text, message] : refused) {
    auto r = orvik::json::from_json<IndicatorState>(text);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message.find(message), std::string::npos) << r.error().message;
  }
}

// ---- stddev lanes ----------------------------------------------------------

TEST(StddevLanes, TheTwoSeedingsDifferInSumSq) {
  // The multi-asset lanes seed with rounded squares (init_rounded from +0.0),
  // the one-series path fuses them.
  const Series x = {1.1, 2.2, 3.3};
  const stddev::State lanes = stddev::State::init_rounded(x);
  EXPECT_EQ(lanes.sum, 6.6);
  EXPECT_EQ(lanes.sum_sq, 16.939999999999998);
  EXPECT_EQ(stddev::State::init_state(x).sum_sq, 16.94);
  EXPECT_EQ(stddev::State::init_rounded(x).sum_sq, 16.939999999999998);
  // Bollinger Bands seed from -0.0: only a window of negative zeros shows it.
  const Series negative_zeros(3, -0.0);
  EXPECT_TRUE(std::signbit(stddev::State::init_rounded(negative_zeros, -0.0).sum));
  EXPECT_FALSE(std::signbit(stddev::State::init_rounded(Series(3, 0.0), -0.0).sum));
  const stddev::State empty = stddev::State::init_rounded(Series{});
  EXPECT_EQ(empty.sum, 0.0);
  EXPECT_FALSE(std::signbit(empty.sum_sq));
}

TEST(StddevLanes, AssetsSeedWithRoundedSquares) {
  // The documented difference from the one-series path: 16.939999999999998
  // seeded here, 16.94 there. A window of three is summed afresh at every
  // bar, its first bar too, so its value is the one-series one.
  const Series a = {1.1, 2.2, 3.3, 5.5}, b = walk(30, 4);
  auto r = simd::by_asset::stddev::indicator_by_assets<2>({in(a), in(b)}, {3.0}, kWithSma);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][0], (Series{1.3719410418171125}));
  EXPECT_EQ(r->outputs[0][1], (Series{3.6666666666666665}));
  auto single = stddev::indicator(in(a), {3.0}, kWithSma);
  EXPECT_EQ(single->outputs[0], (Series{1.3719410418171125}));
  EXPECT_EQ(single->outputs[1], r->outputs[0][1]);
}

TEST(StddevLanes, AnAssetsResultsDoNotDependOnItsNeighbours) {
  std::vector<Series> data;
  for (unsigned i = 0; i < 16; ++i) data.push_back(walk(40 - 2 * i, i));
  std::array<Inputs<1>, 16> sixteen;
  for (std::size_t i = 0; i < 16; ++i) sixteen[i] = in(data[i]);
  auto all = simd::by_asset::stddev::indicator_by_assets<16>(sixteen, {5.0}, kWithSma);
  ASSERT_TRUE(all);
  for (std::size_t i = 0; i + 1 < 16; i += 2) {
    auto pair = simd::by_asset::stddev::indicator_by_assets<2>({in(data[i + 1]), in(data[i])}, {5.0}, kWithSma);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->outputs[1], all->outputs[i]);
    EXPECT_EQ(pair->outputs[0], all->outputs[i + 1]);
    EXPECT_EQ(json_of(pair->states[1]), json_of(all->states[i]));
    EXPECT_EQ(all->outputs[i][0].size(), data[i].size() - 5);
  }
}

TEST(StddevLanes, AssetFrameChecksLengthsBeforeThePeriod) {
  const Series ok = walk(10, 1), short3 = {1, 2, 3};
  using simd::by_asset::stddev::indicator_by_assets;
  EXPECT_EQ(indicator_by_assets<2>({in(ok), in(short3)}, {3.0}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({in(ok), in(Series{})}, {0.5}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({in(ok), in(short3)}, {0.5}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(ok), in(short3)}, {NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(ok), in(ok)}, {1e20}).error(), IndicatorError::NotEnoughData);
}

TEST(StddevLanes, OptionSetsEqualTheOneSeriesPathBitForBit) {
  const Series x = walk(100, 9);
  std::array<std::array<double, 1>, 4> sets = {{{20.0}, {5.0}, {10.0}, {5.0}}};
  auto r = simd::by_option::stddev::indicator_by_options<4>(in(x), sets, kWithSma);
  ASSERT_TRUE(r);
  const std::size_t cells[] = {80, 95, 90, 95};
  for (std::size_t i = 0; i < 4; ++i) {
    auto single = stddev::indicator(in(x), sets[i], kWithSma);
    EXPECT_EQ(r->outputs[i], single->outputs);
    EXPECT_EQ(r->outputs[i][0].size(), cells[i]);
    EXPECT_EQ(json_of(r->states[i]), json_of(single->state));
  }
  auto truncated = simd::by_option::stddev::indicator_by_options<2>(in(x), {{{2.9}, {3.0}}});
  EXPECT_EQ(truncated->states[0].period, 2u);
  EXPECT_EQ(truncated->states[0].multiplier, 0.5);
  EXPECT_TRUE(truncated->outputs[0][1].empty());
}

TEST(StddevLanes, OptionFrameChecksTheLengthBeforeAnyPeriod) {
  const Series x = walk(21, 2);
  using simd::by_option::stddev::indicator_by_options;
  EXPECT_TRUE(indicator_by_options<2>(in(x), {{{20.0}, {3.0}}}));
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{21.0}, {0.5}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{3.0}, {1e300}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{20.0}, {0.5}}}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{3.0}, {NaN}}}).error(), IndicatorError::InvalidOptions);
}

// ---- bbands ----------------------------------------------------------------

TEST(Bbands, BandsAreFusedAroundTheMean) {
  const Series x = walk(30, 5);
  auto r = bbands::indicator(in(x), {6.0, 2.5});
  ASSERT_TRUE(r);
  auto sd = stddev::indicator(in(x), {6.0}, kWithSma);
  for (std::size_t i = 0; i < r->outputs[0].size(); ++i) {
    const double mean = r->outputs[1][i];
    EXPECT_EQ(mean, sd->outputs[1][i]);
    // The two seedings may leave the deviations a last bit apart; the band
    // is one rounding from the deviation this calculation carries.
    const double dev = (r->outputs[2][i] - mean) / 2.5;
    EXPECT_NEAR(dev, sd->outputs[0][i], 1e-9);
  }
  // A still window: all three bands at its value.
  for (const double v : {0.0, 100.1, std::ldexp(100.1, -40)}) {
    auto still = bbands::indicator(in(Series(5, v)), {3.0, 2.0});
    ASSERT_TRUE(still);
    for (const auto& band : still->outputs) EXPECT_EQ(orvik::test::vec(band), Series(2, still->outputs[1][0]));
  }
}

TEST(Bbands, OptionsAndLengths) {
  const Series x = walk(21, 6);
  struct Case {
    double period, std_dev;
    std::size_t length;
    std::optional<IndicatorError> error;
  };
  const Case cases[] = {
      {0.5, 2.0, 21, IndicatorError::InvalidOptions},  {20.0, 0.0, 21, IndicatorError::InvalidOptions},
      {NaN, 2.0, 21, IndicatorError::InvalidOptions}, {20.0, 2.0, 20, IndicatorError::NotEnoughData},
      {Inf, 2.0, 21, IndicatorError::NotEnoughData},
      {20.0, NaN, 21, IndicatorError::InvalidOptions}, {20.0, NaN, 20, IndicatorError::InvalidOptions},
      {20.0, 2.0, 21, std::nullopt},                   {1.5, 2.0, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    const Series s(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(c.length));
    auto r = bbands::indicator(in(s), {c.period, c.std_dev});
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error) << c.period << " " << c.std_dev;
    } else {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->outputs[2].size(), 1u);
    }
  }
}

TEST(Bbands, StreamingAndSavedState) {
  const Series x = walk(40, 7);
  auto whole = bbands::indicator(in(x), {10.0, 2.0});
  auto part = bbands::indicator(in(Series(x.begin(), x.begin() + 17)), {10.0, 2.0});
  auto more = part->state.batch_indicator(in(Series(x.begin() + 17, x.end())));
  ASSERT_TRUE(more);
  for (std::size_t k = 0; k < 3; ++k) {
    Series joined = orvik::test::vec(part->outputs[k]);
    joined.insert(joined.end(), (*more)[k].begin(), (*more)[k].end());
    EXPECT_EQ(joined, whole->outputs[k]);
  }
  const std::string saved = json_of(whole->state);
  EXPECT_EQ(json_of(*orvik::json::from_json<bbands::IndicatorState>(saved)), saved);
  auto missing = orvik::json::from_json<bbands::IndicatorState>(
      R"({"real":[1,2],"state":{"sum":3,"sum_sq":5},"period":2,"multiplier":0.5})");
  EXPECT_NE(missing.error().message.find("missing field `std_dev`"), std::string::npos);
  auto short_window = orvik::json::from_json<bbands::IndicatorState>(
      R"({"real":[1,2],"state":{"sum":3,"sum_sq":5},"period":3,"multiplier":0.5,"std_dev":2})");
  EXPECT_NE(short_window.error().message.find("invalid state: `real` holds 2"), std::string::npos);
}

TEST(BbandsLanes, AssetsEqualTheOneSeriesPathBitForBit) {
  std::vector<Series> data;
  for (unsigned i = 0; i < 16; ++i) data.push_back(walk(30 + 3 * i, 20 + i));
  data[3] = {1.1, 2.2, 3.3, 5.5, 4.0, 1.0};
  std::array<Inputs<1>, 16> sixteen;
  for (std::size_t i = 0; i < 16; ++i) sixteen[i] = in(data[i]);
  auto all = simd::by_asset::bbands::indicator_by_assets<16>(sixteen, {3.0, 2.0});
  auto four = simd::by_asset::bbands::indicator_by_assets<4>({sixteen[0], sixteen[1], sixteen[2], sixteen[3]},
                                                             {3.0, 2.0});
  ASSERT_TRUE(all && four);
  for (std::size_t i = 0; i < 16; ++i) {
    auto single = bbands::indicator(in(data[i]), {3.0, 2.0});
    EXPECT_EQ(all->outputs[i], single->outputs) << i;
    EXPECT_EQ(json_of(all->states[i]), json_of(single->state)) << i;
    if (i < 4) {
      EXPECT_EQ(four->outputs[i], single->outputs);
    }
  }
  using simd::by_asset::bbands::indicator_by_assets;
  EXPECT_EQ(indicator_by_assets<2>({sixteen[0], in(Series{1, 2, 3})}, {3.0, -1.0}).error(),
            IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({sixteen[0], sixteen[1]}, {3.0, 0.0}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({sixteen[0], sixteen[1]}, {NaN, 2.0}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({sixteen[0], sixteen[1]}, {3.0, NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({sixteen[0], in(Series{1, 2, 3})}, {3.0, NaN}).error(),
            IndicatorError::NotEnoughData);
  using simd::by_option::bbands::indicator_by_options;
  EXPECT_EQ(indicator_by_options<2>(sixteen[0], {{{3.0, 2.0}, {2.0, NaN}}}).error(), IndicatorError::InvalidOptions);
}

TEST(BbandsLanes, OptionSetsSeedWithFusedSquares) {
  const Series x = {1.1, 2.2, 3.3, 5.5, 4.0, 6.5, 2.0};
  auto r = simd::by_option::bbands::indicator_by_options<2>(in(x), {{{3.0, 2.0}, {2.0, 1.0}}});
  ASSERT_TRUE(r);
  // Seeded at 16.94 where the one-series calculation seeds 16.939999999999998.
  stddev::State lane = stddev::State::init_state(std::span<const double>(x).first(3));
  EXPECT_EQ(lane.sum_sq, 16.94);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::array<double, 2> set = i == 0 ? std::array<double, 2>{3.0, 2.0} : std::array<double, 2>{2.0, 1.0};
    auto single = bbands::indicator(in(x), set);
    EXPECT_EQ(r->outputs[i][1], single->outputs[1]);
    for (std::size_t j = 0; j < single->outputs[0].size(); ++j) {
      EXPECT_NEAR(r->outputs[i][0][j], single->outputs[0][j], 1e-12);
      EXPECT_NEAR(r->outputs[i][2][j], single->outputs[2][j], 1e-12);
    }
  }
  using simd::by_option::bbands::indicator_by_options;
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{7.0, 2.0}, {3.0, 0.0}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{6.0, 2.0}, {3.0, 0.0}}}).error(), IndicatorError::InvalidOptions);
}

// ---- volatility ------------------------------------------------------------

TEST(Volatility, WorkedValuesAndState) {
  const Series x = {100, 110, 99, 108.9, 98.01};
  auto r = volatility::indicator(in(x), {2.0});
  ASSERT_TRUE(r);
  // Two returns, summed afresh at every bar: the state's sums are the last
  // window's own.
  EXPECT_EQ(r->outputs[0], (Series{1.5874507866387548, 1.587450786638755}));
  EXPECT_EQ(json_of(r->state),
            R"({"state":{"buffer":{"vals":[0.10000000000000006,-0.1],"index":0,"capacity":2,"count":2,"prev_idx":1},)"
            R"("stddev_state":{"sum":5.551115123125783e-17,"sum_sq":0.020000000000000014,"watch":{"peak":0.125,"quiet":0,"since":0}},"prev_real":98.01},)"
            R"("multiplier":0.5})");
  auto three = volatility::indicator(in(Series{10, 11, 12, 11, 13, 12.5}), {3.0});
  EXPECT_EQ(three->outputs[0], (Series{1.7464380646568254, 1.8394496067038173}));

  auto part = volatility::indicator(in(Series(x.begin(), x.begin() + 4)), {2.0});
  EXPECT_EQ(part->outputs[0], (Series{1.5874507866387548}));
  EXPECT_EQ((*part->state.batch_indicator(in(Series{98.01})))[0], (Series{1.587450786638755}));
  EXPECT_EQ(json_of(part->state), json_of(r->state));
}

TEST(Volatility, StillReturnsAndBrokenSeries) {
  // A still price: returns of 0 throughout, no volatility.
  auto flat = volatility::indicator(in(Series(9, 50.0)), {3.0});
  ASSERT_TRUE(flat);
  for (double v : flat->outputs[0]) EXPECT_EQ(v, 0.0);
  // Returns equal throughout without a still price: doubling every bar,
  // each return is exactly 1.
  auto growth = volatility::indicator(in(Series{100, 200, 400, 800, 1600, 3200}), {3.0});
  ASSERT_TRUE(growth);
  EXPECT_EQ(growth->outputs[0], (Series{0.0, 0.0}));
  // A zero price: a finite return into it, then non-finite sums for good.
  auto zero = volatility::indicator(in(Series{10, 11, 12, 11, 0, 12.5, 13, 12}), {3.0});
  ASSERT_TRUE(zero);
  EXPECT_GT(zero->outputs[0][0], 0.0);
  for (std::size_t i = 1; i < zero->outputs[0].size(); ++i) EXPECT_TRUE(std::isnan(zero->outputs[0][i])) << i;
  // A still stretch after moving bars, on every path and streamed.
  Series x = walk(200, 7);
  x.insert(x.end(), 6, x.back());
  auto whole = volatility::indicator(in(x), {4.0});
  auto assets = simd::by_asset::volatility::indicator_by_assets<2>({in(walk(230, 8)), in(x)}, {4.0});
  auto options = simd::by_option::volatility::indicator_by_options<2>(in(x), {{{9.0}, {4.0}}});
  auto head = volatility::indicator(in(Series(x.begin(), x.end() - 4)), {4.0});
  ASSERT_TRUE(whole && assets && options && head);
  const Series tail = orvik::test::vec((*head->state.batch_indicator(in(Series(4, x.back()))))[0]);
  const std::size_t n = whole->outputs[0].size();
  for (const Series& v : {orvik::test::vec(whole->outputs[0]), orvik::test::vec(assets->outputs[1][0]),
                          orvik::test::vec(options->outputs[1][0])}) {
    ASSERT_EQ(v.size(), n);
    EXPECT_EQ(Series(v.end() - 3, v.end()), Series(3, 0.0));
    EXPECT_GT(v[n - 4], 1e-4);
  }
  EXPECT_EQ(Series(tail.begin() + 1, tail.end()), Series(3, 0.0));
  EXPECT_GT(tail[0], 1e-4);
}

TEST(Volatility, PeriodsAndLengths) {
  const Series x = walk(6, 3);
  struct Case {
    double period;
    std::size_t length;
    std::optional<IndicatorError> error;
  };
  const Case cases[] = {
      {0.5, 6, IndicatorError::InvalidOptions},   {-3.0, 6, IndicatorError::InvalidOptions},
      {NaN, 6, IndicatorError::InvalidOptions},  // would otherwise build a ring without slots
      {1e300, 6, IndicatorError::NotEnoughData},  {2.7, 3, IndicatorError::NotEnoughData},
      {2.7, 4, std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = volatility::indicator(in(Series(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(c.length))),
                                   {c.period});
    if (c.error) EXPECT_EQ(r.error(), *c.error) << c.period;
    else EXPECT_EQ(r->outputs[0].size(), 1u);
  }
}

TEST(Volatility, SavedRingMustBeAFullRing) {
  const std::string good =
      R"({"state":{"buffer":{"vals":[0.1,-0.1],"index":1,"capacity":2,"count":2,"prev_idx":0},)"
      R"("stddev_state":{"sum":0,"sum_sq":0.02},"prev_real":98},"multiplier":0.5})";
  EXPECT_TRUE(orvik::json::from_json<volatility::IndicatorState>(good));
  const std::pair<std::string, std::string> broken[] = {
      {R"("count":2)", R"("count":1)"},                                   // not full
      {R"("vals":[0.1,-0.1])", R"("vals":[0.1,-0.1,0.1,-0.1])"},          // mirror layout
      {R"("index":1)", R"("index":2)"},                                   // outside the ring
      {R"("vals":[0.1,-0.1],"index":1,"capacity":2,"count":2)", R"("vals":[],"index":0,"capacity":0,"count":0)"},
  };
  for (const auto& [from, to] : broken) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    EXPECT_FALSE(orvik::json::from_json<volatility::IndicatorState>(text)) << text;
  }
  auto array_buffer = orvik::json::from_json<volatility::IndicatorState>(
      R"({"state":{"buffer":[[0.1,-0.1],1,2,2,0],"stddev_state":[0,0.02],"prev_real":98},"multiplier":0.5})");
  EXPECT_NE(array_buffer.error().message.find("expected a Buffer struct"), std::string::npos);
}

TEST(VolatilityLanes, AssetsOfDifferentLengthsEqualTheOneSeriesPath) {
  const Series a = {100, 110, 99, 108.9, 98.01}, b = {10, 11, 12, 11, 13, 12.5};
  auto r = simd::by_asset::volatility::indicator_by_assets<2>({in(a), in(b)}, {2.0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][0], (Series{1.5874507866387548, 1.587450786638755}));
  EXPECT_EQ(r->outputs[1][0], (Series{1.3830063671473989, 2.1045749065286516, 1.7484160761930339}));
  EXPECT_EQ(json_of(r->states[0]), json_of(volatility::indicator(in(a), {2.0})->state));
  // Asset 1 ran in two runs: the same window in another rotation.
  const auto& ring = r->states[1].state.buffer;
  EXPECT_EQ(ring.vals, (Series{0.18181818181818182, -0.038461538461538464}));
  EXPECT_EQ(ring.index, 0u);
  EXPECT_EQ(ring.prev_idx, 1u);
  auto single = volatility::indicator(in(b), {2.0});
  EXPECT_EQ(single->state.state.buffer.vals, (Series{-0.038461538461538464, 0.18181818181818182}));
  EXPECT_EQ(json_of(r->states[1].state.stddev_state), json_of(single->state.state.stddev_state));
  const Series more = {13.0, 12.0, 12.5};
  EXPECT_EQ(r->states[1].batch_indicator(in(more)), single->state.batch_indicator(in(more)));

  std::vector<Series> data;
  std::array<Inputs<1>, 16> sixteen;
  for (unsigned i = 0; i < 16; ++i) data.push_back(walk(20 + (i * 7) % 11, 40 + i));
  for (std::size_t i = 0; i < 16; ++i) sixteen[i] = in(data[i]);
  auto all = simd::by_asset::volatility::indicator_by_assets<16>(sixteen, {4.0});
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(all->outputs[i], volatility::indicator(in(data[i]), {4.0})->outputs);
}

TEST(VolatilityLanes, AssetFrameChecksLengthsBeforeThePeriod) {
  const Series ok = walk(10, 1), one = {5.0};
  using simd::by_asset::volatility::indicator_by_assets;
  EXPECT_EQ(indicator_by_assets<2>({in(ok), in(one)}, {0.5}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_assets<2>({in(ok), in(Series{1, 2})}, {0.5}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(ok), in(Series{1, 2})}, {NaN}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_assets<2>({in(ok), in(ok)}, {Inf}).error(), IndicatorError::NotEnoughData);
}

TEST(VolatilityLanes, OptionSetsShareTheWidestRing) {
  const Series x = {10, 11, 12, 11, 13, 12.5, 13.5, 12.75};
  auto r = simd::by_option::volatility::indicator_by_options<2>(in(x), {{{3.0}, {2.0}}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs[0][0], (Series{1.7464380646568254, 1.8394496067038173, 1.4289333558562163, 0.9568794095379478}));
  EXPECT_EQ(r->outputs[0], volatility::indicator(in(x), {3.0})->outputs);
  // Set 1 removes set 0's seeded return 11 / 12 - 1 at bar 5, not its own (11 - 12) / 12.
  EXPECT_EQ(r->outputs[1][0], (Series{1.3830063671473989, 2.104574906528652, 1.7484160761930339,
                                      0.9402593120860315, 1.0759388664996001}));
  EXPECT_EQ(volatility::indicator(in(x), {2.0})->outputs[0],
            (Series{1.3830063671473989, 2.1045749065286516, 1.7484160761930339, 0.9402593120860315,
                    1.0759388664996001}));
  // Rings come back in time order; the widest set continues like the one-series state.
  for (const auto& s : r->states) EXPECT_EQ(s.state.buffer.index, 0u);
  auto single = volatility::indicator(in(x), {3.0});
  const Series more = {13.0, 14.5};
  EXPECT_EQ(r->states[0].batch_indicator(in(more)), single->state.batch_indicator(in(more)));

  const Series y = walk(60, 8);
  std::array<std::array<double, 1>, 16> sets;
  for (std::size_t i = 0; i < 16; ++i) sets[i] = {static_cast<double>(1 + (i * 5) % 13)};
  sets[9] = {13.0};
  auto wide = simd::by_option::volatility::indicator_by_options<16>(in(y), sets);
  ASSERT_TRUE(wide);
  for (std::size_t i = 0; i < 16; ++i) {
    auto one = volatility::indicator(in(y), sets[i]);
    ASSERT_EQ(wide->outputs[i][0].size(), one->outputs[0].size());
    // Near the floor (period 1 most of all) a deviation is the root of a
    // rounding residue: there the difference is absolute, not relative.
    for (std::size_t j = 0; j < one->outputs[0].size(); ++j)
      EXPECT_NEAR(wide->outputs[i][0][j], one->outputs[0][j], 1e-12 * one->outputs[0][j] + 1e-7);
    if (sets[i][0] == 13.0) {
      EXPECT_EQ(wide->outputs[i], one->outputs);
    }
    EXPECT_EQ(wide->states[i].state.buffer.capacity, static_cast<std::uint64_t>(sets[i][0]));
  }
}

TEST(VolatilityLanes, RunsLongerThanTheKernelsBlocks) {
  // The option sets' shared history and the asset rings laid out straight
  // work in blocks of some thousand bars; a period of 1500 is wider than a
  // block of either.
  const Series y = walk(5000, 9);
  auto sets = simd::by_option::volatility::indicator_by_options<2>(in(y), {{{1500.0}, {3.0}}});
  ASSERT_TRUE(sets);
  EXPECT_EQ(sets->outputs[0], volatility::indicator(in(y), {1500.0})->outputs);
  EXPECT_EQ(sets->outputs[1][0].size(), 4996u);
  const Series more = walk(40, 10);
  for (const double period : {1500.0, 5.0}) {
    std::vector<Series> data;
    std::array<Inputs<1>, 4> assets;
    for (unsigned i = 0; i < 4; ++i) data.push_back(walk(3000 + 700 * i, 20 + i));
    for (std::size_t i = 0; i < 4; ++i) assets[i] = in(data[i]);
    auto r = simd::by_asset::volatility::indicator_by_assets<4>(assets, {period});
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 4; ++i) {
      auto one = volatility::indicator(in(data[i]), {period});
      EXPECT_EQ(r->outputs[i], one->outputs);
      EXPECT_EQ(r->states[i].batch_indicator(in(more)), one->state.batch_indicator(in(more)));
    }
  }
}

TEST(VolatilityLanes, ShortWindowsAloneAcrossBlocks) {
  // Windows of one to three returns are summed afresh at every bar, each
  // option lane and each asset by a loop of its own, four bars at a time:
  // across the kernels' blocks, a still stretch (exactly 0 from the bar its
  // window stands still, as the one-series path), a price far from the rest
  // and a NaN (NaN for good) give what the one-series path gives, and the
  // watch is the one-series watch.
  struct Row {
    const char* what;
    std::size_t still, spike, nan;  // bars, or 0 for none
  };
  const Row rows[] = {{"a walk", 0, 0, 0},
                      {"a still stretch", 4100, 0, 0},
                      {"a spike", 0, 3000, 0},
                      {"a NaN", 2000, 0, 5000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Series y = walk(6000, 11);
    if (row.still != 0) std::fill(y.begin() + static_cast<std::ptrdiff_t>(row.still),
                                  y.begin() + static_cast<std::ptrdiff_t>(row.still + 9), y[row.still]);
    if (row.spike != 0) y[row.spike] = 1e9;
    if (row.nan != 0) y[row.nan] = NaN;
    const std::array<double, 4> periods = {1.0, 2.0, 3.0, 2.0};
    auto options = simd::by_option::volatility::indicator_by_options<4>(
        in(y), {{{periods[0]}, {periods[1]}, {periods[2]}, {periods[3]}}});
    auto assets = simd::by_asset::volatility::indicator_by_assets<2>({in(y), in(y)}, {3.0});
    ASSERT_TRUE(options && assets);
    for (std::size_t i = 0; i < 5; ++i) {
      const double period = i < 4 ? periods[i] : 3.0;
      auto one = volatility::indicator(in(y), {period});
      ASSERT_TRUE(one);
      const auto& lane = i < 4 ? options->outputs[i][0] : assets->outputs[1][0];
      const auto& state = i < 4 ? options->states[i].state : assets->states[1].state;
      const auto& v = one->outputs[0];
      ASSERT_EQ(lane.size(), v.size());
      for (std::size_t j = 0; j < v.size(); ++j) {
        if (std::isnan(v[j]) || v[j] == 0.0) {
          EXPECT_EQ(std::isnan(lane[j]), std::isnan(v[j])) << i << " " << j;
          if (!std::isnan(v[j])) {
            EXPECT_EQ(lane[j], 0.0) << i << " " << j;
          }
        } else {
          EXPECT_NEAR(lane[j], v[j], 1e-12 * v[j] + 1e-7) << i << " " << j;
        }
      }
      EXPECT_EQ(json_of(state.stddev_state.watch), json_of(one->state.state.stddev_state.watch)) << i;
    }
  }
}

// The asset lanes find whether a window stands still apart from their walk,
// 64 returns to a word: stretches of equal returns just shorter than the
// window, as long and longer, starting before the first bar (the seed's
// ring) or
// running across a word's edge and a block's, for windows shorter and
// longer than a word, give the one-series bits, and so do the saved sums,
// watches and windows.
TEST(VolatilityLanes, AssetStillStretchesAcrossWordsAndBlocks) {
  struct Row {
    double period;
    std::size_t from, length;  // the bars [from, from + length) of equal returns
  };
  const Row rows[] = {{4.0, 0, 12},      {4.0, 60, 4},      {4.0, 61, 5},      {5.0, 4090, 9},
                      {5.0, 4094, 6},    {64.0, 0, 70},     {64.0, 100, 64},   {64.0, 120, 66},
                      {65.0, 4050, 67},  {66.0, 190, 200},  {200.0, 3990, 203}, {200.0, 0, 400}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.period) + " " + std::to_string(row.from) + " " + std::to_string(row.length));
    std::vector<Series> data;
    std::array<Inputs<1>, 4> assets;
    for (unsigned i = 0; i < 4; ++i) {
      Series y = walk(9000 + 13 * i, 60 + i);
      // Each asset's stretch a bar later; the price doubles every bar of it,
      // each return exactly 1, which the sums slid over hold with the
      // residue of the returns before (all of 0 would be taken afresh).
      const std::size_t at = row.from + i;
      for (std::size_t k = at + 1; k < at + row.length; ++k) y[k] = 2.0 * y[k - 1];
      data.push_back(std::move(y));
    }
    for (std::size_t i = 0; i < 4; ++i) assets[i] = in(data[i]);
    auto r = simd::by_asset::volatility::indicator_by_assets<4>(assets, {row.period});
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 4; ++i) {
      auto one = volatility::indicator(in(data[i]), {row.period});
      ASSERT_TRUE(one);
      orvik::test::expect_same(r->outputs[i], one->outputs, "asset " + std::to_string(i));
      // The same window, in the rotation the asset lanes leave their rings.
      const auto& lane = r->states[i].state;
      EXPECT_EQ(lane.buffer.to_ordered_vec(), one->state.state.buffer.to_ordered_vec()) << i;
      EXPECT_EQ(json_of(lane.stddev_state), json_of(one->state.state.stddev_state)) << i;
      EXPECT_EQ(lane.prev_real, one->state.state.prev_real) << i;
    }
  }
}

TEST(VolatilityLanes, OptionFrameChecks) {
  const Series x = walk(6, 2);
  using simd::by_option::volatility::indicator_by_options;
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{5.0}, {0.5}}}).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{4.0}, {0.5}}}).error(), IndicatorError::InvalidOptions);
  EXPECT_EQ(indicator_by_options<2>(in(x), {{{4.0}, {NaN}}}).error(), IndicatorError::InvalidOptions);
  auto unit = indicator_by_options<2>(in(x), {{{1.9}, {4.0}}});
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->states[0].multiplier, 1.0);
  EXPECT_EQ(unit->outputs[1][0].size(), 1u);
}

// ---- a value far larger than the rest of its window ------------------------

// One call over x, and the same in two pieces split at `at`, the state saved
// as text and read back between them: the same lines and the same state.
template <class State, class Call>
void expect_restored_continues(const Series& x, std::size_t at, Call&& call, OptionalOutputs flags = {}) {
  auto whole = call(x);
  auto head = call(Series(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(at)));
  ASSERT_TRUE(whole && head);
  auto restored = orvik::json::from_json<State>(json_of(head->state));
  ASSERT_TRUE(restored);
  auto more = restored->batch_indicator(in(Series(x.begin() + static_cast<std::ptrdiff_t>(at), x.end())), flags);
  ASSERT_TRUE(more);
  for (std::size_t k = 0; k < whole->outputs.size(); ++k) {
    Series joined = orvik::test::vec(head->outputs[k]);
    joined.insert(joined.end(), (*more)[k].begin(), (*more)[k].end());
    EXPECT_EQ(joined, whole->outputs[k]) << "line " << k;
  }
  EXPECT_EQ(json_of(*restored), json_of(whole->state));
}

// A walk whose bar `at` is a million times its level.
Series slipped(std::size_t n, unsigned seed, std::size_t at) {
  Series x = walk(n, seed);
  x[at] *= 1e6;
  return x;
}

TEST(LargeValues, FromTheBarItLeavesTheSumsAreTheSeedOfTheWindow) {
  // Bar 10 leaves the window of 4 at bar 14, where the sums are taken afresh
  // as the seed takes them: from bar 15 on every line is that of a call
  // starting at bar 11, which never saw it, and so is the final state.
  const Series x = slipped(40, 11, 10), after(x.begin() + 11, x.end());
  auto sd = stddev::indicator(in(x), {4.0}, kWithSma), sd_after = stddev::indicator(in(after), {4.0}, kWithSma);
  auto bb = bbands::indicator(in(x), {4.0, 2.0}), bb_after = bbands::indicator(in(after), {4.0, 2.0});
  ASSERT_TRUE(sd && sd_after && bb && bb_after);
  for (std::size_t k = 0; k < 2; ++k)
    EXPECT_EQ(Series(sd->outputs[k].begin() + 11, sd->outputs[k].end()), orvik::test::vec(sd_after->outputs[k]));
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(Series(bb->outputs[k].begin() + 11, bb->outputs[k].end()), orvik::test::vec(bb_after->outputs[k]));
  EXPECT_EQ(json_of(sd->state), json_of(sd_after->state));
  EXPECT_EQ(json_of(bb->state), json_of(bb_after->state));

  // A window of one value: the middle band is the price again once the
  // large one has left, where the slid sum kept a residue of it.
  auto one = bbands::indicator(in(Series{100.1, 1e8 * std::numbers::pi, 100.2, 100.3, 100.4}), {1.0, 2.0});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->outputs[1], (Series{1e8 * std::numbers::pi, 100.2, 100.3, 100.4}));
}

TEST(LargeValues, EveryPathTakesTheSumsAfreshAtTheSameBar) {
  // Bar 20 leaves at bar 24 (bar 25 for volatility, whose returns cover one
  // bar more); the state is saved at bar 21 with it in the window.
  const Series x = slipped(60, 12, 20), other = walk(70, 13);
  expect_restored_continues<stddev::IndicatorState>(
      x, 22, [](const Series& s) { return stddev::indicator(in(s), {4.0}, kWithSma); }, kWithSma);
  expect_restored_continues<bbands::IndicatorState>(
      x, 22, [](const Series& s) { return bbands::indicator(in(s), {4.0, 2.0}); });
  expect_restored_continues<volatility::IndicatorState>(
      x, 22, [](const Series& s) { return volatility::indicator(in(s), {4.0}); });

  // The lanes that round as the one-series path does, beside a lane without
  // it: stddev's option sets, bbands' assets, volatility's assets and its
  // widest option set.
  auto sd = stddev::indicator(in(x), {4.0}, kWithSma);
  auto sd_sets = simd::by_option::stddev::indicator_by_options<2>(in(x), {{{6.0}, {4.0}}}, kWithSma);
  auto bb = bbands::indicator(in(x), {4.0, 2.0});
  auto bb_assets = simd::by_asset::bbands::indicator_by_assets<2>({in(other), in(x)}, {4.0, 2.0});
  auto vol = volatility::indicator(in(x), {4.0});
  auto vol_assets = simd::by_asset::volatility::indicator_by_assets<2>({in(other), in(x)}, {4.0});
  auto vol_sets = simd::by_option::volatility::indicator_by_options<2>(in(x), {{{3.0}, {4.0}}});
  ASSERT_TRUE(sd && sd_sets && bb && bb_assets && vol && vol_assets && vol_sets);
  EXPECT_EQ(sd_sets->outputs[1], sd->outputs);
  EXPECT_EQ(bb_assets->outputs[1], bb->outputs);
  EXPECT_EQ(vol_assets->outputs[1], vol->outputs);
  EXPECT_EQ(vol_sets->outputs[1], vol->outputs);
  EXPECT_EQ(json_of(sd_sets->states[1]), json_of(sd->state));
  EXPECT_EQ(json_of(bb_assets->states[1]), json_of(bb->state));
  // The assets' ring holds the same returns in another rotation.
  EXPECT_EQ(json_of(vol_assets->states[1].state.stddev_state), json_of(vol->state.state.stddev_state));
  EXPECT_EQ(vol_assets->states[1].state.buffer.to_ordered_vec(), vol->state.state.buffer.to_ordered_vec());

  // Leaving at the first bar of a lane's first run, into a still window: the
  // deviation 0 of a still window there too (the seed holds no count of it).
  const Series first = {1e6, 3, 3, 3, 3, 3, 4, 5, 6};
  auto sd_first = stddev::indicator(in(first), {5.0}, kWithSma);
  auto bb_first = bbands::indicator(in(first), {5.0, 2.0});
  ASSERT_TRUE(sd_first && bb_first);
  EXPECT_EQ(sd_first->outputs[0][0], 0.0);
  EXPECT_EQ(bb_first->outputs[0][0], bb_first->outputs[1][0]);
  auto sd_first_assets = simd::by_asset::stddev::indicator_by_assets<2>({in(first), in(other)}, {5.0}, kWithSma);
  auto sd_first_sets = simd::by_option::stddev::indicator_by_options<2>(in(first), {{{5.0}, {2.0}}}, kWithSma);
  auto bb_first_assets = simd::by_asset::bbands::indicator_by_assets<2>({in(first), in(other)}, {5.0, 2.0});
  auto bb_first_sets = simd::by_option::bbands::indicator_by_options<2>(in(first), {{{5.0, 2.0}, {2.0, 2.0}}});
  ASSERT_TRUE(sd_first_assets && sd_first_sets && bb_first_assets && bb_first_sets);
  EXPECT_EQ(sd_first_assets->outputs[0], sd_first->outputs);
  EXPECT_EQ(sd_first_sets->outputs[0], sd_first->outputs);
  EXPECT_EQ(bb_first_assets->outputs[0], bb_first->outputs);
  EXPECT_EQ(bb_first_sets->outputs[0], bb_first->outputs);
}

TEST(LargeValues, WindowsOfZerosNaNAndReturnsAcross0) {
  // A value leaving a window of zeros: the window holds nothing near the
  // value the sums took in, so they are taken afresh, and the mean of the
  // zeros is 0, where the slide kept a residue of it.
  const Series zeros = {0.7, 0.9, 7621621.4, 0, 0, 0};
  stddev::State slid = stddev::State::init_state(std::span<const double>(zeros).first(2));
  for (std::size_t t = 2; t < 5; ++t) stddev::slide(slid, zeros[t], zeros[t - 2]);
  ASSERT_NE(slid.sum, 0.0);
  auto kept = stddev::indicator(in(zeros), {2.0}, kWithSma);
  auto kept_sets = simd::by_option::stddev::indicator_by_options<2>(in(zeros), {{{2.0}, {3.0}}}, kWithSma);
  ASSERT_TRUE(kept && kept_sets);
  EXPECT_EQ(kept->outputs[1][2], 0.0);
  EXPECT_EQ(kept->outputs[0][2], 0.0);  // a still window
  EXPECT_EQ(kept_sets->outputs[0], kept->outputs);

  // Sums a NaN has entered keep it for good (a missing bar), whatever
  // passes after it (here a large value that leaves at bar 8), on every
  // path alike, windows summed afresh at every bar among them.
  Series gap = slipped(30, 14, 8);
  gap[5] = NaN;
  for (const double period : {3.0, 5.0}) {
    auto broken = stddev::indicator(in(gap), {period}, kWithSma);
    auto broken_sets = simd::by_option::stddev::indicator_by_options<2>(in(gap), {{{2.0}, {period}}}, kWithSma);
    ASSERT_TRUE(broken && broken_sets);
    const auto first = static_cast<std::size_t>(5 - period);  // the cell of bar 5
    for (std::size_t i = 0; i < broken->outputs[0].size(); ++i)
      EXPECT_EQ(std::isnan(broken->outputs[0][i]), i >= first) << period << " " << i;
    EXPECT_TRUE(orvik::test::same_bits(broken_sets->outputs[1], broken->outputs));
  }

  // A price crossing 0 gives a return of -10001: the sums take it in, and
  // where it has left a window of returns of at most 1, they are taken
  // afresh from the ring, on every path.
  const Series zero_crossing = {5, 4, 3, 2, 1, 1e-4, -1, -2, -3, -2, -1.5, -1, -2, -3, -2.5};
  auto crossing = volatility::indicator(in(zero_crossing), {3.0});
  auto crossing_assets = simd::by_asset::volatility::indicator_by_assets<2>({in(zero_crossing), in(walk(30, 16))},
                                                                           {3.0});
  auto crossing_sets = simd::by_option::volatility::indicator_by_options<2>(in(zero_crossing), {{{3.0}, {2.0}}});
  ASSERT_TRUE(crossing && crossing_assets && crossing_sets);
  EXPECT_EQ(crossing_assets->outputs[0], crossing->outputs);
  // The return of bar 6 (-1 over 1e-4) leaves with bar 9; from then on each
  // value is its window's: three returns summed afresh.
  for (std::size_t t = 9; t < zero_crossing.size(); ++t) {
    Series returns;
    for (std::size_t b = t - 2; b <= t; ++b)
      returns.push_back(volatility::bar_return(zero_crossing[b], zero_crossing[b - 1]));
    const stddev::State s = stddev::State::init_rounded(returns);
    const stddev::Moments<double> m = stddev::variance_of(s.sum, s.sum_sq, 1.0 / 3.0);
    EXPECT_NEAR(crossing->outputs[0][t - 4], stddev::deviation_of(m.deviation, false) * volatility::kAnnualise,
                1e-12)
        << t;
  }
}

}  // namespace

}  // namespace test_deviation
