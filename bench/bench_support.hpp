#pragma once
// What the C++ benchmarks share: their series.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvik::bench {

// A walk from 100 by uniform steps in [-0.5, 0.5), from a linear
// congruential generator: the same series on every platform.
inline std::vector<double> random_walk(std::size_t n, std::uint64_t seed) {
  std::vector<double> x(n);
  double v = 100.0;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    v += double(std::int64_t(seed >> 33) % 1000) * 1e-3 - 0.5;
    x[i] = v;
  }
  return x;
}

}  // namespace orvik::bench
