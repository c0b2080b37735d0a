#include "indicators/ultosc.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common.hpp"

namespace orvik::indicators::ultosc {

using types::IndicatorError;

namespace {

// The slot written `p` bars before slot `s` (p < capacity), without wrapping.
std::uint64_t back(std::uint64_t s, std::uint64_t p, std::uint64_t capacity) {
  return s >= p ? s - p : s + (capacity - p);
}

// Four bars' pressures and ranges, as `pressure` forms each: its bound of
// the low where the low is at least the previous close, of the high where
// the high is at most it (a NaN on either side failing both).
Pressure<numeric::Quad> pressure4(const numeric::Quad& high, const numeric::Quad& low, const numeric::Quad& close,
                                  const numeric::Quad& prev_close) {
  const numeric::Quad true_low = numeric::select(low >= prev_close, prev_close, low);
  const numeric::Quad true_high = numeric::select(high <= prev_close, prev_close, high);
  return {close - true_low, true_high - true_low};
}

// The pressures a run's bars take in, for any bar from −capacity on: bar 0
// against the close carried in where the series do not reach back, the
// bars before the run from the ring.
struct Terms {
  const double *high, *low, *close, *ring_bp, *ring_tr;
  std::ptrdiff_t first;  // the first bar whose pressure the series reach
  std::uint64_t first_slot, cap;
  double prev_close0;

