/*
 * Keeps the running averages and turns each bar into the bit word that the matcher reads. init
 * seeds the averages from bar 0, moves them alone until the warm-up length is reached, then calls
 * update until five words are in the window. update first moves the averages and the trend flag,
 * then has build_word judge the bar against the averages as they stood before it. Bars must
 * therefore arrive one at a time and in order, since each step builds on the previous averages and
 * the previous close.
 */
#include "candle_indicators/pattern_test.hpp"

#include <algorithm>
#include <cmath>

#include "common.hpp"
#include "fault.hpp"

namespace orvik::candle_indicators::pattern_test {

namespace {

using namespace registry;

// The long-range and long-body threshold: the two products formed first, then added.
bool at_least_normal(double average, double x) { return (0.7 * average) + (-0.005 * average) <= x; }

// Saves the range and body averages before moving them, so that a huge bar is measured against its
// past and cannot raise its own threshold.
void update_averages(EmaState& s, double high, double low, double open, double close) {
  s.ema_line = s.ema[0];
  s.ema_body = s.ema[1];
  const double x[4] = {high - low, std::fabs(open - close), close, close};
  for (std::size_t i = 0; i < 4; ++i) s.ema[i] = std::fma(s.ema[i], s.multipliers[1][i], x[i] * s.multipliers[0][i]);
}

// A period of 9 gives 0.2, and 1 gives 1.0, where the average simply equals the latest value.
double factor(std::uint64_t count) { return 2.0 / (static_cast<double>(count) + 1.0); }

}  // namespace

CandleBits build_word(double open, double high, double low, double close, double prev_close, double ema_line,
                      double ema_body, bool up_trend) {
  // With an average range of 10 the threshold is about 6.95, so a range of 7 is long and one of
  // 6.9 is not.
  const bool long_range = at_least_normal(ema_line, std::fabs(high - low));
  const bool long_body = at_least_normal(ema_body, std::fabs(close - open));
  types::ShapeTests tests;
  tests.long_range = long_range;
  EmaState ema;
  ema.ema_body = ema_body;
  const types::CandleType type = types::CandleTypes::get_type_fast(tests, ema, open, high, low, close);

  // The price rule runs only when get_type_fast left the test undecided; otherwise its answer is
  // reused.
  auto decided = [](std::uint8_t tri, auto rule) { return tri == types::kUndecided ? rule() : tri == types::kYes; };
  const bool bullish = decided(tests.bullish, [&] { return close > open; });
  const bool lower_long = decided(tests.lower_long, [&] { return types::long_outside(low, open, close, 1.0); });
  const bool upper_long = decided(tests.upper_long, [&] { return types::long_outside(high, open, close, 1.0); });

  CandleBits w;
  w.mandatory = 1u << types::type_bit(type);
  // Negated so that an unchanged close also sets CloseUp; only a strictly lower close leaves it
  // clear.
  if (!(prev_close > close)) w.mandatory |= flag::CloseUp;
  if (bullish) w.mandatory |= flag::Bullish;
  if (up_trend) w.mandatory |= flag::UpTrend;
  if (long_range) w.mandatory |= flag::LongRange;
  if (!lower_long) w.mandatory |= flag::ShortLowerShadow;
  if (!upper_long) w.mandatory |= flag::ShortUpperShadow;
  if (long_body) w.mandatory |= flag::LongBody;
  // A shadow shorter than the body is not two bodies long: decided here as false.
  if (!lower_long) w.lazy_computed |= lazy::bit(lazy::LongLowerShadow);
  if (!upper_long) w.lazy_computed |= lazy::bit(lazy::LongUpperShadow);
  return w;
}

void update(State& state, const Prices& prices, std::size_t t) {
  ORVIK_ASSERT(t >= 1, "the one-bar update needs a previous close");
  ORVIK_ASSERT(t < prices.open.size() && t < prices.high.size() && t < prices.low.size() && t < prices.close.size(),
               "bar index beyond the price series");
  EmaState& e = state.ema_state;
  PatternTest& p = state.pattern_test;
  ORVIK_ASSERT(p.bars.index < 5 && p.bars.count <= 5, "candle window positions out of range");
  const double open = prices.open[t], high = prices.high[t], low = prices.low[t], close = prices.close[t];
  update_averages(e, high, low, open, close);
  // Equal or unordered averages keep the trend as it was.
  if (e.ema[2] > e.ema[3]) p.last_trend = true;
  else if (e.ema[3] > e.ema[2]) p.last_trend = false;
  p.bars.push(build_word(open, high, low, close, prices.close[t - 1], e.ema_line, e.ema_body, p.last_trend));
}

State State::init(std::span<const double> open, std::span<const double> high, std::span<const double> low,
                  std::span<const double> close, std::uint64_t cp, std::uint64_t tp, std::uint64_t tsp) {
  ORVIK_ASSERT(!open.empty() && !high.empty() && !low.empty() && !close.empty(), "warm-up over an empty series");
  State s;
  EmaState& e = s.ema_state;
  const double a[4] = {factor(cp), factor(cp), factor(tp), factor(common::sat_add(tp, tsp))};
  for (std::size_t i = 0; i < 4; ++i) {
    e.multipliers[0][i] = a[i];
    e.multipliers[1][i] = 1.0 - a[i];
  }
  e.ema = {high[0] - low[0], std::fabs(open[0] - close[0]), close[0], close[0]};
  const std::uint64_t m = std::max(cp, common::sat_add(tp, tsp));
  const Prices prices{open, high, low, close};
  // With cp 10, tp 3 and tsp 4, m is 10: bars 1 to 9 move the averages alone and bars 10 to 14
  // fill the window.
  for (std::size_t t = 1; s.pattern_test.bars.count < 5; ++t) {
    if (t < m) {
      ORVIK_ASSERT(t < open.size() && t < high.size() && t < low.size() && t < close.size(),
                   "bar index beyond the price series");
      update_averages(e, high[t], low[t], open[t], close[t]);
    } else {
      update(s, prices, t);
    }
  }
  return s;
}

}  // namespace orvik::candle_indicators::pattern_test
