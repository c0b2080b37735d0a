#pragma once
// Linearly weighted moving average (weights 1 for the oldest value of the
// window up to p for the newest), with the simple mean of the same window as
// its optional output. Two running sums carry the window; each bar updates
// them with a fixed number of operations and the window is summed afresh only
// at the seed and where a value far larger than the rest has left it
// (window_watch.hpp: one watch for both sums, which share the window and the
// values' scale). The Hull average and every lane kernel reuse the seed and
// the per-bar steps below, so all paths carry the same doubles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::wma {

// The running sums of one window.
struct State {
  double sum = 0.0;
  double weighted_sum = 0.0;  // weight 1 for the oldest value up to p for the newest
  window_watch::Watch watch;  // what the sums took in since they were last taken afresh

  // Seeded over all of `values`, one value at a time in order, the watch
  // the window's own.
  static State init_state(std::span<const double> values);
  // The sums alone, as init_state takes them (the watch left unset).
  static State sums_of(std::span<const double> values);
  // The watch of sums just taken from `values`.
  static window_watch::Watch watch_of(std::span<const double> values);

  ORVIK_JSON_RECORD(State, sum, weighted_sum, watch)
};

// The seed over anything holding `sum` and `weighted_sum` (a State from 0,
// or the sums of lanes side by side): values 0 .. n − 1 in order, value(j)
// giving value j (a double, or value j of every lane), each added to the sum
// and, times its weight j + 1, to the weighted sum.
template <class S, class Value>
inline void seed_sums(S& s, std::uint64_t n, Value&& value) {
  window_watch::afresh_each(0, n, [&](std::uint64_t j) {
    // The weight as a double from the count (exact below 2^53).
    const double weight = static_cast<double>(j) + 1.0;
    const auto x = value(j);
    s.sum = s.sum + x;
    s.weighted_sum = s.weighted_sum + x * weight;
  });
}

// A window's two sums in a kernel's number type: of one series (a double
// each), or of a pair of lanes side by side.
template <class T>
struct Sums {
  T sum;
  T weighted_sum;
};

// seed_sums over `count` values from first[0] on, of one series (a pointer)
// or of a pair of lanes (a pointer of each, lane_walk::PairTap), lane by
// lane, from +0.
template <class P>
[[gnu::always_inline]] inline auto sums_over(const P& first, std::uint64_t count) {
  using T = std::remove_cvref_t<decltype(first[0])>;
  Sums<T> s{numeric::splat<T>(0.0), numeric::splat<T>(0.0)};
  seed_sums(s, count, [&](std::uint64_t j) { return first[j]; });
  return s;
}

// In the header: a walk takes a short window's sums afresh at every bar.
inline State State::sums_of(std::span<const double> values) {
  State s;
  seed_sums(s, values.size(), [&](std::uint64_t j) { return values[j]; });
  return s;
}

// (1 / w, the weight sum D = (w + 1) w / 2, w), w being the period as a double.
// A tuple, because that is its saved form.
using Multipliers = std::tuple<double, double, double>;

Multipliers multipliers(std::uint64_t period);

// The per-bar step over anything holding `sum` and `weighted_sum`, on doubles
// or on lane vectors. Subtracting the sum lowers every weight by one, so the
// oldest value (weight 1) drops out; the new value enters at weight p.
// Returns the new weighted sum, which the average divides by the weight sum.
template <class S, class T>
inline T cycle_sums(S& s, const T& newest, const T& oldest, const T& weight) {
  s.weighted_sum = (s.weighted_sum - s.sum) + newest * weight;
  const T weighted = s.weighted_sum;
  s.sum = (newest - oldest) + s.sum;
  return weighted;
}

// The step and the weighted average; the simple mean is `inv * s.sum`
// afterwards.
template <class S, class T>
inline T cycle_wma(S& s, const T& newest, const T& oldest, const T& divisor, const T& weight) {
  return cycle_sums(s, newest, oldest, weight) / divisor;
}

struct IndicatorState {
  std::vector<double> real;  // the last `period` inputs, oldest first
  Multipliers multipliers{};
  State state;
  std::uint64_t period = 0;

  // The multi-lane frames build their states with this: `real` becomes a copy
  // of the last `period` values of `series`.
  static IndicatorState make(std::span<const double> series, const Multipliers& multipliers, const State& state,
                             std::uint64_t period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The streaming step pairs each new bar with the value `period` places
  // before it in `real`.
  std::optional<std::string> validate() const;
  // A state saved without a watch: its window's.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, real, multipliers, state, period)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The smallest accepted input length, p + 1. It saturates: a period counted
// at the largest count needs more values than any series holds.
constexpr std::uint64_t min_data(std::uint64_t period) { return common::sat_add(period, 1); }

// Advances `state` over window[period ...], each bar leaving with the value
// `period` places before it; writes one average per bar into `wma` and, when
// `sma` is not empty, one mean. The sums are taken afresh from the window
// after a bar where the watch says so.
void run(State& state, std::span<const double> window, std::uint64_t period, const Multipliers& multipliers,
         std::span<double> wma, std::span<double> sma);

}  // namespace orvik::indicators::wma
