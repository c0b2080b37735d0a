#include "indicators/chaikinmf.hpp"

#include <cmath>
#include <vector>

#include "numeric/lanes.hpp"

namespace orvik::indicators::chaikinmf {

using types::IndicatorError;

namespace {

// out[i] = the money flow after bar i of `bars`.
//
// One pass, the plain quotient: a window left without a traded bar has its
// sums taken afresh by the watch (both exactly 0, window_watch.hpp; or they
// are 0 already, having taken in nothing else since), so its quotient is the
// exact one (0 / 0), and the ages of window_age.hpp need not be followed.
// Four bars at a time, their pairs are formed first and the watch looks at
// them; four bars it does not settle go one at a time through it.
void run(IndicatorState& s, const indicator_types::Inputs<4>& bars, std::span<double> out) {
  using numeric::Quad;
  const auto& [high, low, close, volume] = bars;
  const std::uint64_t p = s.buffer.capacity;
  // The state is moved
  // into a local for the run (the ring moves, nothing is copied), so the
  // sums stay in registers instead of being stored and reloaded through `s`
  // around every output written.
  const auto pass = [&](IndicatorState& r) {
    std::array<window_watch::Tracker, 1> trackers{window_watch::Tracker::start(r.watch, p)};
    window_watch::Tracker& watch = trackers[0];
    // One bar over a full ring (the sums moved by the difference, the pair
    // stored at the oldest slot), its sums and the ring's
    // position carried by value: kept in `r`, or anywhere a call could
    // reach, each would be stored and loaded again around every output.
    struct Running {
      Pair sums;
      std::uint64_t index;  // the oldest slot
    };
    Running now{r.sums, r.buffer.index};
    Pair* const vals = r.buffer.vals.data();
    double* const o = out.data();
    const auto step = [vals, o, p, &r](Running x, std::size_t i, const Pair& entering, bool fresh)
                          __attribute__((always_inline)) {
      x.sums = move_sum(x.sums, entering, vals[x.index]);
      vals[x.index] = entering;
      x.index = x.index + 1 == p ? 0 : x.index + 1;
      if (fresh) [[unlikely]] {
        r.buffer.index = x.index;
        x.sums = r.afresh();
      }
      o[i] = value(x.sums[0], x.sums[1]);
      return x;
    };
    // Bars from .. to - 1 one at a time through the watch, out of line.
    const auto careful = [=, &watch](Running x, std::size_t from, std::size_t to) __attribute__((noinline)) {
      for (std::size_t i = from; i < to; ++i) {
        const auto t = static_cast<std::int64_t>(i);
        const Pair entering = make_pair(money_flow_volume(high[i], low[i], close[i], volume[i]), volume[i]);
        const bool fresh = watch.enter(magnitude(entering[0], entering[1]), t);
        x = step(x, i, entering, fresh);
        if (fresh) [[unlikely]]
          watch.restart(t, [&](std::int64_t k) {
            const std::uint64_t j = x.index + static_cast<std::uint64_t>(k);  // from the oldest slot
            const Pair& y = vals[j < p ? j : j - p];
            return magnitude(y[0], y[1]);
          });
      }
      return x;
    };
    // The walk asks the magnitudes of every four bars it runs plainly
    // before it runs them, and of no other bars of the same 64 in between:
    // the bars keep the flows formed there, not formed twice.
    std::array<Quad, window_watch::Tracker::kBlock / 4> formed;
    const auto slot = [](std::size_t i) { return i / 4 % (window_watch::Tracker::kBlock / 4); };
    window_watch::Groups().walk(
        trackers, out.size(), window_watch::dear([&](std::size_t i) __attribute__((always_inline)) {
          const Quad v = Quad::load(volume.data() + i);
          const Quad mfv = money_flow_volume(Quad::load(high.data() + i), Quad::load(low.data() + i),
                                             Quad::load(close.data() + i), v);
          formed[slot(i)] = mfv;
          return std::array<Quad, 1>{magnitude(mfv, v)};
        }),
        [&](std::size_t i) __attribute__((always_inline)) {
          const Quad mfv = formed[slot(i)];
          for (std::size_t k = 0; k < 4; ++k) now = step(now, i + k, make_pair(mfv[k], volume[i + k]), false);
        },
        [&](std::size_t from, std::size_t to, unsigned) { now = careful(now, from, to); });
    r.watch = watch.stop(out.size());
    r.sums = now.sums;
    if (!out.empty()) r.buffer.resume_at(now.index);
  };
  IndicatorState r = std::move(s);
  pass(r);
  r.traded_age = 0.0;  // not followed: see above
  s = std::move(r);
}

}  // namespace

IndicatorState IndicatorState::init_state(const indicator_types::Inputs<4>& inputs, std::uint64_t period) {
  const auto& [high, low, close, volume] = inputs;
  IndicatorState s{Ring::new_ring(period), Pair::zero(), window_age::kUnknown, {}};
  for (std::uint64_t i = 0; i < period; ++i) {
    const Pair pair = make_pair(money_flow_volume(high[i], low[i], close[i], volume[i]), volume[i]);
    s.buffer.push(pair);
    s.sums = s.sums + pair;
  }
  s.watch = s.seeded();
  return s;
}

Pair IndicatorState::afresh() const {
  const std::uint64_t p = buffer.capacity;
  Pair sum = Pair::zero();
  for (std::uint64_t k = 0, j = buffer.index; k < p; ++k, j = j + 1 == p ? 0 : j + 1) sum = sum + buffer.vals[j];
  return sum;
}

window_watch::Watch IndicatorState::seeded() const {
  const std::uint64_t p = buffer.capacity;
  return window_watch::seeded(p, [&](std::int64_t k) {
    const std::uint64_t j = buffer.index + static_cast<std::uint64_t>(k);
    const Pair& x = buffer.vals[j < p ? j : j - p];
    return magnitude(x[0], x[1]);
  });
}

void IndicatorState::json_complete() {
  if (!watch.unset()) return;
  watch = seeded();
  // A window whose watch derives a peak of 0 holds nothing but zeros: its
  // sum is taken from it (exactly 0), as the watch would have taken it, for
  // the state's runs no longer follow the ages that gave such a window its
  // exact value.
  if (watch.peak == 0.0) sums = afresh();
}

std::optional<std::string> IndicatorState::validate() const {
  if (buffer.vals.size() != buffer.capacity)
    return "invalid state: `buffer` holds " + std::to_string(buffer.vals.size()) + " pairs, expected its capacity " +
           std::to_string(buffer.capacity);
  if (buffer.count != buffer.capacity)
    return "invalid state: `buffer` count " + std::to_string(buffer.count) + " is not its capacity " +
           std::to_string(buffer.capacity);
  return std::nullopt;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());

  const std::size_t n = inputs[0].size();
  indicator_types::Line out(n - p);
  indicator_types::Calculation<IndicatorState> result;
  result.state = IndicatorState::init_state(inputs, p);
  run(result.state, {inputs[0].subspan(p), inputs[1].subspan(p), inputs[2].subspan(p), inputs[3].subspan(p)}, out);
  result.outputs.push_back(std::move(out));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<4>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  run(*this, inputs, out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::chaikinmf
