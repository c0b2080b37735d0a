#include "indicators/vwma.hpp"

#include <cmath>
#include <tuple>

#include "common.hpp"
#include "numeric/lanes.hpp"
#include "indicators/running_window.hpp"

namespace orvik::indicators::vwma {

using types::IndicatorError;

State State::init_state(std::span<const double> close, std::span<const double> volume, std::uint64_t period) {
  State s;
  for (std::uint64_t i = 0; i < period; ++i) {
    s.vol_sum = volume[i] + s.vol_sum;
    s.sum = close[i] * volume[i] + s.sum;
  }
  s.watches = seeded(close.first(period), volume.first(period));
  return s;
}

window_watch::Watches<2> State::seeded(std::span<const double> close, std::span<const double> volume) {
  const double *c = close.data(), *v = volume.data();
  return {{window_watch::seeded(close.size(), [c, v](std::int64_t k) { return std::fabs(c[k] * v[k]); }),
           window_watch::seeded(close.size(), [v](std::int64_t k) { return std::fabs(v[k]); })}};
}

void run(State& state, std::span<const double> close, std::span<const double> volume, std::uint64_t period,
         std::span<double> out) {
  // Bar j of the walk takes in close_in[j] and volume_in[j] and gives back
  // close[j] and volume[j]. One pass, the plain average: a window left
  // without a traded bar has its sums taken afresh by the watch (both
  // exactly 0, window_watch.hpp; or they are 0 already, having taken in
  // nothing else since), so its average is the exact one, and the ages of
  // window_age.hpp need not be followed.
  const double *const c = close.data(), *const v = volume.data();
  const double *const close_in = c + period, *const volume_in = v + period;
  double* const o = out.data();
  struct Sums {
    double sum, vol_sum;
  };
  // The two sums side by side in one register, each moved as `move` moves it:
  // two doubles by value the compiler builds into a vector in memory every
  // bar, or, kept apart, copies from register to register on the chain.
  using numeric::v2d;
  // The loop finds the scale of the products and volumes it takes in as it
  // runs, where the decisions ask for it (window_watch::Seen): they then
  // read no bar again.
  const auto plain = [=]<class... Seen>(v2d s, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] window_watch::PairScaling scaling;
    for (std::size_t j = from; j < to; ++j) {
      const v2d entering{close_in[j] * volume_in[j], volume_in[j]};
      if constexpr (sizeof...(Seen) != 0) scaling.add(entering);
      s = (entering - v2d{c[j] * v[j], v[j]}) + s;
      o[j] = average(Sums{s[0], s[1]});
    }
    (seen.set(0, scaling.half(0)), ...);
    (seen.set(1, scaling.half(1)), ...);
    return s;
  };
  // Bars [from, to), each moved and then its windows in `fresh` summed
  // afresh; compiled per short span (window_watch::by_span).
  const auto careful = [=](v2d p, std::size_t from, std::size_t to, unsigned fresh) {
    return window_watch::by_span(period, [&](const auto span) __attribute__((always_inline)) {
      for (std::size_t j = from; j < to; ++j) {
        Sums s{p[0], p[1]};
        move(s, close_in[j], volume_in[j], c[j], v[j]);
        if ((fresh & 1u) != 0) s.sum = afresh(c + j + 1, v + j + 1, span, 0);
        if ((fresh & 2u) != 0) s.vol_sum = afresh(c + j + 1, v + j + 1, span, 1);
        o[j] = average(s);
        p = v2d{s.sum, s.vol_sum};
      }
      return p;
    });
  };
  // The sum takes in the products, the volume sum the volumes.
  const auto product = [](const auto& x) { return numeric::abs(x[0] * x[1]); };
  const auto magnitude = std::tuple{window_watch::of(product, close_in, volume_in), window_watch::Values{volume_in}};
  const v2d r = window_watch::run<2, window_watch::Order::after>(v2d{state.sum, state.vol_sum},
                                     std::array<window_watch::Watch*, 2>{&state.watches[0], &state.watches[1]},
                                     std::array<std::uint64_t, 2>{period, period}, out.size(), magnitude, plain,
                                     careful);
  state.sum = r[0];
  state.vol_sum = r[1];
}

IndicatorState IndicatorState::make(std::span<const double> close, std::span<const double> volume,
                                    std::uint64_t period, const State& state) {
  IndicatorState s;
  s.close.assign(close.end() - static_cast<std::ptrdiff_t>(period), close.end());
  s.volume.assign(volume.end() - static_cast<std::ptrdiff_t>(period), volume.end());
  s.state = state;
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would count as an empty window.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs({inputs[0], inputs[1]}, common::sat_add(p, 1)); !ok)
    return types::fail(ok.error());

  const std::span<const double> close = inputs[0], volume = inputs[1];
  indicator_types::Line out(close.size() - p);
  State state = State::init_state(close, volume, p);
  run(state, close, volume, p, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(close, volume, p, state);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  return running_window::stream<2>({&close, &volume}, inputs,
                                   [&](std::span<double> out) { run(state, close, volume, period, out); });
}

void IndicatorState::json_complete() {
  using window_watch::read_check::complete, window_watch::read_check::Nan;
  const window_watch::Watches<2> own = State::seeded(close, volume);
  // A sum saved before its watch is taken afresh from its window, so that a
  // window of zeros is exactly 0 and no residue of bars long gone stays.
  if (complete(state.watches[0], own[0], std::isnan(state.sum), Nan::stays))
    state.sum = afresh(close.data(), volume.data(), period, 0);
  if (complete(state.watches[1], own[1], std::isnan(state.vol_sum), Nan::stays))
    state.vol_sum = afresh(close.data(), volume.data(), period, 1);
}

std::optional<std::string> IndicatorState::validate() const {
  if (close.size() != period || volume.size() != period)
    return "invalid state: `close` and `volume` hold " + std::to_string(close.size()) + " and " +
           std::to_string(volume.size()) + " values, expected `period` = " + std::to_string(period);
  using window_watch::read_check::check, window_watch::read_check::Nan;
  const window_watch::Watches<2> own = State::seeded(close, volume);
  if (auto m = check(state.watches[0], own[0], std::isnan(state.sum), Nan::stays, "state.watches[0]")) return m;
  return check(state.watches[1], own[1], std::isnan(state.vol_sum), Nan::stays, "state.watches[1]");
}

}  // namespace orvik::indicators::vwma
