#include "indicators/cmo.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "common.hpp"
#include "indicators/change_watch.hpp"

namespace orvik::indicators::cmo {

using types::IndicatorError;

namespace {

// What the loop carries from bar to bar: the sums as one pair {up, down} and
// the still-window count.
struct Carried {
  numeric::v2d sums;
  stillness::Changes<std::uint64_t> still;
};

}  // namespace

// Cell j of `out` is the bar after w[period + j]: its change enters, the
// change between w[j] and w[j + 1] leaves. The loop is a function of its
// own, the sums carried by value (window_watch::run): through references,
// or inlined beside the growth of the output vectors, they would be stored
// and reloaded around every output written.
//
// Bars whose sums are taken afresh come as stretches (a window of three or
// fewer changes is at every bar), the window's span a constant where it is
// short (by_span): each bar's rises and falls are then summed in
// straight-line code, in init_state's order, and the bar's value is formed
// once, from the fresh sums. The stretch leaves the scale of the changes it
// takes in to the decision: its look at the chunk finds four magnitudes at
// a time, where the stretch would find each alone, at more than that look
// costs.
[[gnu::noinline]] State advance(State s, const double* w, std::uint64_t period, std::span<double> out) {
  const double* const newest = w + period + 1;  // bar j's value newest[j]
  double* const o = out.data();
  const Carried c = window_watch::run<window_watch::Order::after>(
      Carried{{s.up_sum, s.down_sum}, stillness::Changes<std::uint64_t>::of(w, period)}, s.watch, period, out.size(),
      change_watch::skipping_of(newest),
      [=]<class... Seen>(Carried r, std::size_t from, std::size_t to, Seen&... seen) {
        using numeric::Quad;
        using numeric::v2d;
        // The scale of the changes, found from the loads the bars make
        // anyway: the decision need not read the chunk again.
        [[maybe_unused]] window_watch::Scaling scaling;
        const Quad zero = Quad::splat(0.0);
        // Where the window's values exceed four, a four whose opening zeros
        // keep the count below them has no still window; any four goes bar
        // by bar where they do not (a short window, which runs elsewhere).
        const std::uint64_t still_at = r.still.values > 4 ? r.still.values : 0;
        std::size_t j = from;
        // Four bars at a time: their rises and falls and their quotients
        // four bars to an operation (one division for four, where a bar
        // alone takes a pair's), only the sums' additions bar by bar, each
        // as step adds it. A change of 0 adds +0 to both sums, as step adds
        // it, and moves only the still count: four bars go bar by bar only
        // where the count may reach a still window among them. Bars without
        // a trade, or a sparse series, bring such changes in most fours, and
        // each going alone cost them twice a walk's four.
        for (; j + 4 <= to; j += 4) {
          const Quad now = Quad::load(newest + j), before = Quad::load(newest + j - 1);
          if constexpr (sizeof...(Seen) != 0) scaling.add(change_watch::skipping(now, before));
          const Quad entering = now - before;
          // The bars that moved, bar k in bit k. The zeros that open the
          // four carry on the count before it; any later run of them starts
          // from a bar that moved, and stays below four. One test, whatever
          // the four holds: a test of whether it holds a zero at all went
          // either way at random on such series.
          const unsigned moved = ~window_watch::detail::four_bits(entering == zero);
          const auto opening = static_cast<std::uint64_t>(std::countr_zero(moved));
          if (r.still.same + opening >= still_at) [[unlikely]] {
            for (std::size_t b = j; b < j + 4; ++b)
              o[b] = PairStep::step(r.sums, newest[b] - newest[b - 1], w[b + 1] - w[b], r.still);
            continue;
          }
          const Quad leaving = Quad::load(w + j + 1) - Quad::load(w + j);
          const Quad ups = rise(entering) - rise(leaving);
          const Quad downs = rise(-entering) - rise(-leaving);
#ifdef __AVX__
          // Each bar's pair {up, down} from the fours by halves of two
          // interleavings, and the four bars' sums back into fours by the
          // same two: a pair built lane by lane, and a four from four
          // pairs, took twice the shuffles, in a loop that issues nearly as
          // many operations as its chain of additions allows.
          using numeric::v4d;
          const v4d even = __builtin_shufflevector(ups.v, downs.v, 0, 4, 2, 6);  // bars 0 and 2
          const v4d odd = __builtin_shufflevector(ups.v, downs.v, 1, 5, 3, 7);   // bars 1 and 3
          const v2d s0 = r.sums + __builtin_shufflevector(even, even, 0, 1);
          const v2d s1 = s0 + __builtin_shufflevector(odd, odd, 0, 1);
          const v2d s2 = s1 + __builtin_shufflevector(even, even, 2, 3);
          const v2d s3 = s2 + __builtin_shufflevector(odd, odd, 2, 3);
          r.sums = s3;
          const v4d sums_even = __builtin_shufflevector(s0, s2, 0, 1, 2, 3), sums_odd = __builtin_shufflevector(s1, s3, 0, 1, 2, 3);
          const Quad u{__builtin_shufflevector(sums_even, sums_odd, 0, 4, 2, 6)};
          const Quad d{__builtin_shufflevector(sums_even, sums_odd, 1, 5, 3, 7)};
#else
          std::array<double, 4> up, down;
          v2d sums = r.sums;
          window_watch::each_index<4>([&](const auto k) __attribute__((always_inline)) {
            sums = sums + v2d{ups[k], downs[k]};
            up[k] = sums[0];
            down[k] = sums[1];
          });
          r.sums = sums;
          const Quad u = numeric::quad_of(up), d = numeric::quad_of(down);
#endif
          // The count after the four: its closing run of zeros and the bar
          // before it, or, all four 0, the count before them and four more.
          const std::uint64_t all = std::uint64_t{0} - static_cast<std::uint64_t>((moved & 15u) == 0u);
          const auto closing = static_cast<std::uint64_t>(std::countl_zero(moved & 15u)) - 27;
          r.still.same = ((r.still.same + 4) & all) | (closing & ~all);
          missing_bars::within(((u - d) * 100.0) / (u + d), -100.0, 100.0).store(o + j);
        }
        for (; j < to; ++j) {
          if constexpr (sizeof...(Seen) != 0) scaling.add(change_watch::skipping(newest[j], newest[j - 1]));
          o[j] = PairStep::step(r.sums, newest[j] - newest[j - 1], w[j + 1] - w[j], r.still);
        }
        (seen.set(0, scaling.scale()), ...);
        return r;
      },
      [=](Carried r, std::size_t from, std::size_t to) {
        window_watch::by_span(period, [&](const auto span) __attribute__((always_inline)) {
          if constexpr (std::is_integral_v<decltype(span)>) {
            for (std::size_t j = from; j < to; ++j) {
              const double* const first = w + j + 1;
              numeric::v2d sums{0.0, 0.0};
              window_watch::afresh_each(1, span + 1, [&](std::uint64_t k) {
                sums = sums + PairStep::rise_fall(first[k] - first[k - 1]);
              });
              o[j] = PairStep::fresh_value(sums, newest[j] - newest[j - 1], r.still);
              r.sums = sums;
            }
          } else {
            // A short window's rises and falls carried from bar to bar.
            window_watch::ShortTerms<numeric::v2d, decltype(span)::value> parts(
                [&](std::size_t k) { return PairStep::rise_fall(w[from + k + 2] - w[from + k + 1]); });
            for (std::size_t j = from; j < to; ++j) {
              const double change = newest[j] - newest[j - 1];
              numeric::v2d sums = parts.sum(PairStep::rise_fall(change), numeric::v2d{0.0, 0.0});
              o[j] = PairStep::fresh_value(sums, change, r.still);
              r.sums = sums;
            }
          }
        });
        return r;
      });
  return {c.sums[0], c.sums[1], s.watch};
}

window_watch::Watch seeded_watch(const double* w, std::uint64_t period) { return change_watch::seeded_skipping(w, period); }

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, const State& state) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period + 1), series.end());
  s.state = state;
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 2)) return types::fail(IndicatorError::NotEnoughData);

  State s = State::init_state(x, p);
  s.watch = seeded_watch(x.data(), p);
  indicator_types::Line out(x.size() - p - 1);
  s = advance(s, x.data(), p, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(x, p, s);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Line out(m);
  real.insert(real.end(), y.begin(), y.end());
  state = advance(state, real.data(), period, out);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  // Compared without forming period + 1, which wraps at the largest count.
  if (real.empty() || real.size() - 1 != period)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` + 1 with `period` = " +
           std::to_string(period);
  return window_watch::read_check::check(state.watch, seeded_watch(real.data(), period),
                                         window_watch::read_check::any_nan(state.up_sum, state.down_sum),
                                         window_watch::read_check::Nan::skipped, "state.watch");
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(state.watch, seeded_watch(real.data(), period),
                                         window_watch::read_check::any_nan(state.up_sum, state.down_sum),
                                         window_watch::read_check::Nan::skipped)) {
    const State f = State::init_state(real, period);
    state.up_sum = f.up_sum;
    state.down_sum = f.down_sum;
  }
}

}  // namespace orvik::indicators::cmo
