// Cumulative volume measures (obv, nvi, pvi, vwap, wad, emv, marketfi): the
// worked values, the orders of operations that decide the last bit, the
// epsilon floors and NaN rules, the checks of every form in their order,
// streaming in pieces, the lanes against the one-series path on awkward bars
// (NaN closes and volumes, zero and equal volumes, zero closes, missing and
// still stretches) in groups of every size, over the lane engine's frames
// and the paths beside them (wad's pairs, marketfi's one-series calls), and
// the saved-state texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "indicators/emv.hpp"
#include "indicators/marketfi.hpp"
#include "indicators/nvi.hpp"
#include "indicators/obv.hpp"
#include "indicators/pvi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vwap.hpp"
#include "indicators/wad.hpp"
#include "json/json.hpp"
#include "test_support.hpp"

ORVIK_ASSETS_FORM(emv)
ORVIK_ASSETS_FORM(marketfi)
ORVIK_ASSETS_FORM(nvi)
ORVIK_ASSETS_FORM(obv)
ORVIK_ASSETS_FORM(pvi)
ORVIK_ASSETS_FORM(vwap)
ORVIK_ASSETS_FORM(wad)
namespace orvik::indicators::simd_indicators::by_asset::marketfi {
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::marketfi, indicator_by_assets_one_series)
}
namespace orvik::indicators::simd_indicators::by_asset::wad {
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::wad, indicator_by_assets_in_pairs)
}

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_cumulative_volume {

using namespace orvik;
using namespace orvik::test;
using types::IndicatorError;
using indicator_types::Inputs;
using indicator_types::OptionalOutputs;
namespace ia = indicators::simd_indicators::by_asset;

namespace {

const std::array<bool, 1> kOn{true};
const OptionalOutputs kSelect = std::span<const bool>(kOn);

template <class S>
std::string read_error(const std::string& text) {
  auto r = json::from_json<S>(text);
  return r ? std::string("(read)") : r.error().message;
}

// ---------------------------------------------------------------------------
// One description per indicator, so that the checks, the streaming and the
// lanes are tested alike for all seven.

struct Obv {
  using State = indicators::obv::IndicatorState;
  static constexpr std::size_t inputs = 2, min_data = 2;
  static std::array<Vec, 2> pick(const Bars& b) { return {b.close, b.volume}; }
  static auto one(const Inputs<2>& in, OptionalOutputs f) { return indicators::obv::indicator(in, {}, f); }
  template <std::size_t N>
  static auto many(const std::array<Inputs<2>, N>& in, OptionalOutputs f) {
    return ia::obv::indicator_by_assets<N>(in, {}, f);
  }
};
struct Nvi {
  using State = indicators::nvi::IndicatorState;
  static constexpr std::size_t inputs = 2, min_data = 2;
  static std::array<Vec, 2> pick(const Bars& b) { return {b.close, b.volume}; }
  static auto one(const Inputs<2>& in, OptionalOutputs f) { return indicators::nvi::indicator(in, {}, f); }
  template <std::size_t N>
  static auto many(const std::array<Inputs<2>, N>& in, OptionalOutputs f) {
    return ia::nvi::indicator_by_assets<N>(in, {}, f);
  }
};
struct Pvi {
  using State = indicators::pvi::IndicatorState;
  static constexpr std::size_t inputs = 2, min_data = 2;
  static std::array<Vec, 2> pick(const Bars& b) { return {b.close, b.volume}; }
  static auto one(const Inputs<2>& in, OptionalOutputs f) { return indicators::pvi::indicator(in, {}, f); }
  template <std::size_t N>
  static auto many(const std::array<Inputs<2>, N>& in, OptionalOutputs f) {
    return ia::pvi::indicator_by_assets<N>(in, {}, f);
  }
};
struct Vwap {
  using State = indicators::vwap::IndicatorState;
  static constexpr std::size_t inputs = 4, min_data = 1;
  static std::array<Vec, 4> pick(const Bars& b) { return {b.high, b.low, b.close, b.volume}; }
  static auto one(const Inputs<4>& in, OptionalOutputs f) { return indicators::vwap::indicator(in, {}, f); }
  template <std::size_t N>
  static auto many(const std::array<Inputs<4>, N>& in, OptionalOutputs f) {
    return ia::vwap::indicator_by_assets<N>(in, {}, f);
  }
};
struct Wad {
  using State = indicators::wad::IndicatorState;
  static constexpr std::size_t inputs = 3, min_data = 2;
  static std::array<Vec, 3> pick(const Bars& b) { return {b.high, b.low, b.close}; }
  static auto one(const Inputs<3>& in, OptionalOutputs f) { return indicators::wad::indicator(in, {}, f); }
  template <std::size_t N>
  static auto many(const std::array<Inputs<3>, N>& in, OptionalOutputs f) {
    return ia::wad::indicator_by_assets<N>(in, {}, f);
  }
};
struct Emv {
  using State = indicators::emv::IndicatorState;
  static constexpr std::size_t inputs = 3, min_data = 2;
  static std::array<Vec, 3> pick(const Bars& b) { return {b.high, b.low, b.volume}; }
  static auto one(const Inputs<3>& in, OptionalOutputs f) { return indicators::emv::indicator(in, {}, f); }
  template <std::size_t N>
  static auto many(const std::array<Inputs<3>, N>& in, OptionalOutputs f) {
    return ia::emv::indicator_by_assets<N>(in, {}, f);
  }
};
struct Marketfi {
  using State = indicators::marketfi::IndicatorState;
  static constexpr std::size_t inputs = 3, min_data = 1;
  static std::array<Vec, 3> pick(const Bars& b) { return {b.high, b.low, b.volume}; }
  static auto one(const Inputs<3>& in, OptionalOutputs f) { return indicators::marketfi::indicator(in, {}, f); }
  template <std::size_t N>
  static auto many(const std::array<Inputs<3>, N>& in, OptionalOutputs f) {
    return ia::marketfi::indicator_by_assets<N>(in, {}, f);
  }
};

// The multi-asset paths beside the lane engine's frames of wad and marketfi
// (the paths their Python forms take).
struct WadInPairs : Wad {
  template <std::size_t N>
  static auto many(const std::array<Inputs<3>, N>& in, OptionalOutputs f) {
    return ia::wad::indicator_by_assets_in_pairs<N>(in, {}, f);
  }
};
struct MarketfiOneSeries : Marketfi {
  template <std::size_t N>
  static auto many(const std::array<Inputs<3>, N>& in, OptionalOutputs f) {
    return ia::marketfi::indicator_by_assets_one_series<N>(in, {}, f);
  }
};

template <std::size_t I>
Inputs<I> view(const std::array<Vec, I>& v) {
  Inputs<I> in;
  for (std::size_t i = 0; i < I; ++i) in[i] = v[i];
  return in;
}

template <std::size_t I>
std::array<Vec, I> slice(const std::array<Vec, I>& v, std::size_t from, std::size_t to) {
  std::array<Vec, I> s;
  for (std::size_t i = 0; i < I; ++i) s[i] = Vec(v[i].begin() + std::ptrdiff_t(from), v[i].begin() + std::ptrdiff_t(to));
  return s;
}

// Random bars made awkward: closes on a grid (equal closes), and here and
// there a NaN close, high, low or volume, a zero, negative or repeated
// volume, a zero close (a zero previous close for the volume indices). The
// spots depend on the seed, so every lane has its own.
Bars awkward_bars(std::size_t n, unsigned seed) {
  Bars b = make_bars(n, seed, 0.5);
  std::mt19937 rng(seed * 7919u + 1u);
  for (std::size_t i = 1; i < n; ++i) {
    switch (rng() % 24) {
      case 0: b.close[i] = NaN; break;
      case 1: b.volume[i] = NaN; break;
      case 2: b.volume[i] = 0.0; break;
      case 3: b.volume[i] = b.volume[i - 1]; break;
      case 4: b.high[i] = NaN; break;
      case 5: b.low[i] = NaN; break;
      case 6: b.close[i] = 0.0; break;
      case 7: b.volume[i] = -b.volume[i]; break;
      case 8: b.high[i] = b.low[i]; break;
      default: break;
    }
  }
  return b;
}

// Awkward bars with stretches: every series NaN for 1 to 12 bars (a missing
// stretch), or every series still for up to 40 bars, at random places.
Bars stretched_bars(std::size_t n, unsigned seed) {
  Bars b = awkward_bars(n, seed);
  std::mt19937 rng(seed * 104729u + 3u);
  for (std::size_t t = 1; t < n;) {
    const std::size_t len = 1 + rng() % 40;
    const bool missing = rng() % 2 == 0 && len <= 12;
    for (std::size_t j = t; j < std::min(n, t + len); ++j)
      for (Vec* v : {&b.open, &b.high, &b.low, &b.close, &b.volume}) (*v)[j] = missing ? NaN : (*v)[t];
    t += len + rng() % 30;
  }
  return b;
}

template <class M>
void expect_same_state(const typename M::State& a, const typename M::State& b, const std::string& what) {
  EXPECT_EQ(json::to_json(a), json::to_json(b)) << what;
}

// Every asset of a group of N, each of its own length, against the
// one-series call over that asset alone: outputs bit for bit (any NaN equal
// to any NaN), the same final state, and the same continuation.
template <class M, std::size_t N>
void expect_lanes_match(unsigned seed, OptionalOutputs flags, bool stretched) {
  constexpr std::size_t I = M::inputs;
  std::array<std::array<Vec, I>, N> data;
  std::array<Inputs<I>, N> in;
  for (std::size_t a = 0; a < N; ++a) {
    // Lengths from the minimum up, unsorted, so that lanes join at several
    // clock steps and groups of every size below N occur.
    const std::size_t len = M::min_data + (a * 5 + seed) % 23 + (a % 3 == 0 ? 40 : 0);
    const unsigned lane_seed = seed * 100 + unsigned(a);
    data[a] = M::pick(stretched ? stretched_bars(len, lane_seed) : awkward_bars(len, lane_seed));
    in[a] = view(data[a]);
  }
  auto r = M::template many<N>(in, flags);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->outputs.size(), N);
  ASSERT_EQ(r->states.size(), N);
  for (std::size_t a = 0; a < N; ++a) {
    const std::string what = "N=" + std::to_string(N) + " asset " + std::to_string(a);
    auto single = M::one(in[a], flags);
    ASSERT_TRUE(single) << what;
    expect_same(r->outputs[a], single->outputs, what);
    expect_same_state<M>(r->states[a], single->state, what);
    const std::array<Vec, I> more = M::pick(awkward_bars(9, seed + 500 + unsigned(a)));
    auto lane_more = r->states[a].batch_indicator(view(more), flags);
    auto single_more = single->state.batch_indicator(view(more), flags);
    ASSERT_TRUE(lane_more && single_more) << what;
    expect_same(*lane_more, *single_more, what + " continued");
  }
}

template <class M>
void expect_lanes_match_all_groups() {
  for (unsigned seed : {1u, 2u, 3u}) {
    for (OptionalOutputs flags : {OptionalOutputs{}, kSelect}) {
      for (bool stretched : {false, true}) {
        expect_lanes_match<M, 2>(seed, flags, stretched);
        expect_lanes_match<M, 4>(seed, flags, stretched);
        expect_lanes_match<M, 8>(seed, flags, stretched);
        expect_lanes_match<M, 16>(seed, flags, stretched);
      }
    }
  }
}

// The checks of every form in their order: a first series shorter than the
// minimum is NotEnoughData whatever the other lengths, then unequal lengths
// InvalidInputs; across assets the first failing asset decides; a failing
// batch leaves the state as it was.
template <class M>
void expect_checks_in_order() {
  constexpr std::size_t I = M::inputs;
  const std::array<Vec, I> good = M::pick(make_bars(12, 5));
  std::array<Vec, I> short_first = slice(good, 0, M::min_data - 1);
  short_first[I - 1] = good[I - 1];  // another length too: the length test comes first
  std::array<Vec, I> uneven = good;
  uneven[I - 1].pop_back();

  EXPECT_EQ(M::one(view(short_first), std::nullopt).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(M::one(view(uneven), std::nullopt).error(), IndicatorError::InvalidInputs);

  std::array<Vec, I> empty_first{};
  empty_first[I - 1] = Vec(3, 1.0);
  EXPECT_EQ(M::template many<2>({view(good), view(empty_first)}, std::nullopt).error(), IndicatorError::NotEnoughData);
  EXPECT_EQ(M::template many<2>({view(uneven), view(empty_first)}, std::nullopt).error(),
            IndicatorError::InvalidInputs);
  EXPECT_EQ(M::template many<4>({view(good), view(good), view(good), view(uneven)}, std::nullopt).error(),
            IndicatorError::InvalidInputs);

  auto r = M::one(view(good), std::nullopt);
  ASSERT_TRUE(r);
  const std::string before = json::to_json(r->state);
  std::array<Vec, I> none{};
  none[I - 1] = Vec(2, 1.0);
  EXPECT_EQ(r->state.batch_indicator(view(none), std::nullopt).error(), IndicatorError::NotEnoughData);
  std::array<Vec, I> bad = slice(good, 3, 11);
  bad[I - 1].pop_back();
  EXPECT_EQ(r->state.batch_indicator(view(bad), std::nullopt).error(), IndicatorError::InvalidInputs);
  EXPECT_EQ(json::to_json(r->state), before);
}

// indicator() over a head, then batch_indicator() over the rest in pieces of
// every size from 1, equals one indicator() over everything.
template <class M>
void expect_streaming_matches(OptionalOutputs flags) {
  constexpr std::size_t I = M::inputs;
  const std::array<Vec, I> all = M::pick(awkward_bars(40, 9));
  auto whole = M::one(view(all), flags);
  ASSERT_TRUE(whole);
  for (std::size_t head = M::min_data; head < 9; ++head) {
    auto part = M::one(view(slice(all, 0, head)), flags);
    ASSERT_TRUE(part);
    indicator_types::Outputs joined = part->outputs;
    std::size_t at = head, piece = 1;
    while (at < 40) {
      const std::size_t to = std::min<std::size_t>(40, at + piece++);
      auto more = part->state.batch_indicator(view(slice(all, at, to)), flags);
      ASSERT_TRUE(more);
      ASSERT_EQ(more->size(), joined.size());
      for (std::size_t k = 0; k < joined.size(); ++k) joined[k].insert(joined[k].end(), (*more)[k].begin(), (*more)[k].end());
      at = to;
    }
    expect_same(joined, whole->outputs, "head " + std::to_string(head));
    expect_same_state<M>(part->state, whole->state, "head " + std::to_string(head));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared behaviour of all seven

TEST(CumulativeVolume, ChecksOfEveryFormInTheirOrder) {
  expect_checks_in_order<Obv>();
  expect_checks_in_order<Nvi>();
  expect_checks_in_order<Pvi>();
  expect_checks_in_order<Vwap>();
  expect_checks_in_order<Wad>();
  expect_checks_in_order<WadInPairs>();
  expect_checks_in_order<Emv>();
  expect_checks_in_order<Marketfi>();
  expect_checks_in_order<MarketfiOneSeries>();
}

TEST(CumulativeVolume, StreamingInPiecesEqualsOneCall) {
  for (OptionalOutputs flags : {OptionalOutputs{}, kSelect}) {
    expect_streaming_matches<Obv>(flags);
    expect_streaming_matches<Nvi>(flags);
    expect_streaming_matches<Pvi>(flags);
    expect_streaming_matches<Vwap>(flags);
    expect_streaming_matches<Wad>(flags);
    expect_streaming_matches<Emv>(flags);
    expect_streaming_matches<Marketfi>(flags);
  }
}

// NaN closes and volumes, zero, negative and repeated volumes, zero closes,
// missing and still stretches, per lane, in groups of 16, 8, 4, 2 and 1 as
// assets of different lengths join: every asset equals its one-series call.
TEST(CumulativeVolumeLanes, EveryAssetEqualsItsOneSeriesCall) {
  expect_lanes_match_all_groups<Obv>();
  expect_lanes_match_all_groups<Nvi>();
  expect_lanes_match_all_groups<Pvi>();
  expect_lanes_match_all_groups<Vwap>();
  expect_lanes_match_all_groups<Wad>();
  expect_lanes_match_all_groups<WadInPairs>();
  expect_lanes_match_all_groups<Emv>();
  expect_lanes_match_all_groups<Marketfi>();
  expect_lanes_match_all_groups<MarketfiOneSeries>();
}

TEST(CumulativeVolumeLanes, OutputLengthsFollowEachAsset) {
  const Bars b = make_bars(9, 4);
  auto cut = [&](std::size_t n) { return b.slice(0, n); };
  const std::array<Bars, 4> assets{cut(5), cut(2), cut(9), cut(9)};
  std::array<Inputs<2>, 4> cv;
  std::array<Inputs<4>, 4> hlcv;
  for (std::size_t a = 0; a < 4; ++a) {
    cv[a] = {assets[a].close, assets[a].volume};
    hlcv[a] = {assets[a].high, assets[a].low, assets[a].close, assets[a].volume};
  }
  auto obv = ia::obv::indicator_by_assets<4>(cv, {});
  ASSERT_TRUE(obv);
  auto vwap = ia::vwap::indicator_by_assets<4>(hlcv, {}, kSelect);
  ASSERT_TRUE(vwap);
  const std::array<std::size_t, 4> n{5, 2, 9, 9};
  for (std::size_t a = 0; a < 4; ++a) {
    EXPECT_EQ(obv->outputs[a][0].size(), n[a] - 1);
    EXPECT_EQ(obv->states[a].prev_close, assets[a].close.back());
    EXPECT_EQ(vwap->outputs[a][0].size(), n[a]);
    EXPECT_EQ(vwap->outputs[a][1].size(), n[a]);
  }
  auto unselected = ia::vwap::indicator_by_assets<4>(hlcv, {});
  ASSERT_TRUE(unselected);
  for (std::size_t a = 0; a < 4; ++a) EXPECT_TRUE(unselected->outputs[a][1].empty());
}

// ---------------------------------------------------------------------------
// On-balance volume

TEST(OnBalanceVolume, WorkedValuesAndUnchangedBars) {
  auto r = indicators::obv::indicator({Vec{10, 11, 11, 9}, Vec{100, 200, 300, 400}});
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{200, 200, -200});
  EXPECT_EQ(json::to_json(r->state), R"({"obv":-200.0,"prev_close":9.0})");

  auto two = indicators::obv::indicator({Vec{10, 11}, Vec{100, 200}});
  ASSERT_TRUE(two);
  auto more = two->state.batch_indicator({Vec{12}, Vec{50}});
  ASSERT_TRUE(more);
  expect_same((*more)[0], Vec{250});

  // A NaN close leaves its bar and the next one; so does an equal close, and
  // neither lets the volume in (a NaN volume there changes nothing).
  struct Case {
    Vec close, volume, want;
  };
  for (const Case& c : {Case{{10, NaN, 12, 13}, {1, 2, 3, 4}, {0, 0, 4}}, Case{{5, 5, 5}, {1, NaN, 3}, {0, 0}},
                        Case{{5, 4}, {1, 7}, {-7}}, Case{{5, 6, 4}, {1, NaN, 3}, {NaN, NaN}},
                        Case{{5, 6, 6}, {1, Inf, 3}, {Inf, Inf}}}) {
    auto x = indicators::obv::indicator({c.close, c.volume});
    ASSERT_TRUE(x);
    expect_same(x->outputs[0], c.want);
  }
  // The total starts at +0.0 and an unchanged bar adds nothing to it.
  auto flat = indicators::obv::indicator({Vec{3, 3}, Vec{1, 1}});
  ASSERT_TRUE(flat);
  EXPECT_FALSE(std::signbit(flat->outputs[0][0]));
  // A restored total of −0.0 stays −0.0 on an unchanged bar, as when nothing
  // is added.
  auto restored = json::from_json<indicators::obv::IndicatorState>(R"({"obv":-0.0,"prev_close":5})");
  ASSERT_TRUE(restored);
  auto same = restored->batch_indicator({Vec{5}, Vec{9}});
  ASSERT_TRUE(same);
  EXPECT_TRUE(std::signbit((*same)[0][0]) && (*same)[0][0] == 0.0);
}

// ---------------------------------------------------------------------------
// Negative and positive volume indices

TEST(VolumeIndices, RatioFirstGivesTheLargerOfTwoAdjacentDoubles) {
  const double ratio_first = 1000.0 * (9.0 / 11.0), product_first = (1000.0 * 9.0) / 11.0;
  ASSERT_GT(ratio_first, product_first);
  ASSERT_EQ(std::nextafter(product_first, Inf), ratio_first);
  auto nvi = indicators::nvi::indicator({Vec{11, 9}, Vec{100, 50}});
  auto pvi = indicators::pvi::indicator({Vec{11, 9}, Vec{50, 100}});
  auto nvi_still = indicators::nvi::indicator({Vec{11, 9}, Vec{50, 100}});
  ASSERT_TRUE(nvi && pvi && nvi_still);
  expect_same(nvi->outputs[0], Vec{ratio_first});
  expect_same(pvi->outputs[0], Vec{ratio_first});
  expect_same(nvi_still->outputs[0], Vec{1000.0});

  // The same double in whichever lane and group the asset runs.
  const Vec c{11, 9}, v{100, 50}, flat{1, 1};
  std::array<Inputs<2>, 16> assets;
  for (std::size_t a = 0; a < 16; ++a) assets[a] = a % 3 ? Inputs<2>{c, v} : Inputs<2>{c, flat};
  auto lanes = ia::nvi::indicator_by_assets<16>(assets, {});
  ASSERT_TRUE(lanes);
  for (std::size_t a = 0; a < 16; ++a) expect_same(lanes->outputs[a][0], Vec{a % 3 ? ratio_first : 1000.0});
}

TEST(VolumeIndices, WorkedSeriesStreamingAndUnguardedZeroClose) {
  const Vec close{10, 12, 9, 9.5}, volume{100, 90, 95, 95};
  auto nvi = indicators::nvi::indicator({close, volume});
  auto pvi = indicators::pvi::indicator({close, volume});
  ASSERT_TRUE(nvi && pvi);
  expect_same(nvi->outputs[0], Vec{1200, 1200, 1200});
  expect_same(pvi->outputs[0], Vec{1000, 750, 750});
  EXPECT_EQ(json::to_json(nvi->state), R"({"nvi":1200.0,"close":9.5,"volume":95.0})");
  EXPECT_EQ(json::to_json(pvi->state), R"({"pvi":750.0,"close":9.5,"volume":95.0})");

  auto head = indicators::nvi::indicator({Vec{10, 12}, Vec{100, 90}});
  ASSERT_TRUE(head);
  auto rest = head->state.batch_indicator({Vec{9, 9.5}, Vec{95, 95}});
  ASSERT_TRUE(rest);
  expect_same((*rest)[0], Vec{1200, 1200});
  EXPECT_EQ(json::to_json(head->state), json::to_json(nvi->state));

  // A zero previous close on a moving bar: the IEEE result is carried on;
  // the state saves the infinity beyond every double, reads it back, and
  // the restored state continues like the original.
  auto inf = indicators::nvi::indicator({Vec{0, 5, 6}, Vec{10, 5, 5}});
  ASSERT_TRUE(inf);
  expect_same(inf->outputs[0], Vec{Inf, Inf});
  EXPECT_EQ(json::to_json(inf->state), R"({"nvi":1e999,"close":6.0,"volume":5.0})");
  auto inf_back = json::from_json<indicators::nvi::IndicatorState>(json::to_json(inf->state));
  ASSERT_TRUE(inf_back) << inf_back.error().message;
  EXPECT_EQ(json::to_json(*inf_back), json::to_json(inf->state));
  auto inf_more = inf->state.batch_indicator({Vec{7, 6}, Vec{4, 3}});
  auto back_more = inf_back->batch_indicator({Vec{7, 6}, Vec{4, 3}});
  ASSERT_TRUE(inf_more && back_more);
  expect_same(*back_more, *inf_more);
  EXPECT_EQ(json::to_json(*inf_back), json::to_json(inf->state));
  auto nan = indicators::pvi::indicator({Vec{0, 0}, Vec{1, 2}});
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->outputs[0][0]));
  // A NaN volume leaves its bar and the next one.
  auto skip = indicators::nvi::indicator({Vec{10, 20, 30, 15}, Vec{5, NaN, 1, 0}});
  ASSERT_TRUE(skip);
  expect_same(skip->outputs[0], Vec{1000, 1000, 500});
}

TEST(VolumeIndices, SavedTextsOfTheTwins) {
  using N = indicators::nvi::IndicatorState;
  using P = indicators::pvi::IndicatorState;
  auto n = json::from_json<N>(R"({"volume":3,"close":2,"nvi":1,"x":{"a":[1]}})");
  ASSERT_TRUE(n);
  EXPECT_EQ(json::to_json(*n), R"({"nvi":1.0,"close":2.0,"volume":3.0})");
  auto p = json::from_json<P>("[1,2,3]");
  ASSERT_TRUE(p);
  EXPECT_EQ(json::to_json(*p), R"({"pvi":1.0,"close":2.0,"volume":3.0})");
  EXPECT_EQ(read_error<N>(R"({"nvi":1})"), "missing field `close` at line 1 column 9");
  EXPECT_EQ(read_error<N>("{}"), "missing field `nvi` at line 1 column 2");
  EXPECT_EQ(read_error<N>("[1,2]").rfind("invalid length 2, expected struct IndicatorState with 3 elements", 0), 0u);
  EXPECT_EQ(read_error<N>("[1,2,3,4]").rfind("trailing characters", 0), 0u);
  // One twin's text does not restore the other.
  EXPECT_EQ(read_error<N>(json::to_json(*p)).rfind("missing field `nvi`", 0), 0u);
}

// ---------------------------------------------------------------------------
// Volume-weighted average price

TEST(VolumeWeightedAveragePrice, WorkedBarsWithAZeroVolumeBar) {
  const Vec high{10, 11, 12, 13}, low{8, 9, 10, 11}, close{9, 10, 11, 12}, volume{1, 2, 0, 3};
  auto r = indicators::vwap::indicator({high, low, close, volume}, {}, kSelect);
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{9, 29.0 / 3.0, 29.0 / 3.0, 65.0 / 6.0});
  expect_same(r->outputs[1], Vec{9, 10, 11, 12});
  EXPECT_EQ(json::to_json(r->state), R"({"pv_sum":65.0,"vol_sum":6.0})");

  auto head = indicators::vwap::indicator({Vec{10, 11}, Vec{8, 9}, Vec{9, 10}, Vec{1, 2}});
  ASSERT_TRUE(head);
  EXPECT_TRUE(head->outputs[1].empty());
  auto rest = head->state.batch_indicator({Vec{12, 13}, Vec{10, 11}, Vec{11, 12}, Vec{0, 3}});
  ASSERT_TRUE(rest);
  expect_same((*rest)[0], Vec{29.0 / 3.0, 65.0 / 6.0});
  EXPECT_EQ(json::to_json(head->state), json::to_json(r->state));
}

