/*
 * Reduces the newest bars to one set of price levels, and keeps just enough history to do so again
 * when more bars arrive. Both the first calculation and the streaming call go through process;
 * they differ in where the window comes from, the caller's series or the stored bars with the new
 * ones appended. Between calls each stored series holds period - 1 values, which validate checks
 * for a state that was read back.
 */
#include "indicators/pivotpoint.hpp"

#include <limits>

#include "common.hpp"
#include "fault.hpp"

namespace orvik::indicators::pivotpoint {

using types::IndicatorError;

indicator_types::Outputs process(std::span<const double> high, std::span<const double> low,
                                 std::span<const double> close, std::uint64_t period) {
  const std::size_t a = high.size();
  ORVIK_ASSERT(period >= 1 && a >= period && low.size() == a && close.size() == a,
               "pivot window past the stored bars");
  // A NaN never replaces the running extreme (the comparison fails), so an
  // all-NaN window leaves -inf / +inf.
  double h = -std::numeric_limits<double>::infinity();
  double l = std::numeric_limits<double>::infinity();
  // With 5 bars and period 3 this visits bars 2 to 4; older bars have no influence.
  for (std::size_t i = a - period; i < a; ++i) {
    if (high[i] > h) h = high[i];
    if (low[i] < l) l = low[i];
  }
  const double c = close[a - 1];
  // A true division: a product with 0.3333333333333333 rounds differently.
  const double pp = (c + (h + l)) / 3.0;
  // Worked example: h = 12, l = 6, c = 9 give pp = 9, d = 18 and range = 6, so s1 = 6, r1 = 12, s2
  // = 3, r2 = 15, s3 = 0, r3 = 18.
  const double d = pp + pp;
  const double range = h - l;
  const double s1 = d - h;
  const double r1 = d - l;
  const double s2 = pp - range;
  const double r2 = range + pp;
  const double s3 = s1 - range;
  const double r3 = r1 + range;
  indicator_types::Outputs out;
  out.push_back({s3, s2, s1, pp, r1, r2, r3});
  return out;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would count as a period of 0:
  // no window and no last close to read.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs({inputs[0], inputs[1], inputs[2]}, p); !ok) return types::fail(ok.error());

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = process(inputs[0], inputs[1], inputs[2], p);
  // Copies the last p - 1 values, which is none for p = 1. The length check above keeps the
  // iterator within the series.
  const auto keep = [&](std::span<const double> x) { return std::vector<double>(x.end() - static_cast<std::ptrdiff_t>(p - 1), x.end()); };
  result.state = IndicatorState{keep(inputs[0]), keep(inputs[1]), keep(inputs[2]), p};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  // The order must match the inputs: high, low, close.
  std::vector<double>* windows[kInputs] = {&high, &low, &close};
  for (std::size_t i = 0; i < kInputs; ++i) windows[i]->insert(windows[i]->end(), inputs[i].begin(), inputs[i].end());
  // The p - 1 stored bars plus at least one new bar fill the window that process asserts.
  indicator_types::Outputs out = process(high, low, close, period);
  // Equals the number of bars just added: with period 3, 2 stored and 4 new make 6, so the oldest
  // 4 go and 2 stay.
  const std::size_t drop = high.size() - (period - 1);
  for (std::vector<double>* w : windows) w->erase(w->begin(), w->begin() + static_cast<std::ptrdiff_t>(drop));
  return out;
}

std::optional<std::string> IndicatorState::validate() const {
  // Tested first, because period - 1 would wrap around at 0.
  if (period == 0) return "invalid state: `period` must be at least 1";
  const std::uint64_t keep = period - 1;
  const std::pair<const char*, std::size_t> windows[] = {{"high", high.size()}, {"low", low.size()},
                                                         {"close", close.size()}};
  for (const auto& [name, size] : windows)
    if (size != keep)
      return "invalid state: `" + std::string(name) + "` holds " + std::to_string(size) +
             " values, expected `period` - 1 = " + std::to_string(keep);
  return std::nullopt;
}

}  // namespace orvik::indicators::pivotpoint
