/*
 * Computes the two chandelier exit lines, with their optional companion lines, for a whole series
 * and for later batches of bars. A whole series seeds the two extreme trackers and the average
 * true range over its first p bars, then one loop, `cycle`, carries them over the remaining bars
 * and fills the lines. The resulting state keeps the last p highs and lows, so a batch can join
 * its bars to them and run the same loop. Bars must arrive in order, since the trackers, the
 * average and the previous close all pass from one bar to the next.
 */
#include "indicators/chandelierexit.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/tr.hpp"
#include "indicators/true_range_bands.hpp"
#include "indicators/wilders.hpp"

namespace orvik::indicators::chandelierexit {

namespace bands = true_range_bands;
using Lines = std::array<std::span<double>, kOutputs>;

// Leaves the state as of bar p − 1, its close included, so the first bar `cycle` takes must be bar
// p.
State State::init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                        std::uint64_t p, std::span<double> tr_out, std::span<double> min_out,
                        std::span<double> max_out) {
  ORVIK_ASSERT(p >= 1 && high.size() > p && low.size() > p && close.size() > p,
               "chandelier exit seeded without p + 1 bars");
  State s;
  s.min_state = min::State::init_state(low, p, p - 1, min_out);
  s.max_state = max::State::init_state(high, p, p - 1, max_out);
  s.atr_state = atr::State::init_state(high, low, close, p, tr_out, false);
  return s;
}

IndicatorState IndicatorState::make(std::span<const double> high, std::span<const double> low, const State& state,
                                    std::uint64_t p, const Multipliers& multipliers) {
  ORVIK_ASSERT(p >= 1 && high.size() >= p && low.size() >= p, "chandelier exit state kept from fewer than p bars");
  IndicatorState s;
  s.high.assign(high.end() - static_cast<std::ptrdiff_t>(p), high.end());
  s.low.assign(low.end() - static_cast<std::ptrdiff_t>(p), low.end());
  s.state = state;
  s.periods = {p, p - 1};
  s.multipliers = multipliers;
  return s;
}

std::array<std::size_t, kOutputs> lengths(std::uint64_t p, std::size_t n, indicator_types::OptionalOutputs flags) {
  using indicator_types::selected;
  // Needs n ≥ p, as the counts are unsigned and n − p would wrap. With p = 3 and n = 10, long,
  // short and atr get 7 values, tr 9, min and max 8.
  const std::size_t bars = n - p, windows = n - p + 1;
  return {bars,
          bars,
          selected(flags, 0) ? bars : 0,
          selected(flags, 1) ? n - 1 : 0,
          selected(flags, 2) ? windows : 0,
          selected(flags, 3) ? windows : 0};
}

Multipliers multipliers(std::uint64_t p, double step) { return {step, wilders::multipliers(p)}; }

