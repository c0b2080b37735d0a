#include "indicators/cci.hpp"

#include <cmath>
#include <vector>

#include "common.hpp"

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

}  // namespace

void step(State& s, double tp, double multiplier, bool eight_way, double& cci, const Extras& extras,
          std::size_t at) {
  auto& b = s.buffer;
  const std::uint64_t slot = b.index;
  s.sum = move_sum(s.sum, tp, b.vals[slot]);
  b.vals[slot] = tp;
  const double* vals = b.vals.data();
  const std::uint64_t n = b.vals.size();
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
  if (period < 2) return s;
  const double multiplier = 1.0 / static_cast<double>(period);
  const std::size_t n = high.size();
  const std::uint64_t warm = 2 * period - 2;
  for (std::size_t i = 0; i < n && i < warm; ++i) {
    const double tp = typical_price(high[i], low[i], close[i]);
    if (i < period) {
      s.buffer.push(tp);
      s.sum = s.sum + tp;
      put(cell(extras.typprice, i, n), 0, tp);
      continue;
    }
    double cci = 0.0;  // a warm-up bar's cci has no place in the output
    step(s, tp, multiplier, false, cci, at_bar(extras, i, n), 0);
  }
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
  for (std::size_t i = 2 * p - 2; i < n; ++i)
    step(s, typical_price(high[i], low[i], close[i]), multiplier, eight_way, cci[i - (2 * p - 2)],
         at_bar(extras, i, n), 0);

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
  for (std::size_t i = 0; i < m; ++i)
    step(state, typical_price(high[i], low[i], close[i]), multiplier, eight_way, cci[i], extras, i);
  indicator_types::Outputs outputs;
  outputs.reserve(4);
  outputs.push_back(std::move(cci));
  outputs.push_back(std::move(sma));
  outputs.push_back(std::move(md));
  outputs.push_back(std::move(typprice));
  return outputs;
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
