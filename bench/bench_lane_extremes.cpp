// The rolling-extreme lanes two ways over 16 lanes: by the lanes' own
// trackers and rescans (each family's frame, indicator_by_assets /
// indicator_by_options; aroon's and aroonosc's over both, ichimoku's over
// option sets) and by today's rows of extreme_rows.hpp (the
// *_extreme_rows entry points), against the 16 one-series calls they
// replace, the three timed in turns. Every optional line selected; option
// sets are the test sets four times over, as `make bench` takes them. A
// failed call ends the program (bad_expected_access), so a short run is a
// smoke test.
//   bench_lane_extremes [bars] [rounds]
// prints per form: ns per lane-bar of each path, each ÷ the 16 calls, and
// the spread of the pair's own timings (lower quartile over best, less 1).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "indicators/aroon.hpp"
#include "indicators/aroonosc.hpp"
#include "indicators/chandelierexit.hpp"
#include "indicators/fisher.hpp"
#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "indicators/stochrsi.hpp"

ORVIK_BATCH_FORMS(stochrsi)
ORVIK_BATCH_FORMS(fisher)
ORVIK_BATCH_FORMS(chandelierexit)
ORVIK_BATCH_FORMS(aroon)
ORVIK_BATCH_FORMS(aroonosc)
ORVIK_OPTIONS_FORM(ichimoku)
ORVIK_EXTREME_ROWS_FORMS(stochrsi)
ORVIK_EXTREME_ROWS_FORMS(fisher)
ORVIK_EXTREME_ROWS_FORMS(chandelierexit)
ORVIK_EXTREME_ROWS_FORMS(aroon)
ORVIK_EXTREME_ROWS_FORMS(aroonosc)
ORVIK_EXTREME_ROWS_OPTIONS_FORM(ichimoku)

