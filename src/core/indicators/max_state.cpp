/*
 * Finds the largest value of a window together with its position, and runs that search along a
 * series. The scans go forward one value at a time, forward in blocks, or backward from the newest
 * value; where equal numbers tie for the maximum, the latest position wins. The seed turns a
 * position into a distance back from the current bar, and the cycle then carries that state from
 * one full window to the next.
 */
#include "indicators/max_state.hpp"

#include <cmath>

#include "fault.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::max {

using simd_indicators::Lanes;

// A NaN in w[0] stays the result, since no comparison with it holds; a later NaN is passed over.
// For 3, 5, 5, 2 the result is position 2, value 5.
Found find_max_single(std::span<const double> w) {
  ORVIK_ASSERT(!w.empty(), "maximum scan over an empty window");
  double e = w[0];
  std::size_t q = 0;
  for (std::size_t j = 1; j < w.size(); ++j) {
    if (w[j] >= e) {
      e = w[j];
      q = j;
    }
  }
  return {q, e};
}

template <std::size_t B>
Found find_max_simd(std::span<const double> w) {
  ORVIK_ASSERT(!w.empty(), "maximum scan over an empty window");
  const std::size_t len = w.size();
  double e = w[0];
  std::size_t q = 0;
  // With 11 values and B = 4, n is 8: blocks start at 1 and 5, and positions 9 and 10 are left for
  // the tail.
  const std::size_t n = B * ((len - 1) / B);  // w[1 .. n] are the full blocks
  for (std::size_t k = 1; k <= n; k += B) {
    const Lanes<B> block = Lanes<B>::load(w.data() + k);
    // Equality must pass this test too, or a tie in a later block would not move the position
    // forward.
    if (!(Lanes<B>::splat(e) <= block).any()) continue;
    double acc = w[k];
    for (std::size_t o = 1; o < B; ++o) {
      // A NaN acc loses the comparison and is replaced by the next value.
      const double t = acc > w[k + o] ? acc : w[k + o];
      if (!std::isnan(t)) acc = t;
    }
    // The pre-test guarantees a number at least as large as e, so acc is
    // never NaN here and never below the old maximum.
    e = acc;
    q = k;
    // Searching from the block's end finds the latest tie; if no offset down to 1 matches, the
    // maximum is at k itself.
    for (std::size_t o = B - 1; o >= 1; --o) {
      if (w[k + o] == e) {
        q = k + o;
        break;
      }
    }
  }
  if (n + 1 < len) {
    double g = w[n + 1];
    std::size_t gp = n + 1;
    for (std::size_t j = n + 2; j < len; ++j) {
      if (w[j] >= g) {
        g = w[j];
        gp = j;
      }
    }
    if (g >= e) {
      e = g;
      q = gp;
    }
  }
  return {q, e};
}

template Found find_max_simd<4>(std::span<const double>);
template Found find_max_simd<8>(std::span<const double>);

// The last cell of w is not read: `newest` stands in for it. The strict comparison keeps the later
// of two equals.
Found find_max_backward(std::span<const double> w, double newest) {
  ORVIK_ASSERT(!w.empty(), "maximum scan over an empty window");
  std::size_t q = w.size() - 1;
  double e = newest;
  for (std::size_t j = q; j-- > 0;) {
    if (w[j] > e) {
      e = w[j];
      q = j;
    }
  }
  return {q, e};
}

Found find_max(std::span<const double> w, std::size_t width) {
  switch (width) {
    case 1: return find_max_single(w);
    case 4: return find_max_simd<4>(w);
    case 8: return find_max_simd<8>(w);
    default: ORVIK_ASSERT(false, "maximum scan width must be 1, 4 or 8");
  }
  return {0, 0.0};
}

State State::init_state(std::span<const double> real, std::uint64_t period, std::uint64_t index,
                        std::span<double> out) {
  ORVIK_ASSERT(index < real.size(), "maximum seed index past the end of the series");
  State s;
  if (index + 1 >= period) {
    const Found f = find_max(real.first(index + 1), scan_width(period));
    // A maximum at position 1 with index 4 gives a trail of 3.
    s = State{f.second, index - f.first};
  } else if (real[index] >= real[0]) {
    s = State{real[index], 0};
  } else {
    s = State{real[0], index + 1};
  }
  if (!out.empty()) out[0] = s.max;
  return s;
}

std::optional<std::string> State::check_trail(std::uint64_t period) const {
  if (trail_fits(period)) return std::nullopt;
  return "max trail " + std::to_string(trail) + " is not below the period " + std::to_string(period);
}

template <std::size_t W>
void cycle_max(std::span<const double> real, std::uint64_t period, std::uint64_t index, std::span<double> out,
               State& state) {
  // A series too short for one window returns here, before the assertions, leaving state and
  // output untouched.
  if (index >= real.size()) return;
  ORVIK_ASSERT(index + 1 == period, "maximum loop index must be period - 1");
  const std::size_t bars = real.size() - index;
  ORVIK_ASSERT(out.size() >= bars, "maximum loop output too short");
  // With period 3 and 5 bars, index is 2 and three cells are written, for bars 0 to 2, 1 to 3 and
  // 2 to 4.
  for (std::size_t k = 0; k < bars; ++k) {
    state.update<W>(real.subspan(k, index + 1));
    out[k] = state.max;
  }
}

template void cycle_max<1>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>, State&);
template void cycle_max<4>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>, State&);
template void cycle_max<8>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>, State&);

}  // namespace orvik::indicators::max
