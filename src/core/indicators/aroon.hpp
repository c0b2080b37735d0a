#pragma once
// Aroon: for every bar, how many bars ago the window of period + 1 bars
// (the bar and the period bars before it) made its lowest low and its
// highest high, each scored (period - age) * (100 / period). The Aroon
// oscillator (aroonosc.hpp) is the same state and step with other lines;
// what differs between the two is a small description of their lines
// (AroonLines here, aroonosc::OscLines).
//
// The extremes are the rolling trackers of max/min over windows of
// period + 1 values: one comparison per bar and side, a rescan only when the
// held extreme leaves the window. Ties go to the newer bar.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/missing_bars.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::aroon {

constexpr std::size_t kInputs = 2;  // high, low
constexpr std::size_t kOptions = 1;

// The shortest accepted series, p + 1, saturating: a period counted at the
// largest count asks for more bars than any series holds.
constexpr std::uint64_t min_length(std::uint64_t period) { return common::sat_add(period, 1); }

// The rescans of every path by the window's span, period + 1: single values
// up to 5, blocks of 4 up to 30, blocks of 8 from 31 (the trackers' own
// choice by the period).
inline constexpr rolling_extreme::Scans kScans{5, 30};

// One line's value: the age turned into a score by one product, never a
// division per bar, so p = 11 scores a current extreme one unit in the last
// place above 100, as 11 * (100 / 11) rounds; the lines bring it back within
// their bounds ([0, 100], the oscillator's [-100, 100]) with
// missing_bars::within. Every bar whose window holds a NaN in the series a
// line reads is NaN there (missing_bars.hpp).
inline double score(std::uint64_t period, std::uint64_t trail, double multiplier) {
  return static_cast<double>(period - trail) * multiplier;
}
// The same on lanes, period and trail counted in the number type (exactly:
// both are whole numbers below 2^53, and the trail never above the period).
template <class T>
inline T score(const T& period, const T& trail, const T& multiplier) {
  return (period - trail) * multiplier;
}

// A trail's score, and the same within [0, 100], as the lines take them.
struct Score {
  double value = 0.0;
  double bounded = 0.0;
};
inline Score scored(std::uint64_t period, std::uint64_t trail, double multiplier) {
  const double s = score(period, trail, multiplier);
  return {s, missing_bars::within(s, 0.0, 100.0)};
}

// Every trail's Score, 0 .. period, for a run of more bars than that: a
// lookup a bar where the product and its bounds would be taken again.
class Scores {
 public:
  Scores(std::uint64_t period, double multiplier) : scores_(period + 1) {
    for (std::uint64_t t = 0; t <= period; ++t) scores_[t] = scored(period, t, multiplier);
  }
  const Score& operator[](std::uint64_t trail) const { return scores_[trail]; }

 private:
  std::vector<Score> scores_;
};
struct State {
  min::State min_state;  // lowest low of the window and its age
  max::State max_state;  // highest high and its age

  // Both trails at the period: the first bar processed rescans its whole
  // window, so these values never reach an output.
  static State expired(std::span<const double> high, std::span<const double> low, std::uint64_t period) {
    return {{low[0], period}, {high[0], period}};
  }

  // The extremes of bars 0 .. n - 1, aged from bar n - 1, newest bar on a tie;
  // scanned as a period of n would rescan. Needs 1 <= n <= both lengths.
  static State init_state(std::span<const double> high, std::span<const double> low, std::uint64_t n);

  // What the step and the lanes rely on: both ages within the window. An age
  // past the period would never be rescanned by the lanes (they rescan at
  // exactly the period) and would score below 0 through a wrapped count.
  std::optional<std::string> check(std::uint64_t period) const;

  ORVIK_JSON_RECORD(State, min_state, max_state)
};

// The lines of aroon: aroon_down (from the lows), aroon_up (from the highs).
struct AroonLines {
  static constexpr std::size_t outputs = 2;

  static State seed(std::span<const double> high, std::span<const double> low, std::uint64_t period) {
    return State::expired(high, low, period);
  }
  // Lengths of the lines for `bars` computed bars; aroon has no optional line.
  static std::array<std::size_t, outputs> lengths(std::size_t bars, indicator_types::OptionalOutputs) {
    return {bars, bars};
  }
  // Cell i of every line from the bar's two scores; `lines` are vectors or
  // windows.
  template <class Lines>
  static void write(Lines& lines, std::size_t i, const Score& down, const Score& up) {
    lines[0][i] = down.bounded;
    lines[1][i] = up.bounded;
  }
  // Every line's value of one bar, on doubles or lanes.
  template <class T>
  static std::array<T, outputs> values(const T& down, const T& up) {
    return {missing_bars::within(down, 0.0, 100.0), missing_bars::within(up, 0.0, 100.0)};
  }
  // The cells of the lines (null where absent) NaN where the windows of the
  // series they read hold a NaN: `low` and `high`, those windows of each.
  static void blank(const std::array<double*, outputs>& lines, const missing_bars::Gaps& low,
                    const missing_bars::Gaps& high) {
    low.blank(lines[0]);
    high.blank(lines[1]);
  }
};

// The streaming record both indicators keep, in one JSON form (each reads
// the other's saved text).
template <class L>
struct Record {
  std::vector<double> high;  // the last `period` highs, oldest first
  std::vector<double> low;   // the last `period` lows, oldest first
  State state;
  std::uint64_t period = 0;
  double multiplier = 0.0;  // 100 / period, kept as computed when the state was made

  // Copies the last `period` values of each series (which hold that many).
  static Record make(std::span<const double> high, std::span<const double> low, const State& state,
                     double multiplier, std::uint64_t period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: the streaming loop takes each bar's
  // window from the kept bars and the new ones, so `high` and `low` must hold
  // exactly `period` values (period at least 1), and the trails must lie
  // within the window.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, high, low, state, period, multiplier)
};

using IndicatorState = Record<AroonLines>;
extern template struct Record<AroonLines>;

// Output order: aroon_down, aroon_up, each covering the last n - p bars.
// Checks: period (below 1 or NaN: InvalidOptions), then the high series'
// length (NotEnoughData), then the low series' (InvalidInputs).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::aroon