  [[gnu::always_inline]] Pressure<double> at(std::ptrdiff_t i) const {
    if (i >= first) return pressure(high[i], low[i], close[i], close[i - 1]);
    if (i == 0) return pressure(high[0], low[0], close[0], prev_close0);
    const std::uint64_t slot = window_age::slot_back(first_slot, cap, static_cast<std::uint64_t>(-i) - 1);
    return Pressure<double>{ring_bp[slot], ring_tr[slot]};
  }
};

// Bars i .. i + 3's a bar at a time, the few fours a call that straddle the
// run's start or the ring's end: apart, where inlined into every window's
// loop it only made the loops longer.
[[gnu::noinline]] Pressure<numeric::Quad> gathered(const Terms& terms, std::ptrdiff_t i) {
  std::array<double, 4> bps, trs;
  window_watch::each_index<4>([&](const auto q) __attribute__((always_inline)) {
    const Pressure<double> t = terms.at(i + static_cast<std::ptrdiff_t>(q()));
    bps[q] = t.bp;
    trs[q] = t.tr;
  });
  return {numeric::quad_of(bps), numeric::quad_of(trs)};
}

// What a run carries from bar to bar.
struct Carried {
  static constexpr bool scalar_sums = true;  // window_watch::ScalarSums
  Sums<double> sums;
  double prev_close;
};

// m bars on the running state: osc[i], tr[i] and bp[i], each unless null,
// take bar i's values; the series reach `before` bars back before the run
// (the one-series call's warm-up, none in a batch). A window's leaving
// pressure and range are formed again from the prices where the series
// reach them, else read from the ring (where a slot not yet written holds
// 0, so while the ring fills nothing leaves), which the loop leaves as it
// was until the run is over: so the loop writes nothing a later bar reads
// but what it carries, and runs each chunk before the watches decide it
// (Order::after), finding the scale of what it takes in as it goes. Read
// ahead, the decisions read four series cold before the loop read them
// again. The sums and the previous close stay in locals for the run, going
// in and out of the watch by value: stepped through the state they went to
// memory and back on every bar, on the chains that carry them. All three
// windows take in the same values, so their watches read one run of
// magnitudes; a bar after which a window holds nothing near the largest
// value its sums took in has that window's sums taken afresh, in the order
// the seed adds them.
void run(State& s, std::uint64_t short_period, std::uint64_t medium_period, const double* high, const double* low,
         const double* close, std::size_t m, double* osc, double* tr, double* bp, std::size_t before) {
  if (m == 0) return;
  using numeric::Quad;
  const auto& b = s.buffer;
  const double* const ring_bp = b.vals[0].data();
  const double* const ring_tr = b.vals[1].data();
  const std::uint64_t cap = b.capacity;
  const std::array<std::uint64_t, 3> periods = {short_period, medium_period, cap};
  const std::uint64_t first_slot = b.index;
  const double prev_close0 = s.prev_close;
  const std::ptrdiff_t first = 1 - static_cast<std::ptrdiff_t>(before);
  const Terms terms{high, low, close, ring_bp, ring_tr, first, first_slot, cap, prev_close0};
  const auto term = [=](std::ptrdiff_t i) __attribute__((always_inline)) { return terms.at(i); };
  // Bars i .. i + 3's, for any i from −cap on: formed where the series
  // reach them, read four at a time from the ring where its slots hold them
  // side by side (the bars before a batch or a seed), else bar by bar.
  const auto four = [=](std::ptrdiff_t i) __attribute__((always_inline)) {
    if (i >= first) [[likely]]
      return pressure4(Quad::load(high + i), Quad::load(low + i), Quad::load(close + i), Quad::load(close + i - 1));
    if (i + 3 < 0) {
      const std::uint64_t at = window_age::slot_back(first_slot, cap, static_cast<std::uint64_t>(-i) - 1);
      if (at + 3 < cap) return Pressure<Quad>{Quad::load(ring_bp + at), Quad::load(ring_tr + at)};
    }
    return gathered(terms, i);
  };
  // Bar j, each window in `fresh` summed afresh over its window after it,
  // the others slid.
  const auto one = [=](Carried& k, std::size_t j, unsigned fresh) __attribute__((always_inline)) {
    const auto i = static_cast<std::ptrdiff_t>(j);
    const Pressure<double> in = pressure(high[j], low[j], close[j], k.prev_close);
    k.prev_close = close[j];
    if (tr != nullptr) tr[j] = in.tr;
    if (bp != nullptr) bp[j] = in.bp;
    one_bar(k.sums, periods, fresh, i, in, term, osc != nullptr ? osc + j : nullptr);
    return in;
  };
  // Bars [from, to), the windows fresh.four(j) and fresh.one(j) name summed
  // afresh at each (those of three or fewer values, where four bars go at a
  // time, or a chunk's through its events), finding their magnitudes' scale
  // where asked. Four bars at a time, the last few bar by bar: the
  // pressures entering and leaving, their differences, the quotients and
  // the cells four bars to an operation, only the sliding sums' additions
  // bar by bar (each bar's as `move` adds it), a window summed afresh taking
  // its four bars' sums side by side. A bar at a time, the three divisions
  // of its oscillator took two turns of the divider, and four bars' take
  // three.
  const auto bars = [=]<class Fresh, class... Seen>(Carried k, std::size_t from, std::size_t to, const Fresh& fresh,
                                                    Seen&... seen) {
    [[maybe_unused]] window_watch::Scaling scaling;
    std::size_t j = from;
    // A stretch of a few bars (a streaming call's) bar by bar: its fours
    // mostly straddle the run's start, gathered one bar at a time.
    for (; to - from >= 32 && j + 4 <= to; j += 4) {
      const auto i = static_cast<std::ptrdiff_t>(j);
      const Pressure<Quad> in = four(i);
      if constexpr (sizeof...(Seen) != 0) scaling.add(magnitude(in));
      if (tr != nullptr) in.tr.store(tr + j);
      if (bp != nullptr) in.bp.store(bp + j);
      four_bars(k.sums, periods, fresh.four(j), i, in, four, osc != nullptr ? osc + j : nullptr);
    }
    if (j > from) k.prev_close = close[j - 1];
    for (; j < to; ++j) {
      const Pressure<double> in = one(k, j, fresh.one(j));
      if constexpr (sizeof...(Seen) != 0) scaling.add(magnitude(in));
    }
    if constexpr (sizeof...(Seen) != 0) {
      const window_watch::Scale found = scaling.scale();
      (seen.set(0, found), ...);
      (seen.set(1, found), ...);
      (seen.set(2, found), ...);
    }
    return k;
  };
  const auto all = watched(s, high, low, close);
  Carried c{sums_of(s), prev_close0};
  c = ruled(c, {&s.watch(0), &s.watch(1), &s.watch(2)}, periods, m, all, bars);
  // The ring takes the run's last bars (all of them where fewer than the
  // long window) in the slots the step would have written them to.
  // Four bars at a time where they lie side by side, up to the ring's end
  // and again from its start.
  auto& ring = s.buffer;
  double* const write_bp = ring.vals[0].data();
  double* const write_tr = ring.vals[1].data();
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(cap, m));
  std::uint64_t slot = (first_slot + (m - kept) % cap) % cap;
  for (std::size_t i = m - kept; i < m;) {
    const std::size_t end = i + static_cast<std::size_t>(std::min<std::uint64_t>(m - i, cap - slot));
    const auto write_one = [&] {
      const Pressure<double> p = term(static_cast<std::ptrdiff_t>(i));
      write_bp[slot] = p.bp;
      write_tr[slot] = p.tr;
      ++i;
      ++slot;
    };
    while (i < end && static_cast<std::ptrdiff_t>(i) < first) write_one();
    for (; i + 4 <= end; i += 4, slot += 4) {
      const Pressure<Quad> p = four(static_cast<std::ptrdiff_t>(i));
      p.bp.store(write_bp + slot);
      p.tr.store(write_tr + slot);
    }
    while (i < end) write_one();
    if (slot == cap) slot = 0;
  }
  ring.resume_at(slot);
  ring.count = m >= cap - ring.count ? cap : ring.count + m;
  set_sums(s, c.sums);
  s.prev_close = c.prev_close;
}

// Cell `from` of a line, or null for a line not asked for.
double* cells(std::span<double> line, std::size_t from) { return line.empty() ? nullptr : line.data() + from; }

}  // namespace

