/*
 * Seeds the homodyne state from the first 22 prices of one series, checks a restored state and
 * advances it bar by bar. A whole-series call goes through init_state and then cycle, and hands
 * back the state as it stands after the last bar. A streaming call enters cycle directly with that
 * state, so its rings must already be full.
 */
#include "indicators/homodynediscriminator.hpp"

#include <vector>

#include "fault.hpp"

namespace orvik::indicators::homodynediscriminator {

using types::IndicatorError;

State State::init_state(std::span<const double> prices) {
  ORVIK_ASSERT(prices.size() >= kWarmUp, "the homodyne warm-up needs 22 prices");
  State s{};
  // Each ring fills before the next one starts; the full step's second half
  // runs once, at bar 21, when the (I1, Q1) ring is full. The period is still
  // 0.0 throughout, so the gain is 0.54.
  for (std::size_t i = 0; i < kWarmUp; ++i) {
    const double x = prices[i];
    // push, unlike the put of the running step, raises the ring's count; that is how each ring
    // reaches the full count validate asks for.
    s.price_buf.push(x);
    if (s.price_buf.count < 4) continue;
    // The newest price weighs 4, then 3, 2 and 1, over a sum of 10: prices 1, 2, 3, 4 give (16 + 9
    // + 4 + 1) * 0.1 = 3. The grouping is that of step, so both round alike.
    const double smooth =
        (std::fma(x, 4.0, tap(s.price_buf, 1) * 3.0) + std::fma(tap(s.price_buf, 2), 2.0, tap(s.price_buf, 3))) * 0.1;
    const double k = std::fma(s.period, 0.075, 0.54);
    s.smooth_buf.push(smooth);
    if (s.smooth_buf.count < 7) continue;
    s.detrender_buf.push(hilbert_of<double>(s.smooth_buf, k));
    if (s.detrender_buf.count < 7) continue;
    const double q1 = hilbert_of<double>(s.detrender_buf, k);
    const double i1 = tap(s.detrender_buf, 3);
    Pair iq;
    iq.p[0] = numeric::v2d{i1, q1};
    s.iq1_buf.push(iq);
    if (s.iq1_buf.count < 7) continue;
    // With a period of 0 both relative limits are 0, so finite values end at the floor of 6:
    // period becomes 6 * 0.2 = 1.2 and smooth_period 1.2 * 0.33 = 0.396.
    measure<double>(s, i1, q1, k, s.period, LibmAtan{});
  }
  return s;
}

namespace {

template <class R>
std::optional<std::string> full_ring(const R& r, const char* name) {
  // Appended rather than chained with +: GCC 12 with a precompiled <string>
  // warns falsely (-Warray-bounds) on the moves of the chained temporaries.
  std::string why = "invalid state: `";
  why.append(name);
  if (r.index >= R::capacity)
    return why.append("` index ").append(std::to_string(r.index)).append(" is not below ").append(
        std::to_string(R::capacity));
  if (r.count != R::capacity)
    return why.append("` count ").append(std::to_string(r.count)).append(", expected ").append(
        std::to_string(R::capacity)).append(" (a saved state is past its 22-bar warm-up)");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> State::validate() const {
  if (auto m = full_ring(price_buf, "price_buf")) return m;
  if (auto m = full_ring(smooth_buf, "smooth_buf")) return m;
  if (auto m = full_ring(detrender_buf, "detrender_buf")) return m;
  if (auto m = full_ring(iq1_buf, "iq1_buf")) return m;
  return std::nullopt;
}

void cycle(std::span<const double> prices, State& s, std::span<double> out) {
  for (std::size_t i = 0; i < prices.size(); ++i) {
    step<double>(s, prices[i], LibmAtan{});
    out[i] = s.smooth_period;
  }
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // Refused before cycle runs, so a failed call leaves the state as it was.
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  cycle(inputs[0], state, out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs) {
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data()) return types::fail(IndicatorError::NotEnoughData);
  // One cell per bar from bar 22 on: 25 prices give 3 cells, for bars 22, 23 and 24.
  indicator_types::Line out(x.size() - kWarmUp);
  State s = State::init_state(x);
  cycle(x.subspan(kWarmUp), s, out);
  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state.state = s;
  return result;
}

}  // namespace orvik::indicators::homodynediscriminator
