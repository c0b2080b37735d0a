#pragma once
// What the C++ benchmarks share: their series, and their timing of forms
// in turns.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The best time of a form in ns, and its spread: how far its lower quartile
// lies above its best, relative to it (what it varies by from round to
// round).
struct Timing {
  double best = 1e300;
  double spread = 0.0;
};

// The forms in turns, `rounds` rounds, every other round in the reverse
// order, so that a slow spell of the machine falls on all of them alike and
// none always runs in what another leaves behind.
inline std::vector<Timing> in_turns(const std::vector<std::function<void()>>& forms, int rounds) {
  std::vector<std::vector<double>> times(forms.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < forms.size(); ++i) {
      const std::size_t k = r % 2 == 0 ? i : forms.size() - 1 - i;
      const auto t0 = std::chrono::steady_clock::now();
      forms[k]();
      const auto t1 = std::chrono::steady_clock::now();
      times[k].push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
    }
  }
  std::vector<Timing> out;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    out.push_back({t.front(), t[t.size() / 4] / t.front() - 1.0});
  }
  return out;
}

}  // namespace orvik::bench