void run_batch(State& s, std::uint64_t short_period, std::uint64_t medium_period, const double* high,
               const double* low, const double* close, std::size_t m, double* osc, double* tr, double* bp) {
  run(s, short_period, medium_period, high, low, close, m, osc, tr, bp, 0);
}

State State::make(std::uint64_t capacity, double first_close) {
  State s;
  s.buffer = decltype(s.buffer)::new_ring(capacity);
  s.prev_close = first_close;
  for (std::size_t k = 0; k < 3; ++k) s.watch(k) = {0.0, 0};
  return s;
}

Sums<double> sums_of(const State& s) {
  return {s.bp_sums_2x[0], s.bp_sums_2x[1], s.bp_long_sum, s.tr_sums_2x[0], s.tr_sums_2x[1], s.tr_long_sum};
}

void set_sums(State& s, const Sums<double>& sums) {
  s.bp_sums_2x.set(0, sums.bp_short);
  s.bp_sums_2x.set(1, sums.bp_medium);
  s.tr_sums_2x.set(0, sums.tr_short);
  s.tr_sums_2x.set(1, sums.tr_medium);
  s.bp_long_sum = sums.bp_long;
  s.tr_long_sum = sums.tr_long;
}

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                        const std::array<std::uint64_t, 3>& periods, std::span<double> osc, std::span<double> tr,
                        std::span<double> bp) {
  const std::uint64_t long_period = periods[2];
  State s = make(long_period, close[0]);
  run(s, periods[0], periods[1], high.data() + 1, low.data() + 1, close.data() + 1, long_period, nullptr,
      cells(tr, 0), cells(bp, 0), 0);
  osc[0] = value(s);
  return s;
}

