#pragma once
// Efficiency ratio: the net change over the last `period` bars divided by the
// path travelled (the sum of the absolute one-bar changes) over them. The
// path is a sum carried from bar to bar, taken afresh from the window only
// at a bar where a value far larger than the rest leaves it
// (window_refresh.hpp).
// Kaufman's adaptive average drives its smoothing with the same ratio, so the
// seeding, the carried sums and the zero test below serve both.
//
// Every path carries the path in one order, the entering change added first
// and the leaving one subtracted after (the step below, over doubles and
// lanes), so every lane gives the one-series bits.
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/window_refresh.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::ef {

// |net| / path, and 0 where the path is exactly zero. A NaN path is not zero
// and divides, so a NaN seen once stays in every later ratio. In exact
// arithmetic the path is never shorter than the net move; the carried path
// keeps the residue of the moves that have left it, and where a window moved
// less than that residue it read shorter, or below 0 (ratios of 2 and
// -0.14): the divisor is the larger of the path and the net move, so such a
// window has the ratio 1. Where the path is the larger, nothing changes. A
// still window's net move is exactly 0, and so is its ratio, on every path.
template <class T>
inline T ratio(const T& net, const T& path) {
  using numeric::abs;
  using numeric::select;
  const T zero = numeric::splat<T>(0.0);
  const T a = abs(net);
  // a > path ? a : path, a NaN path kept.
  const T d = numeric::max_or_second(a, path);
  return select(d != zero, a / d, zero);
}

// One bar on every path: the path carried to it, (entering + path) -
// leaving, and its ratio. x is the bar's value, prev the one before it, far
// the value `period` bars back and far_prev the one before that.
template <class T>
inline T step(T& path, const T& x, const T& prev, const T& far, const T& far_prev) {
  using numeric::abs;
  path = (abs(x - prev) + path) - abs(far - far_prev);
  return ratio(x - far, path);
}

// The path over values[0 .. p]: from -0.0, the changes added left to right.
double seed_path(std::span<const double> values, std::uint64_t p);

// One bar of `step` over a window w where the value leaving, w[0], may be
// large beside it (window_refresh::suspect held): x is w[p + 1], the value
// `period` bars back w[1]. Where w[0] leaves the bars the path covers,
// w[1 .. p + 1], and the path before the bar is finite, the path is taken
// afresh from those bars (seed_path), else carried as `step` carries it.
inline double step_or_refresh(double& path, const double* w, std::uint64_t p) {
  const std::span<const double> window(w + 1, p + 1);
  if (!(window_refresh::finite(path) && window_refresh::leaves(w[0], window)))
    return step(path, w[p + 1], w[p], w[1], w[0]);
  path = seed_path(window, p);
  return ratio(w[p + 1] - w[1], path);
}

// Seeds over bars 0 .. p: writes the ratio of bar p into out[0] and returns
// the path. The caller guarantees 1 <= p, p + 1 values and one cell.
double init(std::span<const double> series, std::uint64_t p, std::span<double> out);

// The path after each bar of `window` past its first p + 1 values, the ratio
// of bar j written into out[j] (out may be empty: ratios only computed).
double run(double path, std::span<const double> window, std::uint64_t p, std::span<double> out);

struct IndicatorState {
  std::vector<double> real;  // the last period + 1 inputs, oldest first
  std::uint64_t period = 0;
  double sum = 0.0;          // the carried path of the last bar

  static IndicatorState make(std::span<const double> series, std::uint64_t period, double sum);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads the bar p back and the change before it out of `real`.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, real, period, sum)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The period test shared with the adaptive average: InvalidOptions below 1
// (NaN too), then NotEnoughData unless length >= p + 1 (saturating).
types::Result<std::uint64_t> period_for(double period, std::size_t length);

// Checks of a state that keeps the last p + 1 inputs: nullopt when sound.
std::optional<std::string> check_window(std::size_t kept, std::uint64_t period);

}  // namespace orvik::indicators::ef