TEST(VolumeWeightedAveragePrice, TypicalPriceRoundingAndUnguardedDivision) {
  // (4 + 1 + 2) × 0.3333333333333333 is the double just below 7 / 3.
  auto seven = indicators::vwap::indicator({Vec{4}, Vec{1}, Vec{2}, Vec{1}}, {}, kSelect);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->outputs[1][0], 7.0 * 0.3333333333333333);
  EXPECT_EQ(std::nextafter(7.0 / 3.0, 0.0), seven->outputs[1][0]);
  // High plus low first: 1e16 + 1 rounds back to 1e16 before the close joins.
  auto big = indicators::vwap::indicator({Vec{1e16}, Vec{1}, Vec{1}, Vec{1}}, {}, kSelect);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->outputs[1][0], 1e16 * 0.3333333333333333);
  // One bar: (tp × v) / v computed as such.
  auto one = indicators::vwap::indicator({Vec{3}, Vec{1}, Vec{2}, Vec{10}});
  ASSERT_TRUE(one);
  expect_same(one->outputs[0], Vec{2.0});
  EXPECT_EQ(json::to_json(one->state), R"({"pv_sum":20.0,"vol_sum":10.0})");

  struct Case {
    Vec volume, want;
  };
  const Vec h{11, 12, 13}, l{9, 10, 11}, c{10, 11, 12};  // typical prices 10, 11, 12
  for (const Case& x : {Case{{0, 0, 2}, {NaN, NaN, 12}},          // 0 / 0 while no volume
                        Case{{1, -1, 0}, {10, -Inf, -Inf}},       // volumes cancel: (10 − 11) / 0
                        Case{{1, NaN, 1}, {10, NaN, NaN}}}) {     // a NaN stays in the sums
    auto r = indicators::vwap::indicator({h, l, c, x.volume});
    ASSERT_TRUE(r);
    expect_same(r->outputs[0], x.want);
  }
}

