#include "indicators/vidya.hpp"

#include <cmath>

#include "common.hpp"
#include "numeric/fma_target.hpp"

namespace orvik::indicators::vidya {

State State::init_state(std::uint64_t s, std::uint64_t l, std::span<const double> x, double alpha,
                        const Lines& out) {
  const double m_s = 1.0 / static_cast<double>(s);
  const double m_l = 1.0 / static_cast<double>(l);
  double sum_s = 0.0, sq_s = 0.0, sum_f = 0.0, sq_f = 0.0;
  Stillness<double> still{x[0], 0.0};
  // The short window slides over the warm-up, and forgets a value far larger
  // than the rest as the run does (window_watch.hpp): bar k of its slide
  // takes the sums afresh where its tracker says so.
  window_watch::Tracker watch = window_watch::Tracker::start(stddev::State::watch_of(x.first(s)), s);
  const auto magnitude = [&](std::int64_t k) { return std::fabs(x[static_cast<std::size_t>(k)]); };
  for (std::uint64_t k = 0; k < l; ++k) {
    const bool short_flat = still.next(x[k], static_cast<double>(s));
    const double sq = x[k] * x[k];
    sum_f = sum_f + x[k];
    sq_f = sq_f + sq;
    if (k < s) {
      sum_s = sum_s + x[k];
      sq_s = sq_s + sq;
      continue;
    }
    const auto bar = static_cast<std::int64_t>(k - s);
    if (watch.enter(std::fabs(x[k]), bar)) {
      const stddev::State fresh = stddev::State::rounded_sums(x.subspan(k - s + 1, s));
      sum_s = fresh.sum;
      sq_s = fresh.sum_sq;
      watch.restart(bar, [&](std::int64_t j) { return magnitude(static_cast<std::int64_t>(k - s + 1) + j); });
    } else {
      const double o = x[k - s];
      sum_s = sum_s + (x[k] - o);
      sq_s = sq_s + (sq - o * o);
    }
    const double mean = m_s * sum_s;
    if (!out[1].empty()) out[1][k - s] = mean;
    if (!out[3].empty()) out[3][k - s] = stddev::deviation_of(sq_s * m_s - mean * mean, short_flat);
  }

  const double mean_f = sum_f * m_l;
  const double dev_l = stddev::deviation_of(sq_f * m_l - mean_f * mean_f, still.same >= static_cast<double>(l));
  double ratio = 0.0;
  if (dev_l != 0.0) {
    const double mean_s = sum_s * m_s;
    ratio = stddev::deviation_of(sq_s * m_s - mean_s * mean_s, still.same >= static_cast<double>(s)) / dev_l;
    if (std::isnan(ratio)) ratio = 0.0;
  }
  const double k0 = alpha * ratio;
  const double seed = (x[l - 1] - x[l - 2]) * k0 + x[l - 2];
  out[0][0] = seed;
  return {.short_state = {sum_s, sq_s, watch.stop(l - s)},
          .long_state = {sum_f, sq_f, stddev::State::watch_of(x.first(l))},
          .prev_vidya = seed};
}

IndicatorState IndicatorState::make(std::span<const double> x, const State& state, std::uint64_t s,
                                    std::uint64_t l, double m_s, double m_l, double alpha) {
  IndicatorState r;
  r.state = state;
  r.real.assign(x.end() - static_cast<std::ptrdiff_t>(l), x.end());
  r.periods = {s, l};
  r.multipliers = {m_s, m_l};
  r.alpha = alpha;
  return r;
}

types::Result<void> check_options(const std::array<double, 3>& o) {
  const double short_period = o[0], long_period = o[1], alpha = o[2];
  if (alpha <= 0.0 || alpha >= 1.0 || short_period < 1.0 || short_period >= long_period)
    return types::fail(types::IndicatorError::InvalidOptions);
  // The seed reads bars l - 2 and l - 1, and a NaN period has no window.
  if (!common::valid_period(short_period) || !(long_period >= 2.0))
    return types::fail(types::IndicatorError::InvalidOptions);
  return {};
}

std::array<std::size_t, 5> lengths(std::uint64_t s, std::uint64_t l, std::size_t n,
                                   indicator_types::OptionalOutputs flags) {
  const std::size_t short_cells = n - s, long_cells = n - l;
  return {n - l + 1, indicator_types::selected(flags, 0) ? short_cells : 0,
          indicator_types::selected(flags, 1) ? long_cells : 0, indicator_types::selected(flags, 2) ? short_cells : 0,
          indicator_types::selected(flags, 3) ? long_cells : 0};
}

namespace {

// Bars `window`[l ...] with the bar's cells from index 0 of each line. The
// sums, the average and the stillness count travel by value (window_watch::
// walk; through references every output store might alias them), four bars
// at a time as two pairs: the sums run bar by bar, two bars' moments, roots
// and factors are then taken as a pair of lanes, each lane rounded as the bar
// alone, and the average carried through both. Where the watch of a window
// says so after a bar, that window's sums are taken afresh as the seed takes
// them (plain additions from +0). Whether any optional line is written is
// decided once.
void run(State& st, std::span<const double> window, std::uint64_t s, std::uint64_t l, double m_s, double m_l,
         double alpha, const Lines& out) {
  struct Sums {
    double sum, sum_sq;
  };
  struct Carry {
    Sums short_state, long_state;
    double prev_vidya;
    stillness::Count still;
  };
  const std::size_t bars = window.size() - l;
  const double most = ratio_bound(s, l);
  const double* const x = window.data();
  const auto line = [](std::span<double> cells) { return cells.empty() ? nullptr : cells.data(); };
  double* const vidya = out[0].data();
  double* const short_mean = line(out[1]);
  double* const long_mean = line(out[2]);
  double* const short_dev_line = line(out[3]);
  double* const long_dev_line = line(out[4]);
  const bool optional = !out[1].empty() || !out[2].empty() || !out[3].empty() || !out[4].empty();
  const auto lines = [=]<bool Optional>() {
    std::array<window_watch::Tracker, 2> w = {window_watch::Tracker::start(st.short_state.watch, s),
                                              window_watch::Tracker::start(st.long_state.watch, l)};
    using Two = numeric::Lanes<2>;
    namespace pairs = numeric::lane_pairs;
    const Two short_f = Two::splat(m_s), long_f = Two::splat(m_l), alpha2 = Two::splat(alpha), most2 = Two::splat(most);
    // Bars i and i + 1.
    const auto two = [=](Carry& r, std::size_t i) __attribute__((always_inline)) {
      const double v0 = x[l + i], v1 = x[l + i + 1];
      stddev::slide(r.short_state, v0, x[l + i - s]);
      stddev::slide(r.long_state, v0, x[i]);
      const double short_sum = r.short_state.sum, short_sq = r.short_state.sum_sq;
      const double long_sum = r.long_state.sum, long_sq = r.long_state.sum_sq;
      const bool flat0 = r.still.next(v0, l);
      const bool short_flat0 = r.still.same >= s;
      stddev::slide(r.short_state, v1, x[l + i + 1 - s]);
      stddev::slide(r.long_state, v1, x[i + 1]);
      const bool flat1 = r.still.next(v1, l);
      const bool short_flat1 = r.still.same >= s;
      const stddev::Moments<Two> sh = stddev::variance_of(
          pairs::pair<2>(short_sum, r.short_state.sum), pairs::pair<2>(short_sq, r.short_state.sum_sq), short_f);
      const stddev::Moments<Two> lo = stddev::variance_of(
          pairs::pair<2>(long_sum, r.long_state.sum), pairs::pair<2>(long_sq, r.long_state.sum_sq), long_f);
      const auto [short_dev, long_dev] = stddev::deviations_of(
          sh.deviation, pairs::mask<2>(short_flat0, short_flat1), lo.deviation, pairs::mask<2>(flat0, flat1));
      const Two k = factor(short_dev, long_dev, alpha2, most2);
      r.prev_vidya = numeric::fma(v0 - r.prev_vidya, k[0], r.prev_vidya);
      vidya[i] = r.prev_vidya;
      r.prev_vidya = numeric::fma(v1 - r.prev_vidya, k[1], r.prev_vidya);
      vidya[i + 1] = r.prev_vidya;
      if constexpr (Optional) {
        if (short_mean != nullptr) sh.mean.store(short_mean + i);
        if (long_mean != nullptr) lo.mean.store(long_mean + i);
        if (short_dev_line != nullptr) short_dev.store(short_dev_line + i);
        if (long_dev_line != nullptr) long_dev.store(long_dev_line + i);
      }
    };
    Carry c{{st.short_state.sum, st.short_state.sum_sq},
            {st.long_state.sum, st.long_state.sum_sq},
            st.prev_vidya,
            stillness::Count::of(window.first(l))};
    c = window_watch::walk(
        c, w, bars,
        [=](std::size_t i) __attribute__((always_inline)) {
          const numeric::Quad m = numeric::abs(numeric::Quad::load(x + l + i));
          return std::array<numeric::Quad, 2>{m, m};
        },
        [=](std::ptrdiff_t i) __attribute__((always_inline)) {
          const double m = std::fabs(x[static_cast<std::ptrdiff_t>(l) + i]);
          return std::array<double, 2>{m, m};
        },
        [=](Carry r, std::size_t i) __attribute__((always_inline)) {
          two(r, i);
          two(r, i + 2);
          return r;
        },
        [=](Carry r, std::size_t i, unsigned fresh) {
          const double v = x[l + i];
          const bool flat = r.still.next(v, l);
          const bool short_flat = r.still.same >= s;
          const auto window_of = [&](Sums& sums, std::uint64_t p, double oldest, bool afresh) {
            if (afresh) {
              const stddev::State f = stddev::State::rounded_sums({x + l + i - p + 1, p});
              sums = {f.sum, f.sum_sq};
            } else {
              stddev::slide(sums, v, oldest);
            }
          };
          window_of(r.short_state, s, x[l + i - s], (fresh & 1u) != 0);
          window_of(r.long_state, l, x[i], (fresh & 2u) != 0);
          const stddev::Moments<double> sh = stddev::variance_of(r.short_state.sum, r.short_state.sum_sq, m_s);
          const stddev::Moments<double> lo = stddev::variance_of(r.long_state.sum, r.long_state.sum_sq, m_l);
          const auto [short_dev, long_dev] = stddev::deviations_of(sh.deviation, short_flat, lo.deviation, flat);
          r.prev_vidya = numeric::fma(v - r.prev_vidya, factor(short_dev, long_dev, alpha, most), r.prev_vidya);
          vidya[i] = r.prev_vidya;
          if constexpr (Optional) {
            if (short_mean != nullptr) short_mean[i] = sh.mean;
            if (long_mean != nullptr) long_mean[i] = lo.mean;
            if (short_dev_line != nullptr) short_dev_line[i] = short_dev;
            if (long_dev_line != nullptr) long_dev_line[i] = long_dev;
          }
          return r;
        });
    return std::pair{c, w};
  };
  // Compiled for the FMA instructions too and chosen at run time: on the
  // baseline level each std::fma is otherwise a call into the maths library.
  numeric::fma_target::dispatch([&] {
    const auto [c, w] = optional ? lines.template operator()<true>() : lines.template operator()<false>();
    st.short_state = {c.short_state.sum, c.short_state.sum_sq, w[0].stop(bars)};
    st.long_state = {c.long_state.sum, c.long_state.sum_sq, w[1].stop(bars)};
    st.prev_vidya = c.prev_vidya;
  });
}

// `line` from cell `from`, or empty when not selected.
std::span<double> from(indicator_types::Line& line, std::size_t from) {
  return line.empty() ? std::span<double>() : std::span<double>(line).subspan(from);
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 3>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (auto ok = check_options(options); !ok) return types::fail(ok.error());
  const std::uint64_t s = common::to_count(options[0]), l = common::to_count(options[1]);
  const std::span<const double> x = inputs[0];
  if (x.size() < l) return types::fail(types::IndicatorError::NotEnoughData);
  const double m_s = 1.0 / static_cast<double>(s), m_l = 1.0 / static_cast<double>(l), alpha = options[2];

  indicator_types::Outputs lines(5);
  const auto len = lengths(s, l, x.size(), flags);
  for (std::size_t k = 0; k < 5; ++k) lines[k].resize(len[k]);
  State st = State::init_state(s, l, x, alpha, {lines[0], lines[1], lines[2], lines[3], lines[4]});
  run(st, x, s, l, m_s, m_l, alpha,
      {from(lines[0], 1), from(lines[1], l - s), lines[2], from(lines[3], l - s), lines[4]});

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = std::move(lines);
  result.state = IndicatorState::make(x, st, s, l, m_s, m_l, alpha);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t b = inputs[0].size();
  const auto [s, l] = periods;
  indicator_types::Outputs lines(5);
  for (std::size_t k = 0; k < 5; ++k) lines[k].resize(k == 0 || indicator_types::selected(flags, k - 1) ? b : 0);
  real.insert(real.end(), inputs[0].begin(), inputs[0].end());
  run(state, real, s, l, multipliers.first, multipliers.second, alpha,
      {lines[0], lines[1], lines[2], lines[3], lines[4]});
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(b));
  return lines;
}

void IndicatorState::json_complete() {
  const auto [s, l] = periods;
  if (state.short_state.watch.unset()) state.short_state.watch = stddev::State::watch_of(std::span(real).last(s));
  if (state.long_state.watch.unset()) state.long_state.watch = stddev::State::watch_of(real);
}

std::optional<std::string> IndicatorState::validate() const {
  const auto [s, l] = periods;
  if (s > l) return std::string("invalid state: the short period exceeds the long period");
  if (real.size() != l)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected the long period " +
           std::to_string(l);
  return std::nullopt;
}

}  // namespace orvik::indicators::vidya
