#include "indicators/wma.hpp"

#include <cmath>

#include "indicators/window_series.hpp"

namespace orvik::indicators::wma {

using types::IndicatorError;

State State::init_state(std::span<const double> values) {
  State s = sums_of(values);
  s.watch = watch_of(values);
  return s;
}

window_watch::Watch State::watch_of(std::span<const double> values) {
  return window_watch::seeded(values.size(), [&](std::int64_t k) { return std::fabs(values[k]); });
}

Multipliers multipliers(std::uint64_t period) {
  const double w = static_cast<double>(period);
  return {1.0 / w, ((w + 1.0) * w) * 0.5, w};
}

namespace {

// The sums a loop carries, by value: through a reference every output store
// might alias them, and they would make a round trip through memory.
using Carried = Sums<double>;

// The bars, the sums taken afresh from the window after a bar where the
// watch says so (window_watch.hpp). Bar j takes in newest[j] and gives back
// oldest[j] = newest[j - p].
template <bool WithMean>
Carried bars(Carried sums, const double* newest, const double* oldest, std::uint64_t p, const Multipliers& multipliers,
          double* average, double* mean, std::size_t n, window_watch::Watch& watch) {
  const auto [inv, divisor, weight] = multipliers;
  // The loop writes nothing a later bar reads but its lines and the sums,
  // so it runs each chunk before the watch decides it (Order::after),
  // finding the scale of what it takes in as it goes: beside the weighted
  // sum's chain of two operations a bar the scale costs nothing, where the
  // watch deciding ahead read the series again apart from the loop.
  const auto plain = [=]<class... Seen>(Carried s, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] window_watch::Scaling scaling;
    const auto bar = [&](std::size_t j) __attribute__((always_inline)) {
      average[j] = cycle_wma(s, newest[j], oldest[j], divisor, weight);
      if constexpr (WithMean) mean[j] = inv * s.sum;
    };
    std::size_t j = from;
    if constexpr (sizeof...(Seen) != 0)
      for (; j + 4 <= to; j += 4) {
        scaling.add(numeric::abs(numeric::Quad::load(newest + j)));
#pragma GCC unroll 4
        for (std::size_t b = j; b < j + 4; ++b) bar(b);
      }
    for (; j < to; ++j) {
      if constexpr (sizeof...(Seen) != 0) scaling.add(std::fabs(newest[j]));
      bar(j);
    }
    (seen.set(0, scaling.scale()), ...);
    return s;
  };
  // Bars [from, to), each summed afresh; compiled per short span
  // (window_watch::by_span). A bar taken afresh takes both sums from its
  // window (AllAfresh).
  const auto careful = window_watch::AllAfresh{[=]<class... Seen>(Carried s, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] window_watch::Scaling scaling;
    s = window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
      for (std::size_t j = from; j < to; ++j) {
        if constexpr (sizeof...(Seen) != 0) scaling.add(std::fabs(newest[j]));
        const State f = State::sums_of({oldest + j + 1, span});
        average[j] = f.weighted_sum / divisor;
        if constexpr (WithMean) mean[j] = inv * f.sum;
        s = Carried{f.sum, f.weighted_sum};
      }
      return s;
    });
    (seen.set(0, scaling.scale()), ...);
    return s;
  }};
  return window_watch::run<window_watch::Order::after>(sums, watch, p, n, window_watch::Values{newest}, plain,
                                                       careful);
}

}  // namespace

void run(State& state, std::span<const double> window, std::uint64_t period, const Multipliers& multipliers,
         std::span<double> wma, std::span<double> sma) {
  const double* newest = window.data() + period;
  const double* oldest = window.data();
  const Carried in{state.sum, state.weighted_sum};
  const Carried out = sma.empty()
                       ? bars<false>(in, newest, oldest, period, multipliers, wma.data(), nullptr, wma.size(), state.watch)
                       : bars<true>(in, newest, oldest, period, multipliers, wma.data(), sma.data(), wma.size(),
                                    state.watch);
  state.sum = out.sum;
  state.weighted_sum = out.weighted_sum;
}

IndicatorState IndicatorState::make(std::span<const double> series, const Multipliers& multipliers,
                                    const State& state, std::uint64_t period) {
  IndicatorState s;
  s.real = window_series::last(series, period);
  s.multipliers = multipliers;
  s.state = state;
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away, which would count as period 0 (D = 0).
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data(p)) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = window_series::lines(x.size() - p, flags);

  const Multipliers m = multipliers(p);
  State state = State::init_state(x.first(p));
  run(state, x, p, m, result.outputs[0], result.outputs[1]);
  result.state = IndicatorState::make(x, m, state, p);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return window_series::stream(real, inputs, flags, [&](std::span<const double> window, indicator_types::Outputs& out) {
    run(state, window, period, multipliers, out[0], out[1]);
  });
}

std::optional<std::string> IndicatorState::validate() const {
  if (auto bad = window_series::check(real, period)) return bad;
  return window_watch::read_check::check(state.watch, State::watch_of(real),
                                         window_watch::read_check::any_nan(state.sum, state.weighted_sum),
                                         window_watch::read_check::Nan::stays, "state.watch");
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(state.watch, State::watch_of(real),
                                         window_watch::read_check::any_nan(state.sum, state.weighted_sum),
                                         window_watch::read_check::Nan::stays)) {
    const State f = State::sums_of(real);
    state.sum = f.sum;
    state.weighted_sum = f.weighted_sum;
  }
}

}  // namespace orvik::indicators::wma
