#include "indicators/chaikinmf.hpp"

#include <vector>

namespace orvik::indicators::chaikinmf {

using types::IndicatorError;

namespace {

// out[i] = the money flow after bar i of `bars`.
//
// Only a bar without volume ends a window without a traded bar, and
// ordinary data has none: a run at least as long as the window takes the
// plain quotient and, where it met a zero, is taken again from its start,
// from a copy of the ring (no longer than the run; window_age.hpp). A
// shorter run follows the newest traded bar as it goes.
void run(IndicatorState& s, const indicator_types::Inputs<4>& bars, std::span<double> out) {
  const auto& [high, low, close, volume] = bars;
  // Moved into a local for the run (the ring moves, nothing is copied), so
  // the sums stay in registers instead of being stored and reloaded through
  // `s` around every output written.
  s.find_age();  // before the move: r's address must not escape
  const std::uint64_t p = s.buffer.capacity;
  const auto careful = [&](IndicatorState& r) {
    const double window = static_cast<double>(p);
    for (std::size_t i = 0; i < out.size(); ++i) {
      r.traded_age = volume[i] != 0.0 ? 0.0 : r.traded_age + 1.0;
      out[i] = r.step(high[i], low[i], close[i], volume[i], r.traded_age < window);
    }
  };
  if (out.size() < p) {
    IndicatorState r = std::move(s);
    careful(r);
    s = std::move(r);
    return;
  }
  const Ring ring = s.buffer;
  const Pair sums = s.sums;
  IndicatorState r = std::move(s);
  window_age::plain_or_exact(
      out.size(),
      [&] {
        double least = 1.0;
        for (std::size_t i = 0; i < out.size(); ++i) {
          least = window_age::least_of(least, volume[i]);
          out[i] = r.step(high[i], low[i], close[i], volume[i], true);
        }
        return least;
      },
      [&] { r.traded_age = 0.0; },
      [&] {
        r.buffer = ring;
        r.sums = sums;
        careful(r);
      });
  s = std::move(r);
}

}  // namespace

IndicatorState IndicatorState::init_state(const indicator_types::Inputs<4>& inputs, std::uint64_t period) {
  const auto& [high, low, close, volume] = inputs;
  IndicatorState s{Ring::new_ring(period), Pair::zero(), window_age::kUnknown};
  for (std::uint64_t i = 0; i < period; ++i) {
    const Pair pair = make_pair(money_flow_volume(high[i], low[i], close[i], volume[i]), volume[i]);
    s.buffer.push(pair);
    s.sums = s.sums + pair;
  }
  return s;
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
