#pragma once
// Chande momentum oscillator: over the last `period` bar-to-bar changes, the
// sum of the rises less the sum of the falls, as a percentage of their total.
// The two sums run from bar to bar (never recomputed from the window), so a
// continued state returns the bits of one call over the whole series.
#include <bit>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::cmo {

// max(v, 0), with +0 for a NaN or −0 change: such a change adds nothing.
template <class T>
inline T rise(const T& v) {
  if constexpr (std::is_same_v<T, double>) {
    // As a vector select: as a plain conditional the compiler branches on
    // the sign of the leaving change, which a random walk mispredicts on
    // every other bar.
    using simd_indicators::v2d, simd_indicators::v2m;
    const v2d x = {v, 0.0};
    const v2m keep = x > v2d{0.0, 0.0};
    return std::bit_cast<v2d>(std::bit_cast<v2m>(x) & keep)[0];
  } else {
    const T zero = T::zero();
    return simd_indicators::select(v > zero, v, zero);
  }
}

// One change of the seeding window, added to both sums.
template <class T>
inline void seed_change(T& up_sum, T& down_sum, const T& change) {
  up_sum = up_sum + rise(change);
  down_sum = down_sum + rise(-change);
}

// How many of the newest changes did not rise, and how many did not fall
// (counts in doubles, carried from bar to bar so that a bar costs two
// comparisons; a NaN change does neither). A window of `period` changes
// without a rise has the rise sum 0 in exact arithmetic, but the running sum
// keeps the residue of the rises that have left it: a still window after a
// noisy history read 100 (or anything) where 0 / 0 is its value, and a
// window of falls only read -99.99999999999997 or -100.00000000000001. The
// counts decide such windows exactly, and the sum is set to 0 there.
template <class T>
struct Quiet {
  T no_rise, no_fall;

  // From the `n` changes of w[0 .. n], newest last.
  static Quiet<double> of(const double* w, std::uint64_t n) {
    Quiet<double> q{0.0, 0.0};
    bool rose = false, fell = false;
    for (std::uint64_t k = n; k >= 1 && !(rose && fell); --k) {
      const double c = w[k] - w[k - 1];
      rose = rose || c > 0.0;
      fell = fell || c < 0.0;
      if (!rose) q.no_rise = q.no_rise + 1.0;
      if (!fell) q.no_fall = q.no_fall + 1.0;
    }
    return q;
  }

  // Takes the entering change.
  void next(const T& change) {
    using simd_indicators::select;
    const T zero = simd_indicators::splat<T>(0.0);
    no_rise = select(change > zero, zero, no_rise + 1.0);
    no_fall = select(change < zero, zero, no_fall + 1.0);
  }
};

// One bar: the change `entering` joins the window, `leaving` drops out; the
// parts of the two changes are differenced before they reach the sums, and a
// sum whose window holds none of its changes (`quiet`, against `count`, the
// period as a number) is 0. The quotient never leaves [-100, 100] but by
// rounding ((x × 100) / x can be 100.00000000000001): such a value is held.
template <class T>
inline T step(T& up_sum, T& down_sum, const T& entering, const T& leaving, Quiet<T>& quiet, const T& count) {
  using simd_indicators::select;
  const T zero = simd_indicators::splat<T>(0.0), most = simd_indicators::splat<T>(100.0);
  up_sum = up_sum + (rise(entering) - rise(leaving));
  down_sum = down_sum + (rise(-entering) - rise(-leaving));
  quiet.next(entering);
  up_sum = select(quiet.no_rise >= count, zero, up_sum);
  down_sum = select(quiet.no_fall >= count, zero, down_sum);
  const T v = ((up_sum - down_sum) * 100.0) / (up_sum + down_sum);
  return select(v > most, most, select(v < -most, -most, v));
}

struct State {
  double up_sum = 0.0;
  double down_sum = 0.0;

  // The sums over the changes of values 0 to `period` of `series`, added in
  // order from zero; a shorter series gives the sums over the changes it has.
  static State init_state(std::span<const double> series, std::uint64_t period);

  ORVIK_JSON_RECORD(State, up_sum, down_sum)
};

struct IndicatorState {
  std::vector<double> real;  // the last period + 1 inputs, oldest first: the last `period` changes
  State state;
  std::uint64_t period = 0;

  // `real` becomes a copy of the last period + 1 values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t period, double up_sum, double down_sum);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: each new bar reads the change leaving
  // the window from `real`, which must hold period + 1 values.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, real, state, period)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// period + 2, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 2; }

}  // namespace orvik::indicators::cmo
