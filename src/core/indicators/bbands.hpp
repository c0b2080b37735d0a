#pragma once
// Bollinger Bands: the mean of a rolling window (the middle band) and two
// bands `std_dev` population deviations below and above it. The window is a
// standard-deviation State, advanced by its step; the one-series seed adds
// rounded squares from -0.0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/stddev.hpp"
#include "indicators/window_series.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::bbands {

template <class T>
struct Bands {
  T lower;
  T middle;
  T upper;
};

// Each band as one fused multiply-add around the rounded mean.
template <class T>
inline Bands<T> bands(const stddev::Moments<T>& m, const T& std_dev) {
  using numeric::fma;
  return {fma(-std_dev, m.deviation, m.mean), m.mean, fma(std_dev, m.deviation, m.mean)};
}

// One bar: the deviation step (`still`: the window holds one value
// throughout), then the bands.
template <class S, class T, class M>
inline Bands<T> step(S& s, const T& newest, const T& oldest, const T& multiplier, const T& std_dev, const M& still) {
  return bands(stddev::step(s, newest, oldest, multiplier, still), std_dev);
}

struct IndicatorState {
  std::vector<double> real;  // the last `period` inputs, oldest first
  stddev::State state;       // carries the rounding of every update since the seed
  std::uint64_t period = 0;
  double multiplier = 0.0;  // 1.0 / period
  double std_dev = 0.0;     // the band width in deviations, as given

  // The multi-lane frames build their states with this: `real` becomes a copy
  // of the last `period` values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t period, const stddev::State& state,
                             double multiplier, double std_dev);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The streaming step pairs each new bar with the value `period` places
  // before it in `real`.
  std::optional<std::string> validate() const;
  // A state saved without a watch: its window's, its sums taken afresh.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, real, state, period, multiplier, std_dev)
};

// A period below 1 or a std_dev not above 0, NaN in either included, are
// InvalidOptions: a NaN width would give bands of NaN on every bar.
bool valid_options(double period, double std_dev);

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 2;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::bbands
