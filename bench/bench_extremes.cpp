// max and min over 16 assets: the engine's lanes (indicator_by_assets,
// MaxDriver / MinDriver) against each asset's one-series calculation
// (indicator_by_assets_one_series, the 16 separate calls), timed in turns,
// every other round in the reverse order, so that a slow spell of the
// machine falls on both alike. Per side and period: ns per lane-bar of each
// (best round), the lanes' time over the separate calls', and the spread of
// the pair (how far either's lower-quartile round lies above its best). A
// failed call ends the program (bad_expected_access), so a short run is a
// smoke test.
//   bench_extremes [bars] [rounds]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "indicators/max.hpp"
#include "indicators/min.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "bench_support.hpp"

ORVIK_ASSETS_FORM(max)
ORVIK_ASSETS_FORM(min)
ORVIK_ASSETS_FORM_AS(max, indicator_by_assets_one_series)
ORVIK_ASSETS_FORM_AS(min, indicator_by_assets_one_series)

namespace {

using orvik::bench::random_walk;
using orvik::indicator_types::Inputs;
namespace by_asset = orvik::indicators::simd_indicators::by_asset;

constexpr std::size_t kLanes = 16;
volatile double g_sink = 0.0;  // keeps results observable

double seconds_of(auto&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Timing {
  double best_a, best_b, spread;
};

// a and b in turns over `rounds` rounds; the spread is the larger of the two
// lower quartiles over their bests, less one.
Timing in_turns(int rounds, auto&& a, auto&& b) {
  std::vector<double> ta, tb;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      ta.push_back(seconds_of(a));
      tb.push_back(seconds_of(b));
    } else {
      tb.push_back(seconds_of(b));
      ta.push_back(seconds_of(a));
    }
  }
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  const double spread = std::max(ta[ta.size() / 4] / ta[0], tb[tb.size() / 4] / tb[0]) - 1.0;
  return {ta[0], tb[0], spread};
}

template <class Lanes, class OneSeries>
void compare(const char* side, double period, const std::array<Inputs<1>, kLanes>& assets, std::size_t bars,
             int rounds, Lanes&& lanes, OneSeries&& one_series) {
  const std::array<double, 1> options{period};
  const Timing t = in_turns(
      rounds,
      [&] {
        const auto r = lanes(assets, options).value();
        g_sink = g_sink + r.outputs[kLanes - 1][0].back();
      },
      [&] {
        const auto r = one_series(assets, options).value();
        g_sink = g_sink + r.outputs[kLanes - 1][0].back();
      });
  const double cells = double(kLanes) * double(bars);
  std::printf("%-4s period %4g  lanes %7.3f ns/lane-bar  one-series %7.3f  ratio %5.3f  spread %5.3f\n", side, period,
              t.best_a / cells * 1e9, t.best_b / cells * 1e9, t.best_a / t.best_b, t.spread);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bars = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;

  std::vector<std::vector<double>> series(kLanes);
  std::array<Inputs<1>, kLanes> assets;
  for (std::size_t i = 0; i < kLanes; ++i) {
    series[i] = random_walk(bars, i + 1);
    assets[i] = {series[i]};
  }
  std::printf("%zu assets x %zu bars, %d rounds in turns\n", kLanes, bars, rounds);
  for (const double period : {5.0, 14.0, 15.0, 17.0, 30.0, 100.0}) {
    if (period > double(bars)) continue;
    compare(
        "max", period, assets, bars, rounds,
        [](const auto&... a) { return by_asset::max::indicator_by_assets<kLanes>(a...); },
        [](const auto&... a) { return by_asset::max::indicator_by_assets_one_series<kLanes>(a...); });
    compare(
        "min", period, assets, bars, rounds,
        [](const auto&... a) { return by_asset::min::indicator_by_assets<kLanes>(a...); },
        [](const auto&... a) { return by_asset::min::indicator_by_assets_one_series<kLanes>(a...); });
  }
  return 0;
}
