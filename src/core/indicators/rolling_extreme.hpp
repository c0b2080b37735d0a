#pragma once
// The one design behind the `max` and `min` indicators: a tracker of
// indicators::max / indicators::min run over the series, and a state that
// keeps the last period - 1 inputs so that streaming continues the same
// windows. `Side` says which extreme (see max.hpp / min.hpp):
//   using State;  // the tracker, Tracker<Highest or Lowest>
// Both rescan with the trackers' own scans (rolling_extreme::kScans) on every
// path, so that pieces continue one whole call bit for bit on windows
// holding a NaN too.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::rolling_extreme {

using Periods = std::pair<std::uint64_t, std::uint64_t>;  // (period, period - 1)

template <class Side>
struct IndicatorState {
  using Tracker = typename Side::State;

  std::vector<double> real;  // the last period - 1 inputs, oldest first
  Tracker state;             // the tracker after the last input bar
  Periods periods;

  // The multi-lane frames build their states with this: `real` becomes a
  // copy of the last period - 1 values of `series`.
  static IndicatorState make(std::span<const double> series, const Tracker& state, Periods periods);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input. The streaming loop takes each bar's
  // window from `real` and the new bars, so `real` must hold exactly
  // period - 1 values with a period of at least 1, and the tracker's trail
  // must lie inside the window (the lane kernels rescan only at exactly
  // period - 1 and would keep an extreme that has left it).
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, real, state, periods)
};

template <class Side>
types::Result<indicator_types::Calculation<IndicatorState<Side>>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::rolling_extreme
