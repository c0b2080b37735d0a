#pragma once
// Definitions of the lagged_difference templates; included only by the .cpp
// of each indicator, which instantiates them for its Rule, and by its batch
// forms.
#include <algorithm>
#include <span>
#include <utility>

#include "common.hpp"
#include "indicators/lagged_difference.hpp"
#include "indicators/window_series.hpp"
#include "line_memory.hpp"

namespace orvik::indicators::lagged_difference {

namespace detail {

// Every output at `cells` values, an optional one only when its flag selects it.
template <class Rule>
indicator_types::Outputs allocate(std::size_t cells, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(Rule::outputs);
  out[0].resize(cells);
  for (std::size_t k = 1; k < Rule::outputs; ++k)
    if (indicator_types::selected(flags, k - 1)) out[k].resize(cells);
  return out;
}

// One lane of a fill: cell j of each line compares current[j] with
// base[j]; a line not written is nullptr.
template <class Rule>
struct Track {
  const double* current;
  const double* base;
  std::array<double*, Rule::outputs> to;
  std::size_t cells;
};

template <class Rule>
Track<Rule> track(indicator_types::Outputs& out, const double* current, const double* base) {
  Track<Rule> t{current, base, {}, out[0].size()};
  for (std::size_t k = 0; k < Rule::outputs; ++k) t.to[k] = out[k].empty() ? nullptr : out[k].data();
  return t;
}

// Cells [j, end) of one lane. No cell depends on another, so four go at a
// time: the lane step rounds each lane as the scalar step does, and a
// ratio's division, the whole cost of a cell, then runs on vectors instead
// of one value after the other. What the loop reads goes by value, as
// parameters (a closure's captures, like a struct behind a reference, live
// in memory).
template <class Rule, bool Optional>
void cells(const double* current, const double* base, const std::array<double*, Rule::outputs> to, std::size_t j,
           const std::size_t end) {
  using Four = numeric::Lanes<4>;
  for (; j + Four::size <= end; j += Four::size) {
    const auto v = Rule::step(Four::load(current + j), Four::load(base + j));
    v[0].store(to[0] + j);
    if constexpr (Optional)
      for (std::size_t k = 1; k < Rule::outputs; ++k)
        if (to[k] != nullptr) v[k].store(to[k] + j);
  }
  for (; j < end; ++j) {
    const std::array<double, Rule::outputs> v = Rule::step(current[j], base[j]);
    to[0][j] = v[0];
    if constexpr (Optional)
      for (std::size_t k = 1; k < Rule::outputs; ++k)
        if (to[k] != nullptr) to[k][j] = v[k];
  }
}

// Long lanes of a batch call take turns, a few at a time, on stretches of
// their cells: one after the other they keep too few streams of memory in
// flight, and the memory waits; lanes of one series (option sets) read each
// stretch of it once for all. Lanes that stay in the cache run one after the
// other, each line written in one sweep, and so do lanes of different series
// in a call whose lines are more than the kept lines can give (line_memory):
// those are mostly faulted in fresh, a huge page at a time, and a lane that
// fills each page right after the system cleared it finds it in the cache,
// where lanes taking turns clear several pages before they fill one. A rule
// that divides is the exception: its lanes wait for the divider more than
// for the memory, and the divisions of lanes taking turns overlap the
// clearing of their pages, so they take turns there too. A stretch is a
// multiple of four cells.
inline constexpr std::size_t kGroup = 4;
inline constexpr std::size_t kStretch = 64;
inline constexpr std::size_t kLong = 8192;  // cells of a lane that takes turns

// Every cell of every lane. Whether any optional line is written is decided
// once (the lanes share their flags): tested on every four cells, the
// optional values would be kept (on the stack) for a store that mostly does
// not happen.
template <class Rule>
void fill(std::span<const Track<Rule>> lanes) {
  std::size_t written = 0;
  for (const Track<Rule>& t : lanes)
    for (const double* line : t.to) written += line != nullptr ? t.cells * sizeof(double) : 0;
  const bool fresh = written > line_memory::kKeptBytes;
  const auto pass = [lanes, fresh]<bool Optional>() {
    for (std::size_t g = 0; g < lanes.size(); g += kGroup) {
      const std::span<const Track<Rule>> group = lanes.subspan(g, std::min(kGroup, lanes.size() - g));
      std::size_t longest = 0;
      for (const Track<Rule>& t : group) longest = std::max(longest, t.cells);
      const bool one_series = std::all_of(group.begin(), group.end(),
                                          [&](const Track<Rule>& t) { return t.base == group[0].base; });
      const bool turns = group.size() > 1 && longest >= kLong && (one_series || !fresh || Rule::divides);
      const std::size_t stretch = turns ? kStretch : longest;
      for (std::size_t j = 0; j < longest; j += stretch)
        for (const Track<Rule>& t : group)
          if (j < t.cells) cells<Rule, Optional>(t.current, t.base, t.to, j, std::min(t.cells, j + stretch));
    }
  };
  const bool optional = std::any_of(lanes.begin(), lanes.end(), [](const Track<Rule>& t) {
    return std::any_of(t.to.begin() + 1, t.to.end(), [](const double* p) { return p != nullptr; });
  });
  if (optional)
    pass.template operator()<true>();
  else
    pass.template operator()<false>();
}

template <class Rule>
void fill(indicator_types::Outputs& out, const double* current, const double* base) {
  const Track<Rule> t = track<Rule>(out, current, base);
  fill<Rule>(std::span<const Track<Rule>>(&t, 1));
}

}  // namespace detail

template <class Rule>
IndicatorState<Rule> IndicatorState<Rule>::make(std::span<const double> series, std::uint64_t period) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.period = period;
  return s;
}

