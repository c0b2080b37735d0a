#include "indicators/cci.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "common.hpp"
#include "numeric/lanes.hpp"
#include "numeric/mean_deviation.hpp"

namespace orvik::indicators::cci {

using types::IndicatorError;

namespace {

void put(std::span<double> out, std::size_t at, double v) {
  if (!out.empty()) out[at] = v;
}

// The one cell of each optional output that bar i of n lands in (an output
// of length L covers the last L bars), empty where it has none.
std::span<double> cell(std::span<double> out, std::size_t i, std::size_t n) {
  if (out.empty() || i + out.size() < n) return {};
  return out.subspan(i + out.size() - n, 1);
}
Extras at_bar(const Extras& e, std::size_t i, std::size_t n) {
  return {cell(e.sma, i, n), cell(e.md, i, n), cell(e.typprice, i, n)};
}

// Bars of the one-series run taken as lanes: eight bars' deviations are
// eight chains of additions, carried side by side in two vectors of four
// (four pairs on the baseline level), where one bar alone waits on each
// addition of its chain; for windows from kGroupsFrom to kLanesUpTo slots.
constexpr std::size_t kGroup = 8;

// The bars of `bars` (every input from its first bar) eight at a time, each
// as `step` takes it: the running sum bar after bar, the ring's slots as
// lane vectors, lane k seeing the ring as bar k leaves it (slot j of lane k
// holds bar k's price where bar k or an earlier bar of the group wrote it),
// then every lane's deviation and point at once. Returns the bars taken;
// cci and extras take bar j at index j.
std::size_t groups(State& s, window_watch::Tracker& watch, const indicator_types::Inputs<kInputs>& bars,
                   double multiplier, bool eight_way, std::span<double> cci, const Extras& extras) {
  using T = numeric::Lanes<kGroup>;
  using Q = numeric::Lanes<4>;
  using M = numeric::Mask<kGroup>;
  namespace detail = numeric::mean_deviation;
  const std::size_t m = bars[0].size() / kGroup * kGroup;
  if (m == 0 || s.buffer.capacity < kGroupsFrom || s.buffer.capacity > kLanesUpTo) return 0;
  auto& b = s.buffer;
  const std::uint64_t n = b.capacity;  // the slots of `vals`, as the state's reader checks
  double* const vals = b.vals.data();
  std::vector<T> w(n);
  for (std::uint64_t j = 0; j < n; ++j) w[j] = T::splat(vals[j]);
  // Lanes k and up of a vector.
  std::array<M, kGroup> from{};
  for (std::size_t k = 0; k < kGroup; ++k)
    for (std::size_t l = 0; l < kGroup; ++l) from[k].p[l / 2][l % 2] = l >= k ? -1 : 0;
  const std::uint64_t blocks = blocks_of(n, eight_way);
  double sum = s.sum;
  std::uint64_t slot = b.index, last = b.prev_idx;
  const auto [high, low, close] = bars;
  for (std::size_t t = 0; t < m; t += kGroup) {
    const T tp = typical_price(T::load(high.data() + t), T::load(low.data() + t), T::load(close.data() + t));
    alignas(64) double tps[kGroup], sums[kGroup];
    tp.store(tps);
    const std::uint64_t first = slot;
    // A group the watch does not settle (window_watch.hpp) goes bar by bar
    // through `watched_step`, which may take the sum afresh. Small values
    // alone (a price series at 0) settle on the tracker's own four-bar
    // test: going bar by bar for them costs the group its lanes.
    const numeric::Quad first4 = numeric::abs(numeric::Quad::load(tps));
    const numeric::Quad last4 = numeric::abs(numeric::Quad::load(tps + 4));
    window_watch::Tracker ahead = watch;
    if (!(ahead.plain4(first4, static_cast<std::int64_t>(t)) &&
          ahead.plain4(last4, static_cast<std::int64_t>(t + 4)))) [[unlikely]] {
      s.sum = sum;
      b.index = slot;
      b.prev_idx = last;
      for (std::size_t k = 0; k < kGroup; ++k)
        watched_step(s, watch, static_cast<std::int64_t>(t + k), tps[k], multiplier, eight_way, cci[t + k], extras,
                     t + k);
      sum = s.sum;
      slot = b.index;
      last = b.prev_idx;
      for (std::uint64_t k = 0, j = first; k < kGroup; ++k, j = j + 1 == n ? 0 : j + 1) w[j] = T::splat(vals[j]);
      continue;
    }
    watch = ahead;
    for (std::size_t k = 0; k < kGroup; ++k) {
      sum = move_sum(sum, tps[k], vals[slot]);
      vals[slot] = tps[k];
      sums[k] = sum;
      w[slot] = select(from[k], T::splat(tps[k]), w[slot]);
      last = slot;
      slot = slot + 1 == n ? 0 : slot + 1;
    }
    const T mean = multiplier * T::load(sums);
    const T md = detail::wide_deviation<kGroup>(w.data(), blocks, n, mean) * multiplier;
    for (std::size_t q = 0; q < kGroup / 4; ++q) {
      const Q tp_q = detail::quarter(tp, q);
      const Point<Q> v = point(tp_q, detail::quarter(mean, q), detail::quarter(md, q), [&](numeric::Mask<4> open) {
        return flat_window(n, tp_q, open, [&](std::uint64_t j) { return detail::quarter(w[j], q); });
      });
      const std::size_t at = t + 4 * q;
      v.cci.store(cci.data() + at);
      if (!extras.sma.empty()) v.mean.store(extras.sma.data() + at);
      if (!extras.md.empty()) v.md.store(extras.md.data() + at);
      if (!extras.typprice.empty()) tp_q.store(extras.typprice.data() + at);
    }
    // Every lane sees the ring as the group leaves it.
    for (std::uint64_t k = 0, j = first; k < kGroup; ++k, j = j + 1 == n ? 0 : j + 1) w[j] = T::splat(vals[j]);
  }
  s.sum = sum;
  b.index = slot;
  b.prev_idx = last;
  return m;
}

// Every bar of `bars` on a full ring, bar j's cci and extras at index j:
// four bars at a time where the watch settles them, else one at a time
// through the watch.
void run(State& s, const indicator_types::Inputs<kInputs>& bars, double multiplier, bool eight_way,
         std::span<double> cci, const Extras& extras) {
  window_watch::Tracker watch = window_watch::Tracker::start(s.watch, s.buffer.capacity);
  std::size_t j = groups(s, watch, bars, multiplier, eight_way, cci, extras);
  const auto [high, low, close] = bars;
  const auto tp = [&](std::size_t i) { return typical_price(high[i], low[i], close[i]); };
  for (; j + 4 <= high.size(); j += 4) {
    const double tps[4] = {tp(j), tp(j + 1), tp(j + 2), tp(j + 3)};
    if (watch.plain4(numeric::abs(numeric::Quad::load(tps)), static_cast<std::int64_t>(j))) [[likely]] {
      for (std::size_t k = 0; k < 4; ++k) step(s, tps[k], multiplier, eight_way, cci[j + k], extras, j + k);
      continue;
    }
    for (std::size_t k = 0; k < 4; ++k)
      watched_step(s, watch, static_cast<std::int64_t>(j + k), tps[k], multiplier, eight_way, cci[j + k], extras,
                   j + k);
  }
  for (; j < high.size(); ++j)
    watched_step(s, watch, static_cast<std::int64_t>(j), tp(j), multiplier, eight_way, cci[j], extras, j);
  s.watch = watch.stop(high.size());
}

}  // namespace

double afresh(const double* vals, std::uint64_t slot, std::uint64_t n) {
  double fresh = 0.0;
  for (std::uint64_t k = 1, j = slot + 1; k <= n; ++k, ++j) fresh = fresh + vals[j < n ? j : j - n];
  return fresh;
}

window_watch::Watch State::seeded() const {
  const std::uint64_t n = buffer.capacity, oldest = buffer.index;
  return window_watch::seeded(n, [&](std::int64_t k) {
    const std::uint64_t j = oldest + static_cast<std::uint64_t>(k);
    return std::fabs(buffer.vals[j < n ? j : j - n]);
  });
}

void step(State& s, double tp, double multiplier, bool eight_way, double& cci, const Extras& extras,
          std::size_t at, bool fresh) {
  auto& b = s.buffer;
  const std::uint64_t slot = b.index;
  const double leaving = b.vals[slot];
  const std::uint64_t n = b.vals.size();
  b.vals[slot] = tp;
  if (fresh) [[unlikely]]
    s.sum = afresh(b.vals.data(), slot, n);
  else
    s.sum = move_sum(s.sum, tp, leaving);
  const double* vals = b.vals.data();
  const double mean = multiplier * s.sum;
  const std::uint64_t blocks = blocks_of(n, eight_way);
  const double dev =
      deviation<double>(blocks, blocks, n, [&](std::uint64_t j, bool) { return std::fabs(vals[j] - mean); });
  const Point<double> v =
      point(tp, mean, dev * multiplier, [&](bool open) { return flat_window(n, tp, open, [&](std::uint64_t j) { return vals[j]; }); });
  cci = v.cci;
  b.prev_idx = slot;
  b.index = slot + 1 == b.capacity ? 0 : slot + 1;
  put(extras.sma, at, v.mean);
  put(extras.md, at, v.md);
  put(extras.typprice, at, tp);
}

void watched_step(State& s, window_watch::Tracker& watch, std::int64_t t, double tp, double multiplier,
                  bool eight_way, double& cci, const Extras& extras, std::size_t at) {
  const bool fresh = watch.enter(std::fabs(tp), t);
  step(s, tp, multiplier, eight_way, cci, extras, at, fresh);
  if (fresh) [[unlikely]]
    watch.restart(t, [&](std::int64_t k) {
      const std::uint64_t n = s.buffer.capacity, j = s.buffer.index + static_cast<std::uint64_t>(k);
      return std::fabs(s.buffer.vals[j < n ? j : j - n]);
    });
}

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                        std::uint64_t period, const Extras& extras) {
  State s;
  s.buffer = decltype(s.buffer)::new_ring(period);
  if (period < 2) {
    s.watch = s.seeded();
    return s;
  }
  const double multiplier = 1.0 / static_cast<double>(period);
  const std::size_t n = high.size();
  const std::uint64_t warm = 2 * period - 2;
  window_watch::Tracker watch;
  for (std::size_t i = 0; i < n && i < warm; ++i) {
    const double tp = typical_price(high[i], low[i], close[i]);
    if (i < period) {
      s.buffer.push(tp);
      s.sum = s.sum + tp;
      put(cell(extras.typprice, i, n), 0, tp);
      if (i + 1 == period) watch = window_watch::Tracker::start(s.seeded(), period);
      continue;
    }
    double cci = 0.0;  // a warm-up bar's cci has no place in the output
    watched_step(s, watch, static_cast<std::int64_t>(i - period), tp, multiplier, false, cci, at_bar(extras, i, n),
                 0);
  }
  s.watch = watch.stop(warm - period);
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());

  const auto [high, low, close] = inputs;
  const std::size_t n = high.size();
  indicator_types::Line cci(n - (2 * p - 2));
  indicator_types::Line sma(indicator_types::selected(flags, 0) ? n - p : 0);
  indicator_types::Line md(indicator_types::selected(flags, 1) ? n - p : 0);
  indicator_types::Line typprice(indicator_types::selected(flags, 2) ? n : 0);
  const Extras extras{sma, md, typprice};

  State s = State::init_state(high, low, close, p, extras);
  const double multiplier = 1.0 / static_cast<double>(p);
  const bool eight_way = p > kSequentialUpTo;
  std::size_t from = 2 * p - 2;
  // Bar 0 at period 1 has no cell in sma and md; from bar p on every line has one.
  for (; from < n && from < p; ++from) {
    window_watch::Tracker watch = window_watch::Tracker::start(s.watch, p);
    watched_step(s, watch, 0, typical_price(high[from], low[from], close[from]), multiplier, eight_way,
                 cci[from - (2 * p - 2)], at_bar(extras, from, n), 0);
    s.watch = watch.stop(1);
  }
  const auto tail = [&](const std::span<const double> x) { return x.subspan(from); };
  const auto cells = [&](std::span<double> out) { return out.empty() ? out : out.subspan(from + out.size() - n); };
  run(s, {tail(high), tail(low), tail(close)}, multiplier, eight_way, std::span(cci).subspan(from - (2 * p - 2)),
      {cells(extras.sma), cells(extras.md), cells(extras.typprice)});

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(cci));
  result.outputs.push_back(std::move(sma));
  result.outputs.push_back(std::move(md));
  result.outputs.push_back(std::move(typprice));
  result.state = IndicatorState{std::move(s), multiplier, p};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const auto [high, low, close] = inputs;
  const std::size_t m = high.size();
  indicator_types::Line cci(m);
  indicator_types::Line sma(indicator_types::selected(flags, 0) ? m : 0);
  indicator_types::Line md(indicator_types::selected(flags, 1) ? m : 0);
  indicator_types::Line typprice(indicator_types::selected(flags, 2) ? m : 0);
  const Extras extras{sma, md, typprice};
  const bool eight_way = period < 1 || period > kSequentialUpTo;
  run(state, inputs, multiplier, eight_way, cci, extras);
  indicator_types::Outputs outputs;
  outputs.reserve(4);
  outputs.push_back(std::move(cci));
  outputs.push_back(std::move(sma));
  outputs.push_back(std::move(md));
  outputs.push_back(std::move(typprice));
  return outputs;
}

void IndicatorState::json_complete() {
  if (state.watch.unset()) state.watch = state.seeded();
}

std::optional<std::string> IndicatorState::validate() const {
  const auto& b = state.buffer;
  if (!b.is_valid_ring())
    return "invalid state: the ring's `vals` must hold `capacity` slots with `index` and `prev_idx` below it";
  if (period != b.capacity)
    return "invalid state: `period` " + std::to_string(period) + " differs from the ring's capacity " +
           std::to_string(b.capacity);
  return std::nullopt;
}

}  // namespace orvik::indicators::cci
