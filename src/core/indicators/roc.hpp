#pragma once
// Rate of change: each bar's difference from the bar `period` places before
// it, as a fraction of that earlier value (no factor 100); the difference
// itself is the optional output `mom`.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/lagged_difference.hpp"

namespace orvik::indicators::roc {

struct Rule {
  static constexpr std::size_t outputs = 2;  // roc, then the optional mom
  static constexpr bool divides = true;
  static constexpr std::uint64_t extra = 1;
  template <class T>
  static std::array<T, 2> step(T current, T base) {
    const T d = current - base;
    return {d / lagged_difference::eps_floor(base), d};
  }
};

using IndicatorState = lagged_difference::IndicatorState<Rule>;

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// period + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::roc

namespace orvik::indicators::lagged_difference {
extern template struct IndicatorState<roc::Rule>;
}