template <class Rule>
types::Result<indicator_types::Calculation<IndicatorState<Rule>>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                          const std::array<double, 1>& options,
                                                                          indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_length<Rule>(options)) return types::fail(types::IndicatorError::NotEnoughData);

  indicator_types::Calculation<IndicatorState<Rule>> result;
  result.outputs = detail::allocate<Rule>(x.size() - p, flags);
  detail::fill<Rule>(result.outputs, x.data() + p, x.data());
  result.state = IndicatorState<Rule>::make(x, p);
  return result;
}

template <class Rule>
types::Result<indicator_types::Outputs> IndicatorState<Rule>::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                             indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs out = detail::allocate<Rule>(m, flags);
  real.insert(real.end(), y.begin(), y.end());
  detail::fill<Rule>(out, real.data() + period, real.data());
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

// N lanes in one call, lane i over series[i] under period periods[i], both
// checked: each lane's values and state are its one-series calculation's.
template <class Rule, std::size_t N>
indicator_types::BatchCalculation<IndicatorState<Rule>> each_lane(
    const std::array<std::span<const double>, N>& series, const std::array<std::uint64_t, N>& periods,
    indicator_types::OptionalOutputs flags) {
  indicator_types::BatchCalculation<IndicatorState<Rule>> result;
  result.outputs.reserve(N);
  result.states.reserve(N);
  std::array<detail::Track<Rule>, N> lanes;
  for (std::size_t i = 0; i < N; ++i) {
    const std::span<const double> x = series[i];
    const std::uint64_t p = periods[i];
    result.outputs.push_back(detail::allocate<Rule>(x.size() - p, flags));
    lanes[i] = detail::track<Rule>(result.outputs.back(), x.data() + p, x.data());
    result.states.push_back(IndicatorState<Rule>::make(x, p));
  }
  detail::fill<Rule>(std::span<const detail::Track<Rule>>(lanes));
  return result;
}

template <class Rule>
std::optional<std::string> IndicatorState<Rule>::validate() const {
  return window_series::check(real, period);
}

}  // namespace orvik::indicators::lagged_difference
