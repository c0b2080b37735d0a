// The multi-asset frames that seed every asset's warm-up at once, the lanes
// side by side (wma, stddev, bbands, ema, elderray, rsi, cmo), over 16 random
// walks: the frame against 16 one-series calls; where the frame's description
// without its lane seeding is at hand (wma, stddev, rsi, cmo), against the
// same frame seeding each lane alone; and the seeding itself, 16 lanes side
// by side against the 16 one-series seeds. Each pair is timed in
// turns (every other round in the reverse order), so that a slow spell of the
// machine falls on both; the spread is how far the lower quartile of either's
// times lies above its best. A failed call ends the program
// (bad_expected_access), so a short run is a smoke test.
//   bench_seeding [bars] [rounds] [period]
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "indicators/bbands.hpp"
#include "indicators/cmo.hpp"
#include "indicators/elderray.hpp"
#include "indicators/ema.hpp"
#include "indicators/rsi.hpp"
#include "bench_support.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/by_asset/ema.hpp"
#include "indicators/simd_indicators/cmo_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/period_window_frames.hpp"
#include "indicators/simd_indicators/rsi_simd.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/simd_indicators/wma_simd.hpp"
#include "indicators/stddev.hpp"
#include "indicators/wma.hpp"

ORVIK_ASSETS_FORM(bbands)
ORVIK_ASSETS_FORM(cmo)
ORVIK_ASSETS_FORM(elderray)
ORVIK_ASSETS_FORM(ema)
ORVIK_ASSETS_FORM(rsi)
ORVIK_ASSETS_FORM(stddev)
ORVIK_ASSETS_FORM(wma)

