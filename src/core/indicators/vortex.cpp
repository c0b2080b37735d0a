#include "indicators/vortex.hpp"

#include <array>
#include <vector>

#include "common.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::vortex {

using types::IndicatorError;

namespace {

bool tr_selected(indicator_types::OptionalOutputs flags) { return indicator_types::selected(flags, 0); }

Pair pair(double a, double b) {
  Pair p;
  p.set(0, a);
  p.set(1, b);
  return p;
}

}  // namespace

IndicatorState IndicatorState::make(std::uint64_t period, double high0, double low0, double close0) {
  IndicatorState s;
  s.buffer = Ring::create(period);
  s.vm_sums = Pair::zero();
  s.prev_low_high = pair(low0, high0);
  s.prev_close = close0;
  s.tr_sum = 0.0;
  return s;
}

IndicatorState IndicatorState::init_state(std::span<const double> high, std::span<const double> low,
                                          std::span<const double> close, std::uint64_t period,
                                          std::span<double> tr_out) {
  IndicatorState s = make(period, high[0], low[0], close[0]);
  for (std::size_t t = 1; s.buffer.count < s.buffer.capacity; ++t) {
    const Movement<double> m = movement(high[t], low[t], s.prev_close, s.prev_low_high[0], s.prev_low_high[1]);
    const Pair vm = pair(m.up, m.down);
    s.buffer.push(m.tr, vm);
    s.tr_sum = s.tr_sum + m.tr;
    s.vm_sums = s.vm_sums + vm;
    s.prev_low_high = pair(low[t], high[t]);
    s.prev_close = close[t];
    if (!tr_out.empty()) tr_out[t - 1] = m.tr;
  }
  return s;
}