namespace {

namespace ind = orvik::indicators;
namespace si = orvik::indicators::simd_indicators;
using orvik::indicator_types::Inputs;

constexpr std::size_t kLanes = 16;
volatile double g_sink = 0.0;  // keeps results observable

double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A walk of closes with highs and lows a random spread around them.
struct Bars {
  std::vector<double> high, low, close;
};
Bars bars_of(std::size_t n, std::uint64_t seed) {
  Bars b{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
  double c = 100.0;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(seed >> 11) * 0x1p-53;
  };
  for (std::size_t i = 0; i < n; ++i) {
    c += next() - 0.5;
    b.close[i] = c;
    b.high[i] = c + next();
    b.low[i] = c - next();
  }
  return b;
}

template <class Calc>
double last_of(const Calc& c) {
  return c.outputs.back().empty() ? 0.0 : c.outputs.back()[0].back();
}

// One form: the frame (`own`), the rows' form and the 16 one-series calls
// of `one` over `each` (assets or option sets), timed in turns `rounds`
// times. The calls' results are all kept, as a caller wanting sixteen
// outputs would: freeing each before the next call would reuse hot memory.
template <class Own, class Rows, class Each, class One>
void compare(const char* what, std::size_t lanes_bars, int rounds, Own&& own, Rows&& rows, const Each& each,
             One&& one) {
  const std::array<std::function<void()>, 3> f{
      [&] { g_sink = g_sink + last_of(own()); }, [&] { g_sink = g_sink + last_of(rows()); },
      [&] {
        std::vector<decltype(one(*std::begin(each)))> results;
        for (const auto& x : each) results.push_back(one(x));
        g_sink = g_sink + results.back().outputs[0].back();
      }};
  std::array<std::vector<double>, 3> t;
  for (int r = 0; r < rounds; ++r)
    for (std::size_t k = 0; k < 3; ++k) t[k].push_back(seconds_of(f[k]));
  std::array<double, 3> best{}, spread{};
  for (std::size_t k = 0; k < 3; ++k) {
    std::sort(t[k].begin(), t[k].end());
    best[k] = t[k][0];
    spread[k] = t[k][t[k].size() / 4] / t[k][0] - 1.0;
  }
  const double per = 1e9 / double(lanes_bars);
  std::printf("%-23s own %7.3f ns (%.2f of calls)  rows %7.3f ns (%.2f)  calls %7.3f ns  own/rows %.3f"
              "  spread %.3f/%.3f\n",
              what, best[0] * per, best[0] / best[2], best[1] * per, best[1] / best[2], best[2] * per,
              best[0] / best[1], spread[0], spread[1]);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<Bars> data;
  for (std::size_t i = 0; i < kLanes; ++i) data.push_back(bars_of(n, i + 1));
  const std::size_t cells = kLanes * n;
  const std::array<bool, 4> all{true, true, true, true};
  const orvik::indicator_types::OptionalOutputs flags = std::span<const bool>(all);
  std::printf("%zu lanes x %zu bars, best of %d rounds in turns\n", kLanes, n, rounds);

  // The test sets four times over, as `make bench` takes them.
  auto sets_of = []<std::size_t M>(std::initializer_list<std::array<double, M>> four) {
    std::array<std::array<double, M>, kLanes> s{};
    for (std::size_t i = 0; i < kLanes; ++i) s[i] = four.begin()[i % 4];
    return s;
  };

  namespace sa = si::by_asset;
  namespace so = si::by_option;
  {
    std::array<Inputs<1>, kLanes> a;
    for (std::size_t i = 0; i < kLanes; ++i) a[i] = {data[i].close};
    const std::array<double, 1> o{14.0};
    compare(
        "stochrsi assets", cells, rounds,
        [&] { return sa::stochrsi::indicator_by_assets<kLanes>(a, o, flags).value(); },
        [&] { return sa::stochrsi::indicator_by_assets_extreme_rows<kLanes>(a, o, flags).value(); }, a,
        [&](const auto& x) { return ind::stochrsi::indicator(x, o, flags).value(); });
    const auto s = sets_of({std::array<double, 1>{15.0}, {1.0}, {6.0}, {31.0}});
    compare(
        "stochrsi options", cells, rounds,
        [&] { return so::stochrsi::indicator_by_options<kLanes>(a[0], s, flags).value(); },
        [&] { return so::stochrsi::indicator_by_options_extreme_rows<kLanes>(a[0], s, flags).value(); }, s,
        [&](const auto& x) { return ind::stochrsi::indicator(a[0], x, flags).value(); });
  }
  {
    std::array<Inputs<2>, kLanes> a;
    for (std::size_t i = 0; i < kLanes; ++i) a[i] = {data[i].high, data[i].low};
    const std::array<double, 1> o{10.0};
    compare(
        "fisher assets", cells, rounds, [&] { return sa::fisher::indicator_by_assets<kLanes>(a, o).value(); },
        [&] { return sa::fisher::indicator_by_assets_extreme_rows<kLanes>(a, o).value(); }, a,
        [&](const auto& x) { return ind::fisher::indicator(x, o).value(); });
    const auto s = sets_of({std::array<double, 1>{13.0}, {14.0}, {1.0}, {30.0}});
    compare(
        "fisher options", cells, rounds, [&] { return so::fisher::indicator_by_options<kLanes>(a[0], s).value(); },
        [&] { return so::fisher::indicator_by_options_extreme_rows<kLanes>(a[0], s).value(); }, s,
        [&](const auto& x) { return ind::fisher::indicator(a[0], x).value(); });
    const auto r = sets_of({std::array<double, 1>{4.0}, {5.0}, {13.0}, {30.0}});
    compare(
        "aroon options", cells, rounds, [&] { return so::aroon::indicator_by_options<kLanes>(a[0], r).value(); },
        [&] { return so::aroon::indicator_by_options_extreme_rows<kLanes>(a[0], r).value(); }, r,
        [&](const auto& x) { return ind::aroon::indicator(a[0], x).value(); });
    const std::array<double, 1> p{14.0}, q{25.0};
    compare(
        "aroon assets", cells, rounds, [&] { return sa::aroon::indicator_by_assets<kLanes>(a, p).value(); },
        [&] { return sa::aroon::indicator_by_assets_extreme_rows<kLanes>(a, p).value(); }, a,
        [&](const auto& x) { return ind::aroon::indicator(x, p).value(); });
    compare(
        "aroonosc assets", cells, rounds,
        [&] { return sa::aroonosc::indicator_by_assets<kLanes>(a, q, flags).value(); },
        [&] { return sa::aroonosc::indicator_by_assets_extreme_rows<kLanes>(a, q, flags).value(); }, a,
        [&](const auto& x) { return ind::aroonosc::indicator(x, q, flags).value(); });
    const auto w = sets_of({std::array<double, 1>{1.0}, {14.0}, {29.0}, {15.0}});
    compare(
        "aroonosc options", cells, rounds,
        [&] { return so::aroonosc::indicator_by_options<kLanes>(a[0], w, flags).value(); },
        [&] { return so::aroonosc::indicator_by_options_extreme_rows<kLanes>(a[0], w, flags).value(); }, w,
        [&](const auto& x) { return ind::aroonosc::indicator(a[0], x, flags).value(); });
  }
  {
    std::array<Inputs<3>, kLanes> a;
    for (std::size_t i = 0; i < kLanes; ++i) a[i] = {data[i].high, data[i].low, data[i].close};
    const std::array<double, 2> o{22.0, 3.0};
    compare(
        "chandelierexit assets", cells, rounds,
        [&] { return sa::chandelierexit::indicator_by_assets<kLanes>(a, o, flags).value(); },
        [&] { return sa::chandelierexit::indicator_by_assets_extreme_rows<kLanes>(a, o, flags).value(); }, a,
        [&](const auto& x) { return ind::chandelierexit::indicator(x, o, flags).value(); });
    const auto s = sets_of({std::array<double, 2>{14.0, 3.0}, {15.0, 1.5}, {1.0, 0.5}, {26.5, 2.25}});
    compare(
        "chandelierexit options", cells, rounds,
        [&] { return so::chandelierexit::indicator_by_options<kLanes>(a[0], s, flags).value(); },
        [&] { return so::chandelierexit::indicator_by_options_extreme_rows<kLanes>(a[0], s, flags).value(); }, s,
        [&](const auto& x) { return ind::chandelierexit::indicator(a[0], x, flags).value(); });
    const auto k = sets_of({std::array<double, 2>{9.0, 26.0}, {14.0, 15.0}, {1.0, 7.5}, {15.0, 16.0}});
    compare(
        "ichimoku options", cells, rounds,
        [&] { return so::ichimoku::indicator_by_options<kLanes>(a[0], k, flags).value(); },
        [&] { return so::ichimoku::indicator_by_options_extreme_rows<kLanes>(a[0], k, flags).value(); }, k,
        [&](const auto& x) { return ind::ichimoku::indicator(a[0], x, flags).value(); });
  }
  return 0;
}
