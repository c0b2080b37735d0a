#include "indicators/qstick.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "common.hpp"
#include "indicators/sma.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::qstick {

using types::IndicatorError;

namespace {

// A bar's body, the term its sum takes in.
struct Body {
  const double* open;
  const double* close;
  double operator()(std::size_t i) const { return close[i] - open[i]; }
};

// The magnitudes of the bodies the sum takes in (bar i's that of the body
// at open[i], close[i]: the series from bar `period` on), as the decision
// reads them, beside the marks the plain loop found of them.
struct Sizes {
  static constexpr bool cheap = true;
  const double* open;
  const double* close;
  window_watch::LoopMarks* marks;
  static const Sizes& of(const void* c) { return *static_cast<const Sizes*>(c); }
  static constexpr std::int64_t first() { return std::numeric_limits<std::int64_t>::min(); }
  double one(std::int64_t i) const { return numeric::abs(close[i] - open[i]); }
  numeric::Quad four(std::int64_t i) const {
    return numeric::abs(numeric::Quad::load(close + i) - numeric::Quad::load(open + i));
  }
  bool found(std::int64_t from, std::int64_t n, double floor, double peak, window_watch::Marks& out) const {
    return marks->find(from, n, floor, peak, out);
  }
};

// Cell j of `out` is the bar at period + j: its body enters the sum, the
// body of bar j leaves it. Each body is formed before the two are
// differenced. Out of line, so that the sum stays in a register.
//
// Bodies cross 0, so a chunk's least magnitude is far below its peak and
// the decision marks each of its blocks. The plain loop spends its bars
// waiting on the sum, one addition after another: it forms a block's bodies
// four bars to an operation and marks them as it goes, at no cost beside
// that wait, so that the decision need not read them again (LoopMarks). A
// window of three or fewer bodies, summed afresh at every bar, takes four
// bars to an operation, each lane a bar's fresh sum formed as the seed forms
// it; it finds the scale of the bodies it takes in, which rules out a NaN
// without the decision reading the chunk again.
[[gnu::noinline]] double advance(double sum, const double* open, const double* close, std::uint64_t period,
                                 double multiplier, std::span<double> out, window_watch::Watch& watch) {
  using numeric::Quad;
  double* const o = out.data();
  const Body body{open, close};
  window_watch::LoopMarks marks(watch);
  const Sizes sizes{open + period, close + period, &marks};
  return window_watch::run<window_watch::Order::after>(
      sum, watch, period, out.size(), sizes,
      [=, found = &marks]<class... Seen>(double s, std::size_t from, std::size_t to, Seen&... seen) {
        // Run before its decision, the stretch is marked against the
        // decision's own bounds, and the loop follows the rule over it
        // (Seen::ruled): on ordinary bodies no bar goes through it, and the
        // decision then reads none of the chunk's marks. Run again through
        // its events, against the bounds last asked.
        double floor = found->floor(), peak = found->peak();
        [[maybe_unused]] const auto span = static_cast<std::int64_t>(period);
        [[maybe_unused]] std::int64_t last = 0;
        [[maybe_unused]] bool ruling = false, small_met = false;
        [[maybe_unused]] window_watch::Seen* ruled = nullptr;
        if constexpr (sizeof...(Seen) != 0) {
          ruled = (&seen, ...);
          const window_watch::Decision& d = ruled->chunks->decision(0);
          ruling = !d.nan();
          floor = d.floor();
          peak = d.peak();
          last = d.last();
        }
        // Bars t .. t + n - 1 (n <= 64), those below the floor `small`, none
        // above the peak, by the rule as `advance` follows it: false where a
        // window is left without a large value; else the newest large value
        // is kept.
        [[maybe_unused]] const auto follow = [&](std::uint64_t small, std::int64_t n,
                                                 std::int64_t t) __attribute__((always_inline)) {
          const std::uint64_t large = ~small & (n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1);
          const std::int64_t leading = large == 0 ? n : std::countr_zero(large);
          if (std::max<std::int64_t>(last + span - t, 0) < leading) return false;
          if (span <= 64) {
            std::uint64_t runs = small;
            std::int64_t run = 1;
            for (; 2 * run <= span; run *= 2) runs &= runs >> run;
            runs &= runs >> (span - run);
            if (runs != 0) return false;
          }
          small_met = small_met || small != 0;
          if (large != 0) last = t + 63 - std::countl_zero(large);
          return true;
        };
        // Bars t .. to - 1 one at a time by the rule (`rule` in the decision):
        // a block with a body above the peak, which raises it, and the last
        // few bars. False where a window is left without a large value, or
        // at a NaN.
        [[maybe_unused]] const auto one_by_one = [&](std::int64_t t, std::int64_t end) {
          for (; t < end; ++t) {
            const double size = std::fabs(body(period + static_cast<std::size_t>(t)));
            if (size != size) return false;
            if (size < floor) small_met = true;
            else last = t;
            if (size > peak) {
              peak = window_watch::ceiling(size);
              floor = peak / window_watch::kFactor;
            }
            if (t - last >= span) return false;
          }
          return true;
        };
        Quad lows = Quad::splat(floor), tops = Quad::splat(peak);
        found->begin(static_cast<std::int64_t>(from), floor, peak);
        bool marking = true;
        std::size_t j = from;
        for (; j + 64 <= to; j += 64) {
          std::uint64_t small = 0;
          auto under = tops <= tops;
#pragma GCC unroll 16
          for (std::size_t k = 0; k < 64; k += 4) {
            const Quad entering = Quad::load(sizes.close + j + k) - Quad::load(sizes.open + j + k);
            const Quad change = entering - (Quad::load(close + j + k) - Quad::load(open + j + k));
#pragma GCC unroll 4
            for (std::size_t b = 0; b < 4; ++b) {
              s = change[b] + s;
              o[j + k + b] = multiplier * s;
            }
            const Quad size = numeric::abs(entering);
            small |= std::uint64_t{window_watch::detail::four_bits(size < lows)} << k;
            under = under & (size <= tops);
            // Each four's test made where its sizes are formed: left to the
            // compiler, the tests of a block waited for its end, its sixteen
            // sizes went to the stack, and the sum's chain then passed
            // through memory.
#ifdef __AVX__
            asm("" : "+x"(under.v));
#else
            for (auto& pair : under.p) asm("" : "+x"(pair));
#endif
          }
          marking = marking && window_watch::detail::four_bits(under) == 15u;
          if (marking) found->add(small);
          if constexpr (sizeof...(Seen) != 0) {
            if (ruling) {
              const auto t = static_cast<std::int64_t>(j);
              if (window_watch::detail::four_bits(under) == 15u) {
                ruling = follow(small, 64, t);
              } else {
                ruling = one_by_one(t, t + 64);
                lows = Quad::splat(floor);
                tops = Quad::splat(peak);
              }
            }
          }
        }
        if constexpr (sizeof...(Seen) != 0) {
          if (ruling) ruling = one_by_one(static_cast<std::int64_t>(j), static_cast<std::int64_t>(to));
        }
        for (; j < to; ++j) o[j] = sma::step(s, body(period + j), body(j), multiplier);
        if constexpr (sizeof...(Seen) != 0) {
          if (ruling) ruled->ruled(0, last, small_met, peak);
        }
        return s;
      },
      // A bar taken afresh takes the whole sum from its window (AllAfresh).
      window_watch::AllAfresh{[=]<class... Seen>(double s, std::size_t from, std::size_t to, Seen&... seen) {
        return window_watch::by_span(period, [&](const auto span) __attribute__((always_inline)) {
          if constexpr (std::is_integral_v<decltype(span)>) {
            for (std::size_t j = from; j < to; ++j) {
              s = 0.0;
              for (std::uint64_t k = 1; k <= span; ++k) s = s + body(j + k);
              o[j] = multiplier * s;
            }
          } else {
            constexpr std::size_t kSpan = decltype(span)::value;
            [[maybe_unused]] window_watch::Scaling scaling;
            std::size_t j = from;
            if (j + 4 <= to) {
              Quad fresh;
              for (; j + 4 <= to; j += 4) {
                Quad w = Quad::splat(0.0), entering;
                window_watch::each_index<kSpan>([&](auto k) __attribute__((always_inline)) {
                  entering = Quad::load(close + j + k + 1) - Quad::load(open + j + k + 1);
                  w = w + entering;
                });
                (Quad::splat(multiplier) * w).store(o + j);
                if constexpr (sizeof...(Seen) != 0) scaling.add(numeric::abs(entering));
                fresh = w;
              }
              s = fresh[3];
            }
            for (; j < to; ++j) {
              s = 0.0;
              double entering = 0.0;
              window_watch::each_index<kSpan>([&](auto k) __attribute__((always_inline)) {
                entering = body(j + k + 1);
                s = s + entering;
              });
              o[j] = multiplier * s;
              if constexpr (sizeof...(Seen) != 0) scaling.add(std::fabs(entering));
            }
            (seen.set(0, scaling.scale()), ...);
          }
          return s;
        });
      }});
}

// The magnitude of a body, over doubles and four bars at once.
struct BodySize {
  template <class T>
  T operator()(const std::array<T, 2>& x) const {
    return numeric::abs(x[0] - x[1]);
  }
};

// The watch of the first `period` bodies, read four at a time: a call a
// body cost a long window's seed more than its sum.
window_watch::Watch seeded(const double* open, const double* close, std::uint64_t period) {
  if (period == 0) return {0.0, 0};  // no window: nothing taken in
  const auto sizes = window_watch::of(BodySize{}, close + (period - 1), open + (period - 1));
  return window_watch::seeded(period, window_watch::source_of(sizes));
}

// The sum of the first `period` bodies, oldest first: a function of its
// own, so that the sum stays in a register (beside the state built around
// it, it went through memory at every body).
[[gnu::noinline]] double seed_sum(const double* open, const double* close, std::uint64_t period) {
  double sum = 0.0;
  for (std::uint64_t k = 0; k < period; ++k) sum = sum + (close[k] - open[k]);
  return sum;
}

}  // namespace

