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
#include <utility>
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

// How many of the newest changes did not rise, and how many did not fall (a
// NaN change does neither). A window of `period` changes without a rise has
// the rise sum 0 in exact arithmetic, but the running sum keeps the residue
// of the rises that have left it: a still window after a noisy history read
// 100 (or anything) where 0 / 0 is its value, and a window of falls only
// read -99.99999999999997 or -100.00000000000001. The counts decide such
// windows exactly, and the sum is set to 0 there. Carried from bar to bar:
// on the one-series path both in one vector, a change's sign (a coin toss,
// which a branch mispredicts) masking the reset; in the lanes as doubles
// under a lane select.
struct QuietCount {
  simd_indicators::v2d n;  // {no rise, no fall}
  double period;

  // From the `p` changes of w[0 .. p], newest last, for windows of p changes.
  static QuietCount of(const double* w, std::uint64_t p) {
    double no_rise = 0.0, no_fall = 0.0;
    bool rose = false, fell = false;
    for (std::uint64_t k = p; k >= 1 && !(rose && fell); --k) {
      const double c = w[k] - w[k - 1];
      rose = rose || c > 0.0;
      fell = fell || c < 0.0;
      if (!rose) no_rise = no_rise + 1.0;
      if (!fell) no_fall = no_fall + 1.0;
    }
    return QuietCount{simd_indicators::v2d{no_rise, no_fall}, static_cast<double>(p)};
  }

  // Takes the entering change: bit 0 set where the window holds no rise, bit
  // 1 where it holds no fall.
  int next(double change) {
    using simd_indicators::v2d;
    using simd_indicators::v2m;
    const v2d zero = {0.0, 0.0};
    const v2m moved = v2d{change, -change} > zero;
    n = std::bit_cast<v2d>(std::bit_cast<v2m>(n + 1.0) & ~moved);
    return __builtin_ia32_movmskpd(std::bit_cast<v2d>(n >= v2d{period, period}));
  }
  static bool no_rise(int gone) { return (gone & 1) != 0; }
  static bool no_fall(int gone) { return (gone & 2) != 0; }
};

template <class T>
struct Quiet {
  T no_rise, no_fall, period;

  // Takes the entering change: whether the window holds no rise, no fall.
  auto next(const T& change) {
    using simd_indicators::cleared;
    const T zero = simd_indicators::splat<T>(0.0);
    no_rise = cleared(no_rise + 1.0, change > zero);
    no_fall = cleared(no_fall + 1.0, change < zero);
    return std::pair{no_rise >= period, no_fall >= period};
  }
  template <class P>
  static auto no_rise_of(const P& gone) { return gone.first; }
  template <class P>
  static auto no_fall_of(const P& gone) { return gone.second; }
};

// v held within [-100, 100], a NaN kept. The quotient never leaves them but
// by rounding ((x × 100) / x can be 100.00000000000001). On doubles as
// maxsd and minsd, so nothing branches on the division.
template <class T>
inline T within_100(const T& v) {
  using simd_indicators::splat;
  // -100 > v ? -100 : v, then 100 < v ? 100 : v.
  return simd_indicators::min_of(splat<T>(100.0), simd_indicators::max_of(splat<T>(-100.0), v));
}

// One bar: the change `entering` joins the window, `leaving` drops out; the
// parts of the two changes are differenced before they reach the sums, and a
// sum whose window holds none of its changes (`quiet`) is 0.
template <class T, class Q>
inline T step(T& up_sum, T& down_sum, const T& entering, const T& leaving, Q& quiet) {
  using simd_indicators::cleared;
  up_sum = up_sum + (rise(entering) - rise(leaving));
  down_sum = down_sum + (rise(-entering) - rise(-leaving));
  const auto gone = quiet.next(entering);
  if constexpr (std::is_same_v<Q, QuietCount>) {
    up_sum = cleared(up_sum, Q::no_rise(gone));
    down_sum = cleared(down_sum, Q::no_fall(gone));
  } else {
    up_sum = cleared(up_sum, Q::no_rise_of(gone));
    down_sum = cleared(down_sum, Q::no_fall_of(gone));
  }
  return within_100(((up_sum - down_sum) * 100.0) / (up_sum + down_sum));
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
