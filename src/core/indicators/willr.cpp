/*
 * Computes where each close stands between the lowest low and highest high of its window. A full
 * calculation seeds two extreme trackers on the first period bars, runs cycle over the rest and
 * keeps the last period highs and lows beside the trackers. Streaming joins new bars to those kept
 * windows, runs the same cycle and drops as many of the oldest bars. Trackers and kept windows
 * must therefore always describe the same last bar.
 */
#include "indicators/willr.hpp"

#include <algorithm>
#include <vector>

#include "fault.hpp"
#include "numeric/lane_math.hpp"

namespace orvik::indicators::willr {

using indicator_types::Inputs;
using types::IndicatorError;

namespace {

// The bars first .. high.size() - 1 of the joined windows, close[j] being
// bar first + j's close and cell j of each output its result. The optional
// outputs are written only when not empty.
template <std::size_t W>
void cycle(std::span<const double> high, std::span<const double> low, std::span<const double> close,
           std::uint64_t period, State& state, std::span<double> willr, std::span<double> min_out,
           std::span<double> max_out) {
  // Both callers pass highs and lows reaching back before the first close, so the difference in
  // length is that close's position: period in the full run and in streaming alike.
  const std::size_t first = high.size() - close.size();
  ORVIK_ASSERT(low.size() == high.size() && first >= period && period >= 1, "willr windows before the series");
  const std::size_t n = close.size();
  if (n == 0) return;
  // The oldest bar in the first window. With period 14 and first 14 it is 1, so the window covers
  // bars 1 to 14.
  const std::size_t from = first + 1 - period;
  if (n < period) {
    // A few bars (a streaming call): the trackers' own steps, with the same
    // results and nothing allocated.
    for (std::size_t j = 0; j < n; ++j) {
      state.min_state.update<W>(low.subspan(from + j, period));
      state.max_state.update<W>(high.subspan(from + j, period));
      willr[j] = percent_r(close[j], state.min_state.min, state.max_state.max);
      if (!min_out.empty()) min_out[j] = state.min_state.min;
      if (!max_out.empty()) max_out[j] = state.max_state.max;
    }
    // Blanking comes after the loop because it overwrites finished results. From `from` onward
    // there are n + period - 1 bars, exactly n full windows, one for each result.
    missing_bars::blank(high.subspan(from), period, willr.first(n));
    missing_bars::blank(low.subspan(from), period, willr.first(n));
    return;
  }
  // Piece by piece, each side's extremes over the piece into its optional
  // line or a scratch line, then %R from the two.
  const std::size_t piece = std::min(n, rolling_extreme::piece_bars(period));
  // Room is taken only for the extremes that have no output line. When both are missing, lows use
  // the first piece and highs the last, so the two never overlap.
  std::vector<double> scratch((min_out.empty() ? piece : 0) + (max_out.empty() ? piece : 0));
  rolling_extreme::Scratch lows, highs;
  // The gaps found during each run are what blank the results at the end of the piece.
  lows.wants_gaps = highs.wants_gaps = true;
  for (std::size_t at = 0; at < n; at += piece) {
    const std::size_t len = std::min(piece, n - at);
    const std::span<double> lowest =
        min_out.empty() ? std::span<double>(scratch).first(len) : min_out.subspan(at, len);
    const std::span<double> highest =
        max_out.empty() ? std::span<double>(scratch).last(piece).first(len) : max_out.subspan(at, len);
    // Each span starts at the oldest bar of the piece's first window, not at the bar itself. The
    // tracker state passes from piece to piece, so pieces must run in series order.
    rolling_extreme::run<rolling_extreme::Lowest, W>(low.subspan(from + at), period, state.min_state, lowest, {},
                                                     lows);
    rolling_extreme::run<rolling_extreme::Highest, W>(high.subspan(from + at), period, state.max_state, highest, {},
                                                      highs);
    // Four bars at a time, every lane dividing: a select, where the
    // single-value form branches around its division. A Quad is one 256-bit
    // value where the build has them: the run is bound by its divisions.
    using L = numeric::Quad;
    const double* c = close.data() + at;
    double* r = willr.data() + at;
    std::size_t j = 0;
    // Full groups of four go through the lanes and the remainder through percent_r, which uses the
    // same formula: a piece of 10 bars takes two groups and two single bars. For example, a close
    // of 104 between 100 and 110 gives (110 - 104) * 100 / 10 = 60.
    for (; j + 4 <= len; j += 4) {
      const L hi = L::load(&highest[j]);
      percent_of_range(L::load(c + j), hi, hi - L::load(&lowest[j])).store(r + j);
    }
    for (; j < len; ++j) r[j] = percent_r(c[j], lowest[j], highest[j]);
    highs.gaps.blank(r);
    lows.gaps.blank(r);
  }
}

void cycle(std::span<const double> high, std::span<const double> low, std::span<const double> close,
           std::uint64_t period, State& state, std::span<double> willr, std::span<double> min_out,
           std::span<double> max_out) {
  // Turns the period, known only at run time, into the compile-time scan width that the template
  // needs.
  rolling_extreme::with_width(kScans.width(period), [&](auto w) {
    cycle<decltype(w)::value>(high, low, close, period, state, willr, min_out, max_out);
  });
}

// An empty line marks an output that was not requested; cycle tests for emptiness before writing
// to it.
indicator_types::Line optional_line(indicator_types::OptionalOutputs flags, std::size_t i, std::size_t length) {
  return indicator_types::selected(flags, i) ? indicator_types::Line(length) : indicator_types::Line();
}

}  // namespace

State State::init_state(std::span<const double> high, std::span<const double> low, std::uint64_t period,
                        std::span<double> min_out, std::span<double> max_out) {
  ORVIK_ASSERT(period >= 1 && high.size() >= period && low.size() >= period, "willr seed past the series");
  State s;
  s.min_state = min::State::init_state(low, period, period - 1, min_out);
  s.max_state = max::State::init_state(high, period, period - 1, max_out);
  return s;
}

IndicatorState IndicatorState::make(const State& state, std::span<const double> high, std::span<const double> low,
                                    std::uint64_t period) {
  // Without this bound, the iterator arithmetic below would step before the start of the series.
  ORVIK_ASSERT(high.size() >= period && low.size() >= period, "willr state from a series shorter than the period");
  IndicatorState s;
  s.state = state;
  s.high.assign(high.end() - static_cast<std::ptrdiff_t>(period), high.end());
  s.low.assign(low.end() - static_cast<std::ptrdiff_t>(period), low.end());
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const Inputs<kInputs>& inputs,
                                                                       const std::array<double, kOptions>& options,
                                                                       indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away: it would count as a period of 0, for
  // which no window exists.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = period_of(options);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(p)); !ok)
    return types::fail(ok.error());

  const auto& [high, low, close] = inputs;
  const std::size_t n = high.size();
  indicator_types::Line willr(n - p);
  // The extremes have one cell more than %R, because the seed window ending at bar p - 1 already
  // has them. With 20 bars and a period of 14, there are 6 %R values and 7 of each extreme.
  indicator_types::Line min_out = optional_line(flags, 0, n - p + 1);
  indicator_types::Line max_out = optional_line(flags, 1, n - p + 1);
  State state = State::init_state(high, low, p, min_out, max_out);
  // Skips the seed's cell so that cell j of the extremes matches cell j of %R inside cycle. An
  // empty line stays empty, as subspan(1) on it would be out of range.
  const auto rest = [](indicator_types::Line& v) { return v.empty() ? std::span<double>() : std::span(v).subspan(1); };
  cycle(high, low, close.subspan(p), p, state, willr, rest(min_out), rest(max_out));

  indicator_types::Calculation<IndicatorState> result;
  // Must follow cycle, which has moved the trackers on to the last bar, the one where the copied
  // windows end.
  result.state = IndicatorState::make(state, high, low, p);
  result.outputs.push_back(std::move(willr));
  result.outputs.push_back(std::move(min_out));
  result.outputs.push_back(std::move(max_out));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  // A refused batch returns before the kept windows or trackers are changed.
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  // The new bars go behind the kept ones so that the first new bar has its full history. With a
  // period of 14 and 3 new bars, each side holds 17 values, and erasing 3 from the front later
  // restores 14.
  high.insert(high.end(), inputs[0].begin(), inputs[0].end());
  low.insert(low.end(), inputs[1].begin(), inputs[1].end());
  indicator_types::Line willr(m);
  // Here the extremes have m cells, the same as %R, since no seed window is reported when
  // streaming.
  indicator_types::Line min_out = optional_line(flags, 0, m);
  indicator_types::Line max_out = optional_line(flags, 1, m);
  cycle(high, low, inputs[2], period, state, willr, min_out, max_out);
  high.erase(high.begin(), high.begin() + static_cast<std::ptrdiff_t>(m));
  low.erase(low.begin(), low.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.reserve(3);
  outputs.push_back(std::move(willr));
  // Three lines are returned in a fixed order, with unrequested ones left empty, so positions do
  // not depend on the flags.
  outputs.push_back(std::move(min_out));
  outputs.push_back(std::move(max_out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  // Checked on its own because two empty windows would match a period of 0 and pass the size
  // checks below.
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (high.size() != period)
    return "invalid state: `high` holds " + std::to_string(high.size()) + " values, expected `period` = " +
           std::to_string(period);
  if (low.size() != period)
    return "invalid state: `low` holds " + std::to_string(low.size()) + " values, expected `period` = " +
           std::to_string(period);
  if (auto m = state.min_state.check_trail(period)) return "invalid state: " + *m;
  if (auto m = state.max_state.check_trail(period)) return "invalid state: " + *m;
  return std::nullopt;
}

}  // namespace orvik::indicators::willr