namespace {

// Whether the values leaving are large beside the entering bar: the
// largest of them against its true range, which is no larger than the
// largest of its values, so that every bar window_refresh::leaves takes
// passes it. The values are magnitudes (a true range, two absolute
// movements) and are compared as they are; a state whose ring holds values
// below 0 passes the test less often, on every path alike (the lanes test
// with this too).
inline bool suspect(const Movement<double>& out, const Movement<double>& in) {
  using numeric::max_or_second;
  return max_or_second(max_or_second(out.tr, out.up), out.down) > window_refresh::kLarge * in.tr;
}

// The sums after the bar `in`, about to be written at `slot` whose values
// `out` leave and may be large beside it (suspect held): each series' window,
// the ring's other slots from the oldest on and then the bar, summed afresh
// where window_refresh::refresh takes them, else `s` moved. Out of line, its
// arguments by value, off the loop's path.
[[gnu::noinline, gnu::cold]] Sums<double> move_or_refresh(const Ring& buffer, std::uint64_t slot, Sums<double> s,
                                                          Movement<double> in, Movement<double> out) {
  const std::uint64_t cap = buffer.capacity;
  std::array<std::vector<double>, 3> window;
  for (std::uint64_t k = 1; k < cap; ++k) {
    const std::uint64_t at = slot + k < cap ? slot + k : slot + k - cap;
    window[0].push_back(buffer.vecs.first[at]);
    window[1].push_back(buffer.vecs.second[at][0]);
    window[2].push_back(buffer.vecs.second[at][1]);
  }
  window[0].push_back(in.tr);
  window[1].push_back(in.up);
  window[2].push_back(in.down);
  Sums<double> fresh = s;
  if (window_refresh::refresh<3>({out.tr, out.up, out.down}, {window[0], window[1], window[2]},
                                 {&fresh.tr, &fresh.up, &fresh.down}))
    return fresh;
  s.move(in, out);
  return s;
}

// What a run carries from bar to bar.
struct Carried {
  Sums<double> s;
  double prev_low, prev_high, prev_close;
  std::uint64_t slot;  // the slot the next bar writes
  std::size_t bar;     // the next bar
};

// The lines a run writes, bar j at index j (tr null where not asked for).
struct Cells {
  double* up;
  double* down;
  double* tr;
};

// The movements of bar j against the previous bar, and those its slot holds.
inline Movement<double> entering(const Carried& c, const double* high, const double* low, std::size_t j) {
  return movement(high[j], low[j], c.prev_close, c.prev_low, c.prev_high);
}
inline Movement<double> leaving(const Ring& buffer, std::uint64_t slot) {
  const Pair vm = buffer.vecs.second[slot];
  return {buffer.vecs.first[slot], vm[0], vm[1]};
}

// Bar j once its sums have moved: its slot, the previous bar, its cells.
inline void finish(Carried& c, Ring& buffer, const double* high, const double* low, const double* close,
                   std::size_t j, const Movement<double>& in, Cells cells) {
  buffer.vecs.first[c.slot] = in.tr;
  buffer.vecs.second[c.slot] = pair(in.up, in.down);
  if (++c.slot == buffer.capacity) c.slot = 0;
  c.prev_low = low[j];
  c.prev_high = high[j];
  c.prev_close = close[j];
  cells.up[j] = c.s.vi_up();
  cells.down[j] = c.s.vi_down();
  if (cells.tr != nullptr) cells.tr[j] = in.tr;
}

// Bars c.bar .. n − 1 up to one whose leaving values are suspect, which it
// leaves untouched (c.bar is then that bar, else n). All it carries comes
// and goes by value and the loop calls nothing, so it stays in registers:
// through references, or around a call, it went to memory and back on every
// bar.
[[gnu::noinline]] Carried plain(Carried c, Ring& buffer, const double* high, const double* low, const double* close,
                                std::size_t n, Cells cells) {
  for (std::size_t j = c.bar; j < n; ++j) {
    const Movement<double> in = entering(c, high, low, j), out = leaving(buffer, c.slot);
    if (suspect(out, in)) [[unlikely]] {
      c.bar = j;
      return c;
    }
    c.s.move(in, out);
    finish(c, buffer, high, low, close, j, in, cells);
  }
  c.bar = n;
  return c;
}

// Takes bars 0 .. n − 1 into a warmed-up window, writing their cells.
void run(IndicatorState& st, std::span<const double> high, std::span<const double> low,
         std::span<const double> close, Cells cells) {
  const std::size_t n = high.size();
  if (n == 0) return;
  Ring& buffer = st.buffer;
  Carried c{st.sums(), st.prev_low_high[0], st.prev_low_high[1], st.prev_close, buffer.index, 0};
  for (;;) {
    c = plain(c, buffer, high.data(), low.data(), close.data(), n, cells);
    if (c.bar == n) break;
    const std::size_t j = c.bar++;
    const Movement<double> in = entering(c, high.data(), low.data(), j), out = leaving(buffer, c.slot);
    c.s = move_or_refresh(buffer, c.slot, c.s, in, out);
    finish(c, buffer, high.data(), low.data(), close.data(), j, in, cells);
  }
  buffer.prev_idx = c.slot == 0 ? buffer.capacity - 1 : c.slot - 1;  // the last slot written
  buffer.index = c.slot;
  st.set_sums(c.s);
  st.prev_low_high = pair(c.prev_low, c.prev_high);
  st.prev_close = c.prev_close;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());
  const auto& [high, low, close] = inputs;
  const std::size_t n = high.size();
  const bool with_tr = tr_selected(flags);
  indicator_types::Line up(n - p - 1), down(n - p - 1), tr(with_tr ? n - 1 : 0);

  indicator_types::Calculation<IndicatorState> result;
  result.state = IndicatorState::init_state(high, low, close, p, tr);
  const auto tail = [&](std::span<const double> x) { return x.subspan(p + 1); };
  run(result.state, tail(high), tail(low), tail(close), {up.data(), down.data(), with_tr ? tr.data() + p : nullptr});
  result.outputs.push_back(std::move(up));
  result.outputs.push_back(std::move(down));
  result.outputs.push_back(std::move(tr));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  const auto& [high, low, close] = inputs;
  const std::size_t m = high.size();
  const bool with_tr = tr_selected(flags);
  indicator_types::Line up(m), down(m), tr(with_tr ? m : 0);
  run(*this, high, low, close, {up.data(), down.data(), with_tr ? tr.data() : nullptr});
  indicator_types::Outputs outputs;
  outputs.reserve(3);
  outputs.push_back(std::move(up));
  outputs.push_back(std::move(down));
  outputs.push_back(std::move(tr));
  return outputs;
}

}  // namespace orvik::indicators::vortex
