#pragma once
// Chande momentum oscillator: over the last `period` bar-to-bar changes, the
// sum of the rises less the sum of the falls, as a percentage of their total.
// The two sums run from bar to bar (never recomputed from the window), so a
// continued state returns the bits of one call over the whole series.
#include <array>
#include <bit>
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

// How many of the newest changes were 0. A window of `period` changes of 0
// (a still price) has both sums 0 in exact arithmetic, 0 / 0, but the
// running sums keep the residue of the changes that have left them: after a
// noisy history such a window read 100, or any other value. The count
// decides it exactly, and both sums are set to 0 there. (A window of rises
// alone keeps the residue of its fall sum, a few ulps of 100 at most, held
// within the bounds below.) On the one-series path an integer whose reset is
// a mask; in the lanes doubles under a lane and-not.
struct StillCount {
  std::uint64_t run, period;

  // From the `p` changes of w[0 .. p], newest last, for windows of p changes.
  static StillCount of(const double* w, std::uint64_t p) {
    std::uint64_t run = 0;
    for (std::uint64_t k = p; k >= 1 && w[k] - w[k - 1] == 0.0; --k) ++run;
    return {run, p};
  }

  // Takes the entering change: whether the window's changes are all 0.
  bool next(double change) {
    run = (run + 1) & (std::uint64_t{0} - static_cast<std::uint64_t>(change == 0.0));
    return run >= period;
  }
};

template <class T>
struct Still {
  T run, period;

  // Takes the entering change: whether the window's changes are all 0.
  auto next(const T& change) {
    run = simd_indicators::cleared(run + 1.0, !(change == simd_indicators::splat<T>(0.0)));
    return run >= period;
  }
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
// still window (`still`, a StillCount or a Still) has both sums 0.
template <class T, class S>
inline T step(T& up_sum, T& down_sum, const T& entering, const T& leaving, S& still) {
  up_sum = up_sum + (rise(entering) - rise(leaving));
  down_sum = down_sum + (rise(-entering) - rise(-leaving));
  // A still window is rare, and the same for a run of bars where it comes: a
  // branch that goes one way keeps the reset off the sums' chain from bar to
  // bar (the lanes test every lane at once).
  const auto flat = still.next(entering);
  if constexpr (std::is_same_v<T, double>) {
    if (flat) [[unlikely]] up_sum = down_sum = 0.0;
  } else if (simd_indicators::any_set(flat)) [[unlikely]] {
    up_sum = simd_indicators::cleared(up_sum, flat);
    down_sum = simd_indicators::cleared(down_sum, flat);
  }
  return within_100(((up_sum - down_sum) * 100.0) / (up_sum + down_sum));
}

// The one-series step with the two sums as one pair {up, down}: a change's
// rise and fall, {max(v, 0), max(-v, 0)}, come from one comparison, the sums
// take both in one addition, and the quotient and its bounds are formed in the
// pair (its second lane, the quotient with the sums swapped, is discarded).
// Each lane performs step's operations in step's order, so the bits are
// step's, with a third fewer instructions per bar than two scalar chains.
struct PairStep {
  using v2d = simd_indicators::v2d;
  using v2m = simd_indicators::v2m;

  // {max(v, 0), max(-v, 0)}, +0 for a NaN or signed zero, as rise gives each.
  static v2d rise_fall(double v) {
    const v2d x = std::bit_cast<v2d>(std::bit_cast<v2m>(v2d{v, v}) ^ v2m{0, INT64_MIN});
    const v2m keep = x > v2d{0.0, 0.0};
    return std::bit_cast<v2d>(std::bit_cast<v2m>(x) & keep);
  }

  // `sums` is {up, down}; returns the bar's value as step does.
  static double step(v2d& sums, double entering, double leaving, StillCount& still) {
    sums = sums + (rise_fall(entering) - rise_fall(leaving));
    if (still.next(entering)) [[unlikely]] sums = v2d{0.0, 0.0};
    const v2d swapped = __builtin_shufflevector(sums, sums, 1, 0);
    const v2d q = ((sums - swapped) * 100.0) / (sums + swapped);
    return __builtin_ia32_minpd(v2d{100.0, 100.0}, __builtin_ia32_maxpd(v2d{-100.0, -100.0}, q))[0];
  }
};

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
