#include "indicators/md.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "common.hpp"
#include "indicators/window_series.hpp"
#include "indicators/window_sum.hpp"

namespace orvik::indicators::md {

using types::IndicatorError;

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, double sum,
                                    double multiplier, const window_watch::Watch& watch) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.multiplier = multiplier;
  s.sum = sum;
  s.period = period;
  s.watch = watch;
  return s;
}

namespace {

// Cells per block of the two-loop form: the block's means, written by the
// slide, are still in the first-level cache when the deviation loop reads
// them back. Over a whole run they would have left every cache, and where the
// line is fresh memory (many lines kept at once) each read would wait on it.
// A multiple of four, so that every block but the last takes the slide's
// four-bar groups.
inline constexpr std::size_t kBlock = 1024;

// The cells the deviation loop takes at once: four where a register holds
// four doubles, else a pair, whose partial sums (up to eight) keep to the
// sixteen registers.
#ifdef __AVX__
using Bars = numeric::Quad;
inline constexpr std::size_t kBars = 4;
#else
using Bars = numeric::Lanes<2>;
inline constexpr std::size_t kBars = 2;
#endif

// Cells [0, n) of a block: cell i's window is v[i + 1] … v[i + p], its mean
// means[i]. Neighbouring cells' windows are the same values one place
// along, so kBars cells go as the lanes of one vector, value k of every
// window one unaligned load: each lane adds its cell's terms in its cell's
// order, and the fold of the partial sums, the tail and the scale are a few
// vector operations for all of them, where one cell alone folded its
// partial sums and walked its tail value by value.
template <std::size_t W, class Count>
[[gnu::always_inline]] inline void deviations(const double* v, Count p, std::size_t n, const double* means,
                                              double* dev, double multiplier) {
  std::size_t i = 0;
  for (; i + kBars <= n; i += kBars) {
    const double* window = v + i + 1;
    const Bars total =
        deviation_total<W>([window](std::uint64_t k) { return Bars::load(window + k); }, p, Bars::load(means + i));
    (total * multiplier).store(dev + i);
  }
  for (; i < n; ++i) {
    const double* window = v + i + 1;
    dev[i] = deviation_total<W>([window](std::uint64_t k) { return window[k]; }, p, means[i]) * multiplier;
  }
}

// f(count), the count a constant 1 .. 4 (a window of width 1): each loop's
// bars compiled per count inside one run of the rule.
template <class F>
[[gnu::always_inline]] inline double by_count(std::uint64_t p, F&& f) {
  switch (p) {
    case 1: return f(std::integral_constant<std::uint64_t, 1>{});
    case 2: return f(std::integral_constant<std::uint64_t, 2>{});
    case 3: return f(std::integral_constant<std::uint64_t, 3>{});
    default: return f(std::integral_constant<std::uint64_t, 4>{});
  }
}

// Cells [0, n) of a window of four or fewer values, its count a constant in
// each loop, so that a cell's few terms are straight-line code. A cell whose
// sum is taken afresh (at every bar, for three or fewer values) takes its
// fresh sum, its mean and its deviations in one loop, four cells to a vector
// (the window's values each one unaligned load, as `deviations` reads them),
// where the slide's loop took its fresh sums a cell at a time and the
// deviation loop then read the means back. Cells that slide (four values,
// or any after a NaN has entered the sum, which then stays NaN) slide as
// the slide's loop slides them, then take their deviations from the means
// they wrote, a block at a time.
double short_cycle(const double* v, std::uint64_t period, std::size_t n, double* dev, double* average, double sum,
                   double multiplier, window_watch::Watch& watch) {
  // The slide finds the scale of the terms it takes in where the decisions
  // ask for it, as window_sum's slide does.
  const auto plain = [=]<class... Seen>(double s, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] window_watch::PairScaling scaling;
    s = by_count(period, [&](const auto p) __attribute__((always_inline)) {
      constexpr std::uint64_t P = decltype(p)::value;
      double* const means = average != nullptr ? average : dev;
      for (std::size_t a = from; a < to; a += kBlock) {
        const std::size_t b = std::min(to, a + kBlock);
        for (std::size_t j = a; j < b; ++j) {
          const double entering = v[P + j];
          if constexpr (sizeof...(Seen) != 0) scaling.add(entering);
          means[j] = sma::step(s, entering, v[j], multiplier);
        }
        deviations<1>(v + a, p, b - a, means + a, dev + a, multiplier);
      }
      return s;
    });
    (seen.set(0, scaling.scale()), ...);
    return s;
  };
  // The fresh sum adds the window from +0, oldest first, as window_sum's
  // fresh cells add it.
  const auto careful = [=](double s, std::size_t from, std::size_t to) {
    return by_count(period, [&](const auto p) __attribute__((always_inline)) {
      constexpr std::uint64_t P = decltype(p)::value;
      std::size_t j = from;
      for (; j + kBars <= to; j += kBars) {
        const double* const window = v + j + 1;
        Bars total = Bars::splat(0.0);
        window_watch::each_index<P>([&](const auto k) __attribute__((always_inline)) {
          total = total + Bars::load(window + k);
        });
        const Bars mean = Bars::splat(multiplier) * total;
        if (average != nullptr) mean.store(average + j);
        const Bars d = deviation_total<1>([window](std::uint64_t k) { return Bars::load(window + k); }, p, mean);
        (d * multiplier).store(dev + j);
        s = total[kBars - 1];
      }
      for (; j < to; ++j) {
        const double* const window = v + j + 1;
        s = 0.0;
        window_watch::each_index<P>([&](const auto k) __attribute__((always_inline)) { s = s + window[k]; });
        const double mean = multiplier * s;
        if (average != nullptr) average[j] = mean;
        dev[j] = deviation_total<1>([window](std::uint64_t k) { return window[k]; }, p, mean) * multiplier;
      }
      return s;
    });
  };
  return window_watch::run<window_watch::Order::after>(sum, watch, period, n, window_watch::Values{v + period},
                                                       plain, window_watch::AllAfresh{careful});
}

