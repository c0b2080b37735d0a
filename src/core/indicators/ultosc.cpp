#include "indicators/ultosc.hpp"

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

// What a run carries from bar to bar.
struct Carried {
  static constexpr bool scalar_sums = true;  // window_watch::ScalarSums
  Sums<double> sums;
  double prev_close;
  std::uint64_t slot;  // the slot the next bar writes
};

// m bars on the running state: osc[i], tr[i] and bp[i], each unless null,
// take bar i's values. Every window finds its leaving values in the ring (at
// most `capacity` bars back); a slot not yet written holds 0, so while the
// ring fills nothing leaves. The sums, the ring position and the previous
// close stay in locals for the run, going in and out of the watch by value:
// stepped through the state they went to memory and back on every bar, on
// the chains that carry them. All three windows take in the same values, so
// their watches read one run of magnitudes, found from the prices four bars
// at a time as the decision asks them, and from the ring for the bars before
// the run; a bar after which a window holds nothing near the largest value
// its sums took in has that window's sums taken afresh from the ring.
void run(State& s, std::uint64_t short_period, std::uint64_t medium_period, const double* high, const double* low,
         const double* close, std::size_t m, double* osc, double* tr, double* bp) {
  if (m == 0) return;
  auto& b = s.buffer;
  double* const ring_bp = b.vals[0].data();
  double* const ring_tr = b.vals[1].data();
  const std::uint64_t cap = b.capacity;
  const std::array<std::uint64_t, 3> periods = {short_period, medium_period, cap};
  const std::uint64_t first_slot = b.index;

  // A bar but its oscillator, which a bar taking a window afresh forms
  // only once its sums are (three divisions, the most of a short window's
  // bar).
  const auto slide = [=](Carried& c, std::size_t i) __attribute__((always_inline)) {
    const std::uint64_t slot = c.slot;
    const Pressure<double> in = pressure(high[i], low[i], close[i], c.prev_close);
    const Pressure<double> replaced{ring_bp[slot], ring_tr[slot]};
    ring_bp[slot] = in.bp;
    ring_tr[slot] = in.tr;
    auto leaving = [&](std::uint64_t p) {
      if (p == cap) return replaced;
      const std::uint64_t at = back(slot, p, cap);
      return Pressure<double>{ring_bp[at], ring_tr[at]};
    };
    c.sums.move(in, leaving(short_period), leaving(medium_period), replaced);
    if (tr != nullptr) tr[i] = in.tr;
    if (bp != nullptr) bp[i] = in.bp;
    c.prev_close = close[i];
    if (++c.slot == cap) c.slot = 0;
  };
  const auto plain = [=](Carried c, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      slide(c, i);
      if (osc != nullptr) osc[i] = c.sums.value();
    }
    return c;
  };
  const auto careful = [=](Carried k, std::size_t i, unsigned fresh) {
    slide(k, i);
    // The bar's slot is the newest of each window.
    const std::uint64_t newest = k.slot == 0 ? cap - 1 : k.slot - 1;
    // Each window by its constant index (window_watch::each_index), so that
    // its sums stay in registers for the oscillator's paired loads.
    const auto take = [&]<std::size_t W>(std::integral_constant<std::size_t, W>) __attribute__((always_inline)) {
      if (((fresh >> W) & 1u) == 0) return;
      const std::uint64_t p = periods[W];
      const Pressure<double> f = fresh_sums(p, [&](std::uint64_t j) {
        const std::uint64_t at = back(newest, p - 1 - j, cap);
        return Pressure<double>{ring_bp[at], ring_tr[at]};
      });
      k.sums.sum(0, W) = f.bp;
      k.sums.sum(1, W) = f.tr;
    };
    window_watch::each_index<3>(take);
    if (osc != nullptr) osc[i] = k.sums.value();
    return k;
  };
  // The ring's slots of a window stand unwritten until the loop reaches
  // them, after the decision has read them.
  const auto all = watched(s, high, low, close);
  Carried c{sums_of(s), s.prev_close, first_slot};
  c = window_watch::run<3>(c, {&s.watch(0), &s.watch(1), &s.watch(2)}, periods, m, std::tie(all, all, all), plain,
                           careful);
  b.resume_at(c.slot);
  b.count = m >= cap - b.count ? cap : b.count + m;
  set_sums(s, c.sums);
  s.prev_close = c.prev_close;
}

// Cell `from` of a line, or null for a line not asked for.
double* cells(std::span<double> line, std::size_t from) { return line.empty() ? nullptr : line.data() + from; }

}  // namespace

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
      cells(tr, 0), cells(bp, 0));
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
      osc.data() + 1, cells(tr, p[2]), cells(bp, p[2]));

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
  run(state, periods.first, periods.second, high.data(), low.data(), close.data(), m, osc.data(), cells(tr, 0),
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