TEST(VolumeWeightedAveragePrice, OnlyTheFirstFlagSelectsTheTypicalPrice) {
  const Vec x{1, 2};
  struct Case {
    std::vector<char> flags;
    bool present, selected;
  };
  for (const Case& c : {Case{{}, false, false}, Case{{}, true, false}, Case{{0}, true, false},
                        Case{{1, 0}, true, true}, Case{{0, 1}, true, false}}) {
    std::array<bool, 2> f{};
    for (std::size_t i = 0; i < c.flags.size(); ++i) f[i] = c.flags[i] != 0;
    const OptionalOutputs flags =
        c.present ? OptionalOutputs(std::span<const bool>(f.data(), c.flags.size())) : std::nullopt;
    auto r = indicators::vwap::indicator({x, x, x, x}, {}, flags);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outputs[1].size(), c.selected ? 2u : 0u);
  }
}

// ---------------------------------------------------------------------------
// Williams accumulation/distribution

TEST(WilliamsAccumulationDistribution, TermsOfRisingFallingAndUnchangedBars) {
  struct Case {
    double prev, high, low, close, want;
  };
  for (const Case& c : {
           Case{10, 13, 11, 12, 2},    // rising, low above the previous close: close − previous close
           Case{10, 13, 8, 12, 4},     // rising, low below it: close − low
           Case{10, 9, 7, 8, -2},      // falling, high below the previous close: close − previous close
           Case{10, 12, 7, 8, -4},     // falling, high above it: close − high
           Case{10, 12, 7, 10, 0},     // unchanged: +0.0
           Case{10, 13, NaN, 12, 2},   // NaN low on a rising bar: close − previous close
           Case{10, NaN, 7, 8, -2},    // NaN high on a falling bar: likewise
           Case{10, NaN, 8, 12, 4},    // NaN high on a rising bar changes nothing
           Case{10, 12, NaN, 8, -4},   // NaN low on a falling bar changes nothing
           Case{10, 12, 8, NaN, 0},    // NaN close: +0.0
           Case{NaN, 12, 8, 11, 0},    // NaN previous close: +0.0
       }) {
    SCOPED_TRACE(::testing::Message() << c.prev << " " << c.high << " " << c.low << " " << c.close);
    auto r = indicators::wad::indicator({Vec{0, c.high}, Vec{0, c.low}, Vec{c.prev, c.close}});
    ASSERT_TRUE(r);
    expect_same(r->outputs[0], Vec{c.want});
    EXPECT_FALSE(std::signbit(r->outputs[0][0]) && r->outputs[0][0] == 0.0);
  }
  // A NaN close adds nothing at its bar and at the next; then the sum goes on.
  auto r = indicators::wad::indicator({Vec{0, 11, 12, 14, 15}, Vec{0, 9, 10, 12, 13}, Vec{10, NaN, 11, 13, 12}});
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{0, 0, 2, -1});
  EXPECT_EQ(json::to_json(r->state), R"({"prev_close":12.0,"wad":-1.0})");
  auto read = json::from_json<indicators::wad::IndicatorState>(R"({"wad":1,"prev_close":2})");
  ASSERT_TRUE(read);
  EXPECT_EQ(json::to_json(*read), R"({"prev_close":2.0,"wad":1.0})");
  EXPECT_EQ(json::to_json(*json::from_json<indicators::wad::IndicatorState>("[2,1]")), json::to_json(*read));
  EXPECT_EQ(read_error<indicators::wad::IndicatorState>(R"({"prev_close":2})").rfind("missing field `wad`", 0), 0u);
}

