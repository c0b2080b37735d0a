#pragma once
// What every price test reads: the k + 1 bars of a candidate (bar 0 the
// candle before the pattern, bar k the newest), their words, and three
// averages of the recogniser's state; and the measures several tests share.
#include <cmath>
#include <cstddef>
#include <span>

#include "common.hpp"
#include "candle_indicators/registry.hpp"
#include "fault.hpp"

namespace orvik::candle_indicators::candle_patterns {

struct Bars {
  std::size_t k = 0;  // the pattern's number of bars; indices 0 .. k
  std::span<const double> open, high, low, close;
  std::span<const registry::CandleBits> candles;
  double E = 0.0;   // fast close average, updated with the newest bar
  double EL = 0.0;  // range average before the newest bar
  double EB = 0.0;  // body average before the newest bar

  double o(std::size_t i) const { return open[at(i)]; }
  double h(std::size_t i) const { return high[at(i)]; }
  double l(std::size_t i) const { return low[at(i)]; }
  double c(std::size_t i) const { return close[at(i)]; }
  const registry::CandleBits& W(std::size_t i) const { return candles[at(i)]; }

  // The body's ends ignore a NaN end (fmin and fmax take the number).
  double bottom(std::size_t i) const { return std::fmin(o(i), c(i)); }
  double top(std::size_t i) const { return std::fmax(o(i), c(i)); }
  double body(std::size_t i) const { return std::fabs(bottom(i) - top(i)); }

 private:
  std::size_t at(std::size_t i) const {
    ORVIK_ASSERT(i <= k, "a price test read outside its bars");
    return i;
  }
};

// x lies at least r bodies of bar i outside that body.
inline bool Out(const Bars& b, double x, std::size_t i, double r) {
  const double bottom = b.bottom(i), top = b.top(i);
  if (bottom > x) return std::fabs(x - bottom) >= b.body(i) * r;
  if (x > top) return std::fabs(x - top) >= b.body(i) * r;
  return false;
}

// The position of x in the body of bar i, in percent (0 at the bottom, 100
// at the top). A flat body gives 50 for a price equal to it and measures
// other prices relative to the open.
inline double P(const Bars& b, double x, std::size_t i) {
  constexpr double eps = common::kEpsilon;
  const double oi = b.o(i);
  const double a = std::fmin(oi, b.c(i)), top = std::fmax(oi, b.c(i));
  const double w = top - a;
  if (!(std::fabs(w) < eps)) return (x - a) / w * 100.0;
  if (std::fabs(x - oi) < eps) return 50.0;
  const double m = std::fabs(oi) > 1e-10 ? std::fabs(oi) : 1e-10;
  if (oi > x) return (oi - x) / m * (-100.0);
  return (x - oi) / m * 100.0 + 100.0;
}

// x within the body of bar i, ends included.
inline bool Inside(const Bars& b, double x, std::size_t i) {
  const double oi = b.o(i), ci = b.c(i);
  if (ci > oi) return x >= oi && ci >= x;
  return x >= ci && oi >= x;
}

// The total shadow of bar i.
inline double S(const Bars& b, std::size_t i) { return (b.bottom(i) - b.l(i)) + (b.h(i) - b.top(i)); }

}  // namespace orvik::candle_indicators::candle_patterns
