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
void run(IndicatorState& s, const indicator_types::Inputs<4>& bars, std::span<double> out) {
  const double *const high = bars[0].data(), *const low = bars[1].data(), *const close = bars[2].data(),
               *const volume = bars[3].data();
  const std::uint64_t p = s.buffer.capacity;
  const std::uint64_t first = s.buffer.index;  // the slot of bar −p
  Pair* const vals = s.buffer.vals.data();
  double* const o = out.data();
  // The sums and the ring's oldest slot, by value: kept in `s`, or anywhere
  // a call could reach, each would be stored and loaded again around every
  // output.
  struct Running {
    Pair sums;
    std::uint64_t index;
  };
  const auto pair_of = [=](std::size_t i) {
    return make_pair(money_flow_volume(high[i], low[i], close[i], volume[i]), volume[i]);
  };
  const auto plain = [=](Running x, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Pair entering = pair_of(i);
      x.sums = move_sum(x.sums, entering, vals[x.index]);
      vals[x.index] = entering;
      x.index = x.index + 1 == p ? 0 : x.index + 1;
      o[i] = value(x.sums[0], x.sums[1]);
    }
    return x;
  };
  const auto careful = [=](Running x, std::size_t i) {
    x = plain(x, i, i + 1);
    x.sums = Pair::zero();
    for (std::uint64_t k = 0, j = x.index; k < p; ++k, j = j + 1 == p ? 0 : j + 1) x.sums = x.sums + vals[j];
    o[i] = value(x.sums[0], x.sums[1]);
    return x;
  };
  const auto magnitudes = watched_pairs(s, high, low, close, volume);
  const Running now = window_watch::run(Running{s.sums, first}, s.watch, p, out.size(), magnitudes, plain, careful);
  s.sums = now.sums;
  if (!out.empty()) s.buffer.resume_at(now.index);
  s.traded_age = 0.0;  // not followed: see above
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
  // Sums saved before their watch are taken afresh from the ring, so that a
  // window of zeros is exactly 0 and no residue of bars long gone stays.
  if (window_watch::read_check::complete(watch, seeded(), window_watch::read_check::any_nan(sums[0], sums[1]),
                                         window_watch::read_check::Nan::stays))
    sums = afresh();
}

std::optional<std::string> IndicatorState::validate() const {
  if (buffer.vals.size() != buffer.capacity)
    return "invalid state: `buffer` holds " + std::to_string(buffer.vals.size()) + " pairs, expected its capacity " +
           std::to_string(buffer.capacity);
  if (buffer.count != buffer.capacity)
    return "invalid state: `buffer` count " + std::to_string(buffer.count) + " is not its capacity " +
           std::to_string(buffer.capacity);
  return window_watch::read_check::check(watch, seeded(), window_watch::read_check::any_nan(sums[0], sums[1]),
                                         window_watch::read_check::Nan::stays);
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
