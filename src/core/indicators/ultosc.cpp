#include "indicators/ultosc.hpp"

#include <span>
#include <vector>

#include "common.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::ultosc {

using types::IndicatorError;

namespace {

// The slot written `p` bars before slot `s` (p < capacity), without wrapping.
std::uint64_t back(std::uint64_t s, std::uint64_t p, std::uint64_t capacity) {
  return s >= p ? s - p : s + (capacity - p);
}

// Whether a window's leaving values are large beside the entering bar: the
// larger magnitude of them against the bar's true range, which is no larger
// than the largest magnitude of its values, so that every bar
// window_refresh::leaves takes passes it.
inline bool suspect(const Pressure<double>& out, double threshold) {
  using numeric::abs;
  return numeric::max_or_second(abs(out.bp), abs(out.tr)) > threshold;
}

// The ring and the windows of a run.
struct Ring {
  double* bp;
  double* tr;
  std::uint64_t cap;
  std::array<std::uint64_t, 3> periods;  // short, medium, long = cap

  // The values leaving the window of `p` bars when the bar at `slot` enters
  // (read before it is written).
  Pressure<double> leaving(std::uint64_t slot, std::uint64_t p) const {
    const std::uint64_t at = p == cap ? slot : back(slot, p, cap);
    return {bp[at], tr[at]};
  }
};

// What a run carries from bar to bar.
struct Carried {
  Sums<double> sums;
  double prev_close;
  std::uint64_t slot;  // the slot the next bar writes
  std::size_t bar;     // the next bar
};

// The lines a run writes, bar i at index i, each null where not asked for.
struct Cells {
  double* osc;
  double* tr;
  double* bp;
};

// Bar i once its sums have moved: its cells, the previous close, the slot.
inline void finish(Carried& c, const Ring& r, const double* close, std::size_t i, const Pressure<double>& in,
                   Cells cells) {
  if (cells.osc != nullptr) cells.osc[i] = c.sums.value();
  if (cells.tr != nullptr) cells.tr[i] = in.tr;
  if (cells.bp != nullptr) cells.bp[i] = in.bp;
  c.prev_close = close[i];
  if (++c.slot == r.cap) c.slot = 0;
}

// The bar at `slot` (written there already) whose values leaving some window,
// out[k] for the window of periods[k], are suspect: the sums of each such
// window go back to `before` (the sums before the bar) and are taken afresh
// from the window's newest periods[k] slots where window_refresh::refresh
// takes them; `sums` holds the bar slid. Out of line, off the loop's path.
[[gnu::noinline, gnu::cold]] void refresh(Sums<double>& sums, Sums<double> before, const Ring& r, std::uint64_t slot,
                                          const Pressure<double>& in, const std::array<Pressure<double>, 3>& out) {
  std::vector<double> bp, tr;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!suspect(out[k], window_refresh::kLarge * in.tr)) continue;
    bp.clear();
    tr.clear();
    for (std::uint64_t b = r.periods[k]; b-- > 0;) {
      const std::uint64_t at = back(slot, b, r.cap);
      bp.push_back(r.bp[at]);
      tr.push_back(r.tr[at]);
    }
    double* const to[2] = {&before.sum(0, k), &before.sum(1, k)};
    if (!window_refresh::refresh<2>({out[k].bp, out[k].tr}, {std::span<const double>(bp), std::span<const double>(tr)},
                                    {to[0], to[1]}))
      continue;
    sums.sum(0, k) = *to[0];
    sums.sum(1, k) = *to[1];
  }
}

// Bars c.bar .. m - 1 up to one whose leaving values are suspect, which it
// leaves untouched (c.bar is then that bar, else m). All it carries comes and
// goes by value and the loop calls nothing, so it stays in registers: through
// references, or around a call, it went to memory and back on every bar.
[[gnu::noinline]] Carried plain(Carried c, const Ring r, const double* high, const double* low, const double* close,
                                std::size_t m, Cells cells) {
  for (std::size_t i = c.bar; i < m; ++i) {
    const Pressure<double> in = pressure(high[i], low[i], close[i], c.prev_close);
    const Pressure<double> short_out = r.leaving(c.slot, r.periods[0]), medium_out = r.leaving(c.slot, r.periods[1]),
                           replaced = r.leaving(c.slot, r.cap);
    const double threshold = window_refresh::kLarge * in.tr;
    if (suspect(short_out, threshold) | suspect(medium_out, threshold) | suspect(replaced, threshold)) [[unlikely]] {
      c.bar = i;
      return c;
    }
    r.bp[c.slot] = in.bp;
    r.tr[c.slot] = in.tr;
    c.sums.move(in, short_out, medium_out, replaced);
    finish(c, r, close, i, in, cells);
  }
  c.bar = m;
  return c;
}

// m bars on the running state: osc[i], tr[i] and bp[i], each unless null,
// take bar i's values. Every window finds its leaving values in the ring (at
// most `capacity` bars back); a slot not yet written holds 0, so while the
// ring fills nothing leaves. The sums, the ring position and the previous
// close stay in locals for the run (`plain`).
void run(State& s, std::uint64_t short_period, std::uint64_t medium_period, const double* high, const double* low,
         const double* close, std::size_t m, double* osc, double* tr, double* bp) {
  if (m == 0) return;
  auto& b = s.buffer;
  const Ring r{b.vals[0].data(), b.vals[1].data(), b.capacity, {short_period, medium_period, b.capacity}};
  const Cells cells{osc, tr, bp};
  Carried c{sums_of(s), s.prev_close, b.index, 0};
  for (;;) {
    c = plain(c, r, high, low, close, m, cells);
    if (c.bar == m) break;
    const std::size_t i = c.bar++;
    const Pressure<double> in = pressure(high[i], low[i], close[i], c.prev_close);
    const std::array<Pressure<double>, 3> out = {r.leaving(c.slot, short_period), r.leaving(c.slot, medium_period),
                                                 r.leaving(c.slot, r.cap)};
    r.bp[c.slot] = in.bp;
    r.tr[c.slot] = in.tr;
    const Sums<double> before = c.sums;
    c.sums.move(in, out[0], out[1], out[2]);
    refresh(c.sums, before, r, c.slot, in, out);
    finish(c, r, close, i, in, cells);
  }
  const std::uint64_t slot = c.slot, cap = b.capacity;
  b.prev_idx = slot == 0 ? cap - 1 : slot - 1;
  b.index = slot;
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

std::optional<std::string> IndicatorState::validate() const {
  const auto& b = state.buffer;
  if (!b.is_valid_ring())
    return "invalid state: the ring's lanes must each hold `capacity` slots with `index` and `prev_idx` below it";
  if (periods.first < 1 || periods.first > periods.second || periods.second > b.capacity)
    return "invalid state: `periods` must satisfy 1 <= short <= medium <= capacity " + std::to_string(b.capacity);
  return std::nullopt;
}

}  // namespace orvik::indicators::ultosc
