#pragma once
// Chande momentum oscillator: over the last `period` bar-to-bar changes, the
// sum of the rises less the sum of the falls, as a percentage of their total.
// The two sums run from bar to bar, taken afresh from the window only after
// a change far larger than the rest has left it (window_watch.hpp; what the
// watch sees of a change, change_watch.hpp), so a continued state returns
// the bits of one call over the whole series.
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
#include "indicators/missing_bars.hpp"
#include "numeric/lanes.hpp"
#include "indicators/stillness.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::cmo {

// max(v, 0), with +0 for a NaN or −0 change: such a change adds nothing.
template <class T>
inline T rise(const T& v) {
  if constexpr (std::is_same_v<T, double>) {
    // As a vector select, so that nothing branches on the sign of the
    // change, which a random walk flips on every other bar.
    using numeric::v2d, numeric::v2m;
    const v2d x = {v, 0.0};
    const v2m keep = x > v2d{0.0, 0.0};
    return std::bit_cast<v2d>(std::bit_cast<v2m>(x) & keep)[0];
  } else {
    const T zero = numeric::splat<T>(0.0);
    return numeric::select(v > zero, v, zero);
  }
}

// One change of the seeding window, added to both sums.
template <class T>
inline void seed_change(T& up_sum, T& down_sum, const T& change) {
  up_sum = up_sum + rise(change);
  down_sum = down_sum + rise(-change);
}

// The seed over anything holding `up_sum` and `down_sum` (a State from 0, or
// the sums of lanes side by side): the changes ending at values 1 .. last in
// order, value(i) giving value i (a double, or value i of every lane).
template <class S, class Value>
inline void seed_changes(S& s, std::uint64_t last, Value&& value) {
  if (last == 0) return;
  auto before = value(0);
  window_watch::afresh_each(1, last + 1, [&](std::uint64_t i) {
    const auto now = value(i);
    seed_change(s.up_sum, s.down_sum, now - before);
    before = now;
  });
}

// The bar's value from its sums, once `entering` has joined them: the still
// count takes the change, then the quotient.
template <class T, class S>
inline T value(T& up_sum, T& down_sum, const T& entering, S& still) {
  // A still window is rare, and the same for a run of bars where it comes: a
  // branch that goes one way keeps the reset off the sums' chain from bar to
  // bar (the lanes test every lane at once).
  const auto flat = still.next(entering);
  if constexpr (std::is_same_v<T, double>) {
    if (flat) [[unlikely]] up_sum = down_sum = 0.0;
  } else if (numeric::any_set(flat)) [[unlikely]] {
    up_sum = numeric::cleared(up_sum, flat);
    down_sum = numeric::cleared(down_sum, flat);
  }
  return missing_bars::within(((up_sum - down_sum) * 100.0) / (up_sum + down_sum), -100.0, 100.0);
}

// The same from sums just taken afresh from the window: a still window's
// are +0 already (a change of 0 adds +0 to both), so only the count moves.
// No branch then waits on it: a window of a few changes on series that
// stand still for a bar in three is still at every few bars, past any
// guess of a branch.
template <class T, class S>
inline T fresh_value(const T& up_sum, const T& down_sum, const T& entering, S& still) {
  (void)still.next(entering);
  return missing_bars::within(((up_sum - down_sum) * 100.0) / (up_sum + down_sum), -100.0, 100.0);
}

// One bar: the change `entering` joins the window, `leaving` drops out; the
// parts of the two changes are differenced before they reach the sums.
//
// A window of `period` changes of 0 (a still price) has both sums 0 in exact
// arithmetic, 0 / 0, but the running sums keep the residue of the changes
// that have left them: after a noisy history such a window read 100, or any
// other value. The still-window count of the changes (`still`, a
// stillness::Changes) decides it exactly, and both sums are set to 0 there.
// (A window of rises alone keeps the residue of its fall sum, a few ulps of
// 100 at most, held within the bounds.) The quotient never leaves
// [-100, 100] but by rounding ((x × 100) / x can be 100.00000000000001), and
// is held within them, a NaN kept.
template <class T, class S>
inline T step(T& up_sum, T& down_sum, const T& entering, const T& leaving, S& still) {
  up_sum = up_sum + (rise(entering) - rise(leaving));
  down_sum = down_sum + (rise(-entering) - rise(-leaving));
  return value(up_sum, down_sum, entering, still);
}

