#pragma once
// What the C++ benchmarks share: the series they time and the sink that
// keeps their results observable.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvik::bench {

inline volatile double g_sink = 0.0;

// A walk from 100 by steps in [-0.5, 0.5), from a linear congruential
// generator: the same series on every platform.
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
