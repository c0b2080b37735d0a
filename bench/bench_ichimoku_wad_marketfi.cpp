// ichimoku, wad and marketfi over 16 assets: the lane engine's frame against
// the path the Python form takes and against 16 one-series calls, the three
// timed in turns (every other round in the reverse order) so that a slow
// spell of the machine falls on all of them alike. Reports the best time of
// each in ns per asset-bar, each form's spread (its lower quartile over its
// best) and the ratios to the 16 calls. A failed call ends the program
// (bad_expected_access), so a short run is a smoke test.
//   bench_ichimoku_wad_marketfi [bars] [rounds]
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <type_traits>
#include <vector>

#include "indicators/ichimoku.hpp"
#include "indicators/marketfi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wad.hpp"

#include "bench_support.hpp"

ORVIK_ASSETS_FORM(ichimoku)
ORVIK_ASSETS_FORM(marketfi)
ORVIK_ASSETS_FORM(wad)
namespace orvik::indicators::simd_indicators::by_asset::ichimoku {
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::ichimoku, indicator_by_assets_one_series)
}
namespace orvik::indicators::simd_indicators::by_asset::marketfi {
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::marketfi, indicator_by_assets_one_series)
}
namespace orvik::indicators::simd_indicators::by_asset::wad {
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::wad, indicator_by_assets_in_pairs)
}

namespace {

using orvik::indicator_types::Inputs;
namespace ia = orvik::indicators::simd_indicators::by_asset;

constexpr std::size_t kLanes = 16;
volatile double g_sink = 0.0;  // keeps results observable

// Bars of a normal walk: high and low a random spread beyond the close and
// the previous close, volumes between 1,000 and 10,000.
struct Bars {
  std::vector<double> high, low, close, volume;
};
Bars make_bars(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Bars b;
  double c = 100.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double prev = c;
    c += step(rng);
    b.high.push_back(std::max(prev, c) + unit(rng));
    b.low.push_back(std::min(prev, c) - unit(rng));
    b.close.push_back(c);
    b.volume.push_back(1000.0 + 9000.0 * unit(rng));
  }
  return b;
}

using orvik::bench::in_turns;
using orvik::bench::Timing;

template <std::size_t I, class Frame, class Path, class One>
void compare(const char* name, const std::array<Inputs<I>, kLanes>& assets, std::size_t bars, int rounds,
             const char* path_name, Frame&& frame, Path&& path, One&& one) {
  const std::vector<Timing> t = in_turns(
      {[&] {
         const auto r = frame(assets).value();
         g_sink = g_sink + r.outputs[kLanes - 1][0].back();
       },
       [&] {
         const auto r = path(assets).value();
         g_sink = g_sink + r.outputs[kLanes - 1][0].back();
       },
       [&] {
         std::vector<std::decay_t<decltype(one(assets[0]).value())>> kept;
         for (const auto& a : assets) kept.push_back(one(a).value());
         g_sink = g_sink + kept.back().outputs[0].back();
       }},
      rounds);
  const double cells = double(kLanes) * double(bars);
  std::printf("%-9s frame %7.3f ns/ab (spread %4.1f%%)  %-12s %7.3f (%4.1f%%)  16 calls %7.3f (%4.1f%%)  "
              "frame/calls %5.2f  path/calls %5.2f  frame/path %5.2f\n",
              name, t[0].best / cells, 100 * t[0].spread, path_name, t[1].best / cells, 100 * t[1].spread,
              t[2].best / cells, 100 * t[2].spread, t[0].best / t[2].best, t[1].best / t[2].best,
              t[0].best / t[1].best);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bars = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 250'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;

  std::vector<Bars> data;
  std::array<Inputs<3>, kLanes> hlc, hlv;
  for (std::size_t i = 0; i < kLanes; ++i) data.push_back(make_bars(bars, unsigned(i + 1)));
  for (std::size_t i = 0; i < kLanes; ++i) {
    hlc[i] = {data[i].high, data[i].low, data[i].close};
    hlv[i] = {data[i].high, data[i].low, data[i].volume};
  }
  std::printf("%zu assets x %zu bars, %d rounds\n", kLanes, bars, rounds);

  namespace core_ichimoku = orvik::indicators::ichimoku;
  const std::array<double, 2> periods{9, 26};
  compare<3>(
      "ichimoku", hlc, bars, rounds, "one-series",
      [&](const auto& a) { return ia::ichimoku::indicator_by_assets<kLanes>(a, periods); },
      [&](const auto& a) { return ia::ichimoku::indicator_by_assets_one_series<kLanes>(a, periods); },
      [&](const auto& a) { return core_ichimoku::indicator(a, periods); });
  compare<3>(
      "wad", hlc, bars, rounds, "in pairs", [&](const auto& a) { return ia::wad::indicator_by_assets<kLanes>(a, {}); },
      [&](const auto& a) { return ia::wad::indicator_by_assets_in_pairs<kLanes>(a, {}); },
      [&](const auto& a) { return orvik::indicators::wad::indicator(a, {}); });
  compare<3>(
      "marketfi", hlv, bars, rounds, "one-series",
      [&](const auto& a) { return ia::marketfi::indicator_by_assets<kLanes>(a, {}); },
      [&](const auto& a) { return ia::marketfi::indicator_by_assets_one_series<kLanes>(a, {}); },
      [&](const auto& a) { return orvik::indicators::marketfi::indicator(a, {}); });
  return 0;
}
