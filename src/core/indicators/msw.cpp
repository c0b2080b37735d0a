#include "indicators/msw.hpp"

#include <math.h>  // sincos

#include <algorithm>

#include "common.hpp"

namespace orvik::indicators::msw {

using types::IndicatorError;

Twiddles precompute_twiddles(std::uint64_t period, double inv_period) {
  Twiddles t;
  t.cos.resize(period);
  t.sin.resize(period);
  for (std::uint64_t j = 0; j < period; ++j) {
    const double angle = (static_cast<double>(period - 1 - j) * kTwoPi) * inv_period;
    t.cos[j] = std::cos(angle);
    t.sin[j] = std::sin(angle);
  }
  return t;
}

SinCos sin_cos(double x) {
  SinCos r;
  ::sincos(x, &r.sin, &r.cos);
  return r;
}

State rotation(double inv_period) {
  const SinCos sc = sin_cos(inv_period * kTwoPi);
  return {.rp = 0.0, .ip = 0.0, .wr = sc.cos, .wi = sc.sin};
}

Sums seed(const double* cos, const double* sin, std::span<const double> window) {
  const std::size_t p = window.size();
  if (p < 4 || p >= 8) return blocked_sums(cos, sin, window.data(), p);
  double a[4], b[4];
  for (std::size_t k = 0; k < 4; ++k) {
    a[k] = std::fma(cos[k], window[k], 0.0);
    b[k] = std::fma(sin[k], window[k], 0.0);
  }
  Sums s{((a[0] + a[1]) + a[2]) + a[3], ((b[0] + b[1]) + b[2]) + b[3]};
  for (std::size_t j = 4; j < p; ++j) {
    s.re = std::fma(cos[j], window[j], s.re);
    s.im = std::fma(sin[j], window[j], s.im);
  }
  return s;
}

Watch Watch::over(const double* w, std::uint64_t period) {
  Watch watch;
  watch.period_ = period;
  const double* newest = w + (period - 1);
  watch.rescan(newest);
  std::uint64_t same = 1;
  while (same < period && w[period - 1 - same] == *newest) ++same;
  watch.same_ = same;
  std::uint64_t age = 0;
  while (age < period && std::isfinite(w[period - 1 - age])) ++age;
  watch.since_open_ = age;
  return watch;
}

void Watch::rescan(const double* newest) {
  const double* w = newest + 1 - static_cast<std::ptrdiff_t>(period_);
  double top = 0.0;
  std::uint64_t at = 0;
  for (std::uint64_t j = 0; j < period_; ++j) {
    const double o = price_level::octave(w[j]);
    if (o >= top) {
      top = o;
      at = j;
    }
  }
  octave_ = top;
  octave_age_ = period_ - 1 - at;
}

IndicatorState IndicatorState::make(std::span<const double> prices, std::uint64_t period, double inv_period) {
  IndicatorState s;
  Twiddles t = precompute_twiddles(period, inv_period);
  const std::span<const double> window = prices.last(period);
  const Sums sums = seed(t, window);
  s.state = rotation(inv_period);
  s.state.rp = sums.re;
  s.state.ip = sums.im;
  s.real.assign(window.begin(), window.end());
  s.period = period;
  s.cos_twiddles = std::move(t.cos);
  s.sin_twiddles = std::move(t.sin);
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also refuses NaN, which would otherwise count as a period of 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t n = x.size() - p;
  indicator_types::Line sine(n), lead(n);
  const double inv_period = 1.0 / static_cast<double>(p);
  Twiddles t = precompute_twiddles(p, inv_period);
  const Sums sums = seed(t, x.first(p));
  State s = rotation(inv_period);
  s.rp = sums.re;
  s.ip = sums.im;
  Watch w = Watch::over(x.data(), p);
  for (std::size_t i = 0; i < n; ++i) {
    const Bar b = step(s, x.data() + p + i, p, w, t.cos.data(), t.sin.data());
    sine[i] = b.sine;
    lead[i] = b.lead;
  }

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(sine));
  result.outputs.push_back(std::move(lead));
  result.state.state = s;
  result.state.real.assign(x.end() - static_cast<std::ptrdiff_t>(p), x.end());
  result.state.period = p;
  result.state.cos_twiddles = std::move(t.cos);
  result.state.sin_twiddles = std::move(t.sin);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Line sine(m), lead(m);
  real.insert(real.end(), y.begin(), y.end());
  // What the watch keeps comes from the window itself, so a saved state
  // carries nothing more.
  Watch w = Watch::over(real.data(), period);
  for (std::size_t i = 0; i < m; ++i) {
    const Bar b = step(state, real.data() + period + i, period, w, cos_twiddles.data(), sin_twiddles.data());
    sine[i] = b.sine;
    lead[i] = b.lead;
  }
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.reserve(2);
  outputs.push_back(std::move(sine));
  outputs.push_back(std::move(lead));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  const auto holds = [&](const std::vector<double>& v, const char* name) -> std::optional<std::string> {
    if (v.size() == period) return std::nullopt;
    return std::string("invalid state: `") + name + "` holds " + std::to_string(v.size()) +
           " values, expected `period` = " + std::to_string(period);
  };
  if (auto m = holds(real, "real")) return m;
  if (auto m = holds(cos_twiddles, "cos_twiddles")) return m;
  if (auto m = holds(sin_twiddles, "sin_twiddles")) return m;
  return std::nullopt;
}

namespace {

struct Tables {
  TwiddleTable cos{}, sin{};
  Tables() {
    for (std::size_t r = 0; r < kTableRows; ++r) {
      const std::size_t p = r + kShortestCycle;
      for (std::size_t j = 0; j < p; ++j) {
        const double angle = (static_cast<double>(p - 1 - j) * kTwoPi) / static_cast<double>(p);
        cos[r][j] = std::cos(angle);
        sin[r][j] = std::sin(angle);
      }
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

const TwiddleTable& MSW_COS_TWIDDLES() { return tables().cos; }
const TwiddleTable& MSW_SIN_TWIDDLES() { return tables().sin; }

}  // namespace orvik::indicators::msw
