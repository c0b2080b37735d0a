#include "indicators/cci.hpp"

#include <algorithm>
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
using Group = numeric::Lanes<kGroup>;

// Whether the run over a ring of n slots takes bars eight at a time.
bool grouped(std::uint64_t n) { return n >= kGroupsFrom && n <= kLanesUpTo; }

// Bars [from, to) of `bars` (every input from the run's first bar) eight at
// a time while eight remain, each as `step` takes it: the running sum bar
// after bar, the ring's slots as lane vectors `w` (every lane holding the
// ring as it stands between groups), lane k seeing the ring as bar k leaves
// it (slot j of lane k holds bar k's price where bar k or an earlier bar of
// the group wrote it), then every lane's deviation and point at once.
// Returns the first bar not taken; cci and extras take bar j at index j.
std::size_t groups(State& s, Group* w, const indicator_types::Inputs<kInputs>& bars, std::size_t from,
                   std::size_t to, double multiplier, bool eight_way, std::span<double> cci, const Extras& extras) {
  using T = Group;
  using Q = numeric::Lanes<4>;
  using M = numeric::Mask<kGroup>;
  namespace detail = numeric::mean_deviation;
  auto& b = s.buffer;
  const std::uint64_t n = b.capacity;  // the slots of `vals`, as the state's reader checks
  double* const vals = b.vals.data();
  // Lanes k and up of a vector.
  std::array<M, kGroup> lanes_from{};
  for (std::size_t k = 0; k < kGroup; ++k)
    for (std::size_t l = 0; l < kGroup; ++l) lanes_from[k].p[l / 2][l % 2] = l >= k ? -1 : 0;
  const std::uint64_t blocks = blocks_of(n, eight_way);
  double sum = s.sum;
  std::uint64_t slot = b.index, last = b.prev_idx;
  const auto [high, low, close] = bars;
  std::size_t t = from;
  for (; t + kGroup <= to; t += kGroup) {
    const T tp = typical_price(T::load(high.data() + t), T::load(low.data() + t), T::load(close.data() + t));
    alignas(64) double tps[kGroup], sums[kGroup];
    tp.store(tps);
    const std::uint64_t first = slot;
    for (std::size_t k = 0; k < kGroup; ++k) {
      sum = move_sum(sum, tps[k], vals[slot]);
      vals[slot] = tps[k];
      sums[k] = sum;
      w[slot] = select(lanes_from[k], T::splat(tps[k]), w[slot]);
      last = slot;
      slot = slot + 1 == n ? 0 : slot + 1;
    }
    const T mean = multiplier * T::load(sums);
    const T md = detail::wide_deviation<kGroup>(w, blocks, n, mean) * multiplier;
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
  return t;
}

// Bars [0, count) through the rule (window_watch::run): bar(i, fresh) runs
// bar i by `step`, the sum taken afresh after it where `fresh`; slide(from,
// to) runs bars [from, to) as they always ran; `series` holds the high, low
// and close from bar 0 on, the ring before the run the typical prices of
// the bars before it. The decisions find the typical prices four bars at a
// time (over a Quad they round as over a double), as the lanes find theirs:
// a call a bar, they cost a tenth of the run.
template <class Bar, class Slide>
void watched(State& s, std::size_t count, const std::array<const double*, kInputs>& series, const Bar& bar,
             const Slide& slide) {
  const auto& b = s.buffer;
  const std::uint64_t n = b.capacity;
  // The ring's window oldest first: the decision reads it after the bars
  // have written over the ring.
  std::vector<double> before(n);
  for (std::uint64_t k = 0, j = b.index; k < n; ++k, j = j + 1 == n ? 0 : j + 1) before[k] = b.vals[j];
  const double* const window = before.data() + n;
  const auto magnitude = window_watch::of(
      [](const auto& x) { return numeric::abs(typical_price(x[0], x[1], x[2])); }, series,
      [window](std::int64_t i) { return std::fabs(window[i]); }, 0);
  State* const state = &s;
  s.sum = window_watch::run(
      s.sum, s.watch, n, count, magnitude,
      [state, slide](double sum, std::size_t from, std::size_t to) {
        state->sum = sum;
        slide(from, to);
        return state->sum;
      },
      [state, bar](double sum, std::size_t i) {
        state->sum = sum;
        bar(i, true);
        return state->sum;
      });
}

}  // namespace

