/*
 * Pins down the small shared helpers that indicator code builds on: error and enum texts, input
 * length checks, number-to-count conversion and output selection. Each test calls pure functions
 * on literal values or short local vectors, so the tests share no state and can run in any order.
 * Where an input breaks two rules at once, the expected error fixes which check comes first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "types.hpp"

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_types {

using namespace orvik;
using types::IndicatorError;

TEST(Types, ErrorTexts) {
  EXPECT_EQ(types::display(IndicatorError::InvalidOptions), "Invalid options provided");
  EXPECT_EQ(types::name(IndicatorError::InvalidOptions), "InvalidOptions");
  EXPECT_EQ(types::display(IndicatorError::NotEnoughData), "Not enough data input parameter");
  EXPECT_EQ(types::display(IndicatorError::InvalidInputs), "Invalid inputs provided for the indicator calculation");
  EXPECT_EQ(types::display(IndicatorError::InvalidIndicatorState), "Invalid state inputs provided");
  // Pins the numeric value as well as the text, so reordering the enumerators fails here.
  EXPECT_EQ(static_cast<int>(IndicatorError::InvalidIndicatorState), 3);
  EXPECT_EQ(types::name(types::IndicatorType::CandleStick), "CandleStick");
  EXPECT_EQ(types::name(types::DisplayType::Price), "Price");
}

TEST(Common, ValidateInputsOrderOfChecks) {
  std::vector<double> a4(4), a9(9), a10(10), b10(10);
  using S = common::Series;
  // A short first series is NotEnoughData even when the others differ.
  EXPECT_EQ(common::validate_inputs({S(a4), S(a10)}, 5).error(), IndicatorError::NotEnoughData);
  // Emptiness is no error in itself: length 0 meets a minimum of 0.
  EXPECT_TRUE(common::validate_inputs({S(), S()}, 0).has_value());
  EXPECT_TRUE(common::validate_inputs({S(a10)}, 10).has_value());
  // The mismatch sits in the third series, so comparing only the first two would miss it.
  EXPECT_EQ(common::validate_inputs({S(a10), S(b10), S(a9)}, 1).error(), IndicatorError::InvalidInputs);
}

TEST(Common, ToCountSaturates) {
  EXPECT_EQ(common::to_count(3.7), 3u);
  EXPECT_EQ(common::to_count(-3.0), 0u);
  EXPECT_EQ(common::to_count(std::numeric_limits<double>::quiet_NaN()), 0u);
  // 1e30 exceeds the 64-bit maximum of about 1.8e19; a plain cast would be undefined behaviour,
  // hence the clamp.
  EXPECT_EQ(common::to_count(1e30), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(common::to_count(std::numeric_limits<double>::infinity()), std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(common::valid_period(std::numeric_limits<double>::quiet_NaN()));
  // Plain unsigned addition would wrap to 0 here.
  EXPECT_EQ(common::sat_add(std::numeric_limits<std::uint64_t>::max(), 1), std::numeric_limits<std::uint64_t>::max());
}

TEST(IndicatorTypes, StreamingChecksAndSelection) {
  std::vector<double> five(5), four(4);
  // The lengths 0 and 5 also differ, yet the empty first series decides the error.
  indicator_types::Inputs<2> empty_first{std::span<const double>(), std::span<const double>(five)};
  EXPECT_EQ(indicator_types::check_batch<2>(empty_first).error(), IndicatorError::NotEnoughData);
  indicator_types::Inputs<2> unequal{std::span<const double>(five), std::span<const double>(four)};
  EXPECT_EQ(indicator_types::check_batch<2>(unequal).error(), IndicatorError::InvalidInputs);
  bool flags[] = {false, true};
  indicator_types::OptionalOutputs sel = std::span<const bool>(flags);
  EXPECT_FALSE(indicator_types::selected(sel, 0));
  EXPECT_TRUE(indicator_types::selected(sel, 1));
  // Index 2 lies past the two flags and counts as not selected.
  EXPECT_FALSE(indicator_types::selected(sel, 2));
  EXPECT_FALSE(indicator_types::selected(std::nullopt, 0));
  EXPECT_FALSE(indicator_types::selected(std::span<const bool>(), 0));
}

}  // namespace test_types
