// roc, rocr and ao over 16 lanes by both batch paths: the lane engine's
// frames (indicator_by_assets, indicator_by_options) against each lane's
// one-series calculation, the path the Python forms take (roc's and rocr's
// indicator_by_*_one_series, ao's indicator_by_assets_each, shown as
// "one-series"), beside 16 separate one-series calls and a copy of the inputs.
// The three of a case are timed in turns, every other round in reverse
// order, so that a slow spell of the machine falls on each alike. A failed
// call ends the program (bad_expected_access), so a short run is a smoke
// test.
//   bench_window_paths [bars] [rounds]
//
// Per case: ns per lane-bar (best of the rounds) of each path and of the
// copy; engine / one-series, both ÷ the separate calls; and the spread, how
// far the lower quartile of any of the three's times lies above its best.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "indicators/ao.hpp"
#include "indicators/roc.hpp"
#include "indicators/rocr.hpp"
#include "bench_support.hpp"
#include "indicators/simd_indicators/batch.hpp"

ORVIK_BATCH_FORMS(roc)
ORVIK_BATCH_FORMS(rocr)
ORVIK_ASSETS_FORM(ao)

ORVIK_ASSETS_FORM_AS(roc, indicator_by_assets_one_series)
ORVIK_OPTIONS_FORM_AS(roc, indicator_by_options_one_series)
ORVIK_ASSETS_FORM_AS(rocr, indicator_by_assets_one_series)
ORVIK_OPTIONS_FORM_AS(rocr, indicator_by_options_one_series)
ORVIK_ASSETS_FORM_AS(ao, indicator_by_assets_each)

namespace {

using orvik::bench::random_walk;

using orvik::indicator_types::Inputs;
using orvik::indicator_types::OptionalOutputs;
namespace ind = orvik::indicators;
namespace by_asset = orvik::indicators::simd_indicators::by_asset;
namespace by_option = orvik::indicators::simd_indicators::by_option;

constexpr std::size_t kLanes = 16;
volatile double g_sink = 0.0;  // keeps results observable

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Timing {
  std::vector<double> best;
  double spread;
};

// The best time of each of `fns` over `rounds` rounds taken in turns (more
// rounds for short calls, up to half a second in all), and the spread.
Timing timed(const std::vector<std::function<void()>>& fns, int rounds) {
  std::vector<std::vector<double>> times(fns.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < fns.size(); ++i) {
      const std::size_t k = r % 2 == 0 ? i : fns.size() - 1 - i;
      times[k].push_back(seconds(fns[k]));
    }
    if (r == 0) {
      double once = 0.0;
      for (const auto& t : times) once += t[0];
      rounds = std::max(rounds, std::min(2000, static_cast<int>(0.5 / once)));
    }
  }
  Timing t{{}, 0.0};
  for (auto& v : times) {
    std::sort(v.begin(), v.end());
    t.best.push_back(v[0]);
    t.spread = std::max(t.spread, v[v.size() / 4] / v[0] - 1.0);
  }
  return t;
}

void report(const char* what, const Timing& t, double cells, double copy) {
  const double separate = t.best[0], engine = t.best[1], today = t.best[2];
  std::printf("%-26s sep %6.3f  engine %6.3f  one-series %6.3f ns/lane-bar  engine/one-series %5.3f  "
              "engine/sep %5.3f  one-series/sep %5.3f  spread %4.1f%%  copy %5.3f\n",
              what, separate * 1e9 / cells, engine * 1e9 / cells, today * 1e9 / cells, engine / today,
              engine / separate, today / separate, 100.0 * t.spread, copy * 1e9 / cells);
}

// The three paths of one case: 16 separate calls, the engine, the one-series path.
template <class Separate, class Engine, class Today>
void run_case(const char* what, int rounds, double cells, double copy, Separate separate, Engine engine,
              Today today) {
  report(what,
         timed({[&] { g_sink = g_sink + separate(); },
                [&] { g_sink = g_sink + engine().value().outputs[kLanes - 1][0].back(); },
                [&] { g_sink = g_sink + today().value().outputs[kLanes - 1][0].back(); }},
               rounds),
         cells, copy);
}