// The one-series step with the two sums as one pair {up, down}: a change's
// rise and fall, {max(v, 0), max(-v, 0)}, come from one comparison, the sums
// take both in one addition, and the quotient and its bounds are formed in the
// pair (its second lane, the quotient with the sums swapped, is discarded).
// Each lane performs step's operations in step's order, so the bits are
// step's. It restates step rather than calling it: step carries the two sums
// as two values, and two scalar chains cost more instructions a bar.
struct PairStep {
  using v2d = numeric::v2d;
  using v2m = numeric::v2m;

  // {max(v, 0), max(-v, 0)}, +0 for a NaN or signed zero, as rise gives each.
  static v2d rise_fall(double v) {
    const v2d x = std::bit_cast<v2d>(std::bit_cast<v2m>(v2d{v, v}) ^ v2m{0, INT64_MIN});
    const v2m keep = x > v2d{0.0, 0.0};
    return std::bit_cast<v2d>(std::bit_cast<v2m>(x) & keep);
  }

  // `sums` is {up, down}; returns the bar's value as step does.
  static double step(v2d& sums, double entering, double leaving, stillness::Changes<std::uint64_t>& still) {
    sums = sums + (rise_fall(entering) - rise_fall(leaving));
    return value(sums, entering, still);
  }

  // The bar's value from sums `entering` has joined, as step gives it.
  static double value(v2d& sums, double entering, stillness::Changes<std::uint64_t>& still) {
    if (still.next(entering)) [[unlikely]] sums = v2d{0.0, 0.0};
    return quotient(sums);
  }
  // The same from sums just taken afresh from the window (fresh_value).
  static double fresh_value(const v2d& sums, double entering, stillness::Changes<std::uint64_t>& still) {
    (void)still.next(entering);
    return quotient(sums);
  }
  static double quotient(const v2d& sums) {
    const v2d swapped = __builtin_shufflevector(sums, sums, 1, 0);
    const v2d q = ((sums - swapped) * 100.0) / (sums + swapped);
    return missing_bars::within(q, -100.0, 100.0)[0];
  }
};

struct State {
  double up_sum = 0.0;
  double down_sum = 0.0;
  window_watch::Watch watch;  // what the sums took in since they were last taken afresh

  // The sums over the changes of values 0 to `period` of `series`, added in
  // order from zero; a shorter series gives the sums over the changes it has.
  // The watch is left unset: `seeded_watch` gives a seed's.
  static State init_state(std::span<const double> series, std::uint64_t period);

  ORVIK_JSON_RECORD(State, up_sum, down_sum, watch)
};

// In the header: a walk takes a short window's sums afresh at every bar.
inline State State::init_state(std::span<const double> series, std::uint64_t period) {
  State s;
  const std::uint64_t last = std::min<std::uint64_t>(period, series.empty() ? 0 : series.size() - 1);
  seed_changes(s, last, [&](std::uint64_t i) { return series[i]; });
  return s;
}

// The two sums of a window, as the seed leaves them.
template <class T>
struct Sums {
  T up_sum;
  T down_sum;
};

// The sums over the `period` changes of first[0 .. period], of one series (a
// pointer) or of a pair of lanes (a pointer of each, lane_walk::PairTap),
// lane by lane, added in order from +0 as init_state adds them.
template <class P>
inline auto sums_of(const P& first, std::uint64_t period) {
  using T = std::remove_cvref_t<decltype(first[0])>;
  Sums<T> s{numeric::splat<T>(0.0), numeric::splat<T>(0.0)};
  seed_changes(s, period, [&](std::uint64_t i) { return first[static_cast<std::ptrdiff_t>(i)]; });
  return s;
}

// The watch of sums just taken over the `period` changes of w[0 .. period].
window_watch::Watch seeded_watch(const double* w, std::uint64_t period);

// The cells `out` from `s`, the state after the bar before the first: w
// holds the period + 1 values before that bar, then one value a cell. The
// state after the last cell. A lane whose window slides runs through it: it
// takes four bars to an operation, where the lanes' step takes a bar.
State advance(State s, const double* w, std::uint64_t period, std::span<double> out);

struct IndicatorState {
  std::vector<double> real;  // the last period + 1 inputs, oldest first: the last `period` changes
  State state;
  std::uint64_t period = 0;

  // `real` becomes a copy of the last period + 1 values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t period, const State& state);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: each new bar reads the change leaving
  // the window from `real`, which must hold period + 1 values.
  std::optional<std::string> validate() const;
  // A state saved without a watch: the window's own.
  void json_complete();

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
