// donchianchannel and vhf over 16 lanes: each batch form's engine frame
// (trackers stepped in lanes) against the path its Python form takes, and
// both against 16 one-series calls, timed in turns. A failed call ends the
// program (bad_expected_access), so a short run is a smoke test.
//   bench_donchian [bars] [rounds] [period]
// Over assets the period is the property table's (donchianchannel 20, vhf
// 14) unless given; over option sets the table's sets four times, and the
// periods 14, 16, ..., 44 (sets sharing no period).
// Prints ns per lane-bar, each form's ratio to the 16 calls, and the
// spread of each timing (its lower quartile over its best).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vhf.hpp"

#include "bench_support.hpp"

ORVIK_BATCH_FORMS(donchianchannel)
ORVIK_BATCH_FORMS(vhf)
ORVIK_BATCH_FORMS_AS(donchianchannel, indicator_by_assets_one_series, indicator_by_options_rows_or_one_series)
ORVIK_BATCH_FORMS_AS(vhf, indicator_by_assets_one_series, indicator_by_options_rows_or_one_series)

namespace {

using orvik::indicator_types::Inputs;
namespace si = orvik::indicators::simd_indicators;
namespace dc = orvik::indicators::donchianchannel;
namespace vhf = orvik::indicators::vhf;

constexpr std::size_t kLanes = 16;
volatile double g_sink = 0.0;  // keeps results observable

template <class R>
void sink(const R& r) {
  g_sink = g_sink + r.value().outputs.back()[0].back();
}

// Three calls of one form over 16 lanes: 16 one-series calls, the Python
// form's path, the engine frame.
void report(const std::string& what, int rounds, double cells, const std::vector<std::function<void()>>& calls) {
  const auto t = orvik::bench::in_turns(calls, rounds);
  const double calls16 = t[0].best / cells;
  std::printf("%-44s 16 calls %7.3f ns (%4.2f)  path %7.3f ns %5.2fx (%4.2f)  engine %7.3f ns %5.2fx (%4.2f)\n",
              what.c_str(), calls16, t[0].spread, t[1].best / cells, t[1].best / t[0].best, t[1].spread,
              t[2].best / cells, t[2].best / t[0].best, t[2].spread);
}

// 16 one-series calls, one(i) the i-th, their results all kept, as a caller
// wanting sixteen outputs would keep them.
template <class One>
void sixteen_calls(One&& one) {
  std::vector<std::remove_cvref_t<decltype(one(0).value())>> kept;
  for (std::size_t i = 0; i < kLanes; ++i) kept.push_back(one(i).value());
  g_sink = g_sink + kept.back().outputs[0].back();
}

using Options = std::array<double, 1>;
using OptionSets = std::array<Options, kLanes>;

// One indicator's forms: the property table's period and option sets, the
// one-series call, the Python forms' paths and the engine frames.
struct Channel {
  static constexpr const char* kName = "donchianchannel";
  static constexpr double kPeriod = 20.0;
  static constexpr std::array<double, 4> kTable{14, 15, 51, 1};
  static auto one(const Inputs<2>& in, const Options& o) { return dc::indicator(in, o); }
  static auto path(const std::array<Inputs<2>, kLanes>& in, const Options& o) {
    return si::by_asset::donchianchannel::indicator_by_assets_one_series<kLanes>(in, o);
  }
  static auto engine(const std::array<Inputs<2>, kLanes>& in, const Options& o) {
    return si::by_asset::donchianchannel::indicator_by_assets<kLanes>(in, o);
  }
  static auto path(const Inputs<2>& in, const OptionSets& sets) {
    return si::by_option::donchianchannel::indicator_by_options_rows_or_one_series<kLanes>(in, sets);
  }
  static auto engine(const Inputs<2>& in, const OptionSets& sets) {
    return si::by_option::donchianchannel::indicator_by_options<kLanes>(in, sets);
  }
};

struct Filter {
  static constexpr const char* kName = "vhf";
  static constexpr double kPeriod = 14.0;
  static constexpr std::array<double, 4> kTable{13, 15, 30, 1};
  static auto one(const Inputs<1>& in, const Options& o) { return vhf::indicator(in, o); }
  static auto path(const std::array<Inputs<1>, kLanes>& in, const Options& o) {
    return si::by_asset::vhf::indicator_by_assets_one_series<kLanes>(in, o);
  }
  static auto engine(const std::array<Inputs<1>, kLanes>& in, const Options& o) {
    return si::by_asset::vhf::indicator_by_assets<kLanes>(in, o);
  }
  static auto path(const Inputs<1>& in, const OptionSets& sets) {
    return si::by_option::vhf::indicator_by_options_rows_or_one_series<kLanes>(in, sets);
  }
  static auto engine(const Inputs<1>& in, const OptionSets& sets) {
    return si::by_option::vhf::indicator_by_options<kLanes>(in, sets);
  }
};

// Both forms of one indicator: over the 16 assets, then over the first
// asset under the table's sets four times and under periods 14, 16, ..., 44.
template <class F, std::size_t I>
void forms(const std::array<Inputs<I>, kLanes>& assets, double given, int rounds, double cells) {
  const Options options{given > 0.0 ? given : F::kPeriod};
  report(std::string(F::kName) + " by assets", rounds, cells,
         {[&] { sixteen_calls([&](std::size_t i) { return F::one(assets[i], options); }); },
          [&] { sink(F::path(assets, options)); }, [&] { sink(F::engine(assets, options)); }});
  OptionSets shared, spread;
  for (std::size_t i = 0; i < kLanes; ++i) {
    shared[i] = {F::kTable[i % 4]};
    spread[i] = {14.0 + 2.0 * double(i)};
  }
  for (const OptionSets* sets : {&shared, &spread})
    report(std::string(F::kName) + " by options, " + (sets == &shared ? "table periods x4" : "periods 14 .. 44"),
           rounds, cells,
           {[&] { sixteen_calls([&](std::size_t i) { return F::one(assets[0], (*sets)[i]); }); },
            [&] { sink(F::path(assets[0], *sets)); }, [&] { sink(F::engine(assets[0], *sets)); }});
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bars = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const double given = argc > 3 ? std::atof(argv[3]) : 0.0;

  std::vector<std::vector<double>> high(kLanes), low(kLanes);
  std::array<Inputs<2>, kLanes> hl;
  std::array<Inputs<1>, kLanes> real;
  for (std::size_t i = 0; i < kLanes; ++i) {
    high[i] = orvik::bench::random_walk(bars, i + 1);
    low[i] = high[i];
    for (double& v : low[i]) v -= 1.0;
    hl[i] = {high[i], low[i]};
    real[i] = {high[i]};
  }
  const double cells = double(kLanes) * double(bars);
  std::printf("%zu lanes x %zu bars, best of %d rounds in turns (spread in brackets)\n", kLanes, bars, rounds);
  forms<Channel>(hl, given, rounds, cells);
  forms<Filter>(real, given, rounds, cells);
  return 0;
}