template <std::size_t W>
double cycle(std::span<const double> x, std::uint64_t p, std::span<double> md, std::span<double> sma, double sum,
             double multiplier, window_watch::Watch& watch) {
  if (x.size() <= p) return sum;
  const std::size_t cells = x.size() - p;
  // The sum slides first, its means going into the line, then the cells'
  // deviations from their means are taken in a loop of their own, whose
  // partial sums have the registers to themselves (inside the slide's loop
  // they share them with the watch).
  for (std::size_t first = 0; first < cells; first += kBlock) {
    const std::size_t n = std::min(kBlock, cells - first);
    const double* v = x.data() + first;
    double* const dev = md.data() + first;
    const window_sum::Series term{v};
    const auto slide = [&](auto put) __attribute__((always_inline)) {
      return window_sum::run(sum, multiplier, p, n, watch, term, put);
    };
    // Where the mean line is asked for, the slide writes the means there
    // alone and the deviation loop reads them from it.
    double* const average = sma.empty() ? nullptr : sma.data() + first;
    double* const means = average != nullptr ? average : dev;
    sum = slide([means](std::size_t i, double mean) __attribute__((always_inline)) { means[i] = mean; });
    deviations<W>(v, p, n, means, dev, multiplier);
  }
  return sum;
}

}  // namespace

double cycle_md(std::span<const double> x, std::uint64_t p, std::span<double> md, std::span<double> sma, double sum,
                double multiplier, window_watch::Watch& watch) {
  switch (width(p)) {
    case 1: {
      if (x.size() <= p) return sum;
      return short_cycle(x.data(), p, x.size() - p, md.data(), sma.empty() ? nullptr : sma.data(), sum, multiplier,
                         watch);
    }
    case 4: return cycle<4>(x, p, md, sma, sum, multiplier, watch);
    default: return cycle<8>(x, p, md, sma, sum, multiplier, watch);
  }
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away, which would otherwise count as 0 and
  // leave a state whose multiplier +∞ cannot be saved.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t cells = x.size() - p;
  indicator_types::Line md(cells);
  indicator_types::Line sma(indicator_types::selected(flags, 0) ? cells : 0);
  const double multiplier = 1.0 / static_cast<double>(p);
  window_watch::Watch watch = sma::seeded_watch(x.first(p));
  const double sum = cycle_md(x, p, md, sma, sma::seed_sum(x, p), multiplier, watch);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(md));
  result.outputs.push_back(std::move(sma));
  result.state = IndicatorState::make(x, p, sum, multiplier, watch);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t k = y.size();
  indicator_types::Line md(k);
  indicator_types::Line sma(indicator_types::selected(flags, 0) ? k : 0);
  // The window grows by the batch, the routine runs over the old window and
  // the new bars together, and the last `period` values move to the front.
  real.insert(real.end(), y.begin(), y.end());
  sum = cycle_md(real, period, md, sma, sum, multiplier, watch);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(k));
  indicator_types::Outputs outputs;
  outputs.reserve(2);
  outputs.push_back(std::move(md));
  outputs.push_back(std::move(sma));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (auto bad = window_series::check(real, period)) return bad;
  return window_watch::read_check::check(watch, sma::seeded_watch(real), std::isnan(sum),
                                         window_watch::read_check::Nan::stays);
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(watch, sma::seeded_watch(real), std::isnan(sum),
                                        window_watch::read_check::Nan::stays))
    sum = sma::seed_sum(real, period);
}

}  // namespace orvik::indicators::md