namespace {

using namespace orvik;
namespace ind = orvik::indicators;
namespace simd = orvik::indicators::simd_indicators;
using indicator_types::Inputs;

constexpr std::size_t kLanes = 16;
volatile double g_sink = 0.0;  // keeps results observable
using orvik::bench::random_walk;

// Two forms in turns: their best times in ns and the larger of their spreads.
struct Pair {
  double best[2];
  double spread;
};

Pair in_turns(int rounds, std::function<void()> f, std::function<void()> g) {
  const std::vector<orvik::bench::Timing> t = orvik::bench::in_turns({std::move(f), std::move(g)}, rounds);
  return {{t[0].best, t[1].best}, std::max(t[0].spread, t[1].spread)};
}

struct Data {
  std::vector<std::vector<double>> closes, highs, lows;
  std::array<Inputs<1>, kLanes> one;
  std::array<Inputs<3>, kLanes> three;
  std::array<std::span<const double>, kLanes> series;
};

Data make_data(std::size_t bars) {
  Data d;
  for (std::size_t i = 0; i < kLanes; ++i) {
    d.closes.push_back(random_walk(bars, i + 1));
    d.highs.push_back(d.closes.back());
    d.lows.push_back(d.closes.back());
    for (double& v : d.highs.back()) v += 0.5;
    for (double& v : d.lows.back()) v -= 0.5;
  }
  for (std::size_t i = 0; i < kLanes; ++i) {
    d.one[i] = {d.closes[i]};
    d.three[i] = {d.highs[i], d.lows[i], d.closes[i]};
    d.series[i] = d.closes[i];
  }
  return d;
}

// One form: the frame over the 16 assets, the 16 one-series calls (all
// results kept, as a caller wanting sixteen would), the frame seeding each
// lane alone where `alone_frame` is one (not nullptr), the seeds of all 16
// lanes side by side and the 16 one-series seeds.
template <class Frame, class Calls, class AloneFrame, class Lanes, class Alone>
void time_form(const char* name, std::size_t bars, int rounds, Frame&& frame, Calls&& calls,
               AloneFrame&& alone_frame, Lanes&& lanes, Alone&& alone) {
  const double cells = double(kLanes) * double(bars);
  const Pair whole = in_turns(rounds, frame, calls);
  std::printf("%-9s frame %7.3f ns/cell  16 calls %7.3f  ratio %5.3f  (spread %4.1f%%)\n", name, whole.best[0] / cells,
              whole.best[1] / cells, whole.best[0] / whole.best[1], 100.0 * whole.spread);
  if constexpr (!std::is_same_v<std::remove_cvref_t<AloneFrame>, std::nullptr_t>) {
    const Pair paths = in_turns(rounds, frame, alone_frame);
    std::printf("%-9s frame %7.3f ns/cell  seeded alone %7.3f  ratio %5.3f  (spread %4.1f%%)\n", name,
                paths.best[0] / cells, paths.best[1] / cells, paths.best[0] / paths.best[1], 100.0 * paths.spread);
  }
  // A seed takes well under a microsecond: many more rounds.
  const Pair seeds = in_turns(rounds * 200, lanes, alone);
  std::printf("%-9s seeds %7.1f ns  alone %7.1f ns  ratio %5.3f  (spread %4.1f%%)\n", name, seeds.best[0],
              seeds.best[1], seeds.best[0] / seeds.best[1], 100.0 * seeds.spread);
}

// The frame of description D over the 16 assets.
template <class D, class Options>
auto frame_of(const Data& d, const Options& options, indicator_types::OptionalOutputs flags) {
  return [&d, options, flags] {
    g_sink = g_sink + simd::frames::by_assets<D, kLanes>(d.one, options, flags)->outputs[0][0][0];
  };
}

template <class IndicatorOf>
auto sixteen_calls(IndicatorOf&& one) {
  return [one] {
    std::vector<decltype(one(0))> kept;
    for (std::size_t i = 0; i < kLanes; ++i) kept.push_back(one(i));
    g_sink = g_sink + kept.back().outputs[0].back();
  };
}

// The seeds of every lane, one lane after another.
template <class SeedOf>
auto seeds_alone(SeedOf&& seed) {
  return [seed] {
    double sum = 0.0;
    for (std::size_t i = 0; i < kLanes; ++i) sum += seed(i);
    g_sink = g_sink + sum;
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bars = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
  const double period = argc > 3 ? std::strtod(argv[3], nullptr) : 14.0;
  const auto p = static_cast<std::uint64_t>(period);
  const Data d = make_data(bars);
  const std::array<double, 1> options = {period};
  const std::array<double, 2> bands = {period, 2.0};
  const bool first[] = {true};
  const indicator_types::OptionalOutputs flag = std::span<const bool>(first);
  std::printf("%zu assets x %zu bars, period %g, %d rounds in turns\n", kLanes, bars, period, rounds);

  time_form(
      "wma", bars, rounds,
      [&] { g_sink = g_sink + simd::by_asset::wma::indicator_by_assets<kLanes>(d.one, options, flag)->outputs[0][0][0]; },
      sixteen_calls([&](std::size_t i) { return ind::wma::indicator(d.one[i], options, flag).value(); }),
      frame_of<simd::period_window_frames::AssetFrame<simd::wma_simd::Frames>>(d, options, flag),
      [&] { g_sink = g_sink + simd::wma_simd::SimdState<kLanes>::init_state(d.series, p).sum[0]; },
      seeds_alone([&](std::size_t i) { return ind::wma::State::init_state(d.series[i].first(p)).sum; }));
  time_form(
      "stddev", bars, rounds,
      [&] {
        g_sink = g_sink + simd::by_asset::stddev::indicator_by_assets<kLanes>(d.one, options, flag)->outputs[0][0][0];
      },
      sixteen_calls([&](std::size_t i) { return ind::stddev::indicator(d.one[i], options, flag).value(); }),
      frame_of<simd::stddev_simd::Frame<true>>(d, options, flag),
      [&] { g_sink = g_sink + simd::stddev_simd::SimdState<kLanes>::init_state(d.series, p).first.sum_sq[0]; },
      seeds_alone([&](std::size_t i) { return ind::stddev::State::init_rounded(d.series[i].first(p)).sum_sq; }));
  time_form(
      "bbands", bars, rounds,
      [&] { g_sink = g_sink + simd::by_asset::bbands::indicator_by_assets<kLanes>(d.one, bands)->outputs[0][0][0]; },
      sixteen_calls([&](std::size_t i) { return ind::bbands::indicator(d.one[i], bands).value(); }),
      nullptr,
      [&] { g_sink = g_sink + simd::stddev_simd::SimdState<kLanes>::init_state(d.series, p).first.sum_sq[0]; },
      seeds_alone([&](std::size_t i) { return ind::stddev::State::init_rounded(d.series[i].first(p)).sum_sq; }));
  time_form(
      "ema", bars, rounds,
      [&] { g_sink = g_sink + simd::by_asset::ema::indicator_by_assets<kLanes>(d.one, options)->outputs[0][0][0]; },
      sixteen_calls([&](std::size_t i) { return ind::ema::indicator(d.one[i], options).value(); }),
      nullptr,
      [&] { g_sink = g_sink + simd::by_asset::ema::init_state<kLanes>(d.series, p).values[0]; },
      seeds_alone([&](std::size_t i) { return ind::ema::warm_up(d.series[i], p, ind::ema::multipliers(p)); }));
  time_form(
      "elderray", bars, rounds,
      [&] {
        g_sink = g_sink + simd::by_asset::elderray::indicator_by_assets<kLanes>(d.three, options, flag)->outputs[0][0][0];
      },
      sixteen_calls([&](std::size_t i) { return ind::elderray::indicator(d.three[i], options, flag).value(); }),
      nullptr,
      [&] { g_sink = g_sink + simd::by_asset::ema::init_state<kLanes>(d.series, p).values[0]; },
      seeds_alone([&](std::size_t i) { return ind::ema::warm_up(d.series[i], p, ind::ema::multipliers(p)); }));
  time_form(
      "rsi", bars, rounds,
      [&] { g_sink = g_sink + simd::by_asset::rsi::indicator_by_assets<kLanes>(d.one, options)->outputs[0][0][0]; },
      sixteen_calls([&](std::size_t i) { return ind::rsi::indicator(d.one[i], options).value(); }),
      frame_of<simd::rsi_simd::Frame>(d, options, std::nullopt),
      [&] { g_sink = g_sink + simd::rsi_simd::SimdState<kLanes>::init_state(d.series, p).up_sum[0]; },
      seeds_alone([&](std::size_t i) { return ind::rsi::State::init_state(d.series[i], p).up_sum; }));
  time_form(
      "cmo", bars, rounds,
      [&] { g_sink = g_sink + simd::by_asset::cmo::indicator_by_assets<kLanes>(d.one, options)->outputs[0][0][0]; },
      sixteen_calls([&](std::size_t i) { return ind::cmo::indicator(d.one[i], options).value(); }),
      frame_of<simd::cmo_simd::Frame>(d, options, std::nullopt),
      [&] { g_sink = g_sink + simd::cmo_simd::SimdState<kLanes>::init_state(d.series, p).up_sum[0]; },
      seeds_alone([&](std::size_t i) { return ind::cmo::State::init_state(d.series[i], p).up_sum; }));
  return 0;
}
