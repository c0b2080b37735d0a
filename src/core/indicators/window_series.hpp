#pragma once
// What the indicators that keep the last `period` values of their series
// share (stddev, wma, dpo, bbands): the check of a saved window, the two
// output lines (the second optional) and streaming over the kept window.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "types.hpp"

namespace orvik::indicators::window_series {

// Why a saved window cannot be streamed, or nothing: at least one value, and
// exactly `period` of them.
inline std::optional<std::string> check(const std::vector<double>& real, std::uint64_t period) {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (real.size() != period)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` = " +
           std::to_string(period);
  return std::nullopt;
}

// The window a state keeps: the last `period` values of `series`.
inline std::vector<double> last(std::span<const double> series, std::uint64_t period) {
  return {series.end() - static_cast<std::ptrdiff_t>(period), series.end()};
}

// Line 0 of `cells` cells and line 1, as long where flag 0 selects it, else empty.
inline indicator_types::Outputs lines(std::size_t cells, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(2);
  out[0].resize(cells);
  if (indicator_types::selected(flags, 0)) out[1].resize(cells);
  return out;
}

// Streams the new values after the kept window: `run(window, lines)` writes
// one cell a new value, then the window keeps the newest values again.
template <class Run>
types::Result<indicator_types::Outputs> stream(std::vector<double>& real, const indicator_types::Inputs<1>& inputs,
                                               indicator_types::OptionalOutputs flags, Run&& run) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs out = lines(m, flags);
  real.insert(real.end(), y.begin(), y.end());
  std::forward<Run>(run)(std::span<const double>(real), out);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

}  // namespace orvik::indicators::window_series
