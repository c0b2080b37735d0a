/*
 * Sorts one bar into a (group, index) pair in two stages. A body of at most 3% of the average body
 * makes a doji, told apart by where it sits in the range; a larger body is sorted by which shadows
 * exist and whether they are long, measured in bodies by long_outside. Answers found on the way
 * stay in ShapeTests, whose long_range must be set beforehand.
 */
#include "candle_indicators/types.hpp"

#include <cmath>

#include "candle_indicators/pattern_test.hpp"

namespace orvik::candle_indicators::types {

bool long_outside(double p, double open, double close, double k) {
  if (std::isnan(open) || std::isnan(close)) return false;
  const double top = close > open ? close : open;
  const double bottom = open < close ? open : close;
  double distance;
  // Both comparisons are strict and a NaN p fails both, so it returns false. With open 10, close
  // 12 and p 15 the distance is 3: long for k = 1 (needs 2), not for k = 3 (needs 6).
  if (bottom > p) distance = bottom - p;
  else if (p > top) distance = p - top;
  else return false;
  return distance >= k * std::fabs(bottom - top);
}

namespace {

constexpr CandleType doji(std::uint8_t index) { return {1, index}; }
enum DojiIndex : std::uint8_t { kDoji = 0, kLongLegged = 1, kDragonfly = 2, kGravestone = 3, kFourPrice = 4 };

}  // namespace

CandleType CandleTypes::get_type_fast(ShapeTests& tests, const pattern_test::EmaState& ema, double open, double high,
                                      double low, double close) {
  const double e = ema.ema_body;
  const double body = std::fabs(open - close);
  const double range = high - low;
  // fmax and fmin take the number when the other operand is NaN.
  const double top = std::fmax(open, close);
  const double bottom = std::fmin(open, close);
  // Negated equality, so a NaN difference counts as a shadow.
  const bool has_upper = !(high - top == 0.0);
  const bool has_lower = !(bottom - low == 0.0);

  if (0.03 * e >= body) {
    std::uint8_t index;
    if (tests.long_range) {
      // Must come first: a zero range would divide 0 by 0 below.
      if (range == 0.0) {
        index = kDoji;
      } else if (top == high) {
        index = kDragonfly;
      } else if (bottom == low) {
        index = kGravestone;
      } else {
        // Body midpoint as a percentage of the range: low 100, high 110 and a body at 105 give 50,
        // long-legged. Exactly 45 or 55 is a plain doji.
        const double m = ((top + bottom) * 0.5 - low) / range * 100.0;
        if (45.0 < m && m < 55.0) index = kLongLegged;
        else if (m == 100.0) index = kDragonfly;
        else if (m == 0.0) index = kGravestone;
        else index = kDoji;
      }
    } else {
      index = has_upper || has_lower ? kDoji : kFourPrice;
    }
    // Four dojis answer the shadow questions by their shape, whatever the
    // length tests would say.
    switch (index) {
      case kLongLegged: tests.upper_long = kYes; tests.lower_long = kYes; break;
      case kDragonfly: tests.upper_long = kNo; tests.lower_long = kYes; break;
      case kGravestone: tests.upper_long = kYes; tests.lower_long = kNo; break;
      case kFourPrice: tests.upper_long = kNo; tests.lower_long = kNo; break;
      default: break;
    }
    return doji(index);
  }

  // An equal open and close, or a NaN in either, counts as black.
  const bool bullish = close > open;
  tests.bullish = bullish ? kYes : kNo;
  auto white_or_black = [&](std::uint8_t group, std::uint8_t white, std::uint8_t black) {
    return CandleType{group, bullish ? white : black};
  };
  auto test = [&](std::uint8_t& slot, double p) {
    slot = long_outside(p, open, close, 1.0) ? kYes : kNo;
    return slot == kYes;
  };

  bool long_shadow;
  if (has_upper && has_lower) {
    // The || stops at a long lower shadow, leaving upper_long undecided for the builder.
    long_shadow = test(tests.lower_long, low) || test(tests.upper_long, high);
    if (!long_shadow) {
      if (!tests.long_range) return white_or_black(0, 0, 3);
      if (body > 3.0 * e) return white_or_black(0, 2, 5);
      return white_or_black(0, 1, 4);
    }
  } else if (has_upper) {
    long_shadow = test(tests.upper_long, high);
    if (!long_shadow) return white_or_black(2, 1, 5);
  } else if (has_lower) {
    long_shadow = test(tests.lower_long, low);
    if (!long_shadow) return white_or_black(2, 2, 4);
  } else {
    return white_or_black(2, 0, 3);
  }

  // A shadow at least as long as the body.
  if (tests.long_range && (long_outside(low, open, close, 3.0) || long_outside(high, open, close, 3.0))) {
    // The limit is 0.695 of the average body: 1.39 when e is 2. Index 255 is never used, as
    // type_bit ignores it for group 4.
    if (body >= (-0.005 * e) + (0.7 * e)) return {4, 255};
    return {3, 2};
  }
  return white_or_black(3, 0, 1);
}

}  // namespace orvik::candle_indicators::types
