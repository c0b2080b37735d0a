/*
 * Computes the average directional index for a whole series and for later batches of bars. A whole
 * call checks the period and lengths, sizes its lines, seeds the running state over the first 2p −
 * 1 bars and smooths the rest; a batch goes straight to the smoothing from the state it was left
 * with. Both end in one loop that works on a local copy of the sums and stores it back after the
 * last bar, so batches must arrive in bar order. An empty optional line means that nobody asked
 * for it.
 */
#include "indicators/adx.hpp"

#include <vector>

#include "common.hpp"
#include "fault.hpp"
#include "indicators/tr.hpp"
#include "indicators/wilders.hpp"

namespace orvik::indicators::adx {

namespace {

// The optional cells of one bar, each only where its line is not empty.
void write_optional(const Bar<double>& b, std::size_t i, std::span<double> dx_out, std::span<double> atr_out,
                    std::span<double> tr_out) {
  if (!dx_out.empty()) dx_out[i] = b.dx;
  if (!atr_out.empty()) atr_out[i] = b.atr;
  if (!tr_out.empty()) tr_out[i] = b.tr;
}

// An empty line is handed back as it is, because subspan past its end would be undefined.
std::span<double> from(std::span<double> line, std::size_t cell) {
  return line.empty() ? line : line.subspan(cell);
}

}  // namespace

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                        std::uint64_t p, std::span<double> dx_out, std::span<double> atr_out,
                        std::span<double> tr_out) {
  // Halving the length instead of doubling p keeps a huge p from wrapping past the test.
  ORVIK_ASSERT(p >= 1 && high.size() / 2 >= p && low.size() == high.size() && close.size() == high.size(),
               "average directional index seeded without 2p bars");
  ORVIK_ASSERT(dx_out.empty() || dx_out.size() >= p - 1, "dx destination shorter than the warm-up");
  ORVIK_ASSERT(atr_out.empty() || atr_out.size() >= p - 1, "atr destination shorter than the warm-up");
  ORVIK_ASSERT(tr_out.empty() || tr_out.size() >= 2 * p - 2, "tr destination shorter than the warm-up");
  const di::State seed = di::State::init_state(high, low, close, p, tr_out);
  Sums<double> s{seed.sums(), 0.0};
  const Multipliers m = wilders::multipliers(p);
  // DX of bar p − 1 comes from the plain seed sums.
  double sum = dx::index(s.dx);
  // Bars p .. 2p − 2 add the other p − 1 DX values. Only the directional sums step here, as there
  // is no average to smooth yet.
  for (std::uint64_t i = p; i + 1 < 2 * p; ++i) {
    const double tr = s.dx.step(high[i], low[i], close[i], m.first);
    const double x = dx::index(s.dx);
    // The 0.0 fills the adx field, which write_optional does not read. Bar p is cell 0 of dx and
    // atr but cell p − 1 of tr, whose line starts at bar 1.
    write_optional({0.0, x, m.second * s.dx.atr, tr}, i - p, dx_out, atr_out, from(tr_out, p - 1));
    sum = sum + x;
  }
  s.adx = sum / static_cast<double>(p);
  State r;
  r.store(s);
  return r;
}

void cycle_adx(const indicator_types::Inputs<3>& bars, std::span<double> adx_out, std::span<double> dx_out,
               std::span<double> atr_out, std::span<double> tr_out, State& state, const Multipliers& m) {
  const auto& [high, low, close] = bars;
  Sums<double> s = state.sums();
  const auto [t, m1] = m;
  const bool optional = !dx_out.empty() || !atr_out.empty() || !tr_out.empty();
  smooth_run(s, high.data(), low.data(), close.data(), adx_out.size(), t, m1, [&](std::size_t i, const Bar<double>& b) {
    adx_out[i] = b.adx;
    if (optional) write_optional(b, i, dx_out, atr_out, tr_out);
  });
  state.store(s);
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::size_t n = inputs[0].size();
  // Without saturation a p of 2^63 would wrap 2p to 0 and pass. The sizes below rely on this test
  // to stay above zero.
  if (n < common::sat_mul(p, 2)) return types::fail(types::IndicatorError::NotEnoughData);
  if (inputs[1].size() != n || inputs[2].size() != n) return types::fail(types::IndicatorError::InvalidInputs);

  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& out = result.outputs;
  out.resize(4);
  // The seed average of bar 2p − 2 stays in the state and is not output: with p = 14 and n = 100
  // the 73 values are those of bars 27 .. 99.
  out[0].resize(n - 2 * p + 1);
  if (indicator_types::selected(flags, 0)) out[1].resize(n - p);
  if (indicator_types::selected(flags, 1)) out[2].resize(n - p);
  if (indicator_types::selected(flags, 2)) out[3].resize(n - 1);

  State s = State::init_state(inputs[0], inputs[1], inputs[2], p, out[1], out[2], out[3]);
  const Multipliers m = wilders::multipliers(p);
  // The offsets skip the cells the warm-up filled, so cell 0 of each line passed is bar 2p − 1.
  // With p = 14, dx cell 13 and tr cell 26 are both bar 27.
  cycle_adx(tr::from_bar(inputs, 2 * p - 1), out[0], from(out[1], p - 1), from(out[2], p - 1), from(out[3], 2 * p - 2),
            s, m);
  result.state = {s, m};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  const std::size_t k = inputs[0].size();
  indicator_types::Outputs out(4);
  out[0].resize(k);
  for (std::size_t f = 0; f < 3; ++f)
    if (indicator_types::selected(flags, f)) out[f + 1].resize(k);
  // The state is already warm, so each selected line gets one value per bar, from the first bar
  // on.
  cycle_adx(inputs, out[0], out[1], out[2], out[3], state, multipliers);
  return out;
}

}  // namespace orvik::indicators::adx
