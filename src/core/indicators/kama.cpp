#include "indicators/kama.hpp"

#include <cmath>
#include <type_traits>

#include "indicators/change_watch.hpp"
#include "indicators/running_window.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::kama {

namespace {

// Every bar of `window` past its first p + 1 values in the one-series order;
// ratios go to ef_out only when it is not empty.
void run(State& s, std::span<const double> window, std::uint64_t p, double span, double slow,
         std::span<double> kama_out, std::span<double> ef_out) {
  // The path sum, the average, the pointers and the factors go by value, as
  // parameters (a closure's captures live in memory): through `s` the sums
  // would be stored and reloaded around every output written.
  const auto pass = []<bool Ratios>(State r, const double* w, double* out, double* ratios, const double span,
                                    const double slow, const std::uint64_t p, const std::size_t bars) {
    struct Carried {
      double path, kama;
    };
    window_watch::Watch watch = r.watch;
    const double* const x = w + p + 1;  // bar j's value x[j]
    const auto bar = [=](Carried& c, std::size_t j, double er) __attribute__((always_inline)) {
      c.kama = smooth(c.kama, er, x[j], span, slow);
      out[j] = c.kama;
      if constexpr (Ratios) ratios[j] = er;
    };
    // ef::walk's loop, but for the bars whose path is taken afresh: they
    // come as stretches (a window of three or fewer changes is at every
    // bar), the period a constant where it is short (by_span), so that the
    // path is summed in straight-line code; the scale of the changes it
    // takes in is left to the decision, whose look at the chunk finds four
    // magnitudes at a time (the stretch would find each alone, at more
    // than that look costs). Each stretch is a function of its own
    // (window_watch::run), compiled once: it chooses its instructions
    // itself.
    const Carried c = window_watch::run<window_watch::Order::after>(
        Carried{r.sum, r.kama}, watch, p, bars, change_watch::of(x),
        [=](Carried q, std::size_t from, std::size_t to) {
          numeric::fma_chain::flattened([&] {
            // Copies of what the closure holds: read through it, they would
            // be reloaded after every output store, which may alias them.
            const auto b = bar;
            const double* const v = w;
            const double* const now = x;
            for (std::size_t j = from; j < to; ++j) b(q, j, ef::step(q.path, now[j], now[j - 1], v[j + 1], v[j]));
          });
          return q;
        },
        [=](Carried q, std::size_t from, std::size_t to) {
          numeric::fma_chain::flattened([&] {
            const auto b = bar;
            const double* const v = w;
            const double* const now = x;
            window_watch::by_span(p, [&](const auto period) __attribute__((always_inline)) {
              if constexpr (std::is_integral_v<decltype(period)>) {
                for (std::size_t j = from; j < to; ++j) {
                  b(q, j, ef::afresh(q.path, v + j, period));
                }
              } else {
                // A short window's changes carried from bar to bar, added
                // up as ef::path_of adds them.
                window_watch::ShortTerms<double, decltype(period)::value> changes(
                    [&](std::size_t k) { return std::fabs(v[from + k + 2] - v[from + k + 1]); });
                for (std::size_t j = from; j < to; ++j) {
                  q.path = changes.sum(std::fabs(now[j] - now[j - 1]), -0.0);
                  b(q, j, ef::ratio(now[j] - v[j + 1], q.path));
                }
              }
            });
          });
          return q;
        });
    return State{.kama = c.kama, .sum = c.path, .watch = watch};
  };
  // Flattened (fma_chain), its steps inlined.
  numeric::fma_chain::flattened([&] {
    if (ef_out.empty())
      s = pass.template operator()<false>(s, window.data(), kama_out.data(), nullptr, span, slow, p, kama_out.size());
    else
      s = pass.template operator()<true>(s, window.data(), kama_out.data(), ef_out.data(), span, slow, p,
                                          kama_out.size());
  });
}

}  // namespace

State State::init_state(std::span<const double> series, std::uint64_t p, std::span<double> kama_out,
                        std::span<double> ef_out) {
  const double path = ef::seed_path(series, p);
  const double er = ef::ratio(series[p] - series[0], path);
  kama_out[0] = smooth(series[p - 1], er, series[p], kSpan, kSlow);
  if (!ef_out.empty()) ef_out[0] = er;
  return {.kama = kama_out[0], .sum = path, .watch = ef::seeded_watch(series.data(), p)};
}

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period,
                                    std::pair<double, double> multipliers, const State& state) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period + 1), series.end());
  s.period = period;
  s.multipliers = multipliers;
  s.state = state;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  const std::span<const double> x = inputs[0];
  const auto period = ef::period_for(options[0], x.size());
  if (!period) return types::fail(period.error());
  const std::uint64_t p = *period;

  const std::size_t cells = x.size() - p;
  indicator_types::Line kama_out(cells);
  indicator_types::Line ef_out(indicator_types::selected(flags, 0) ? cells : 0);
  State s = State::init_state(x, p, kama_out, ef_out);
  const std::span<double> ef_rest = ef_out.empty() ? std::span<double>() : std::span<double>(ef_out).subspan(1);
  run(s, x, p, kSpan, kSlow, std::span<double>(kama_out).subspan(1), ef_rest);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(kama_out));
  result.outputs.push_back(std::move(ef_out));
  result.state = IndicatorState::make(x, p, {kFast, kSlow}, s);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Line ef_out(indicator_types::selected(flags, 0) ? m : 0);
  // The span from the stored multipliers, one rounded subtraction per call.
  const double span = multipliers.first - multipliers.second;
  auto outputs = running_window::stream<1>({&real}, inputs, [&](std::span<double> out) {
    run(state, real, period, span, multipliers.second, out, ef_out);
  });
  outputs.push_back(std::move(ef_out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (auto bad = ef::check_window(real.size(), period)) return bad;
  return window_watch::read_check::check(state.watch, ef::seeded_watch(real.data(), period), std::isnan(state.sum),
                                         window_watch::read_check::Nan::stays, "state.watch");
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(state.watch, ef::seeded_watch(real.data(), period), std::isnan(state.sum),
                                         window_watch::read_check::Nan::stays))
    state.sum = ef::seed_path(real, period);
}

}  // namespace orvik::indicators::kama