// ---------------------------------------------------------------------------
// Ease of movement

TEST(EaseOfMovement, WorkedValueFloorsAndNaN) {
  // Mid-point 9.5, then high 11, low 9, volume 1000: ((0.5 × 10000) × 2) ÷ 1000.
  auto r = indicators::emv::indicator({Vec{10, 11}, Vec{9, 9}, Vec{500, 1000}}, {}, kSelect);
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{10});
  expect_same(r->outputs[1], Vec{9.5, 10});
  EXPECT_EQ(json::to_json(r->state), R"({"prev_medprice":10.0})");

  struct Case {
    double high, low, volume, want;
  };
  const double d = (10000.0 * 0.5) * 2.0;  // distance 0.5, range 2
  // A NaN volume is a missing bar, not one without volume: NaN.
  for (const Case& c : {Case{11, 9, 0, d / EPS}, Case{11, 9, -4, d / EPS}, Case{11, 9, NaN, NaN},
                        Case{11, 9, -Inf, d / EPS}, Case{11, 9, EPS, d / EPS}, Case{11, 9, Inf, 0.0},
                        Case{10, 10, 1, (10000.0 * 0.5) * EPS},       // no range: the epsilon
                        Case{9, 11, 1, (10000.0 * 0.5) * EPS},        // inverted: the epsilon, the sign of the distance
                        Case{NaN, 9, 1, NaN}}) {
    SCOPED_TRACE(::testing::Message() << c.high << " " << c.low << " " << c.volume);
    auto x = indicators::emv::indicator({Vec{10, c.high}, Vec{9, c.low}, Vec{1, c.volume}});
    ASSERT_TRUE(x);
    expect_same(x->outputs[0], Vec{c.want});
  }
  // A NaN high spoils its bar and the next (its mid-point is the next's previous).
  auto nan = indicators::emv::indicator({Vec{10, NaN, 11, 12}, Vec{9, 9, 10, 11}, Vec{1, 1, 1, 1}});
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->outputs[0][0]) && std::isnan(nan->outputs[0][1]));
  EXPECT_FALSE(std::isnan(nan->outputs[0][2]));
}

