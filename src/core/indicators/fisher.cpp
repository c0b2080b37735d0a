/*
 * Turns highs and lows into the Fisher line and its one-bar-late signal. The one-series call seeds
 * a State from the first period of bars, which already yields one output cell, then cycle_fisher
 * advances that State over the rest; a batch call feeds new bars to the same routine from a saved
 * State. The mid window, both extremes with their trails, val1 and fish must all move forward
 * together, since the next bar or batch starts from them.
 */
#include "indicators/fisher.hpp"

#include <algorithm>
#include <vector>

#include "common.hpp"
#include "fault.hpp"

namespace orvik::indicators::fisher {

using types::IndicatorError;

State State::init_state(std::span<const double> high, std::span<const double> low, std::uint64_t period,
                        std::span<double> fisher, std::span<double> signal) {
  ORVIK_ASSERT(period >= 1 && high.size() >= period && low.size() >= period && !fisher.empty() && !signal.empty(),
               "the Fisher seeding needs a period of at least 1, that many bars and a cell in each line");
  State s;
  s.buffer = Window::new_mirror(period);
  // Exactly period pushes fill the window, so the slice taken next is full and its last element is
  // bar period − 1's mid.
  for (std::uint64_t i = 0; i < period; ++i) s.buffer.push_mirrored(mid_of(high[i], low[i]));
  const std::span<const double> w = s.window();
  const auto [at_hi, hi] = max::find_max_single(w);
  const auto [at_lo, lo] = min::find_min_single(w);
  s.max_state.max = hi;
  // A trail is the extreme's age in bars: with a period of 5, a maximum at position 3 gives 1, and
  // one at the newest position gives 0.
  s.max_state.trail = period - 1 - at_hi;
  s.min_state.min = lo;
  s.min_state.trail = period - 1 - at_lo;
  // transform returns the fish it replaces, here the initial 0.0, and leaves the new one in
  // s.fish, so the fisher cell can only be filled after the call. For mids 10, 11, 12 the newest
  // gives x = 0.5, val1 = 0.33 and a fisher of about 0.343.
  signal[0] = transform<double>(w.back(), lo, hi, s.val1, s.fish, LibmLog{});
  fisher[0] = s.fish;
  return s;
}

namespace {

// Bars a piece of the run: its mids and both extremes' lines stay in the
// second-level cache.
constexpr std::size_t kPiece = 4096;

}  // namespace

// On a full window, a piece at a time: the piece's mids, then each side's
// extremes over it as one rolling-extreme run (the tracker's own steps where
// a window holds a NaN, the packed passes elsewhere: the same extremes and
// trails as stepping bar by bar), then the transforms bar by bar. A window
// still filling (a saved state may hold one) takes the step bar by bar.
template <std::size_t W>
void cycle_fisher(std::span<const double> high, std::span<const double> low, State& s, std::span<double> fisher,
                  std::span<double> signal) {
  const std::size_t n = high.size();
  Window& b = s.buffer;
  const std::uint64_t p = b.capacity;
  // Runs shorter than the period are stepped too, including the empty run left when the series
  // holds just the seeding bars; it writes nothing and leaves the state alone.
  if (b.count != p || n < p) {
    for (std::size_t j = 0; j < n; ++j) {
      signal[j] = s.update<W>(high[j], low[j]);
      fisher[j] = s.fish;
    }
    return;
  }
  // mids[0 .. p - 2]: the window's newest p - 1 mids, oldest first; the
  // piece's after them.
  const std::size_t piece = std::min(n, kPiece);
  // With p = 3 and a window of a, b, c, the buffer starts as b, c and the first new mid lands at
  // index 2, which completes the first window. With p = 1 there is no lead and both copies move
  // nothing.
  std::vector<double> mids(p - 1 + piece), lows(piece), highs(piece);
  const std::span<const double> w = s.window();
  // This copy has to come before the loop, because the pushes there overwrite the slots that w
  // views.
  std::copy(w.begin() + 1, w.end(), mids.begin());
  rolling_extreme::Scratch low_runs, high_runs;
  // Kept in locals, these cannot be aliased by the stores into the output spans; they carry over
  // from piece to piece and are written back after the last one.
  double val1 = s.val1, fish = s.fish;
  for (std::size_t at = 0; at < n; at += piece) {
    const std::size_t len = std::min(piece, n - at);
    double* const m = mids.data() + (p - 1);
    for (std::size_t j = 0; j < len; ++j) {
      m[j] = mid_of(high[at + j], low[at + j]);
      // The extremes below read mids, not this window. The push keeps the saved window current, so
      // that a later call finds the last p mids in it.
      b.push_mirrored(m[j]);
    }
    // p − 1 + len mids hold exactly len full windows, one per bar of the piece. The last piece may
    // be shorter, hence the trimmed spans; 5000 bars make pieces of 4096 and 904.
    const std::span<const double> real = std::span<const double>(mids).first(p - 1 + len);
    rolling_extreme::run<rolling_extreme::Lowest, W>(real, p, s.min_state, std::span(lows).first(len), {}, low_runs);
    rolling_extreme::run<rolling_extreme::Highest, W>(real, p, s.max_state, std::span(highs).first(len), {},
                                                      high_runs);
    for (std::size_t j = 0; j < len; ++j) {
      signal[at + j] = transform<double>(m[j], lows[j], highs[j], val1, fish, LibmLog{});
      fisher[at + j] = fish;
    }
    // The last p - 1 mids lead the next piece.
    std::copy(mids.begin() + static_cast<std::ptrdiff_t>(len), mids.begin() + static_cast<std::ptrdiff_t>(len + p - 1),
              mids.begin());
  }
  s.val1 = val1;
  s.fish = fish;
}

// The template's body is not in the header, so these instantiations are what other translation
// units can link against.
template void cycle_fisher<1>(std::span<const double>, std::span<const double>, State&, std::span<double>,
                              std::span<double>);
template void cycle_fisher<4>(std::span<const double>, std::span<const double>, State&, std::span<double>,
                              std::span<double>);
template void cycle_fisher<8>(std::span<const double>, std::span<const double>, State&, std::span<double>,
                              std::span<double>);

void cycle_fisher(std::span<const double> high, std::span<const double> low, State& s, std::span<double> fisher,
                  std::span<double> signal, std::size_t width) {
  // Turns the runtime width into a template argument: the value handed to the lambda carries the
  // width in its type.
  rolling_extreme::with_width(width, [&](auto w) { cycle_fisher<decltype(w)::value>(high, low, s, fisher, signal); });
}

std::optional<std::string> IndicatorState::validate() const {
  const Window& b = state.buffer;
  if (period == 0 || b.capacity != period)
    return "invalid state: the window's capacity " + std::to_string(b.capacity) + " must equal the period " +
           std::to_string(period) + " (at least 1)";
  if (!b.is_valid_mirror())
    return "invalid state: the window holds " + std::to_string(b.vals.size()) + " slots, expected twice its capacity " +
           std::to_string(b.capacity);
  // A window that is only partly filled is accepted, as cycle_fisher steps it bar by bar. Tested
  // before the trails, an empty window gets its own message instead of failing the trail test,
  // which no trail could pass.
  if (b.count == 0) return std::string("invalid state: the window holds no mid");
  // A window of capacity 5 holding 3 mids allows trails 0 to 2.
  if (state.min_state.trail >= b.count || state.max_state.trail >= b.count)
    return "invalid state: the trails (min " + std::to_string(state.min_state.trail) + ", max " +
           std::to_string(state.max_state.trail) + ") must lie below the window's count " + std::to_string(b.count);
  return std::nullopt;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs out(2);
  out[0].resize(m);
  out[1].resize(m);
  // Advances the saved state in place. The first signal cell is the fisher that ended the previous
  // call, so the lines join up across batches.
  cycle_fisher(inputs[0], inputs[1], state, out[0], out[1], kScans.width(period));
  return out;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), p); !ok)
    return types::fail(ok.error());
  const std::span<const double> high = inputs[0], low = inputs[1];
  // Seeding gives a value at bar p − 1, so p bars are enough. Ten bars with p = 4 make 7 cells:
  // cell 0 from bars 0 to 3, cells 1 to 6 from bars 4 to 9. The length check above keeps the
  // unsigned subtraction from wrapping.
  const std::size_t cells = high.size() - p + 1;

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.resize(2);
  result.outputs[0].resize(cells);
  result.outputs[1].resize(cells);
  const std::span<double> fisher(result.outputs[0]), signal(result.outputs[1]);
  State s = State::init_state(high, low, p, fisher, signal);
  cycle_fisher(high.subspan(p), low.subspan(p), s, fisher.subspan(1), signal.subspan(1), kScans.width(p));
  // The period stored here equals the window's capacity set in the seeding, which validate demands
  // when a state is read back.
  result.state = {std::move(s), p};
  return result;
}

}  // namespace orvik::indicators::fisher
