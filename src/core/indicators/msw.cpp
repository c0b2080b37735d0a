#include "indicators/msw.hpp"

#include <math.h>  // sincos

#include <algorithm>
#include <cstring>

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

TopOctave top_octave(const double* w, std::uint64_t n) {
  double top = 0.0;
  std::uint64_t at = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    const double o = price_level::octave(w[j]);
    if (o >= top) {
      top = o;
      at = j;
    }
  }
  return {top, n - 1 - at};
}

Watch Watch::over(const double* w, std::uint64_t period) {
  Watch watch;
  watch.period_ = period;
  watch.still_at_ = period >= 2 ? period : std::numeric_limits<std::uint64_t>::max();
  const TopOctave top = top_octave(w, period);
  watch.set_octave(std::bit_cast<std::uint64_t>(top.octave));
  watch.octave_age_ = top.age;
  std::uint64_t same = 1;
  while (same < period && w[period - 1 - same] == w[period - 1]) ++same;
  watch.same_ = same;
  return watch;
}

std::optional<Bands> BandSource::uniform_span(const double* span, std::size_t m) {
  // Two prices a step in 128-bit vectors, the operations every level has.
  using numeric::v2d;
  using numeric::v2u;
  constexpr std::uint64_t e = price_level::kExponentBits;
  const std::uint64_t o = std::bit_cast<std::uint64_t>(span[0]) & e;
  if (o == e) return std::nullopt;  // NaN or infinite
  const v2u ee = {e, e}, oo = {o, o};
  v2u other = {0, 0}, repeat = {0, 0};
  std::size_t i = 1;
  for (; i + 2 <= m; i += 2) {
    v2d a, b;
    std::memcpy(&a, span + i, sizeof a);
    std::memcpy(&b, span + i - 1, sizeof b);
    other |= (std::bit_cast<v2u>(a) & ee) ^ oo;
    repeat |= std::bit_cast<v2u>(a == b);
  }
  std::uint64_t any = other[0] | other[1] | repeat[0] | repeat[1];
  if (i < m) {
    any |= (std::bit_cast<std::uint64_t>(span[i]) & e) ^ o;
    any |= span[i] == span[i - 1] ? 1 : 0;
  }
  if (any != 0) return std::nullopt;
  return bands_of_octave(std::bit_cast<double>(o));
}

namespace {

// The bands of a run's bars a block of kBandBars at a time, as the bars
// ask for them, in order: a block's the same at every bar where its source
// finds them so, else bar by bar. Each block's leads are bounded once the
// block after it is asked for (cells just stored are still on their way to
// memory, and reading them back at once waits for them).
class BlockBands {
 public:
  BlockBands(const double* x, std::uint64_t period, std::size_t n, double* lead)
      : source_(x, period), n_(n), lead_(lead) {}

  // Makes ready the block of bar t, the block of the last bar asked for or
  // the one after it.
  void ready(std::size_t t) {
    const std::size_t t0 = t - t % kBandBars;
    if (t0 == t0_) return;
    const std::size_t m = std::min(kBandBars, n_ - t0);
    if (const std::optional<Bands> b = source_.uniform(t0, m)) {
      uniform_ = true;
      one_ = *b;
    } else {
      uniform_ = false;
      source_.each(t0, m, [&](std::size_t k, const Bands& one) { each_[k] = one; });
    }
    if (t0 >= kBandBars) {
      bound(lead_ + bounded_, t0 - kBandBars - bounded_);
      bounded_ = t0 - kBandBars;
    }
    t0_ = t0;
  }
  // After the run's last bar.
  void finish() { bound(lead_ + bounded_, n_ - bounded_); }

  std::size_t first() const { return t0_; }
  bool uniform() const { return uniform_; }
  const Bands& one() const { return one_; }
  const Bands* each() const { return each_.data(); }
  // The bands of bar t of the block made ready.
  const Bands& at(std::size_t t) const { return uniform_ ? one_ : each_[t - t0_]; }

 private:
  BandSource source_;
  std::size_t n_;
  double* lead_;
  std::size_t t0_ = ~std::size_t{0};
  std::size_t bounded_ = 0;
  bool uniform_ = false;
  Bands one_{};
  std::array<Bands, kBandBars> each_{};
};

}  // namespace