// The loops take two bars per vector step; every length, odd and even, and
// every split gives what the step restated bar by bar on doubles gives.
TEST(EaseOfMovement, TwoBarStepsEqualTheStepBarByBar) {
  const Bars b = awkward_bars(37, 12);
  for (std::size_t n = 2; n <= 37; ++n) {
    const Bars x = b.slice(0, n);
    auto r = indicators::emv::indicator({x.high, x.low, x.volume}, {}, kSelect);
    ASSERT_TRUE(r);
    Vec want, mids{(x.high[0] + x.low[0]) * 0.5};
    for (std::size_t i = 1; i < n; ++i) {
      const double mid = (x.high[i] + x.low[i]) * 0.5, range = x.high[i] - x.low[i];
      const double r2 = range <= EPS ? EPS : range, v = x.volume[i] <= EPS ? EPS : x.volume[i];
      want.push_back((((mid - mids.back()) * 10000.0) * r2) / v);
      mids.push_back(mid);
    }
    expect_same(r->outputs[0], want, "n=" + std::to_string(n));
    expect_same(r->outputs[1], mids, "n=" + std::to_string(n));
  }
  auto read = json::from_json<indicators::emv::IndicatorState>(R"({"prev_medprice":1,"other":[1,2]})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->prev_medprice, 1.0);
  EXPECT_EQ(json::from_json<indicators::emv::IndicatorState>("[3.5]")->prev_medprice, 3.5);
  EXPECT_EQ(read_error<indicators::emv::IndicatorState>("[]").rfind(
                "invalid length 0, expected struct IndicatorState with 1 element", 0),
            0u);
  EXPECT_EQ(read_error<indicators::emv::IndicatorState>(R"({"prev_medprice":true})").rfind("invalid type: boolean", 0),
            0u);
}

// ---------------------------------------------------------------------------
// Market facilitation index

TEST(MarketFacilitationIndex, FloorOfTheVolumeAndIEEERanges) {
  struct Case {
    double high, low, volume, want;
  };
  for (const Case& c : {Case{10, 8, 100, 0.02}, Case{8, 10, 100, -0.02},
                        Case{10, 8, 0.0, 9007199254740992.0}, Case{10, 8, -0.0, 9007199254740992.0},
                        Case{10, 8, -5, 9007199254740992.0}, Case{10, 8, NaN, NaN},  // NaN: a missing volume
                        Case{10, 8, -Inf, 9007199254740992.0}, Case{10, 8, EPS, 9007199254740992.0},
                        Case{10, 10, 0, 0.0}, Case{10, 8, Inf, 0.0}, Case{8, 10, Inf, -0.0},
                        Case{NaN, 8, 1, NaN}, Case{Inf, 8, 1, Inf}}) {
    SCOPED_TRACE(::testing::Message() << c.high << " " << c.low << " " << c.volume);
    auto r = indicators::marketfi::indicator({Vec{c.high}, Vec{c.low}, Vec{c.volume}});
    ASSERT_TRUE(r);
    expect_same(r->outputs[0], Vec{c.want});
  }
  // NaN spoils only its own bar; the state is null before and after streaming.
  auto r = indicators::marketfi::indicator({Vec{10, NaN, 10}, Vec{8, 8, 8}, Vec{1, 1, 1}});
  ASSERT_TRUE(r);
  expect_same(r->outputs[0], Vec{2, NaN, 2});
  ASSERT_TRUE(r->state.batch_indicator({Vec{3}, Vec{1}, Vec{2}}));
  EXPECT_EQ(json::to_json(r->state), "null");
  using S = indicators::marketfi::IndicatorState;
  EXPECT_TRUE(json::from_json<S>(" \tnull\n"));
  EXPECT_EQ(read_error<S>("nil").rfind("expected ident", 0), 0u);
  EXPECT_EQ(read_error<S>("{}").rfind("invalid type: map, expected unit struct IndicatorState", 0), 0u);
  EXPECT_EQ(read_error<S>("").rfind("EOF while parsing a value", 0), 0u);
}

}  // namespace test_cumulative_volume