bool valid_options(const std::array<double, kOptions>& o) {
  return common::valid_period(o[0]) && common::valid_period(o[1]) && common::valid_period(o[2]) && o[0] <= o[1] &&
         o[1] <= o[2];
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::array<std::uint64_t, 3> p = {common::to_count(options[0]), common::to_count(options[1]),
                                          common::to_count(options[2])};
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());

  const auto [high, low, close] = inputs;
  const std::size_t n = high.size();
  indicator_types::Line osc(n - p[2]);
  indicator_types::Line tr(indicator_types::selected(flags, 0) ? n - 1 : 0);
  indicator_types::Line bp(indicator_types::selected(flags, 1) ? n - 1 : 0);

  State s = State::init_state(high, low, close, p, osc, tr, bp);
  run(s, p[0], p[1], high.data() + p[2] + 1, low.data() + p[2] + 1, close.data() + p[2] + 1, n - p[2] - 1,
      osc.data() + 1, cells(tr, p[2]), cells(bp, p[2]), p[2] + 1);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(osc));
  result.outputs.push_back(std::move(tr));
  result.outputs.push_back(std::move(bp));
  result.state = IndicatorState{std::move(s), {p[0], p[1]}};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const auto [high, low, close] = inputs;
  const std::size_t m = high.size();
  indicator_types::Line osc(m);
  indicator_types::Line tr(indicator_types::selected(flags, 0) ? m : 0);
  indicator_types::Line bp(indicator_types::selected(flags, 1) ? m : 0);
  run_batch(state, periods.first, periods.second, high.data(), low.data(), close.data(), m, osc.data(), cells(tr, 0),
            cells(bp, 0));
  indicator_types::Outputs outputs;
  outputs.reserve(3);
  outputs.push_back(std::move(osc));
  outputs.push_back(std::move(tr));
  outputs.push_back(std::move(bp));
  return outputs;
}

namespace {

// The watch a seed takes from window k (short, medium, long) of a state's
// ring, and whether either of its sums is NaN.
window_watch::Watch own_watch(const IndicatorState& r, std::size_t k) {
  const auto& b = r.state.buffer;
  const std::array<std::uint64_t, 3> p = {r.periods.first, r.periods.second, b.capacity};
  // The newest p[k] slots, the oldest of them first.
  const std::uint64_t newest = b.index == 0 ? b.capacity - 1 : b.index - 1;
  return window_watch::seeded(p[k], [&](std::int64_t j) {
    const std::uint64_t at = back(newest, p[k] - 1 - static_cast<std::uint64_t>(j), b.capacity);
    return magnitude(Pressure<double>{b.vals[0][at], b.vals[1][at]});
  });
}
const window_watch::Watch& watch_of(const State& s, std::size_t k) {
  return k == 0 ? s.watches.short_window : k == 1 ? s.watches.medium_window : s.watches.long_window;
}
bool sums_nan(const IndicatorState& r, std::size_t k) {
  Sums<double> sums = sums_of(r.state);
  return std::isnan(sums.sum(0, k)) || std::isnan(sums.sum(1, k));
}

}  // namespace

std::optional<std::string> IndicatorState::validate() const {
  const auto& b = state.buffer;
  if (!b.is_valid_ring())
    return "invalid state: the ring's lanes must each hold `capacity` slots with `index` and `prev_idx` below it";
  if (periods.first < 1 || periods.first > periods.second || periods.second > b.capacity)
    return "invalid state: `periods` must satisfy 1 <= short <= medium <= capacity " + std::to_string(b.capacity);
  static constexpr std::array<const char*, 3> kNames = {"state.watches.short_window", "state.watches.medium_window",
                                                        "state.watches.long_window"};
  for (std::size_t k = 0; k < 3; ++k)
    if (auto m = window_watch::read_check::check(watch_of(state, k), own_watch(*this, k), sums_nan(*this, k),
                                                 window_watch::read_check::Nan::stays, kNames[k]))
      return m;
  return std::nullopt;
}


void IndicatorState::json_complete() {
  using window_watch::read_check::complete, window_watch::read_check::Nan;
  const auto& b = state.buffer;
  const std::array<std::uint64_t, 3> p = {periods.first, periods.second, b.capacity};
  Sums<double> sums = sums_of(state);
  for (std::size_t k = 0; k < 3; ++k) {
    if (!complete(state.watch(k), own_watch(*this, k), sums_nan(*this, k), Nan::stays)) continue;
    // Sums saved before their watch, taken afresh from the ring.
    const std::uint64_t newest = b.index == 0 ? b.capacity - 1 : b.index - 1;
    const Pressure<double> f = fresh_sums(p[k], [&](std::uint64_t j) {
      const std::uint64_t at = back(newest, p[k] - 1 - j, b.capacity);
      return Pressure<double>{b.vals[0][at], b.vals[1][at]};
    });
    sums.sum(0, k) = f.bp;
    sums.sum(1, k) = f.tr;
  }
  set_sums(state, sums);
}

}  // namespace orvik::indicators::ultosc
