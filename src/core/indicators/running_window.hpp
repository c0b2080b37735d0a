#pragma once
// What the running-sum averages (trima, vwma, zlema) share around their
// steps: the period test of the one-series call and the streaming of new bars
// through the values a state keeps, so that `indicator` and `batch_indicator`
// differ only in where the window comes from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "types.hpp"

namespace orvik::indicators::running_window {

// The period count of a one-series call: InvalidOptions below 1 (NaN too,
// which would count as 0), then NotEnoughData when the first series is
// shorter than `min_data(p)`.
template <auto MinData>
types::Result<std::uint64_t> period_for(double period, std::size_t length) {
  if (!common::valid_period(period)) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(period);
  if (length < MinData(p)) return types::fail(types::IndicatorError::NotEnoughData);
  return p;
}

// Appends the m new bars of each series to its kept window, lets
// `run(out)` write one value per new bar over the grown windows, then drops
// the oldest m values of each. The batch has been checked (check_batch).
template <std::size_t N, class Run>
indicator_types::Outputs stream(const std::array<std::vector<double>*, N>& windows,
                                const indicator_types::Inputs<N>& inputs, Run&& run) {
  const std::size_t m = inputs[0].size();
  for (std::size_t i = 0; i < N; ++i) windows[i]->insert(windows[i]->end(), inputs[i].begin(), inputs[i].end());
  // Room for an optional line the caller appends, and no prototype line copied.
  indicator_types::Outputs outputs;
  outputs.reserve(2);
  outputs.emplace_back(m);
  run(std::span<double>(outputs[0]));
  for (std::vector<double>* w : windows) w->erase(w->begin(), w->begin() + static_cast<std::ptrdiff_t>(m));
  return outputs;
}

}  // namespace orvik::indicators::running_window
