/*
 * Computes the directional movement rating by running the ADX step over the bars and pairing each
 * new ADX with the one held longest in a ring of p − 1 values. A whole call validates, sizes the
 * lines, warms up the ADX state and the ring over the first 3p − 3 bars, then runs the remaining
 * bars; a batch runs the same loop on the kept state. The ring has to be full before that loop
 * starts, since it reads a slot before it writes one.
 */
#include "indicators/adxr.hpp"

#include <vector>

#include "common.hpp"
#include "fault.hpp"
#include "indicators/tr.hpp"
#include "indicators/wilders.hpp"

namespace orvik::indicators::adxr {

namespace {

std::span<double> from(std::span<double> line, std::size_t cell) {
  return line.empty() ? line : line.subspan(cell);
}

// The optional cells of one bar at cell i of each line, each only where its
// line is not empty.
void write_optional(const adx::Bar<double>& b, std::size_t i, std::span<double> adx_out, std::span<double> dx_out,
                    std::span<double> atr_out, std::span<double> tr_out) {
  if (!adx_out.empty()) adx_out[i] = b.adx;
  if (!dx_out.empty()) dx_out[i] = b.dx;
  if (!atr_out.empty()) atr_out[i] = b.atr;
  if (!tr_out.empty()) tr_out[i] = b.tr;
}

// Steps over the bars: rating_out[i] and the optional lines' cell i take bar
// i's values: the ADX step, the ring rotated with the new ADX. The sums stay
// in locals for the whole run; stepped through the state they went to memory
// and back on every bar, on the chain that carries them.
void cycle(const indicator_types::Inputs<3>& bars, std::span<double> rating_out, std::span<double> adx_out,
           std::span<double> dx_out, std::span<double> atr_out, std::span<double> tr_out, State& s,
           const Multipliers& m) {
  const auto& [high, low, close] = bars;
  // Worked out once, so that a run for the rating alone skips four tests on every bar.
  const bool optional = !adx_out.empty() || !dx_out.empty() || !atr_out.empty() || !tr_out.empty();
  adx::Sums<double> a = s.adx_state.sums();
  adx::smooth_run(a, high.data(), low.data(), close.data(), rating_out.size(), m.first, m.second,
                  [&](std::size_t i, const adx::Bar<double>& b) {
                    // The oldest ADX has to be read before the push, which overwrites its slot.
                    // With p = 3 the ring has 2 slots, so bar i is paired with bar i − 2.
                    const double old = s.buffer.vals[s.buffer.index];
                    s.buffer.push(b.adx);
                    rating_out[i] = rating(old, b.adx);
                    if (optional) write_optional(b, i, adx_out, dx_out, atr_out, tr_out);
                  });
  // The ring was updated in the state bar by bar, but the sums only reach it here; without this
  // the next batch would smooth from stale values.
  s.adx_state.store(a);
}

}  // namespace

bool valid_period(double period) { return common::valid_period(period) && period >= 2.0; }

// For p = 14 this is 40. A huge p saturates to a length no series reaches, where a wrapped product
// could let a short series through.
std::uint64_t min_length(std::uint64_t p) { return common::sat_sub(common::sat_mul(p, 3), 2); }

State State::init_state(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                        std::uint64_t p, std::span<double> adx_out, std::span<double> dx_out,
                        std::span<double> atr_out, std::span<double> tr_out) {
  ORVIK_ASSERT(p >= 2 && high.size() >= min_length(p), "average directional rating seeded without 3p − 2 bars");
  ORVIK_ASSERT(adx_out.empty() || adx_out.size() >= p - 2, "adx destination shorter than the warm-up");
  State s{adx::State::init_state(high, low, close, p, dx_out, atr_out, tr_out), Ring::new_ring(p - 1)};
  // The seed average belongs to bar 2p − 2, one bar before the adx line starts, so it goes into
  // the ring and into no output.
  s.buffer.push(s.adx_state.adx);
  const Multipliers m = wilders::multipliers(p);
  adx::Sums<double> a = s.adx_state.sums();
  // These p − 2 pushes and the seed fill the p − 1 slots exactly. With p = 14 the seed is bar 26
  // and the loop takes bars 27 .. 38; with p = 2 it does not run and the seed alone fills the
  // ring.
  for (std::uint64_t i = 2 * p - 1; i + 3 < 3 * p; ++i) {
    const adx::Bar<double> b = a.step(high[i], low[i], close[i], m.first, m.second);
    s.buffer.push(b.adx);
    // The ADX warm-up has already filled p − 1 cells of dx and atr and 2p − 2 of tr, so writing
    // resumes after them; bar 2p − 1 is cell 0 of adx.
    write_optional(b, i - (2 * p - 1), adx_out, from(dx_out, p - 1), from(atr_out, p - 1), from(tr_out, 2 * p - 2));
  }
  s.adx_state.store(a);
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::size_t n = inputs[0].size();
  if (n < min_length(p)) return types::fail(types::IndicatorError::NotEnoughData);
  if (inputs[1].size() != n || inputs[2].size() != n) return types::fail(types::IndicatorError::InvalidInputs);

  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& out = result.outputs;
  out.resize(5);
  // The first rating is that of bar 3p − 3, and the length test above guarantees at least one.
  out[0].resize(n - 3 * p + 3);
  if (indicator_types::selected(flags, 0)) out[1].resize(n - 2 * p + 1);
  if (indicator_types::selected(flags, 1)) out[2].resize(n - p);
  if (indicator_types::selected(flags, 2)) out[3].resize(n - p);
  if (indicator_types::selected(flags, 3)) out[4].resize(n - 1);

  State s = State::init_state(inputs[0], inputs[1], inputs[2], p, out[1], out[2], out[3], out[4]);
  const Multipliers m = wilders::multipliers(p);
  // Each offset is the number of cells already filled, which leaves every selected line n − 3p + 3
  // cells, as many as the rating. With p = 14, bar 39 is adx cell 12, dx and atr cell 25 and tr
  // cell 38.
  cycle(tr::from_bar(inputs, 3 * p - 3), out[0], from(out[1], p - 2), from(out[2], 2 * p - 3),
        from(out[3], 2 * p - 3), from(out[4], 3 * p - 4), s, m);
  // The state is moved since it is not used again here, which spares a copy of its ring.
  result.state = {std::move(s), m};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  const std::size_t k = inputs[0].size();
  indicator_types::Outputs out(5);
  out[0].resize(k);
  for (std::size_t f = 0; f < 4; ++f)
    if (indicator_types::selected(flags, f)) out[f + 1].resize(k);
  // The ring supplies the earlier ADX for the first p − 1 bars of the batch, so even a batch of
  // one bar yields a rating.
  cycle(inputs, out[0], out[1], out[2], out[3], out[4], state, multipliers);
  return out;
}

}  // namespace orvik::indicators::adxr