IndicatorState IndicatorState::make(std::span<const double> open, std::span<const double> close, std::uint64_t period,
                                    double sum, double multiplier, const window_watch::Watch& watch) {
  IndicatorState s;
  s.open.assign(open.end() - static_cast<std::ptrdiff_t>(period), open.end());
  s.close.assign(close.end() - static_cast<std::ptrdiff_t>(period), close.end());
  s.period = period;
  s.sum = sum;
  s.multiplier = multiplier;
  s.watch = watch;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const auto [open, close] = inputs;
  if (auto ok = common::validate_inputs({open, close}, common::sat_add(p, 1)); !ok) return types::fail(ok.error());

  double sum = seed_sum(open.data(), close.data(), p);
  const double multiplier = 1.0 / static_cast<double>(p);
  indicator_types::Line out(open.size() - p);
  window_watch::Watch watch = seeded(open.data(), close.data(), p);
  sum = advance(sum, open.data(), close.data(), p, multiplier, out, watch);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(open, close, p, sum, multiplier, watch);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  const auto [new_open, new_close] = inputs;
  const std::size_t m = new_open.size();
  indicator_types::Line out(m);
  open.insert(open.end(), new_open.begin(), new_open.end());
  close.insert(close.end(), new_close.begin(), new_close.end());
  sum = advance(sum, open.data(), close.data(), period, multiplier, out, watch);
  close.erase(close.begin(), close.begin() + static_cast<std::ptrdiff_t>(m));
  open.erase(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (open.size() != period || close.size() != period)
    return "invalid state: `open` and `close` hold " + std::to_string(open.size()) + " and " +
           std::to_string(close.size()) + " values, expected `period` = " + std::to_string(period) + " each";
  return window_watch::read_check::check(watch, seeded(open.data(), close.data(), period), std::isnan(sum),
                                         window_watch::read_check::Nan::stays);
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(watch, seeded(open.data(), close.data(), period), std::isnan(sum),
                                        window_watch::read_check::Nan::stays)) {
    sum = seed_sum(open.data(), close.data(), period);
  }
}

}  // namespace orvik::indicators::qstick