// 16 separate one-series calls, all results kept, as a caller wanting
// sixteen outputs would.
template <class Call>
double separate_calls(Call&& call) {
  std::vector<std::remove_cvref_t<decltype(call(0).value())>> kept;
  kept.reserve(kLanes);
  for (std::size_t i = 0; i < kLanes; ++i) kept.push_back(call(i).value());
  return kept.back().outputs[0].back();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bars = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;

  std::vector<std::vector<double>> series(kLanes), lows(kLanes);
  std::array<Inputs<1>, kLanes> assets;
  std::array<Inputs<2>, kLanes> bars_hl;
  for (std::size_t i = 0; i < kLanes; ++i) {
    series[i] = random_walk(bars, i + 1);
    lows[i] = series[i];
    for (double& v : lows[i]) v -= 1.0;
    assets[i] = {series[i]};
    bars_hl[i] = {series[i], lows[i]};
  }
  const double cells = double(kLanes) * double(bars);
  const double copy = timed({[&] {
                              std::vector<std::unique_ptr<double[]>> copies;
                              for (std::size_t i = 0; i < kLanes; ++i) {
                                copies.emplace_back(new double[bars]);
                                std::memcpy(copies.back().get(), series[i].data(), bars * sizeof(double));
                              }
                              g_sink = g_sink + copies[kLanes - 1][bars / 2];
                            }},
                            rounds)
                          .best[0];
  std::printf("%zu lanes x %zu bars, best of at least %d rounds\n", kLanes, bars, rounds);

  const std::array<double, 1> period{14.0};
  std::array<std::array<double, 1>, kLanes> sets;
  for (std::size_t i = 0; i < kLanes; ++i) sets[i] = {double(14 + 2 * i)};
  const Inputs<1> one = assets[0];
  const bool mom_flag[] = {true};
  const bool all_flags[] = {true, true, true};
  for (const OptionalOutputs flags : {OptionalOutputs{}, OptionalOutputs(std::span<const bool>(mom_flag))}) {
    const bool mom = flags.has_value();
    run_case(mom ? "roc+mom by assets" : "roc by assets", rounds, cells, copy,
             [&] {
               return separate_calls([&](std::size_t i) { return ind::roc::indicator(assets[i], period, flags); });
             },
             [&] { return by_asset::roc::indicator_by_assets<kLanes>(assets, period, flags); },
             [&] { return by_asset::roc::indicator_by_assets_one_series<kLanes>(assets, period, flags); });
    run_case(mom ? "roc+mom by options" : "roc by options", rounds, cells, copy,
             [&] { return separate_calls([&](std::size_t i) { return ind::roc::indicator(one, sets[i], flags); }); },
             [&] { return by_option::roc::indicator_by_options<kLanes>(one, sets, flags); },
             [&] { return by_option::roc::indicator_by_options_one_series<kLanes>(one, sets, flags); });
  }
  run_case("rocr by assets", rounds, cells, copy,
           [&] { return separate_calls([&](std::size_t i) { return ind::rocr::indicator(assets[i], period); }); },
           [&] { return by_asset::rocr::indicator_by_assets<kLanes>(assets, period); },
           [&] { return by_asset::rocr::indicator_by_assets_one_series<kLanes>(assets, period); });
  run_case("rocr by options", rounds, cells, copy,
           [&] { return separate_calls([&](std::size_t i) { return ind::rocr::indicator(one, sets[i]); }); },
           [&] { return by_option::rocr::indicator_by_options<kLanes>(one, sets); },
           [&] { return by_option::rocr::indicator_by_options_one_series<kLanes>(one, sets); });
  for (const OptionalOutputs flags : {OptionalOutputs{}, OptionalOutputs(std::span<const bool>(all_flags))}) {
    run_case(flags ? "ao+lines by assets" : "ao by assets", rounds, cells, copy,
             [&] { return separate_calls([&](std::size_t i) { return ind::ao::indicator(bars_hl[i], {}, flags); }); },
             [&] { return by_asset::ao::indicator_by_assets<kLanes>(bars_hl, {}, flags); },
             [&] { return by_asset::ao::indicator_by_assets_each<kLanes>(bars_hl, {}, flags); });
  }
  return 0;
}
