// SMA over 16 lanes against 16 one-series calls, beside a memcpy of the same
// data: the ratios, not the absolute times, are what to read. A failed call
// ends the program (bad_expected_access), so a short run is a smoke test.
//   bench_sma [bars] [repeats]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_support.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/sma.hpp"

ORVIK_BATCH_FORMS(sma)

namespace {

using orvik::bench::random_walk;
using orvik::indicator_types::Inputs;
namespace sma = orvik::indicators::sma;
namespace by_asset = orvik::indicators::simd_indicators::by_asset::sma;
namespace by_option = orvik::indicators::simd_indicators::by_option::sma;

constexpr std::size_t kLanes = 16;
volatile double g_sink = 0.0;  // keeps results observable

// Best of `repeats` runs, in nanoseconds.
template <class F>
double best_ns(int repeats, F&& f) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
  }
  return best;
}

void report(const char* what, double ns, double cells, double copy_ns_per_cell) {
  const double per = ns / cells;
  std::printf("%-34s %8.3f ns/cell  %6.2fx memcpy\n", what, per, per / copy_ns_per_cell);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bars = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  const double period = 20.0;

  std::vector<std::vector<double>> series(kLanes);
  std::array<Inputs<1>, kLanes> assets;
  for (std::size_t i = 0; i < kLanes; ++i) {
    series[i] = random_walk(bars, i + 1);
    assets[i] = {series[i]};
  }
  const double cells = double(kLanes) * double(bars);

  // Bandwidth baseline: copy all sixteen series into fresh memory, as the
  // calculations write fresh outputs (a copy into reused buffers would skip
  // the page faults that every call returning new series pays).
  const double copy_ns = best_ns(repeats, [&] {
    std::vector<std::unique_ptr<double[]>> copies;
    for (std::size_t i = 0; i < kLanes; ++i) {
      copies.emplace_back(new double[bars]);
      std::memcpy(copies.back().get(), series[i].data(), bars * sizeof(double));
    }
    g_sink = g_sink + copies[kLanes - 1][bars / 2];
  });
  const double copy_per = copy_ns / cells;
  std::printf("%zu lanes x %zu bars, best of %d\n", kLanes, bars, repeats);
  report("memcpy", copy_ns, cells, copy_per);

  // The one-series results are all kept, as a caller wanting sixteen outputs
  // would; freeing each before the next call would reuse hot memory.
  const double scalar_assets = best_ns(repeats, [&] {
    std::vector<orvik::indicator_types::Calculation<sma::IndicatorState>> kept;
    for (std::size_t i = 0; i < kLanes; ++i) kept.push_back(sma::indicator(assets[i], {period}).value());
    g_sink = g_sink + kept.back().outputs[0].back();
  });
  report("sma: 16 one-series calls (assets)", scalar_assets, cells, copy_per);

  const double lanes_assets = best_ns(repeats, [&] {
    const auto r = by_asset::indicator_by_assets<kLanes>(assets, {period}).value();
    g_sink = g_sink + r.outputs[kLanes - 1][0].back();
  });
  report("sma by assets, 16 lanes", lanes_assets, cells, copy_per);

  std::array<std::array<double, 1>, kLanes> sets;
  for (std::size_t i = 0; i < kLanes; ++i) sets[i] = {double(5 + 3 * i)};
  const Inputs<1> one{series[0]};

  const double scalar_options = best_ns(repeats, [&] {
    std::vector<orvik::indicator_types::Calculation<sma::IndicatorState>> kept;
    for (std::size_t i = 0; i < kLanes; ++i) kept.push_back(sma::indicator(one, sets[i]).value());
    g_sink = g_sink + kept.back().outputs[0].back();
  });
  report("sma: 16 one-series calls (periods)", scalar_options, cells, copy_per);

  const double lanes_options = best_ns(repeats, [&] {
    const auto r = by_option::indicator_by_options<kLanes>(one, sets).value();
    g_sink = g_sink + r.outputs[kLanes - 1][0].back();
  });
  report("sma by options, 16 lanes", lanes_options, cells, copy_per);
  return 0;
}
