/*
 * Classifies bars and matches them against the pattern register, over a whole series or over later
 * batches. Both entry points pass through `cycle`, which for each bar first updates the running
 * state and then asks the register for the patterns completed there. Between batches the state
 * keeps the last five bars of each price, so that the first new bar has its predecessors at hand.
 * The price vectors and the running state must end at the same bar, which is why they are advanced
 * together.
 */
#include "indicators/candlestick.hpp"

#include <algorithm>

#include "candle_indicators/registry.hpp"
#include "fault.hpp"

namespace orvik::indicators::candlestick {

namespace pattern_test = candle_indicators::pattern_test;
namespace registry = candle_indicators::registry;
using types::IndicatorError;

namespace {

constexpr std::size_t kKept = 5;

// Needs at least five values, since the first iterator would otherwise lie before the beginning.
std::vector<double> last_five(std::span<const double> s) { return {s.end() - kKept, s.end()}; }

}  // namespace

void cycle(std::span<const double> open, std::span<const double> high, std::span<const double> low,
           std::span<const double> close, std::size_t s, pattern_test::State& state, std::span<Patterns> out,
           std::uint8_t filter) {
  ORVIK_ASSERT(s >= 1, "the cycle needs a previous close");
  ORVIK_ASSERT(high.size() >= open.size() && low.size() >= open.size() && close.size() >= open.size(),
               "price series shorter than open");
  ORVIK_ASSERT(filter < candle_indicators::types::kForecastCount || filter == kAllForecasts,
               "forecast filter outside 0-5 and 255");
  // The min keeps the unsigned difference from wrapping when `s` lies past the end: s = 3 with 2
  // bars expects an empty `out`, and the loop does not run.
  ORVIK_ASSERT(out.size() == open.size() - std::min(s, open.size()), "one result slot per bar");
  const registry::Prices prices{open, high, low, close};
  // The filter is the same for the whole call, so its table is looked up once, after the assertion
  // on its range.
  const registry::RangeTable& ranges = registry::kRegister.range_table(filter);
  // A reference, not a copy: the matcher must see the window as the update leaves it on each bar.
  auto& bars = state.pattern_test.bars;
  for (std::size_t t = s; t < open.size(); ++t) {
    // The update comes before the match, so that the window and state passed on already include
    // bar t.
    pattern_test::update(state, prices, t);
    out[t - s] = registry::get_validated_patterns_with_group_trend_dispatch(
        registry::kRegister, std::span<registry::CandleBits>(bars.view), bars.count, prices, t, state, ranges);
  }
}

IndicatorState IndicatorState::make(pattern_test::State state, const indicator_types::Inputs<4>& inputs) {
  IndicatorState s;
  s.state = state;
  s.open = last_five(inputs[0]);
  s.high = last_five(inputs[1]);
  s.low = last_five(inputs[2]);
  s.close = last_five(inputs[3]);
  return s;
}

types::Result<Calculation> indicator(const indicator_types::Inputs<4>& inputs, const std::array<double, 3>& options,
                                     std::uint8_t filter) {
  for (double x : options)
    if (!common::valid_period(x)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t cp = common::to_count(options[0]), tp = common::to_count(options[1]),
                      tsp = common::to_count(options[2]);
  // This also guards the subtraction that sizes the results below, which would wrap on a shorter
  // series.
  if (auto ok = common::validate_inputs({inputs[0], inputs[1], inputs[2], inputs[3]}, min_data(cp, tp, tsp)); !ok)
    return types::fail(ok.error());
  // The same maximum as in `min_data`. Periods 10, 5 and 8 give m = 13 and a minimum of 19 bars;
  // with exactly 19 there is 19 - 13 - 5 = 1 result, for bar 18.
  const std::uint64_t m = std::max(cp, common::sat_add(tp, tsp));
  const std::size_t n = inputs[0].size();

  Calculation calc;
  pattern_test::State state = pattern_test::State::init(inputs[0], inputs[1], inputs[2], inputs[3], cp, tp, tsp);
  calc.results.resize(n - m - kKept);
  cycle(inputs[0], inputs[1], inputs[2], inputs[3], m + kKept, state, calc.results, filter);
  calc.state = IndicatorState::make(std::move(state), inputs);
  return calc;
}

types::Result<Results> IndicatorState::batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                       std::uint8_t filter) {
  // Checked before anything is appended, as a partial append would leave the four series out of
  // step with the candle window.
  if (auto ok = indicator_types::check_batch<4>(inputs); !ok) return types::fail(ok.error());
  const std::size_t a = inputs[0].size();
  std::vector<double>* kept[4] = {&open, &high, &low, &close};
  for (std::size_t i = 0; i < 4; ++i) kept[i]->insert(kept[i]->end(), inputs[i].begin(), inputs[i].end());
  Results results(a);
  // The five old bars fill indices 0 to 4, so the first new bar is at 5 and its result goes to
  // slot 0; the a new bars fill exactly a slots.
  cycle(open, high, low, close, kKept, state, results, filter);
  // Trimmed only after the cycle, which reads the older bars; a batch of 2 leaves 3 old bars and
  // the 2 new ones.
  for (std::vector<double>* v : kept) v->erase(v->begin(), v->end() - kKept);
  return results;
}

std::optional<std::string> IndicatorState::validate() const {
  const std::vector<double>* kept[4] = {&open, &high, &low, &close};
  const char* names[4] = {"open", "high", "low", "close"};
  // `batch_indicator` starts at index 5 whatever the vectors hold, so another length would shift
  // the results against the new bars. The first series that differs is the one reported.
  for (std::size_t i = 0; i < 4; ++i)
    if (kept[i]->size() != kKept)
      return std::string("invalid state: `") + names[i] + "` holds " + std::to_string(kept[i]->size()) +
             " values, expected 5";
  if (state.pattern_test.bars.count != kKept)
    return "invalid state: the candle window holds " + std::to_string(state.pattern_test.bars.count) +
           " words, expected 5";
  return std::nullopt;
}

}  // namespace orvik::indicators::candlestick