void run(State& state, window_watch::Watch& watch, const double* x, std::uint64_t period, std::size_t n,
         const double* cos, const double* sin, double* sine, double* lead) {
  // The loop carries the transform alone, as two scalars: the whole state
  // carried through it was packed into one vector at every group of bars
  // and taken apart again, on the chain of the transform.
  struct Carry {
    double rp, ip;
  };
  const State base = state;
  const double* const newest = x + period;
  BlockBands blocks(x, period, n, lead);
  BlockBands* const bands = &blocks;
  // The sums, the pointers and the bands' source by value: stores to the
  // lines cannot reach them, so the sums stay in registers from bar to bar.
  const auto plain = [=](Carry k, std::size_t from, std::size_t to) {
    State s = base;
    s.rp = k.rp;
    s.ip = k.ip;
    for (std::size_t t = from; t < to;) {
      bands->ready(t);
      const std::size_t end = std::min(to, bands->first() + kBandBars);
      // One loop for both kinds of block (as the fresh bars below), the
      // step compiled once.
      const Bands* const rows = bands->uniform() ? &bands->one() : bands->each() - bands->first();
      const std::size_t stride = bands->uniform() ? 0 : 1;
      for (; t < end; ++t) {
        const Bar v = step(s, newest + t, period, rows[t * stride], cos, sin);
        sine[t] = v.sine;
        lead[t] = v.lead;
      }
    }
    return Carry{s.rp, s.ip};
  };
  // Bars [from, to), each with its window summed afresh in place of the
  // slide. A window of at most three prices is so at every bar: its factors
  // held through the stretch, its sums are one straight chain each for its
  // count, as seed's loop forms them; that loop, its count read at run time,
  // and the bands asked bar by bar cost such a call a fifth more. One body
  // for every count (a copy a count compiled the unit 0.5 s longer).
  const auto careful = [=](Carry k, std::size_t from, std::size_t to) {
    std::array<double, window_watch::kShort> c{}, si{};
    const std::size_t held = std::min<std::size_t>(period, window_watch::kShort);
    for (std::size_t j = 0; j < held; ++j) c[j] = cos[j], si[j] = sin[j];
    const auto sums_of = [&](const double* w) __attribute__((always_inline)) {
      static_assert(window_watch::kShort == 3);
      double re = 0.0, im = 0.0;
      switch (period) {
        case 3:
          re = std::fma(c[0], w[0], re), im = std::fma(si[0], w[0], im);
          re = std::fma(c[1], w[1], re), im = std::fma(si[1], w[1], im);
          re = std::fma(c[2], w[2], re), im = std::fma(si[2], w[2], im);
          return Sums{re, im};
        case 2:
          re = std::fma(c[0], w[0], re), im = std::fma(si[0], w[0], im);
          re = std::fma(c[1], w[1], re), im = std::fma(si[1], w[1], im);
          return Sums{re, im};
        case 1:
          return Sums{std::fma(c[0], w[0], re), std::fma(si[0], w[0], im)};
        default:
          return seed(cos, sin, std::span<const double>(w, period));
      }
    };
    const auto bar = [&](std::size_t t, const Bands& b) __attribute__((always_inline)) {
      const double* const at = newest + t;
      const Sums sums = sums_of(at + 1 - period);
      State s = base;
      s.rp = sums.re;
      s.ip = sums.im;
      reopen(s, at, period, b, cos, sin);
      const Bar v = outputs(phase<double>(s.rp, s.ip, b.flat, b.zero, [](double q) { return std::atan(q); }));
      sine[t] = v.sine;
      lead[t] = v.lead;
      k = Carry{s.rp, s.ip};
    };
    for (std::size_t t = from; t < to;) {
      bands->ready(t);
      const std::size_t end = std::min(to, bands->first() + kBandBars);
      const Bands* const rows = bands->uniform() ? &bands->one() : bands->each() - bands->first();
      const std::size_t stride = bands->uniform() ? 0 : 1;  // as in the plain bars
      for (; t < end; ++t) bar(t, rows[t * stride]);
    }
    return k;
  };
  const Carry c = window_watch::run(Carry{state.rp, state.ip}, watch, period, n,
                                    window_watch::of(Magnitude{}, newest), plain, careful);
  blocks.finish();
  state.rp = c.rp;
  state.ip = c.ip;
}

window_watch::Watch IndicatorState::watch_of(std::span<const double> window) {
  return window_watch::seeded(window.size(), [&](std::int64_t k) { return magnitude(window[k]); });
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
  s.watch = watch_of(window);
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
  window_watch::Watch watch = IndicatorState::watch_of(x.first(p));
  run(s, watch, x.data(), p, n, t.cos.data(), t.sin.data(), sine.data(), lead.data());

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(sine));
  result.outputs.push_back(std::move(lead));
  result.state.state = s;
  result.state.real.assign(x.end() - static_cast<std::ptrdiff_t>(p), x.end());
  result.state.period = p;
  result.state.cos_twiddles = std::move(t.cos);
  result.state.sin_twiddles = std::move(t.sin);
  result.state.watch = watch;
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Line sine(m), lead(m);
  real.insert(real.end(), y.begin(), y.end());
  // The bands come from the windows themselves, so a saved state carries
  // nothing more.
  run(state, watch, real.data(), period, m, cos_twiddles.data(), sin_twiddles.data(), sine.data(), lead.data());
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
  return window_watch::read_check::check(watch, watch_of(real), window_watch::read_check::any_nan(state.rp, state.ip),
                                         window_watch::read_check::Nan::skipped);
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(watch, watch_of(real), window_watch::read_check::any_nan(state.rp, state.ip),
                                         window_watch::read_check::Nan::skipped)) {
    const Sums sums = seed(cos_twiddles.data(), sin_twiddles.data(), real);
    state.rp = sums.re;
    state.ip = sums.im;
  }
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
