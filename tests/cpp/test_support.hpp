#pragma once
// What the C++ tests share: bit comparison of doubles and series, and a
// generator of random OHLCV bars. A test file includes this instead of
// keeping its own copy.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace orvik::test {

using Vec = std::vector<double>;
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();
inline constexpr double EPS = std::numeric_limits<double>::epsilon();

// Equal bits, except that any NaN equals any NaN (payloads and signs of NaN
// are not part of any result we promise).
inline bool same_bits(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Every cell the same bits (NaN equal to NaN), reported cell by cell.
inline void expect_same(std::span<const double> a, std::span<const double> b, const std::string& what = "") {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE(same_bits(a[i], b[i])) << what << " cell " << i << ": " << a[i] << " vs " << b[i];
}

inline void expect_same(const std::vector<Vec>& a, const std::vector<Vec>& b, const std::string& what = "") {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t k = 0; k < a.size(); ++k) expect_same(a[k], b[k], what + " line " + std::to_string(k));
}

// Random bars: a walk of closes, highs and lows around them, opens between,
// positive volumes. `grid` > 0 rounds every price to that step, so windows
// often hold equal highs, equal lows and flat bars (the ties that extreme
// trackers and guards must get right).
struct Bars {
  Vec open, high, low, close, volume;

  std::size_t size() const { return close.size(); }
  Bars slice(std::size_t from, std::size_t to) const {
    auto cut = [&](const Vec& v) { return Vec(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to)); };
    return {cut(open), cut(high), cut(low), cut(close), cut(volume)};
  }
};

inline Bars make_bars(std::size_t n, unsigned seed, double grid = 0.0, double level = 100.0) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto on_grid = [&](double x) { return grid > 0.0 ? std::round(x / grid) * grid : x; };
  Bars b;
  double c = level;
  for (std::size_t i = 0; i < n; ++i) {
    const double prev = c;
    c += step(rng);
    const double hi = std::max(prev, c) + unit(rng), lo = std::min(prev, c) - unit(rng);
    b.open.push_back(on_grid(prev));
    b.close.push_back(on_grid(c));
    b.high.push_back(on_grid(hi));
    b.low.push_back(on_grid(lo));
    b.volume.push_back(std::round(1000.0 + 9000.0 * unit(rng)));
  }
  return b;
}

}  // namespace orvik::test