void run(State& s, const indicator_types::Inputs<kInputs>& bars, double multiplier, bool eight_way,
         std::span<double> cci, const Extras& extras) {
  const auto [high, low, close] = bars;
  const std::uint64_t n = s.buffer.capacity;
  // The ring as lane vectors for the groups, kept as the ring moves.
  std::vector<Group> lanes(grouped(n) && high.size() >= kGroup ? n : 0);
  for (std::uint64_t j = 0; j < lanes.size(); ++j) lanes[j] = Group::splat(s.buffer.vals[j]);
  Group* const w = lanes.empty() ? nullptr : lanes.data();
  State* const state = &s;
  const auto tp = [high, low, close](std::size_t i) { return typical_price(high[i], low[i], close[i]); };
  const auto bar = [state, w, tp, multiplier, eight_way, cci, extras](std::size_t i, bool fresh) {
    step(*state, tp(i), multiplier, eight_way, cci[i], extras, i, fresh);
    if (w != nullptr) w[state->buffer.prev_idx] = Group::splat(state->buffer.vals[state->buffer.prev_idx]);
  };
  const auto slide = [state, w, bars, bar, multiplier, eight_way, cci, extras](std::size_t from, std::size_t to) {
    if (w != nullptr) from = groups(*state, w, bars, from, to, multiplier, eight_way, cci, extras);
    for (; from < to; ++from) bar(from, false);
  };
  watched(s, high.size(), {high.data(), low.data(), close.data()}, bar, slide);
}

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
  const std::size_t filled = std::min<std::size_t>(n, period);
  for (std::size_t i = 0; i < filled; ++i) {
    const double tp = typical_price(high[i], low[i], close[i]);
    s.buffer.push(tp);
    s.sum = s.sum + tp;
    put(cell(extras.typprice, i, n), 0, tp);
  }
  s.watch = s.seeded();
  if (filled < period) return s;
  // The bars after the ring is full, bar i of the rule being bar period + i.
  const auto tp = [&](std::size_t i) { return typical_price(high[period + i], low[period + i], close[period + i]); };
  const auto bar = [&](std::size_t i, bool fresh) {
    double cci = 0.0;  // a warm-up bar's cci has no place in the output
    step(s, tp(i), multiplier, false, cci, at_bar(extras, period + i, n), 0, fresh);
  };
  watched(s, std::min<std::size_t>(n, warm) - period, {high.data() + period, low.data() + period, close.data() + period},
          bar, [&](std::size_t from, std::size_t to) {
    for (; from < to; ++from) bar(from, false);
  });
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
  if (from < n && from < p) {
    const auto tp = [&](std::size_t i) { return typical_price(high[from + i], low[from + i], close[from + i]); };
    const auto bar = [&](std::size_t i, bool fresh) {
      step(s, tp(i), multiplier, eight_way, cci[from + i - (2 * p - 2)], at_bar(extras, from + i, n), 0, fresh);
    };
    const std::size_t count = std::min<std::size_t>(n, p) - from;
    watched(s, count, {high.data() + from, low.data() + from, close.data() + from}, bar,
            [&](std::size_t first, std::size_t to) {
      for (; first < to; ++first) bar(first, false);
    });
    from += count;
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
  if (window_watch::read_check::complete(state.watch, state.seeded(), std::isnan(state.sum),
                                         window_watch::read_check::Nan::stays)) {
    const auto& b = state.buffer;
    state.sum = afresh(b.vals.data(), b.index == 0 ? b.capacity - 1 : b.index - 1, b.capacity);
  }
}

std::optional<std::string> IndicatorState::validate() const {
  const auto& b = state.buffer;
  if (!b.is_valid_ring())
    return "invalid state: the ring's `vals` must hold `capacity` slots with `index` and `prev_idx` below it";
  if (period != b.capacity)
    return "invalid state: `period` " + std::to_string(period) + " differs from the ring's capacity " +
           std::to_string(b.capacity);
  return window_watch::read_check::check(state.watch, state.seeded(), std::isnan(state.sum),
                                         window_watch::read_check::Nan::stays, "state.watch");
}

}  // namespace orvik::indicators::cci
