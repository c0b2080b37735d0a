#pragma once
// Commodity channel index: how far a bar's typical price lies from the mean of
// the last P typical prices, in units of 0.015 mean absolute deviations. The
// window's sum runs; the deviation is summed over the whole ring every bar.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common.hpp"
#include "indicator_types.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::cci {

constexpr std::size_t kInputs = 3;   // high, low, close
constexpr std::size_t kOptions = 1;  // period

// Up to this period the deviation is summed slot after slot; past it, in
// eight interleaved partial sums.
constexpr std::uint64_t kSequentialUpTo = 50;

inline double typical_price(double high, double low, double close) {
  return ((high + low) + close) * 0.3333333333333333;
}

// The optional outputs in their fixed order; an empty span is not written.
struct Extras {
  std::span<double> sma;
  std::span<double> md;
  std::span<double> typprice;
};

struct State {
  ring_buffer::single_buffer::generic_buffer::Buffer<double> buffer;  // the last P typical prices
  double sum = 0.0;

  // Seeds over bars 0 .. 2P - 3 (nothing for P = 1). An optional output of
  // length L takes bar i at index i - (n - L) where that is not negative.
  static State init_state(std::span<const double> high, std::span<const double> low,
                          std::span<const double> close, std::uint64_t period, const Extras& extras);

  ORVIK_JSON_RECORD(State, buffer, sum)
};

// One bar on a full ring; `eight_way` picks the deviation summation order.
// Writes the bar's cci (0 where every slot holds the same value, or the mean
// deviation is 0) and, where not empty, extras at index `at`.
void step(State& s, double tp, double multiplier, bool eight_way, double& cci, const Extras& extras,
          std::size_t at);

struct IndicatorState {
  State state;
  double multiplier = 0.0;  // 1 / period
  std::uint64_t period = 0;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step writes at the ring's index and sums over all its slots: `vals`
  // must hold `capacity` slots, the positions lie below it and the period is
  // the ring's capacity.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, multiplier, period)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// A NaN period fails.
inline bool valid_options(const std::array<double, kOptions>& options) { return common::valid_period(options[0]); }

// The shortest series the options accept: 2P - 1 saturating, a period below
// one counted as 1 so that a short series is still reported as such.
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  const std::uint64_t p = common::to_count(options[0]);
  return common::sat_sub(common::sat_mul(p < 1 ? 1 : p, 2), 1);
}

// 2P - 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return 2 * period - 1; }

}  // namespace orvik::indicators::cci
