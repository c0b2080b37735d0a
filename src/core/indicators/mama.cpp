/*
 * Computes the `mama` and `fama` lines of a price series, with `dc_period` and `alpha` on request,
 * either from the start or continuing from a stored state. `indicator` allocates the lines, has
 * `State::init_state` seed the state and write cell 0, then leaves the other prices to `cycle`.
 * `batch_indicator` goes straight to `cycle` with the state the last call left. Both paths take
 * each output bar through `mama::step` and `write`.
 */
#include "indicators/mama.hpp"

#include <vector>

#include "fault.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::mama {

using types::IndicatorError;

namespace {

void write(const Lines& lines, std::size_t i, const Bar<double>& v) {
  lines[0][i] = v.mama;
  lines[1][i] = v.fama;
  // An empty span marks an optional line that was not selected.
  if (!lines[2].empty()) lines[2][i] = v.dc_period;
  if (!lines[3].empty()) lines[3][i] = v.alpha;
}

// The spans view the vectors' own cells, so `out` must not be resized while they are in use.
Lines lines_of(indicator_types::Outputs& out) {
  return {std::span<double>(out[0]), std::span<double>(out[1]), std::span<double>(out[2]),
          std::span<double>(out[3])};
}

// The four lines of `length` cells, an unselected optional one empty.
indicator_types::Outputs allocate(std::size_t length, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(4);
  out[0].resize(length);
  out[1].resize(length);
  for (std::size_t k = 0; k < 2; ++k)
    if (indicator_types::selected(flags, k)) out[k + 2].resize(length);
  return out;
}

}  // namespace

State State::init_state(std::span<const double> prices, const Lines& lines, double fast_limit, double slow_limit) {
  ORVIK_ASSERT(prices.size() >= kWarmUp, "the MAMA warm-up needs 23 prices");
  State s{};
  s.hd = hd::State::init_state(prices);
  const double x = prices[hd::kWarmUp];
  // Both averages start at the price of the first output bar, which `step` then takes in as well.
  s.mama = x;
  s.fama = x;
  write(lines, 0, mama::step<double>(s, x, fast_limit, slow_limit, hd::LibmAtan{}));
  return s;
}

void cycle(std::span<const double> prices, State& s, const Lines& lines, double fast_limit, double slow_limit) {
  // The state is the body's local for the run, so that the line stores cannot
  // alias it.
  numeric::fma_chain::flattened([&] {
    State r = s;
    for (std::size_t i = 0; i < prices.size(); ++i)
      write(lines, i, mama::step<double>(r, prices[i], fast_limit, slow_limit, hd::LibmAtan{}));
    s = r;
  });
}

std::optional<std::string> IndicatorState::validate() const {
  if (!valid_limits(fast_limit, slow_limit))
    return "invalid state: the limits must satisfy 0 < `slow_limit` < `fast_limit` <= 1";
  return std::nullopt;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  // Checked before `cycle` runs, so rejected inputs leave the state as it was.
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs out = allocate(inputs[0].size(), flags);
  cycle(inputs[0], state, lines_of(out), fast_limit, slow_limit);
  return out;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  const double fast = options[0], slow = options[1];
  if (!valid_limits(fast, slow)) return types::fail(IndicatorError::InvalidOptions);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data()) return types::fail(IndicatorError::NotEnoughData);
  indicator_types::Calculation<IndicatorState> result;
  // With a warm-up index of 22, 25 prices give 3 cells: bar 22 fills cell 0, bars 23 and 24 the
  // rest.
  result.outputs = allocate(x.size() - hd::kWarmUp, flags);
  const Lines lines = lines_of(result.outputs);
  result.state.state = State::init_state(x, lines, fast, slow);
  Lines rest;
  // Cell 0 is already written. `subspan(1)` on an empty span is undefined, so an unselected line
  // is passed on as it is.
  for (std::size_t k = 0; k < 4; ++k) rest[k] = lines[k].empty() ? lines[k] : lines[k].subspan(1);
  cycle(x.subspan(kWarmUp), result.state.state, rest, fast, slow);
  // Kept with the state because later batches bring prices but no options.
  result.state.fast_limit = fast;
  result.state.slow_limit = slow;
  return result;
}

}  // namespace orvik::indicators::mama
