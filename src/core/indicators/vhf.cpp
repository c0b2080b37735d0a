#include "indicators/vhf.hpp"

#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

#include "common.hpp"
#include "fault.hpp"
#include "indicators/change_watch.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/stillness.hpp"

namespace orvik::indicators::vhf {

using types::IndicatorError;

namespace {

// Bars p + 1 .. of x, bar t writing out[t - p - 1].
template <std::size_t W>
void cycle(std::span<const double> x, std::uint64_t p, State& state, std::span<double> out) {
  if (x.size() <= p + 1) return;
  // Piece by piece, both extremes over the piece, the sum carried in a
  // local. The extremes apart from `out`: the bars may run a chunk again,
  // reading its extremes after they wrote its outputs.
  const std::size_t bars = x.size() - p - 1;
  if (bars < p) {
    // A few bars (a streaming call): the trackers' own steps, with the same
    // results and nothing allocated.
    double sum = state.sum;
    for (std::size_t i = 0; i < bars; ++i) {
      const std::size_t t = i + p + 1;
      state.min_state.update<W>(x.subspan(t + 1 - p, p));
      state.max_state.update<W>(x.subspan(t + 1 - p, p));
      vhf::bars(x.data() + t, p, 1, &state.max_state.max, &state.min_state.min, sum, state.watch, &out[i]);
    }
    state.sum = sum;
    return;
  }
  const std::size_t piece = std::min(bars, rolling_extreme::cached_piece_bars(p));
  std::vector<double> lowest(piece), highest(piece);
  rolling_extreme::Scratch lows, highs;
  double sum = state.sum;
  for (std::size_t at = 0; at < bars; at += piece) {
    const std::size_t len = std::min(piece, bars - at);
    rolling_extreme::run<rolling_extreme::Lowest, W>(x.subspan(2 + at), p, state.min_state,
                                                     std::span(lowest).first(len), {}, lows);
    rolling_extreme::run<rolling_extreme::Highest, W>(x.subspan(2 + at), p, state.max_state,
                                                      std::span(highest).first(len), {}, highs);
    vhf::bars(x.data() + at + p + 1, p, len, highest.data(), lowest.data(), sum, state.watch, out.data() + at);
  }
  state.sum = sum;
}

}  // namespace

// The changes read in fours: through a call a change, the watch cost an
// option lane's seed as much as its extremes.
window_watch::Watch seeded_watch(const double* x, std::uint64_t period) {
  const auto changes = change_watch::skipping_of(x);
  return window_watch::seeded(period, window_watch::source_of(changes));
}

double settle(const double* x, std::uint64_t period, double highest, double lowest, double& sum) {
  // A window that did not move (every change exactly 0, so no NaN or
  // infinity in it: bars without a trade, which come in stretches and
  // settle every bar whose window they fill): its changes sum to +0 and its
  // value is its range, found with one look at the window from its newest
  // change, where a NaN's search and the sum take two. Any other window's
  // changes sum to more than 0, or to NaN, so the quotient below never
  // divides by 0.
  if (const auto still = stillness::Changes<std::uint64_t>::of(x - period, period); still.same == still.values) {
    if (std::isnan(sum)) sum = 0.0;
    return highest - lowest;
  }
  const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(period);
  if (missing_bars::next_nan(x, -p, 1) < 1) return std::numeric_limits<double>::quiet_NaN();
  const double fresh = changes(x, period);
  if (std::isnan(sum)) sum = fresh;
  const double q = (highest - lowest) / fresh;
  return q > 1.0 ? 1.0 : q;
}

namespace {

// Bar k's output from its running sum s, which `settle` may replace.
[[gnu::always_inline]] inline double output(const double* at, std::uint64_t period, double h, double l, double& s) {
  // value()'s test as a branch, which goes one way on moving data.
  double v = (h - l) / s;
  if (!(s > 0.0 && v <= 1.0)) [[unlikely]] v = settle(at, period, h, l, s);
  return v;
}

}  // namespace

void bars(const double* x, std::uint64_t period, std::size_t n, const double* highest, const double* lowest,
          double& sum, window_watch::Watch& watch, double* out) {
  using numeric::Quad;
  using window_watch::detail::four_bits;
  const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(period);
  // Bar k of a sliding sum, its output from its extremes.
  const auto slide = [=](double s, std::size_t k) __attribute__((always_inline)) {
    const double* const at = x + k;
    const double h = highest[k], l = lowest[k];
    s = advance_sum(s, at[0], at[-1], at[-p] - at[-p - 1]);
    out[k] = output(at, period, h, l, s);
    return s;
  };
  // Bar k of a window summed afresh: only a window holding a NaN goes back
  // to it (for the NaN settle gives).
  const auto put = [=](double& s, std::size_t k) __attribute__((always_inline)) {
    const double h = highest[k], l = lowest[k];
    double v = fresh_value(h, l, s);
    if (std::isnan(v)) [[unlikely]] v = settle(x + k, period, h, l, s);
    out[k] = v;
  };
  // The sum by value in a register (window_watch::run). The loop writes
  // nothing a later bar reads but its line and the sum, so it runs each
  // chunk before the watch decides it (Order::after), finding the scale of
  // the changes it takes in as it goes: decided ahead, the watch read the
  // series again, apart from the loop.
  //
  // Four bars at a time: their changes entering and leaving, their
  // differences, quotients and tests four bars to an operation, only the
  // sum's additions bar by bar (each as advance_sum adds it). Four bars
  // whose sums do not decide them all go again bar by bar from the sum
  // before them, as the loop always ran them.
  sum = window_watch::run<window_watch::Order::after>(
      sum, watch, period, n, change_watch::skipping_of(x),
      [=]<class... Seen>(double s, std::size_t from, std::size_t to, Seen&... seen) {
        [[maybe_unused]] window_watch::Scaling scaling;
        std::size_t k = from;
        for (; k + 4 <= to; k += 4) {
          const double* const at = x + k;
          const Quad now = Quad::load(at), prev = Quad::load(at - 1);
          if constexpr (sizeof...(Seen) != 0) scaling.add(change_watch::skipping(now, prev));
          const Quad d = numeric::abs(now - prev) - numeric::abs(Quad::load(at - p) - Quad::load(at - p - 1));
          std::array<double, 4> run;
          double t = s;
          window_watch::each_index<4>([&](const auto q) __attribute__((always_inline)) {
            t = t + d[q];
            // A scalar on its own: else the compiler forms the fourth sum as
            // a vector addition of the four, which puts a shuffle into and
            // one out of the vector on the chain from four bars to the next.
            asm("" : "+x"(t));
            run[q] = t;
          });
          const Quad sums = numeric::quad_of(run);
          const Quad v = (Quad::load(highest + k) - Quad::load(lowest + k)) / sums;
          if (four_bits((sums > Quad::splat(0.0)) & (v <= Quad::splat(1.0))) == 15u) [[likely]] {
            v.store(out + k);
            s = t;
          } else {
            for (std::size_t b = k; b < k + 4; ++b) s = slide(s, b);
          }
        }
        for (; k < to; ++k) {
          if constexpr (sizeof...(Seen) != 0) scaling.add(change_watch::skipping(x[k], x[k - 1]));
          s = slide(s, k);
        }
        (seen.set(0, scaling.scale()), ...);
        return s;
      },
      // Bars whose sum is taken afresh come as stretches (a window of three
      // or fewer changes is at every bar), the period a constant where it
      // is short (by_span): the changes are then summed in straight-line
      // code, four bars side by side, a four with a NaN output going again
      // bar by bar.
      [=]<class... Seen>(double s, std::size_t from, std::size_t to, Seen&... seen) {
        [[maybe_unused]] window_watch::Scaling scaling;
        window_watch::by_span(period, [&](const auto span) __attribute__((always_inline)) {
          std::size_t k = from;
          if constexpr (!std::is_integral_v<decltype(span)>) {
            constexpr std::ptrdiff_t w = decltype(span)::value;
            for (; k + 4 <= to; k += 4) {
              const double* const at = x + k;
              if constexpr (sizeof...(Seen) != 0)
                scaling.add(change_watch::skipping(Quad::load(at), Quad::load(at - 1)));
              // From +0, oldest first, as changes_of adds them.
              Quad fresh = Quad::splat(0.0);
              window_watch::each_index<w>([&](const auto q) __attribute__((always_inline)) {
                constexpr std::ptrdiff_t i = static_cast<std::ptrdiff_t>(q()) + 1 - w;
                fresh = fresh + numeric::abs(Quad::load(at + i) - Quad::load(at + i - 1));
              });
              const Quad v = fresh_value(Quad::load(highest + k), Quad::load(lowest + k), fresh);
              if (four_bits(v == v) == 15u) [[likely]] {
                v.store(out + k);
                s = fresh[3];
              } else {
                for (std::size_t b = k; b < k + 4; ++b) {
                  s = changes_of(x + b, span);
                  put(s, b);
                }
              }
            }
          }
          for (; k < to; ++k) {
            if constexpr (sizeof...(Seen) != 0) scaling.add(change_watch::skipping(x[k], x[k - 1]));
            s = changes_of(x + k, span);
            put(s, k);
          }
        });
        (seen.set(0, scaling.scale()), ...);
        return s;
      });
}

State init_state(std::span<const double> real, std::uint64_t p, std::span<double> output) {
  ORVIK_ASSERT(p >= 1 && real.size() > p && !output.empty(), "vhf seeding without p + 1 values");
  State s;
  s.sum = changes(real.data() + p, p);
  s.watch = seeded_watch(real.data() + p, p);
  const std::span<const double> window = real.subspan(1, p);
  const std::size_t width = rolling_extreme::kScans.width(p);
  const auto [qn, mn] = min::find_min(window, width);
  const auto [qx, mx] = max::find_max(window, width);
  s.min_state = {mn, p - 1 - qn};
  s.max_state = {mx, p - 1 - qx};
  output[0] = value(s.max_state.max, s.min_state.min, s.sum);
  if (std::isnan(output[0])) output[0] = settle(real.data() + p, p, s.max_state.max, s.min_state.min, s.sum);
  return s;
}

IndicatorState IndicatorState::make(const State& state, std::span<const double> real, std::uint64_t p) {
  ORVIK_ASSERT(real.size() > p, "vhf state from a series shorter than period + 1");
  IndicatorState r;
  r.state = state;
  r.real.assign(real.end() - static_cast<std::ptrdiff_t>(p + 1), real.end());
  r.period = p;
  return r;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                       const std::array<double, 1>& options,
                                                                       indicator_types::OptionalOutputs) {
  // valid_period also refuses NaN, which would count as a period of 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Line out(x.size() - p);
  State state = init_state(x, p, out);
  rolling_extreme::with_width(kScans.width(p),
                              [&](auto w) { cycle<decltype(w)::value>(x, p, state, std::span(out).subspan(1)); });

  indicator_types::Calculation<IndicatorState> result;
  result.state = IndicatorState::make(state, x, p);
  result.outputs.push_back(std::move(out));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  real.insert(real.end(), inputs[0].begin(), inputs[0].end());
  indicator_types::Line out(m);
  rolling_extreme::with_width(kScans.width(period),
                              [&](auto w) { cycle<decltype(w)::value>(real, period, state, out); });
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (real.empty() || real.size() - 1 != period)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` + 1";
  if (auto m = state.min_state.check_trail(period)) return "invalid state: " + *m;
  if (auto m = state.max_state.check_trail(period)) return "invalid state: " + *m;
  return window_watch::read_check::check(state.watch, seeded_watch(real.data() + period, period),
                                         std::isnan(state.sum), window_watch::read_check::Nan::skipped, "state.watch");
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(state.watch, seeded_watch(real.data() + period, period),
                                         std::isnan(state.sum), window_watch::read_check::Nan::skipped))
    state.sum = changes(real.data() + period, period);
}

}  // namespace orvik::indicators::vhf
