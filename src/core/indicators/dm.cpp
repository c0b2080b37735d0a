/*
 * Turns highs and lows into two smoothed sums of directional movement. `init_state` adds up the
 * first moves unsmoothed, and `cycle` then fades the sums by t at each further bar and writes them
 * out. The one-series and the streaming entry points both end in `cycle`, which loads the state
 * once and stores it back after the last bar.
 */
#include "indicators/dm.hpp"

#include <algorithm>
#include <vector>

#include "common.hpp"
#include "fault.hpp"

namespace orvik::indicators::dm {

using types::IndicatorError;

State State::init_state(std::span<const double> high, std::span<const double> low, std::uint64_t p) {
  ORVIK_ASSERT(!high.empty() && !low.empty(), "directional movement seeded without a bar");
  Sums<double> s{0.0, 0.0, high[0], low[0]};
  const std::uint64_t end = std::min<std::uint64_t>(p, std::min(high.size(), low.size()));
  // No fading by t here. With p = 3, highs 10, 12, 11 and lows 9, 10, 8, bar 1 keeps an up move of
  // 2 and bar 2 a down move of 2, so both sums start at 2.
  for (std::uint64_t i = 1; i < end; ++i) {
    const auto [up, down] = s.moves(high[i], low[i]);
    s.dmup = s.dmup + up;
    s.dmdown = s.dmdown + down;
  }
  State r;
  r.store(s);
  return r;
}

void cycle(std::span<const double> high, std::span<const double> low, std::span<double> plus_dm,
           std::span<double> minus_dm, State& state, double t) {
  Sums<double> s = state.sums();
  double up[kMoveBlock], down[kMoveBlock];
  for (std::size_t i = 0; i < plus_dm.size(); i += kMoveBlock) {
    const std::size_t m = std::min(kMoveBlock, plus_dm.size() - i);
    // Moves only the previous bar in `s`, not the sums, so the next block picks up where this one
    // ends. For 150 outputs the blocks are 64, 64 and 22 bars.
    moves_of(s, high.data() + i, low.data() + i, m, up, down);
    for (std::size_t j = 0; j < m; ++j) {
      s.smooth(up[j], down[j], t);
      plus_dm[i + j] = s.dmup;
      minus_dm[i + j] = s.dmdown;
    }
  }
  state.store(s);
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period refuses NaN too, which would count as 0 and divide by it.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  // The one bar beyond p gives `cycle` something to smooth; the sizes n − p below rely on this
  // check.
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), common::sat_add(p, 1)); !ok)
    return types::fail(ok.error());
  const auto& [high, low] = inputs;
  const std::size_t n = high.size();

  indicator_types::Line plus_dm(n - p), minus_dm(n - p);
  State s = State::init_state(high, low, p);
  const double t = multiplier(p);
  // The seed ended with bar p − 1 as its previous bar, so the run has to start at bar p exactly
  // for the first move to span neighbouring bars.
  cycle(high.subspan(p), low.subspan(p), plus_dm, minus_dm, s, t);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(plus_dm));
  result.outputs.push_back(std::move(minus_dm));
  result.state = {s, t};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // Returns before `cycle` touches the state, so a refused batch leaves the sums as they were.
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  const std::size_t k = inputs[0].size();
  indicator_types::Outputs outputs(2);
  outputs[0].resize(k);
  outputs[1].resize(k);
  cycle(inputs[0], inputs[1], outputs[0], outputs[1], state, multiplier);
  return outputs;
}

}  // namespace orvik::indicators::dm
