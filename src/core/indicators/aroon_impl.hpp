#pragma once
// The Aroon family's calculation and record members, instantiated once per
// indicator (aroon.cpp, aroonosc.cpp). Not for general inclusion.
#include <algorithm>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/aroon.hpp"

namespace orvik::indicators::aroon {

// Cell `at` of every line, null where the line is empty.
template <class L>
std::array<double*, L::outputs> cells_at(indicator_types::Outputs& lines, std::size_t at) {
  std::array<double*, L::outputs> p{};
  for (std::size_t k = 0; k < L::outputs; ++k) p[k] = lines[k].empty() ? nullptr : lines[k].data() + at;
  return p;
}

// Every line for `bars` bars; unselected optional lines stay empty.
template <class L>
indicator_types::Outputs allocate(std::size_t bars, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(L::outputs);
  const auto lengths = L::lengths(bars, flags);
  for (std::size_t k = 0; k < L::outputs; ++k) out[k].resize(lengths[k]);
  return out;
}

// The per-bar loop over bars p .. n - 1 of [high, low] (equal lengths), bar
// t writing cell t - p of every line.
template <class L>
void cycle(std::span<const double> high, std::span<const double> low, std::uint64_t period, double multiplier,
           State& state, indicator_types::Outputs& lines) {
  ORVIK_ASSERT(period >= 1 && high.size() == low.size(), "aroon loop over unequal series or period 0");
  if (high.size() <= period) return;
  const std::size_t bars = high.size() - period;
  ORVIK_ASSERT(lines[0].size() == bars, "aroon output shorter than its bars");
  if (bars <= period) {
    // A few bars (a streaming call): the trackers' own steps, with the same
    // results and nothing allocated.
    rolling_extreme::with_width(kScans.width(period + 1), [&](auto width) {
      constexpr std::size_t W = decltype(width)::value;
      for (std::size_t i = 0; i < bars; ++i) {
        state.min_state.template update<W>(low.subspan(i, period + 1));
        state.max_state.template update<W>(high.subspan(i, period + 1));
        L::write(lines, i, scored(period, state.min_state.trail, multiplier),
                 scored(period, state.max_state.trail, multiplier));
      }
    });
    missing_bars::Gaps lows, highs;
    lows.find(low.data(), period + 1, bars);
    highs.find(high.data(), period + 1, bars);
    L::blank(cells_at<L>(lines, 0), lows, highs);
    return;
  }
  // Piece by piece, each side's ages over the piece first (its extremes
  // into a scratch line), then the lines from the two ages.
  const std::size_t piece = std::min(bars, rolling_extreme::cached_piece_bars(period + 1));
  std::vector<double> extremes(piece);
  std::vector<std::uint64_t> down(piece), up(piece);
  const Scores scores(period, multiplier);
  rolling_extreme::Scratch lows, highs;
  lows.wants_gaps = highs.wants_gaps = true;
  rolling_extreme::with_width(kScans.width(period + 1), [&](auto width) {
    constexpr std::size_t W = decltype(width)::value;
    for (std::size_t at = 0; at < bars; at += piece) {
      const std::size_t len = std::min(piece, bars - at);
      const std::span<double> e = std::span(extremes).first(len);
      rolling_extreme::run<rolling_extreme::Lowest, W>(low.subspan(at), period + 1, state.min_state, e, down, lows);
      rolling_extreme::run<rolling_extreme::Highest, W>(high.subspan(at), period + 1, state.max_state, e, up, highs);
      for (std::size_t j = 0; j < len; ++j)
        L::write(lines, at + j, scores[down[j]], scores[up[j]]);
      // The windows the runs found holding a NaN.
      L::blank(cells_at<L>(lines, at), lows.gaps, highs.gaps);
    }
  });
}

template <class L>
types::Result<indicator_types::Calculation<Record<L>>> calculate(const indicator_types::Inputs<kInputs>& inputs,
                                                                 const std::array<double, kOptions>& options,
                                                                 indicator_types::OptionalOutputs flags) {
  // valid_period also refuses NaN, whose count of 0 leaves no earlier bar to
  // age an extreme against.
  if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const auto& [high, low] = inputs;
  if (high.size() < min_length(p)) return types::fail(types::IndicatorError::NotEnoughData);
  if (low.size() != high.size()) return types::fail(types::IndicatorError::InvalidInputs);

  const double multiplier = 100.0 / static_cast<double>(p);
  indicator_types::Calculation<Record<L>> result;
  result.outputs = allocate<L>(high.size() - p, flags);
  State s = L::seed(high, low, p);
  cycle<L>(high, low, p, multiplier, s, result.outputs);
  result.state = Record<L>::make(high, low, s, multiplier, p);
  return result;
}

template <class L>
Record<L> Record<L>::make(std::span<const double> high, std::span<const double> low, const State& state,
                          double multiplier, std::uint64_t period) {
  ORVIK_ASSERT(high.size() >= period && low.size() >= period, "aroon record over too short a series");
  Record r;
  r.high.assign(high.end() - static_cast<std::ptrdiff_t>(period), high.end());
  r.low.assign(low.end() - static_cast<std::ptrdiff_t>(period), low.end());
  r.state = state;
  r.period = period;
  r.multiplier = multiplier;
  return r;
}

template <class L>
types::Result<indicator_types::Outputs> Record<L>::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                   indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs out = allocate<L>(m, flags);
  high.insert(high.end(), inputs[0].begin(), inputs[0].end());
  low.insert(low.end(), inputs[1].begin(), inputs[1].end());
  // The kept `period` bars complete the first new bars' windows.
  cycle<L>(high, low, period, multiplier, state, out);
  high.erase(high.begin(), high.begin() + static_cast<std::ptrdiff_t>(m));
  low.erase(low.begin(), low.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

template <class L>
std::optional<std::string> Record<L>::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (high.size() != period)
    return "invalid state: `high` holds " + std::to_string(high.size()) + " values, expected `period` = " +
           std::to_string(period);
  if (low.size() != period)
    return "invalid state: `low` holds " + std::to_string(low.size()) + " values, expected `period` = " +
           std::to_string(period);
  return state.check(period);
}

}  // namespace orvik::indicators::aroon
