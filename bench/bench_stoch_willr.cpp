// stoch and willr over 16 lanes: the lanes in lock step through the engine
// against each lane's one-series calculation (over assets) and against the
// shared extreme rows (over option sets that share periods), beside 16
// separate one-series calls (their results all kept, as a caller wanting
// sixteen outputs would). The two paths of a form run alternately, so
// that a noisy machine slows both alike; each reports its best time and the
// spread of its runs (median over best). A failed call ends the program
// (bad_expected_access), so a short run is a smoke test.
//   bench_stoch_willr [bars] [repeats]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stoch.hpp"
#include "indicators/willr.hpp"

ORVIK_BATCH_FORMS(stoch)
ORVIK_BATCH_FORMS(willr)

namespace orvik::indicators::simd_indicators::by_asset::stoch {
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::stoch, indicator_by_assets_one_series)
}
namespace orvik::indicators::simd_indicators::by_asset::willr {
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::willr, indicator_by_assets_one_series)
}
namespace orvik::indicators::simd_indicators::by_option::willr {
ORVIK_DECLARE_BY_OPTIONS_AS(::orvik::indicators::willr, indicator_by_options_lock_step)
}

namespace {

using orvik::indicator_types::Inputs;
namespace si = orvik::indicators::simd_indicators;
namespace stoch = orvik::indicators::stoch;
namespace willr = orvik::indicators::willr;

constexpr std::size_t kLanes = 16;
volatile double g_sink = 0.0;  // keeps results observable

double now_ns() {
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
}

struct Timing {
  std::vector<double> runs;
  double best() const { return *std::min_element(runs.begin(), runs.end()); }
  double median() const {
    std::vector<double> r = runs;
    std::nth_element(r.begin(), r.begin() + std::ptrdiff_t(r.size() / 2), r.end());
    return r[r.size() / 2];
  }
};

// Runs a, b and the 16 separate calls in turn, `repeats` times.
template <class A, class B, class C>
std::array<Timing, 3> alternate(int repeats, A&& a, B&& b, C&& c) {
  std::array<Timing, 3> t;
  for (int r = 0; r < repeats; ++r) {
    double t0 = now_ns();
    a();
    double t1 = now_ns();
    t[0].runs.push_back(t1 - t0);
    b();
    t0 = now_ns();
    t[1].runs.push_back(t0 - t1);
    c();
    t[2].runs.push_back(now_ns() - t0);
  }
  return t;
}

struct Bars {
  std::vector<double> high, low, close;
  Inputs<3> inputs() const { return {high, low, close}; }
};

Bars walk_bars(std::size_t n, std::uint64_t seed) {
  Bars b;
  double v = 100.0;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    v += double(std::int64_t(seed >> 33) % 1000) * 1e-3 - 0.5;
    const double spread = double((seed >> 13) % 100) * 1e-3;
    b.close.push_back(v);
    b.high.push_back(v + spread);
    b.low.push_back(v - spread);
  }
  return b;
}

void report(const char* form, const char* a_name, const char* b_name, const std::array<Timing, 3>& t, double cells) {
  const double separate = t[2].best();
  std::printf("%s\n", form);
  for (int k = 0; k < 3; ++k) {
    const char* name = k == 0 ? a_name : k == 1 ? b_name : "16 separate one-series calls";
    std::printf("  %-34s %8.3f ns/lane-bar  spread %5.1f%%  %5.2fx separate\n", name, t[k].best() / cells,
                100.0 * (t[k].median() / t[k].best() - 1.0), t[k].best() / separate);
  }
  std::printf("  lock step / other: %.3f\n", t[0].best() / t[1].best());
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bars = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  const double cells = double(kLanes) * double(bars);

  std::vector<Bars> data;
  std::array<Inputs<3>, kLanes> assets;
  for (std::size_t i = 0; i < kLanes; ++i) data.push_back(walk_bars(bars, i + 1));
  for (std::size_t i = 0; i < kLanes; ++i) assets[i] = data[i].inputs();
  std::printf("%zu lanes x %zu bars, %d alternated runs\n", kLanes, bars, repeats);

  // lock_step and one_series are the two entry points over assets, one the
  // one-series call.
  const auto assets_form = [&](const char* form, auto lock_step, auto one_series, auto one, const auto& options) {
    report(form, "lanes in lock step", "each lane's one-series call",
           alternate(
               repeats, [&] { g_sink = g_sink + lock_step(assets, options, std::nullopt)->outputs[0][0][0]; },
               [&] { g_sink = g_sink + one_series(assets, options, std::nullopt)->outputs[0][0][0]; },
               [&] {
                 std::vector<decltype(one(assets[0], options, std::nullopt))> kept;
                 for (const auto& a : assets) kept.push_back(one(a, options, std::nullopt));
                 g_sink = g_sink + kept.back()->outputs[0][0];
               }),
           cells);
  };
  assets_form("stoch by assets (14, 3, 3)", &si::by_asset::stoch::indicator_by_assets<kLanes>,
              &si::by_asset::stoch::indicator_by_assets_one_series<kLanes>, &stoch::indicator,
              std::array<double, 3>{14, 3, 3});
  assets_form("willr by assets (14)", &si::by_asset::willr::indicator_by_assets<kLanes>,
              &si::by_asset::willr::indicator_by_assets_one_series<kLanes>, &willr::indicator,
              std::array<double, 1>{14});

  // Option sets that share periods, which the engine runs (each set's own
  // call is the path of sets that share none).
  const auto options = [&](const char* form, const std::array<std::array<double, 1>, kLanes>& sets) {
    report(form, "lanes in lock step", "shared extreme rows",
           alternate(
               repeats,
               [&] {
                 g_sink = g_sink +
                          si::by_option::willr::indicator_by_options_lock_step<kLanes>(assets[0], sets)->outputs[0][0][0];
               },
               [&] { g_sink = g_sink + si::by_option::willr::indicator_by_options<kLanes>(assets[0], sets)->outputs[0][0][0]; },
               [&] {
                 std::vector<decltype(willr::indicator(assets[0], sets[0]))> kept;
                 for (const auto& s : sets) kept.push_back(willr::indicator(assets[0], s));
                 g_sink = g_sink + kept.back()->outputs[0][0];
               }),
           cells);
  };
  std::array<std::array<double, 1>, kLanes> one_period, four_periods;
  for (std::size_t i = 0; i < kLanes; ++i) {
    one_period[i] = {14.0};
    four_periods[i] = {double(std::array{5, 10, 14, 20}[i % 4])};
  }
  options("willr by options, 16 sets of period 14", one_period);
  options("willr by options, periods 5, 10, 14, 20 four times", four_periods);
  return 0;
}
