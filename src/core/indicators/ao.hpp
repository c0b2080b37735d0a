#pragma once
// Awesome oscillator: the 5-bar minus the 34-bar simple average of the median
// price (high + low) / 2. One ring of the last 34 medians serves both
// windows; both sums run, never recomputed from the ring.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "indicator_types.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::ao {

constexpr std::size_t kInputs = 2;  // high, low
constexpr std::size_t kOptions = 0;
constexpr std::uint64_t kShort = 5;
constexpr std::uint64_t kLong = 34;
constexpr double kShortMultiplier = 0.2;
constexpr double kLongMultiplier = 0.029411764705882353;

template <class T>
inline T median_price(const T& high, const T& low) {
  return (high + low) * 0.5;
}

template <class T>
struct Averages {
  T ao;
  T short_avg;
  T long_avg;
};

// One bar over anything holding `short_sum` and `long_sum` (a State, or a
// pair of lanes): the median `m` enters both windows, `old_short` (5 bars
// back) and `old_long` (34 bars back) leave them.
template <class S, class T>
inline Averages<T> step(S& s, const T& m, const T& old_short, const T& old_long, const T& short_multiplier,
                        const T& long_multiplier) {
  s.short_sum = s.short_sum + (m - old_short);
  s.long_sum = s.long_sum + (m - old_long);
  const T short_avg = short_multiplier * s.short_sum;
  const T long_avg = long_multiplier * s.long_sum;
  return {short_avg - long_avg, short_avg, long_avg};
}

// The running sums alone, as a run keeps them.
struct Sums {
  double short_sum;
  double long_sum;
};

// The optional outputs in their fixed order; an empty span is not written.
struct Extras {
  std::span<double> short_sma;
  std::span<double> long_sma;
  std::span<double> medprice;
};

struct State {
  ring_buffer::single_buffer::generic_buffer::Buffer<double> buffer;  // the last 34 medians
  double short_sum = 0.0;
  double long_sum = 0.0;

  // Seeds over bars 0..33; an output of length L takes bar i at index
  // i - (n - L) where that is not negative (medprice and short_sma only).
  static State init_state(std::span<const double> high, std::span<const double> low, std::span<double> medprice,
                          std::span<double> short_sma);

  // The state after every bar of high/low (at least 34) with the given sums:
  // the ring holds the last 34 medians where the step leaves them.
  static State after(std::span<const double> high, std::span<const double> low, double short_sum, double long_sum);

  ORVIK_JSON_RECORD(State, buffer, short_sum, long_sum)
};

// Every bar of high/low on a full ring; ao and each non-empty extra take one
// value per bar from index 0.
void cycle_ao(std::span<const double> high, std::span<const double> low, State& s, std::span<double> ao,
              double short_multiplier, double long_multiplier, const Extras& extras);

struct IndicatorState {
  State state;
  std::pair<double, double> multipliers{kShortMultiplier, kLongMultiplier};

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step looks 34 and 5 slots back from the ring's index: `vals` must
  // hold its 34 slots with the positions below it.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

constexpr std::uint64_t min_data() { return kLong + 1; }

}  // namespace orvik::indicators::ao
