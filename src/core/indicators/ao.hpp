#pragma once
// Awesome oscillator: the 5-bar minus the 34-bar simple average of the median
// price (high + low) / 2. One ring of the last 34 medians serves both
// windows; both sums run, each taken afresh from its window where a median
// far larger than the rest has left it (window_watch.hpp, a watch a window).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/window_watch.hpp"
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

// A window's sum after a bar: the median `m` enters it and `old` leaves it,
// the difference formed first. The step of every path, over a pair of one
// series' two windows, a pair of series, or lanes of assets.
template <class T>
inline T slide(const T& sum, const T& m, const T& old) {
  return sum + (m - old);
}

// A window's sum taken afresh from its `count` medians, as the seed adds
// them: from 0.0, oldest first; `stride` apart (2 where two series' medians
// are interleaved).
inline double afresh(const double* oldest, std::size_t count, std::size_t stride = 1) {
  double sum = 0.0;
  for (std::size_t k = 0; k < count; ++k) sum = sum + oldest[k * stride];
  return sum;
}

struct State {
  ring_buffer::single_buffer::generic_buffer::Buffer<double> buffer;  // the last 34 medians
  double short_sum = 0.0;
  double long_sum = 0.0;
  // What each sum took in since it was last taken afresh: the short
  // window's, then the long window's.
  window_watch::Watches<2> watches;

  // Seeds over bars 0..33; an output of length L takes bar i at index
  // i - (n - L) where that is not negative (medprice and short_sma only).
  static State init_state(std::span<const double> high, std::span<const double> low, std::span<double> medprice,
                          std::span<double> short_sma);

  // The watches of sums just taken from the ring's windows (a full ring).
  window_watch::Watches<2> seeded() const;

  ORVIK_JSON_RECORD(State, buffer, short_sum, long_sum, watches)
};

// The optional lines of a run in their fixed order; an empty one is not
// written.
struct Extras {
  std::span<double> short_sma;
  std::span<double> long_sma;
  std::span<double> medprice;
};

// Every bar of high/low on a full ring of 34 slots: `ao` and each non-empty
// extra take one value per bar from index 0 (`low`, `ao` and every non-empty
// extra as long as `high`). The averages are the sums times the multipliers.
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
  // A state saved without watches: its windows' own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

constexpr std::uint64_t min_data() { return kLong + 1; }

}  // namespace orvik::indicators::ao
