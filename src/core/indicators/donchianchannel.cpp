/*
 * Computes a channel over a sliding window: the lowest low, the highest high and the middle of the
 * two, in output order lower, middle, upper. `indicator` runs `cycle` over a whole series and
 * keeps the last period − 1 bars with the two extreme-tracking states. `batch_indicator` puts new
 * bars behind those kept ones, runs the same `cycle` and trims the history back to its former
 * length. `validate` checks the sizes and trails this relies on.
 */
#include "indicators/donchianchannel.hpp"

#include "common.hpp"
#include "fault.hpp"

namespace orvik::indicators::donchianchannel {

using indicator_types::Inputs;
using types::IndicatorError;

namespace {

using Lines = std::array<indicator_types::Line, kOutputs>;

Lines allocate(std::size_t length) {
  return {indicator_types::Line(length), indicator_types::Line(length), indicator_types::Line(length)};
}

// Views into the lines' own storage, so the lines must stay alive and unresized while `cycle`
// writes through them.
std::array<std::span<double>, kOutputs> spans(Lines& lines) { return {lines[0], lines[1], lines[2]}; }

// Moves the buffers out rather than copying them; `lines` is not to be read afterwards.
indicator_types::Outputs release(Lines& lines) {
  indicator_types::Outputs out;
  out.reserve(kOutputs);
  for (auto& l : lines) out.push_back(std::move(l));
  return out;
}

}  // namespace

// Writes one value per bar from `first` to the end of the series, each covering the `period` bars
// that end there. W is handed on to the two scans and does not alter which bars are covered. Each
// output span needs at least n − first cells.
template <std::size_t W>
void cycle(const Inputs<kInputs>& inputs, std::uint64_t period, std::uint64_t first,
           std::array<std::span<double>, kOutputs> out, State& state) {
  const auto& [high, low] = inputs;
  const std::size_t n = high.size();
  ORVIK_ASSERT(low.size() == n, "donchian high and low differ in length");
  ORVIK_ASSERT(period >= 1 && first + 1 >= period, "donchian window before the start of the series");
  // No bar to compute: the lines and both extreme states stay untouched.
  if (first >= n) return;
  // Each side's extremes over the whole run straight into its line, then the
  // middle from the two lines.
  const std::size_t bars = n - first;
  // The oldest bar of the first window. With period 3 and first 4 it is bar 2, so that window
  // holds bars 2, 3 and 4. The assertion above keeps the subtraction from wrapping.
  const std::size_t from = first + 1 - period;
  rolling_extreme::run<rolling_extreme::Lowest, W>(low.subspan(from), period, state.min_state, out[0].first(bars));
  rolling_extreme::run<rolling_extreme::Highest, W>(high.subspan(from), period, state.max_state, out[2].first(bars));
  for (std::size_t i = 0; i < bars; ++i) out[1][i] = middle(out[0][i], out[2][i]);
}

// The body is defined in this source file, so these explicit instantiations provide the three
// widths to callers that see only a declaration.
template void cycle<1>(const Inputs<kInputs>&, std::uint64_t, std::uint64_t, std::array<std::span<double>, kOutputs>,
                       State&);
template void cycle<4>(const Inputs<kInputs>&, std::uint64_t, std::uint64_t, std::array<std::span<double>, kOutputs>,
                       State&);
template void cycle<8>(const Inputs<kInputs>&, std::uint64_t, std::uint64_t, std::array<std::span<double>, kOutputs>,
                       State&);

// Keeps the last s = period − 1 bars, what the next bar needs to fill its window. With a period of
// 1 both histories are empty.
IndicatorState IndicatorState::make(State state, std::span<const double> high, std::span<const double> low,
                                    Periods periods) {
  const std::uint64_t s = periods.second;
  ORVIK_ASSERT(high.size() >= s && low.size() >= s, "donchian state from a series shorter than its window");
  IndicatorState r;
  r.high.assign(high.end() - static_cast<std::ptrdiff_t>(s), high.end());
  r.low.assign(low.end() - static_cast<std::ptrdiff_t>(s), low.end());
  r.state = state;
  r.periods = periods;
  return r;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const Inputs<kInputs>& inputs,
                                                                       const std::array<double, kOptions>& options,
                                                                       indicator_types::OptionalOutputs) {
  // valid_period also refuses NaN, which would count as a period of 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), p); !ok)
    return types::fail(ok.error());

  const auto& [high, low] = inputs;
  const std::uint64_t s = p - 1;
  // One value for each full window: 10 bars with a period of 3 give 8.
  Lines lines = allocate(high.size() - s);
  State state = State::seed(high[0], low[0], s);
  rolling_extreme::with_width(kScans.width(p),
                              [&](auto w) { cycle<decltype(w)::value>(inputs, p, s, spans(lines), state); });

  indicator_types::Calculation<IndicatorState> result;
  // Has to follow `cycle`, which brings `state` up to the last bar.
  result.state = IndicatorState::make(state, high, low, {p, s});
  result.outputs = release(lines);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  const auto [p, s] = periods;
  // The history grows only after the batch has been accepted, so an error leaves it unchanged.
  high.insert(high.end(), inputs[0].begin(), inputs[0].end());
  low.insert(low.end(), inputs[1].begin(), inputs[1].end());
  Lines lines = allocate(m);
  // The s kept bars complete the first new bars' windows.
  rolling_extreme::with_width(kScans.width(p),
                              [&](auto w) { cycle<decltype(w)::value>({high, low}, p, s, spans(lines), state); });
  // Dropping as many bars from the front as were added leaves the newest s. With s = 2 and 5 new
  // bars, 5 of 7 go, the two old ones and three of the new.
  high.erase(high.begin(), high.begin() + static_cast<std::ptrdiff_t>(m));
  low.erase(low.begin(), low.begin() + static_cast<std::ptrdiff_t>(m));
  return release(lines);
}

std::optional<std::string> IndicatorState::validate() const {
  const auto [p, s] = periods;
  // Tested before the next line, where p − 1 would wrap for a period of 0.
  if (p == 0) return "invalid state: the period must be at least 1";
  if (s != p - 1) return "invalid state: `periods` must be [period, period - 1]";
  // Both histories must hold exactly s bars: `batch_indicator` sizes its lines for the new bars
  // alone and takes bar s of the joined series as the first new one.
  if (high.size() != s)
    return "invalid state: `high` holds " + std::to_string(high.size()) + " values, expected " + std::to_string(s);
  if (low.size() != s)
    return "invalid state: `low` holds " + std::to_string(low.size()) + " values, expected " + std::to_string(s);
  if (auto m = state.min_state.check_trail(p)) return "invalid state: " + *m;
  if (auto m = state.max_state.check_trail(p)) return "invalid state: " + *m;
  return std::nullopt;
}

}  // namespace orvik::indicators::donchianchannel
