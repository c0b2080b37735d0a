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
    if constexpr (W == 1) {
      // A window of four or fewer values: its count a constant, so that a
      // cell's few terms are straight-line code.
      switch (p) {
        case 1: deviations<W>(v, std::integral_constant<std::uint64_t, 1>{}, n, means, dev, multiplier); break;
        case 2: deviations<W>(v, std::integral_constant<std::uint64_t, 2>{}, n, means, dev, multiplier); break;
        case 3: deviations<W>(v, std::integral_constant<std::uint64_t, 3>{}, n, means, dev, multiplier); break;
        default: deviations<W>(v, std::integral_constant<std::uint64_t, 4>{}, n, means, dev, multiplier); break;
      }
    } else {
      deviations<W>(v, p, n, means, dev, multiplier);
    }
  }
  return sum;
}

}  // namespace

double cycle_md(std::span<const double> x, std::uint64_t p, std::span<double> md, std::span<double> sma, double sum,
                double multiplier, window_watch::Watch& watch) {
  switch (width(p)) {
    case 1: return cycle<1>(x, p, md, sma, sum, multiplier, watch);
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