namespace {

// The bars from position p of `high` and `low` (each bar's window being the
// p values ending at it) with `close` from the first of them; value k of the
// j-th bar into out[k][j] where out[k] is not empty. W is the rescan width.
template <std::size_t W>
void cycle(std::span<const double> high, std::span<const double> low, std::span<const double> close,
           std::uint64_t p, const Multipliers& m, const Lines& out, State& s) {
  const std::size_t bars = high.size() - p;
  ORVIK_ASSERT(low.size() == high.size() && close.size() >= bars && out[0].size() == bars,
               "chandelier exit bars and lines out of step");
  const double step = m.first;
  const auto [t, a] = m.second;
  // Both are carried in locals through the loops and must be stored back on either way out, or the
  // next batch would smooth from an old average and an old close.
  double atr = s.atr_state.atr, prev_close = s.atr_state.prev_close;
  if (bars < p) {
    // A few bars (a streaming call): the trackers' own steps, with the same
    // results and nothing allocated.
    for (std::size_t j = 0; j < bars; ++j) {
      const std::size_t i = p + j;
      // The window of bar i is positions j + 1 .. j + p: with p = 3, bar j = 0 sits at position 3
      // and its window is 1 .. 3. The trackers move one bar per call, so no bar may be skipped.
      s.min_state.update<W>(low.subspan(i + 1 - p, p));
      s.max_state.update<W>(high.subspan(i + 1 - p, p));
      // The true range needs the close of the bar before, so `prev_close` may be replaced only
      // after this line.
      const double tr = tr::true_range(high[i], low[i], prev_close);
      prev_close = close[j];
      // `exits` also moves `atr` to this bar, so the value stored below is the new average. With t
      // = 0.75, a = 0.25, an average of 1 and a true range of 2 give 1.25; at step 2, a high of 10
      // and a low of 8 give exits 7.5 and 10.5.
      const auto [lng, sht] = exits(atr, tr, t, a, step, s.max_state.max, s.min_state.min);
      out[0][j] = lng;
      out[1][j] = sht;
      if (!out[2].empty()) out[2][j] = atr;
      if (!out[3].empty()) out[3][j] = tr;
      if (!out[4].empty()) out[4][j] = s.min_state.min;
      if (!out[5].empty()) out[5][j] = s.max_state.max;
    }
    s.atr_state = {atr, prev_close};
    return;
  }
  // Piece by piece, each side's extremes over the piece (into its optional
  // line, or a scratch line), then the exits bar by bar.
  const std::size_t piece = std::min(bars, rolling_extreme::piece_bars(p));
  // One piece for each side that has no optional line, reused by every piece; nothing is held
  // where both lines are wanted.
  std::vector<double> scratch((out[4].empty() ? piece : 0) + (out[5].empty() ? piece : 0));
  rolling_extreme::Scratch lows, highs;
  for (std::size_t at = 0; at < bars; at += piece) {
    const std::size_t len = std::min(piece, bars - at);
    const std::span<double> lowest =
        out[4].empty() ? std::span<double>(scratch).first(len) : out[4].subspan(at, len);
    // The highs take the last piece of the scratch, the lows the first, so the two never overlap
    // when both are there. With pieces of 100, the highs start at 100, also in a shorter final
    // piece.
    const std::span<double> highest =
        out[5].empty() ? std::span<double>(scratch).last(piece).first(len) : out[5].subspan(at, len);
    // The first window of the piece starts at `at` + 1 and ends at its first bar, `at` + p. The
    // tracker states run on from piece to piece.
    rolling_extreme::run<rolling_extreme::Lowest, W>(low.subspan(at + 1), p, s.min_state, lowest, {}, lows);
    rolling_extreme::run<rolling_extreme::Highest, W>(high.subspan(at + 1), p, s.max_state, highest, {}, highs);
    for (std::size_t k = 0; k < len; ++k) {
      const std::size_t j = at + k;
      const std::size_t i = p + j;
      const double tr = tr::true_range(high[i], low[i], prev_close);
      prev_close = close[j];
      // The extremes are indexed by k, from the start of the piece, while the lines and closes go
      // by j, from the start of the call.
      const auto [lng, sht] = exits(atr, tr, t, a, step, highest[k], lowest[k]);
      out[0][j] = lng;
      out[1][j] = sht;
      if (!out[2].empty()) out[2][j] = atr;
      if (!out[3].empty()) out[3][j] = tr;
    }
  }
  s.atr_state = {atr, prev_close};
}

void cycle(std::span<const double> high, std::span<const double> low, std::span<const double> close,
           std::uint64_t p, const Multipliers& m, const Lines& out, State& s) {
  // Turns the width chosen at run time into a template argument, so the choice is made once per
  // call and not per bar.
  rolling_extreme::with_width(kScans.width(p),
                              [&](auto w) { cycle<decltype(w)::value>(high, low, close, p, m, out, s); });
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return bands::calculate<IndicatorState>(
      inputs, options, flags, lengths, [&](std::uint64_t p, indicator_types::Outputs& lines) {
        const auto& [high, low, close] = inputs;
        State s = State::init_state(high, low, close, p, lines[3], lines[4], lines[5]);
        const Multipliers m = multipliers(p, options[1]);
        // The seed has already filled the heads of the longer lines, p − 1 true ranges and one
        // value each of min and max, so the loop writes behind them. With p = 3 and 10 bars, tr
        // goes on at index 2, min and max at index 1.
        cycle(high, low, close.subspan(p), p, m, bands::tails<kOutputs>(lines, high.size() - p), s);
        return IndicatorState::make(high, low, s, p, m);
      });
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return bands::advance<2, kOutputs>(inputs, flags, [&](const indicator_types::Inputs<3>& bars, const Lines& lines) {
    const std::size_t b = bars[0].size();
    high.insert(high.end(), bars[0].begin(), bars[0].end());
    low.insert(low.end(), bars[1].begin(), bars[1].end());
    // `high` and `low` now hold the p kept bars before the new ones, but the closes hold the new
    // bars alone, as `cycle` expects. With p = 3 and 2 new bars, the windows are positions 1 .. 3
    // and 2 .. 4, and dropping 2 values from the front then leaves the last window.
    cycle(high, low, bars[2], periods.first, multipliers, lines, state);
    high.erase(high.begin(), high.begin() + static_cast<std::ptrdiff_t>(b));
    low.erase(low.begin(), low.begin() + static_cast<std::ptrdiff_t>(b));
  });
}

std::optional<std::string> IndicatorState::validate() const {
  const auto [p, lookback] = periods;
  // Tested first, because for p = 0 the p − 1 below would wrap to the largest count.
  if (p == 0) return "invalid state: the period in `periods` must be at least 1";
  if (lookback != p - 1)
    return "invalid state: `periods` must be (period, period - 1), got (" + std::to_string(p) + ", " +
           std::to_string(lookback) + ")";
  if (high.size() != p || low.size() != p)
    return "invalid state: `high` and `low` hold " + std::to_string(high.size()) + " and " +
           std::to_string(low.size()) + " values, expected the period " + std::to_string(p);
  if (state.min_state.trail >= p || state.max_state.trail >= p)
    return "invalid state: the trails (" + std::to_string(state.min_state.trail) + ", " +
           std::to_string(state.max_state.trail) + ") must lie below the period " + std::to_string(p);
  return std::nullopt;
}

}  // namespace orvik::indicators::chandelierexit
