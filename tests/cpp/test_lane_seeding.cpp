// The multi-asset frames that seed every asset's warm-up in one pass, the
// lanes side by side (wma; stddev and bbands; ema and elderray; rsi; cmo):
// each lane's seed against the one-series seed of its own series, over a
// table of periods, lengths and data; the lane-parallel states' gather and
// scatter; and the frames that seed so against the one-series calls (stddev's
// asset lanes against the same frame seeding each lane alone, since they
// round their seeds and refreshes otherwise), with their errors in order and
// their saved states continuing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/bbands.hpp"
#include "indicators/cmo.hpp"
#include "indicators/elderray.hpp"
#include "indicators/ema.hpp"
#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/by_asset/ema.hpp"
#include "indicators/simd_indicators/cmo_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/rsi_simd.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/simd_indicators/wma_simd.hpp"
#include "indicators/stddev.hpp"
#include "indicators/wma.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_ASSETS_FORM(bbands)
ORVIK_ASSETS_FORM(cmo)
ORVIK_ASSETS_FORM(elderray)
ORVIK_ASSETS_FORM(ema)
ORVIK_ASSETS_FORM(rsi)
ORVIK_ASSETS_FORM(stddev)
ORVIK_ASSETS_FORM(wma)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_lane_seeding {

namespace {

using namespace orvik;
namespace simd = indicators::simd_indicators;
using indicator_types::Inputs;
using indicator_types::OptionalOutputs;
using test::Inf;
using test::NaN;
using test::Vec;
using types::IndicatorError;

// ---- the table ---------------------------------------------------------------

// Period 1, the usual 14 and one past it, and a long one.
constexpr std::uint64_t kPeriods[] = {1, 14, 15, 200};
// And a count of 0, which no frame takes (a NaN period is refused): the
// lanes seed over no values as the one-series seeds do.
constexpr std::uint64_t kSeedPeriods[] = {0, 1, 14, 15, 200};

enum class Data { Walk, NanBursts, Still, Infinite };
constexpr Data kData[] = {Data::Walk, Data::NanBursts, Data::Still, Data::Infinite};

std::string name_of(Data d) {
  switch (d) {
    case Data::Walk: return "walk";
    case Data::NanBursts: return "NaN bursts";
    case Data::Still: return "still";
    case Data::Infinite: return "infinite";
  }
  return "";
}

// Series `seed` of n values: a walk; with bursts of NaN (in the warm-ups of
// every other series, and later in all); standing still over its first
// third (every short warm-up) and a stretch after the middle; or with an
// infinity early in every third series.
Vec series(Data d, std::size_t n, unsigned seed) {
  Vec x = test::walk(n, seed);
  const auto fill = [&](std::size_t from, std::size_t count, double v) {
    for (std::size_t i = from; i < std::min(n, from + count); ++i) x[i] = v;
  };
  switch (d) {
    case Data::Walk: break;
    case Data::NanBursts:
      if (seed % 2 == 1) fill(seed % 5, 3, NaN);
      fill(n / 2, 4, NaN);
      break;
    case Data::Still:
      fill(0, n / 3, x[n / 3]);
      fill(n / 2, 20, x[n / 2]);
      break;
    case Data::Infinite:
      if (seed % 3 == 0) fill(seed % 7, 1, seed % 2 == 0 ? Inf : -Inf);
      break;
  }
  return x;
}

// The fields a lane-parallel state Simd carries, of a record of its state
// type, as doubles.
template <class Simd, class R>
Vec sums_of(const R& r) {
  return std::apply([](const auto&... f) { return Vec{double(f)...}; }, Simd::fields(r));
}

template <std::size_t K>
std::array<std::span<const double>, K> spans(const std::vector<Vec>& xs) {
  std::array<std::span<const double>, K> s;
  for (std::size_t i = 0; i < K; ++i) s[i] = xs[i];
  return s;
}

template <std::size_t K, class F>
std::vector<Vec> each_lane(const F& to_values) {
  std::vector<Vec> out;
  for (std::size_t i = 0; i < K; ++i) out.push_back(to_values(i));
  return out;
}

// ---- the seeding routines ----------------------------------------------------
//
// Each: `lanes<K>` seeds K series side by side and gives each lane's seed as
// doubles; `one` gives the one-series seed the frame took for one series
// before (the assets' seed, for stddev and bbands); `extra` is how many
// values past the period the seed reads.

struct WmaSeed {
  static constexpr const char* name = "wma";
  static constexpr std::size_t extra = 0;
  template <std::size_t K>
  static std::vector<Vec> lanes(const std::array<std::span<const double>, K>& s, std::uint64_t p) {
    const auto states = simd::wma_simd::SimdState<K>::init_state(s, p).to_states();
    return each_lane<K>([&](std::size_t i) { return sums_of<simd::wma_simd::SimdState<K>>(states[i]); });
  }
  static Vec one(std::span<const double> x, std::uint64_t p) {
    return sums_of<simd::wma_simd::SimdState<1>>(indicators::wma::State::init_state(x.first(p)));
  }
};

// The sums with each square rounded, then the multiplier 1 / period.
struct StddevSeed {
  static constexpr const char* name = "stddev";
  static constexpr std::size_t extra = 0;
  template <std::size_t K>
  static std::vector<Vec> lanes(const std::array<std::span<const double>, K>& s, std::uint64_t p) {
    const auto [sums, multiplier] = simd::stddev_simd::SimdState<K>::init_state(s, p);
    const auto states = sums.to_states();
    return each_lane<K>([&](std::size_t i) {
      Vec v = sums_of<simd::stddev_simd::SimdState<K>>(states[i]);
      v.push_back(multiplier);
      return v;
    });
  }
  static Vec one(std::span<const double> x, std::uint64_t p) {
    Vec v = sums_of<simd::stddev_simd::SimdState<1>>(indicators::stddev::State::init_rounded(x.first(p)));
    v.push_back(1.0 / static_cast<double>(p));
    return v;
  }
};

struct CmoSeed {
  static constexpr const char* name = "cmo";
  static constexpr std::size_t extra = 1;
  template <std::size_t K>
  static std::vector<Vec> lanes(const std::array<std::span<const double>, K>& s, std::uint64_t p) {
    const auto states = simd::cmo_simd::SimdState<K>::init_state(s, p).to_states();
    return each_lane<K>([&](std::size_t i) { return sums_of<simd::cmo_simd::SimdState<K>>(states[i]); });
  }
  static Vec one(std::span<const double> x, std::uint64_t p) {
    return sums_of<simd::cmo_simd::SimdState<1>>(indicators::cmo::State::init_state(x, p));
  }
};

struct RsiSeed {
  static constexpr const char* name = "rsi";
  static constexpr std::size_t extra = 1;
  template <std::size_t K>
  static std::vector<Vec> lanes(const std::array<std::span<const double>, K>& s, std::uint64_t p) {
    const auto states = simd::rsi_simd::SimdState<K>::init_state(s, p).to_states();
    return each_lane<K>([&](std::size_t i) { return sums_of<simd::rsi_simd::SimdState<K>>(states[i]); });
  }
  static Vec one(std::span<const double> x, std::uint64_t p) {
    return sums_of<simd::rsi_simd::SimdState<1>>(indicators::rsi::State::init_state(x, p));
  }
};

// The seed, then the factor pair.
struct EmaSeed {
  static constexpr const char* name = "ema";
  static constexpr std::size_t extra = 0;
  template <std::size_t K>
  static std::vector<Vec> lanes(const std::array<std::span<const double>, K>& s, std::uint64_t p) {
    const auto seeds = simd::by_asset::ema::init_state<K>(s, p);
    return each_lane<K>(
        [&](std::size_t i) { return Vec{seeds.values[i], seeds.multipliers.first, seeds.multipliers.second}; });
  }
  static Vec one(std::span<const double> x, std::uint64_t p) {
    const auto m = indicators::ema::multipliers(p);
    return {indicators::ema::warm_up(x, p, m), m.first, m.second};
  }
};

// Lane i of K reads a series of its own length (the seed's values and
// 3 i + 1 more), so that no two lanes read alike.
template <class Seed, std::size_t K>
void check_seeds() {
  for (const std::uint64_t p : kSeedPeriods) {
    for (const Data d : kData) {
      std::vector<Vec> xs;
      for (std::size_t i = 0; i < K; ++i) xs.push_back(series(d, p + Seed::extra + 3 * i + 1, unsigned(i + 1)));
      const std::vector<Vec> lanes = Seed::template lanes<K>(spans<K>(xs), p);
      for (std::size_t i = 0; i < K; ++i)
        test::expect_same(lanes[i], Seed::one(xs[i], p),
                          std::string(Seed::name) + " K " + std::to_string(K) + " period " + std::to_string(p) +
                              " " + name_of(d) + " lane " + std::to_string(i));
    }
  }
}

template <class Seed>
void check_seeds_at_every_lane_count() {
  check_seeds<Seed, 2>();
  check_seeds<Seed, 4>();
  check_seeds<Seed, 8>();
  check_seeds<Seed, 16>();
}

TEST(LaneSeeding, EveryLaneIsTheOneSeriesSeedOfItsSeries) {
  check_seeds_at_every_lane_count<WmaSeed>();
  check_seeds_at_every_lane_count<StddevSeed>();
  check_seeds_at_every_lane_count<CmoSeed>();
  check_seeds_at_every_lane_count<RsiSeed>();
  check_seeds_at_every_lane_count<EmaSeed>();
}

// The two seedings of the standard-deviation sums stay apart: the lanes add
// rounded squares (16.939999999999998), the one-series calculation fuses them
// (16.94); the sums start at +0, so a window of negative zeros leaves +0.
TEST(LaneSeeding, StandardDeviationLanesRoundEachSquare) {
  const Vec a = {1.1, 2.2, 3.3}, zeros = {-0.0, -0.0, -0.0};
  const auto [sums, multiplier] = simd::stddev_simd::SimdState<2>::init_state(spans<2>({a, zeros}), 3);
  const auto states = sums.to_states();
  EXPECT_EQ(states[0].sum, 6.6);
  EXPECT_EQ(states[0].sum_sq, 16.939999999999998);
  EXPECT_EQ(indicators::stddev::State::init_state(a).sum_sq, 16.94);
  EXPECT_TRUE(test::identical_bits(states[1].sum, 0.0));
  EXPECT_EQ(multiplier, 1.0 / 3.0);
}

// A lane-parallel state gathers K records and scatters them back whole;
// records past the K-th are neither read nor written, and a list shorter
// than K is a broken group (after the lanes it has, for the scatter).
TEST(LaneSeeding, LaneStatesGatherAndScatterEveryLane) {
  auto round_trip = []<class State, class Simd>(std::type_identity<State>, std::type_identity<Simd>) {
    constexpr std::size_t K = 16;
    std::vector<State> records(K + 1), back(K + 1);
    std::vector<State*> from, to;
    for (std::size_t l = 0; l <= K; ++l) {
      double v = 0.25 * static_cast<double>(l) - 1.0;
      std::apply([&](auto&... f) { ((f = v, v += 100.0), ...); }, Simd::fields(records[l]));
      from.push_back(&records[l]);
      to.push_back(&back[l]);
    }
    const Simd s = Simd::make(from);
    s.write_states(to);
    const auto by_value = s.to_states();
    for (std::size_t l = 0; l < K; ++l) {
      test::expect_same(sums_of<Simd>(back[l]), sums_of<Simd>(records[l]), "lane " + std::to_string(l));
      test::expect_same(sums_of<Simd>(by_value[l]), sums_of<Simd>(records[l]), "lane " + std::to_string(l));
    }
    test::expect_same(sums_of<Simd>(back[K]), sums_of<Simd>(State{}), "past the lanes");

    std::vector<State> few_back(5);
    std::vector<State*> few;
    for (State& r : few_back) few.push_back(&r);
    EXPECT_THROW((void)Simd::make(few), InternalFault);
    EXPECT_THROW(s.write_states(few), InternalFault);
    for (std::size_t l = 0; l < few.size(); ++l) test::expect_same(sums_of<Simd>(few_back[l]), sums_of<Simd>(records[l]));
  };
  round_trip(std::type_identity<indicators::wma::State>{}, std::type_identity<simd::wma_simd::SimdState<16>>{});
  round_trip(std::type_identity<indicators::stddev::State>{},
             std::type_identity<simd::stddev_simd::SimdState<16>>{});
  round_trip(std::type_identity<indicators::cmo::State>{}, std::type_identity<simd::cmo_simd::SimdState<16>>{});
  round_trip(std::type_identity<indicators::rsi::State>{}, std::type_identity<simd::rsi_simd::SimdState<16>>{});
}

// ---- the frames that take them -----------------------------------------------
//
// Each: its frame (`assets<N>`) and the one-series call every asset's lane
// must give (`one`), its options for a period, its inputs from one series,
// how many values past the period a series needs, and the optional lines it
// selects. `errors` adds the rows of its own to the table of refused calls.

const bool kFirstFlag[] = {true};
const OptionalOutputs kFirst = std::span<const bool>(kFirstFlag);

template <class State_, std::uint64_t Extra = 1>
struct OneSeries {
  using State = State_;
  static constexpr std::size_t inputs = 1;
  static constexpr std::uint64_t extra = Extra;
  static std::array<double, 1> options(double p) { return {p}; }
  static std::vector<Vec> inputs_of(const Vec& x) { return {x}; }
};

struct WmaForm : OneSeries<indicators::wma::IndicatorState> {
  static constexpr const char* name = "wma";
  static OptionalOutputs flags() { return kFirst; }
  template <std::size_t N>
  static auto assets(const std::array<Inputs<1>, N>& a, const std::array<double, 1>& o) {
    return simd::by_asset::wma::indicator_by_assets<N>(a, o, kFirst);
  }
  static auto one(const Inputs<1>& in, const std::array<double, 1>& o) { return indicators::wma::indicator(in, o, kFirst); }
};

// The asset lanes seed with rounded squares, and refresh their sums so
// after a large value has left: the frame over the series (twice, the lanes
// never meeting) as each lane's seed alone gives it, lane 0.
struct StddevForm : OneSeries<indicators::stddev::IndicatorState> {
  static constexpr const char* name = "stddev";
  static OptionalOutputs flags() { return kFirst; }
  template <std::size_t N>
  static auto assets(const std::array<Inputs<1>, N>& a, const std::array<double, 1>& o) {
    return simd::by_asset::stddev::indicator_by_assets<N>(a, o, kFirst);
  }
  static types::Result<indicator_types::Calculation<State>> one(const Inputs<1>& in, const std::array<double, 1>& o) {
    auto r = simd::frames::by_assets<simd::stddev_simd::Frame<true>, 2>({in, in}, o, kFirst);
    if (!r) return types::fail(r.error());
    return indicator_types::Calculation<State>{std::move(r->outputs[0]), std::move(r->states[0])};
  }
};

struct BbandsForm : OneSeries<indicators::bbands::IndicatorState> {
  static constexpr const char* name = "bbands";
  static OptionalOutputs flags() { return std::nullopt; }
  static std::array<double, 2> options(double p) { return {p, 2.0}; }
  template <std::size_t N>
  static auto assets(const std::array<Inputs<1>, N>& a, const std::array<double, 2>& o) {
    return simd::by_asset::bbands::indicator_by_assets<N>(a, o);
  }
  static auto one(const Inputs<1>& in, const std::array<double, 2>& o) { return indicators::bbands::indicator(in, o); }
  // A band width of 0 is judged after every length.
  template <std::size_t N>
  static void errors(const std::array<Inputs<1>, N>& long_enough, const std::array<Inputs<1>, N>& one_short) {
    EXPECT_EQ(assets<N>(long_enough, {14.0, 0.0}).error(), IndicatorError::InvalidOptions);
    EXPECT_EQ(assets<N>(one_short, {14.0, 0.0}).error(), IndicatorError::NotEnoughData);
  }
};

struct EmaForm : OneSeries<indicators::ema::IndicatorState> {
  static constexpr const char* name = "ema";
  static OptionalOutputs flags() { return std::nullopt; }
  template <std::size_t N>
  static auto assets(const std::array<Inputs<1>, N>& a, const std::array<double, 1>& o) {
    return simd::by_asset::ema::indicator_by_assets<N>(a, o);
  }
  static auto one(const Inputs<1>& in, const std::array<double, 1>& o) { return indicators::ema::indicator(in, o); }
};

// High, low and close about one series.
struct ElderrayForm : OneSeries<indicators::elderray::IndicatorState> {
  static constexpr const char* name = "elderray";
  static constexpr std::size_t inputs = 3;
  static OptionalOutputs flags() { return kFirst; }
  static std::vector<Vec> inputs_of(const Vec& x) {
    Vec high = x, low = x;
    for (double& v : high) v += 0.5;
    for (double& v : low) v -= 0.5;
    return {high, low, x};
  }
  template <std::size_t N>
  static auto assets(const std::array<Inputs<3>, N>& a, const std::array<double, 1>& o) {
    return simd::by_asset::elderray::indicator_by_assets<N>(a, o, kFirst);
  }
  static auto one(const Inputs<3>& in, const std::array<double, 1>& o) {
    return indicators::elderray::indicator(in, o, kFirst);
  }
  // An asset whose series differ in length, before a later asset too short.
  template <std::size_t N>
  static void errors(const std::array<Inputs<3>, N>& long_enough, const std::array<Inputs<3>, N>& one_short) {
    std::array<Inputs<3>, N> uneven = one_short;
    uneven[0] = long_enough[0];
    uneven[0][1] = uneven[0][1].first(uneven[0][1].size() - 1);
    EXPECT_EQ(assets<N>(uneven, {14.0}).error(), IndicatorError::InvalidInputs);
  }
};

struct RsiForm : OneSeries<indicators::rsi::IndicatorState> {
  static constexpr const char* name = "rsi";
  static OptionalOutputs flags() { return std::nullopt; }
  template <std::size_t N>
  static auto assets(const std::array<Inputs<1>, N>& a, const std::array<double, 1>& o) {
    return simd::by_asset::rsi::indicator_by_assets<N>(a, o);
  }
  static auto one(const Inputs<1>& in, const std::array<double, 1>& o) { return indicators::rsi::indicator(in, o); }
};

struct CmoForm : OneSeries<indicators::cmo::IndicatorState, 2> {
  static constexpr const char* name = "cmo";
  static OptionalOutputs flags() { return std::nullopt; }
  template <std::size_t N>
  static auto assets(const std::array<Inputs<1>, N>& a, const std::array<double, 1>& o) {
    return simd::by_asset::cmo::indicator_by_assets<N>(a, o);
  }
  static auto one(const Inputs<1>& in, const std::array<double, 1>& o) { return indicators::cmo::indicator(in, o); }
};

template <std::size_t I>
Inputs<I> view(const std::vector<Vec>& series) {
  Inputs<I> in;
  for (std::size_t k = 0; k < I; ++k) in[k] = series[k];
  return in;
}

template <std::size_t I>
Inputs<I> first(const Inputs<I>& in, std::size_t n) {
  Inputs<I> out;
  for (std::size_t k = 0; k < I; ++k) out[k] = in[k].first(n);
  return out;
}

template <std::size_t I>
Inputs<I> last(const Inputs<I>& in, std::size_t n) {
  Inputs<I> out;
  for (std::size_t k = 0; k < I; ++k) out[k] = in[k].last(n);
  return out;
}

// N assets of different lengths (the first exactly as long as the period
// needs, a cell or none), each the one-series call over its series; then
// each saved state, written and read back, continues over `more` bars as
// the one-series call over the longer series does.
template <class F, std::size_t N>
void check_frame(std::uint64_t p, Data d) {
  constexpr std::size_t I = F::inputs, more = 12;
  const std::string what = std::string(F::name) + " N " + std::to_string(N) + " period " + std::to_string(p) + " " +
                           name_of(d);
  std::vector<std::vector<Vec>> data;
  std::array<Inputs<I>, N> whole, head;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t n = p + F::extra + (i == 0 ? 0 : 7 * i + 20);
    data.push_back(F::inputs_of(series(d, n + more, unsigned(i + 1))));
  }
  for (std::size_t i = 0; i < N; ++i) {
    whole[i] = view<I>(data[i]);
    head[i] = first<I>(whole[i], whole[i][0].size() - more);
  }
  const auto options = F::options(static_cast<double>(p));
  const auto r = F::template assets<N>(head, options);
  ASSERT_TRUE(r) << what;
  for (std::size_t i = 0; i < N; ++i) {
    const std::string lane = what + " asset " + std::to_string(i);
    const auto single = F::one(head[i], options);
    ASSERT_TRUE(single) << lane;
    test::expect_same(r->outputs[i], single->outputs, lane);
    EXPECT_EQ(json::to_json(r->states[i]), json::to_json(single->state)) << lane;

    // A non-finite value is saved as null, which reading refuses: such a
    // state continues as it is.
    const auto saved = json::from_json<typename F::State>(json::to_json(r->states[i]));
    if (d == Data::Walk || d == Data::Still) {
      EXPECT_TRUE(saved) << lane;
    }
    auto state = saved ? *saved : r->states[i];
    const auto next = state.batch_indicator(last<I>(whole[i], more), F::flags());
    const auto longer = F::one(whole[i], options);
    ASSERT_TRUE(next && longer) << lane;
    ASSERT_EQ(next->size(), longer->outputs.size()) << lane;
    for (std::size_t k = 0; k < next->size(); ++k)
      test::expect_same((*next)[k], std::span<const double>(longer->outputs[k]).last(more),
                        lane + " continued line " + std::to_string(k));
  }
}

// Every length in the caller's order before the options.
template <class F, std::size_t N>
void check_errors() {
  constexpr std::size_t I = F::inputs;
  const std::vector<Vec> ok = F::inputs_of(test::walk(60, 3)), too_short = F::inputs_of(test::walk(14, 4)),
                         empty = F::inputs_of({});
  std::array<Inputs<I>, N> long_enough, one_short, one_empty;
  long_enough.fill(view<I>(ok));
  one_short = one_empty = long_enough;
  one_short[N - 1] = view<I>(too_short);
  one_empty[1] = view<I>(empty);
  const std::string what = std::string(F::name) + " N " + std::to_string(N);
  EXPECT_EQ(F::template assets<N>(one_short, F::options(14.0)).error(), IndicatorError::NotEnoughData) << what;
  EXPECT_EQ(F::template assets<N>(one_empty, F::options(0.5)).error(), IndicatorError::NotEnoughData) << what;
  EXPECT_EQ(F::template assets<N>(one_short, F::options(0.5)).error(), IndicatorError::InvalidOptions) << what;
  EXPECT_EQ(F::template assets<N>(long_enough, F::options(NaN)).error(), IndicatorError::InvalidOptions) << what;
  EXPECT_EQ(F::template assets<N>(long_enough, F::options(1e20)).error(), IndicatorError::NotEnoughData) << what;
  EXPECT_EQ(F::template assets<N>(long_enough, F::options(60.0)).error(), IndicatorError::NotEnoughData) << what;
  if constexpr (requires { F::template errors<N>(long_enough, one_short); }) F::template errors<N>(long_enough, one_short);
}

template <class F, std::size_t N>
void check_form() {
  for (const std::uint64_t p : kPeriods) {
    for (const Data d : kData) check_frame<F, N>(p, d);
  }
  check_errors<F, N>();
}

template <class F>
void check_form_at_every_asset_count() {
  check_form<F, 2>();
  check_form<F, 4>();
  check_form<F, 8>();
  check_form<F, 16>();
}

TEST(LaneSeeding, FramesSeedingSideBySideGiveTheOneSeriesCalls) {
  check_form_at_every_asset_count<WmaForm>();
  check_form_at_every_asset_count<StddevForm>();
  check_form_at_every_asset_count<BbandsForm>();
  check_form_at_every_asset_count<EmaForm>();
  check_form_at_every_asset_count<ElderrayForm>();
  check_form_at_every_asset_count<RsiForm>();
  check_form_at_every_asset_count<CmoForm>();
}

}  // namespace

}  // namespace test_lane_seeding
