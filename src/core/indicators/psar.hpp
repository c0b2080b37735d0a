#pragma once
// Parabolic stop and reverse: a stop that trails the price from below in an
// up trend and from above in a down trend, closing in on the trend's extreme
// by an acceleration factor that grows with every strictly new extreme, and
// that changes side when a bar crosses it. A bar needs only the state and the
// two bars before it, so the saved state keeps two highs and two lows.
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
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::psar {

constexpr std::size_t kInputs = 2;   // high, low
constexpr std::size_t kOptions = 2;  // acceleration_factor, max_acceleration_factor

using Options = std::pair<double, double>;  // (af, max_af)

// af must lie above 0 and below max_af, and a NaN in either is refused with
// the rest: a NaN af would make every value NaN, and a NaN max_af would leave
// the factor without its cap (+inf asks for that openly). A saved state's
// options are read as they are, so the step still meets a NaN bound.
constexpr bool valid_options(const std::array<double, 2>& o) { return o[0] > 0.0 && o[0] < o[1]; }

// The running values of a State in a kernel's number type T, the trend a
// bool over doubles and a lane mask over lanes (M).
template <class T, class M>
struct Running {
  T psar, extream, accel;
  M uptrend;

  // One bar, as State::step describes it. On doubles the trend decides by a
  // branch (it holds for many bars), so that a bar works out its own side
  // alone; lanes work out both sides and take each lane's by selection, so
  // that they decide as the one-series path. No value is computed otherwise
  // than on the side taken.
  T step(const T& high, const T& low, const T& prev_high, const T& prev_low, const T& prev2_high,
         const T& prev2_low, const T& af, const T& max_af) {
    if constexpr (std::is_same_v<M, bool>) {
      *this = uptrend ? advance(std::true_type{}, high, low, prev_high, prev_low, prev2_high, prev2_low, af, max_af)
                      : advance(std::false_type{}, high, low, prev_high, prev_low, prev2_high, prev2_low, af, max_af);
    } else {
      *this = advance(uptrend, high, low, prev_high, prev_low, prev2_high, prev2_low, af, max_af);
    }
    return psar;
  }

 private:
  // x when it compares below (above) y, else y: ties and NaN give y.
  static T lo(const T& x, const T& y) { return numeric::select(x < y, x, y); }
  static T hi(const T& x, const T& y) { return numeric::select(x > y, x, y); }

  // a on the up side, b on the down side: `up` is a side known at compile
  // time (std::bool_constant) or each lane's trend.
  template <class Up, class A>
  static A side(const Up& up, const A& a, const A& b) {
    if constexpr (std::is_same_v<Up, std::true_type>) return a;
    else if constexpr (std::is_same_v<Up, std::false_type>) return b;
    else if constexpr (std::is_same_v<A, M>) return (up & a) | ((!up) & b);
    else return numeric::select(up, a, b);
  }

  // The candidate held back by the two bars before: lo(prev, lo(prev2, c)),
  // or hi. One series takes the nearer bound of the two bars first, off the
  // chain that carries the stop from bar to bar, with the same result (a
  // NaN bound ignored, ties going to the later operand); lanes, bound by
  // the count of operations rather than by that chain, compare in turn.
  template <bool Low>
  static T held(const T& prev, const T& prev2, const T& candidate) {
    const auto bound = [](const T& x, const T& y) { return Low ? lo(x, y) : hi(x, y); };
    if constexpr (std::is_same_v<T, double>) {
      return bound(prev2 != prev2 ? prev : bound(prev, prev2), candidate);
    } else {
      return bound(prev, bound(prev2, candidate));
    }
  }

  template <class Up>
  [[gnu::always_inline]] Running advance(const Up& up, const T& high, const T& low, const T& prev_high,
                                         const T& prev_low, const T& prev2_high, const T& prev2_low, const T& af,
                                         const T& max_af) const {
    using numeric::select;
    // The difference is rounded first, then fused with the stop.
    const T candidate = numeric::fma(accel, extream - psar, psar);
    const T stop = side(up, held<true>(prev_low, prev2_low, candidate), held<false>(prev_high, prev2_high, candidate));
    const T extreme = side(up, hi(high, extream), lo(low, extream));
    const M turns = side<Up, M>(up, stop > low, high > stop);
    const M grows = side<Up, M>(up, extream < high, low < extream);
    // The sum capped at max_af, a NaN bound leaving the sum.
    const T sum = af + accel;
    const T capped = select((sum < max_af) | (max_af != max_af), sum, max_af);
    // Whether a bar makes a new extreme changes at random from bar to bar:
    // blended, not branched on.
    const T carried = numeric::blend(grows, capped, accel);
    // A turn starts the other side: the stop at the old extreme, the
    // extreme at this bar's far side, the factor back at af.
    return {select(turns, extreme, stop), select(turns, side(up, low, high), extreme), select(turns, af, carried),
            flipped(up, turns)};
  }

  // The trend after the bar: the other side where it turns.
  template <class Up>
  static M flipped(const Up& up, const M& turns) {
    if constexpr (std::is_same_v<Up, std::true_type>) return !turns;
    else if constexpr (std::is_same_v<Up, std::false_type>) return turns;
    else return (turns & !up) | ((!turns) & up);
  }
};

struct State {
  double psar = 0.0;     // the stop of the last bar (its output value)
  double extream = 0.0;  // the trend's extreme: highest high up, lowest low down (the saved form's spelling)
  double accel = 0.0;    // the acceleration factor, af .. max_af
  bool uptrend = false;

  // The state of bar 0: the trend is up when bar 1's high + low is at least
  // bar 0's (a NaN makes it down), the stop on bar 0's far side, the extreme
  // on its near side.
  static State start(double high0, double low0, double high1, double low1, double af);

  // The state after bar 1 and, in `bar1`, that bar's value: bars 0 and 1 of
  // the series (at least two).
  static State seed(std::span<const double> high, std::span<const double> low, const Options& options,
                    double& bar1);

  Running<double, bool> running() const { return {psar, extream, accel, uptrend}; }
  void store(const Running<double, bool>& r) { *this = {r.psar, r.extream, r.accel, r.uptrend}; }

  // One bar: its high and low, and the two bars before it (at the first bar,
  // the missing bar two back is given as the largest finite double for lows
  // and the lowest for highs, so that it never decides). Returns the bar's
  // value.
  double step(double high, double low, double prev_high, double prev_low, double prev2_high, double prev2_low,
              const Options& options);

  ORVIK_JSON_RECORD(State, psar, extream, accel, uptrend)
};

struct IndicatorState {
  State state;
  std::vector<double> high;  // the last two highs, older first
  std::vector<double> low;   // the last two lows, older first
  Options options;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: a bar reads the two kept bars before
  // it, so `high` and `low` must hold exactly two values each.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, high, low, options)
};

// Inputs high, low; options [af, max_af]; the flags are not read (there is no
// optional output). af at or below 0, at or above max_af, or NaN, and a NaN
// max_af are InvalidOptions (valid_options); fewer than 2 bars NotEnoughData;
// unequal series InvalidInputs. One output of n − 1 values, bars 1 .. n − 1.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

constexpr std::uint64_t min_data() { return 2; }

}  // namespace orvik::indicators::psar
