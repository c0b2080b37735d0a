#pragma once
// Efficiency ratio: the net change over the last `period` bars divided by the
// path travelled (the sum of the absolute one-bar changes) over them. The
// path is a sum carried from bar to bar, taken afresh from the window only
// after a change far larger than the rest has left it (window_watch.hpp;
// what the watch sees of a change, change_watch.hpp).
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
#include "indicators/change_watch.hpp"
#include "indicators/window_watch.hpp"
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
  return select(d == zero, zero, a / d);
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

// The path over first[0 .. p]: from -0.0, the changes added left to right;
// of one series (a pointer), or of a pair of lanes (a pointer of each,
// lane_walk::PairTap) lane by lane.
// In the header: a walk takes a short window's sums afresh at every bar.
template <class P>
inline auto path_of(const P& first, std::uint64_t p) {
  using T = std::remove_cvref_t<decltype(first[0])>;
  using numeric::abs;
  T path = numeric::splat<T>(-0.0);
  window_watch::afresh_each(1, p + 1, [&](std::uint64_t k) {
    const auto i = static_cast<std::ptrdiff_t>(k);
    path = path + abs(first[i] - first[i - 1]);
  });
  return path;
}
inline double seed_path(std::span<const double> values, std::uint64_t p) { return path_of(values.data(), p); }

// The bar whose value is w[p + 1], its path taken afresh over w[1 .. p + 1]
// as the seed takes it: the path, and the bar's ratio; over one series, or a
// pair of lanes as path_of takes them.
template <class T, class P>
inline T afresh(T& path, const P& w, std::uint64_t p) {
  path = path_of(w + 1, p);
  return ratio(w[static_cast<std::ptrdiff_t>(p) + 1] - w[1], path);
}

// The loop of every one-series path over a window w whose bar j brings in
// w[p + 1 + j] and lets w[j + 1] - w[j] go: bars 0 .. n - 1, the path (a
// member `path` of the carried S) slid by `step`, or taken afresh where
// `watch` says so after a bar, each bar's ratio written to out[j]. S goes by
// value (window_watch::run). `plain(stretch)` runs each stretch of plain
// bars, stretch() the loop: a loop to be flattened with its bars
// (fma_chain) wraps it there.
//
// Bars whose path is taken afresh come as stretches (a window of three or
// fewer changes is at every bar), the period a constant where it is short
// (by_span): such a stretch takes four bars to an operation, each lane a
// bar's path summed afresh as path_of sums it, so that a bar's division is
// a quarter of one. It finds the scale of the changes it takes in, which
// rules out a NaN without the decision reading the chunk again.
template <class S, class Plain>
[[gnu::always_inline]] inline S walk(S s, window_watch::Watch& watch, const double* w, std::uint64_t p, std::size_t n,
                                     double* out, Plain plain) {
  const double* const x = w + p + 1;
  // The decisions after each chunk's loop: it writes nothing a later bar
  // reads but its ratios and the path it carries.
  return window_watch::run<window_watch::Order::after>(
      s, watch, p, n, change_watch::of(x),
      [=]<class... Seen>(S r, std::size_t from, std::size_t to, Seen&... seen) {
        return plain([=, &seen...]() {
          // Copies of what the closure holds: read through it, they would be
          // reloaded after every output store, which may alias them.
          S q = r;
          double* const o = out;
          const double* const v = w;
          const double* const now = x;
          // The path's two additions a bar leave room for the scale of the
          // changes it takes in: found here, the decision need not read the
          // chunk again.
          [[maybe_unused]] window_watch::PairScaling scaling;
          for (std::size_t j = from; j < to; ++j) {
            if constexpr (sizeof...(Seen) != 0) scaling.add(change_watch::magnitude(now[j], now[j - 1]));
            o[j] = step(q.path, now[j], now[j - 1], v[j + 1], v[j]);
          }
          (seen.set(0, scaling.scale()), ...);
          return q;
        });
      },
      [=]<class... Seen>(S r, std::size_t from, std::size_t to, Seen&... seen) {
        window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
          if constexpr (std::is_integral_v<decltype(span)>) {
            for (std::size_t j = from; j < to; ++j) out[j] = afresh(r.path, w + j, span);
          } else {
            using numeric::Quad;
            constexpr std::size_t kSpan = decltype(span)::value;
            [[maybe_unused]] window_watch::Scaling scaling;
            std::size_t j = from;
            if (j + 4 <= to) {
              Quad path;
              for (; j + 4 <= to; j += 4) {
                const double* const first = w + j + 1;
                Quad sum = Quad::splat(-0.0), entering;
                window_watch::each_index<kSpan>([&](auto k) __attribute__((always_inline)) {
                  entering = numeric::abs(Quad::load(first + k + 1) - Quad::load(first + k));
                  sum = sum + entering;
                });
                const Quad now = Quad::load(x + j);
                ratio(now - Quad::load(first), sum).store(out + j);
                if constexpr (sizeof...(Seen) != 0)
                  scaling.add(numeric::max_or_second(numeric::abs(now), entering));
                path = sum;
              }
              r.path = path[3];
            }
            for (; j < to; ++j) {
              const double* const first = w + j + 1;
              double sum = -0.0;
              window_watch::each_index<kSpan>([&](auto k) __attribute__((always_inline)) {
                sum = sum + std::fabs(first[k + 1] - first[k]);
              });
              out[j] = ratio(x[j] - first[0], sum);
              if constexpr (sizeof...(Seen) != 0) scaling.add(change_watch::magnitude(x[j], x[j - 1]));
              r.path = sum;
            }
            (seen.set(0, scaling.scale()), ...);
          }
        });
        return r;
      });
}

// The same, the plain stretches run where they are.
template <class S>
[[gnu::always_inline]] inline S walk(S s, window_watch::Watch& watch, const double* w, std::uint64_t p, std::size_t n,
                                     double* out) {
  return walk(s, watch, w, p, n, out, [](auto stretch) __attribute__((always_inline)) { return stretch(); });
}

// The watch of a path just taken over w[0 .. p].
inline window_watch::Watch seeded_watch(const double* w, std::uint64_t p) { return change_watch::seeded(w, p); }

// Seeds over bars 0 .. p: writes the ratio of bar p into out[0] and returns
// the path. The caller guarantees 1 <= p, p + 1 values and one cell.
double init(std::span<const double> series, std::uint64_t p, std::span<double> out);

struct IndicatorState {
  std::vector<double> real;  // the last period + 1 inputs, oldest first
  std::uint64_t period = 0;
  double sum = 0.0;          // the carried path of the last bar
  window_watch::Watch watch;  // what the path took in since it was last taken afresh

  static IndicatorState make(std::span<const double> series, std::uint64_t period, double sum,
                             const window_watch::Watch& watch);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads the bar p back and the change before it out of `real`.
  std::optional<std::string> validate() const;
  // A state saved without a watch: the window's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, real, period, sum, watch)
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
