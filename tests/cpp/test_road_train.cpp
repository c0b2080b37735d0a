// The batch engine: the scheduler's runs, groupings and windows, and the SMA
// frames built on it, lane for lane against the one-series calculation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/sma.hpp"
#include "test_support.hpp"

ORVIK_BATCH_FORMS(sma)

// Several test files are compiled as one unit: each keeps its names in a
// namespace of its own.
namespace test_road_train {

namespace {

namespace rt = orvik::indicators::simd_indicators::road_train;
using orvik::test::expect_identical;
using orvik::test::identical_bits;

// A lane state that knows where its series live, so that a recording driver
// can report window bounds as offsets into them.
struct Probe {
  int id = -1;
  const double* in_base = nullptr;
  const double* out_base = nullptr;
  std::uint64_t bars = 0;  // bars the kernels advanced this lane by
};

struct Param {
  int id;
};

struct LaneSeen {
  int id;
  std::size_t in_lo, in_len;  // input window, as offsets into the lane's series
  std::size_t out_lo, out_len;
  std::size_t second_len;     // window of output line 1 (0 when absent or empty)
  const Param* param;
  bool operator==(const LaneSeen&) const = default;
};

struct RunSeen {
  std::uint64_t first_bar;  // clock at the start of the run
  std::uint64_t bars;       // run length
  std::vector<std::vector<int>> groups;  // lane ids, group by group
};

struct YardLane {
  std::size_t length;
  std::uint64_t input_pos;
  std::uint64_t lookback = 0;
  std::size_t lead = 0;               // d: output line 0 is this much shorter
  bool second_line = false;           // an optional output line beside line 0
  bool second_selected = true;
};

// Owns the series and outputs that the assets view.
// N lanes on a mover sized for Cap (the frames size every mover for 16).
// P = rt::NoParams makes them asset lanes, which carry no params.
template <std::size_t N, std::size_t Cap = N, class P = Param>
struct Yard {
  static constexpr bool kOptions = std::is_same_v<P, Param>;
  std::vector<std::vector<double>> ins, outs, seconds;
  std::vector<Param> params;
  rt::PrimeMover<Probe, P, Cap> mover{N};

  explicit Yard(const std::array<YardLane, N>& yard_lanes) {
    ins.resize(N);
    outs.resize(N);
    seconds.resize(N);
    params.resize(N);
    for (std::size_t i = 0; i < N; ++i) {
      const YardLane& s = yard_lanes[i];
      ins[i].assign(s.length, double(i));
      outs[i].assign(s.length - s.input_pos - s.lead, 0.0);
      if (s.second_line && s.second_selected) seconds[i].assign(outs[i].size(), 0.0);
      params[i] = Param{int(i)};
    }
    for (std::size_t i = 0; i < N; ++i) {
      const YardLane& s = yard_lanes[i];
      const P* param = nullptr;
      if constexpr (kOptions) param = &params[i];
      rt::Asset<Probe, P> a{
          .inputs = {ins[i], ins[i]},  // two series: both must be cut alike
          .outputs = {outs[i]},
          .state = Probe{int(i), ins[i].data(), outs[i].data(), 0},
          .index = i,
          .start = 0,
          .lookback = s.lookback,
          .input_pos = s.input_pos,
          .output_pos = 0,
          .params = param,
      };
      if (s.second_line) a.outputs.push_back(seconds[i]);
      mover.add_asset(std::move(a));
    }
  }
};

template <std::size_t N>
LaneSeen seen(const rt::Trailer<Probe, Param, N>& g, std::size_t lane) {
  const Probe& p = *g.states[lane];
  const auto& in = g.inputs[lane];
  const auto& out = g.outputs[lane];
  // Both input series of a lane view the same vector, so they must be cut alike.
  EXPECT_EQ(in[1].data(), in[0].data());
  EXPECT_EQ(in[1].size(), in[0].size());
  return LaneSeen{p.id,
                  std::size_t(in[0].data() - p.in_base),
                  in[0].size(),
                  std::size_t(out[0].data() - p.out_base),
                  out[0].size(),
                  out.size() > 1 ? out[1].size() : 0,
                  g.params[lane]};
}

// Every run up to the end, as the clock and the groups' lane ids.
template <std::size_t N>
std::vector<RunSeen> runs_of(rt::PrimeMover<Probe, Param, N>& mover, std::vector<LaneSeen>* lanes = nullptr) {
  std::vector<RunSeen> runs;
  for (;;) {
    const std::uint64_t before = mover.position();
    const auto run = mover.next();
    if (run.empty()) break;
    RunSeen r{before, mover.position() - before, {}};
    for (const auto& g : run) {
      std::vector<int> ids;
      for (std::size_t lane = 0; lane < g.lanes; ++lane) {
        ids.push_back(g.states[lane]->id);
        if (lanes) lanes->push_back(seen(g, lane));
      }
      r.groups.push_back(ids);
    }
    runs.push_back(r);
  }
  return runs;
}

void expect_runs(const std::vector<RunSeen>& got, const std::vector<RunSeen>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first_bar, want[i].first_bar) << "run " << i;
    EXPECT_EQ(got[i].bars, want[i].bars) << "run " << i;
    EXPECT_EQ(got[i].groups, want[i].groups) << "run " << i;
  }
}

// Records what each kernel is handed and advances the lanes' probes.
struct Recorder {
  struct Call {
    std::size_t k;
    std::vector<int> ids;
    std::vector<const Param*> params;
  };
  std::vector<Call>* calls;

  template <std::size_t K>
  void next_run(rt::LaneInputs<K> inputs, rt::LaneOutputs<K> outputs, rt::LaneStates<Probe, K> states,
                rt::LaneParams<Param, K> params) const {
    Call c{K, {}, {}};
    for (std::size_t j = 0; j < K; ++j) {
      // Lookback is 0 in the drive tests, so input and output windows match.
      EXPECT_EQ(inputs[j][0].size(), outputs[j][0].size());
      EXPECT_EQ(inputs[j][0].size(), inputs[0][0].size()) << "lanes of a group share the run";
      for (double& cell : outputs[j][0]) cell = 1.0;
      states[j]->bars += inputs[j][0].size();
      c.ids.push_back(states[j]->id);
      c.params.push_back(params[j]);
    }
    calls->push_back(c);
  }
};

TEST(PrimeMover, GroupsAreTheLargestPowerOfTwoThatFits) {
  // Lanes started, largest group allowed (N) -> group sizes in order.
  struct Case {
    std::size_t started, n;
    std::vector<std::size_t> sizes;
  };
  const std::vector<Case> cases = {
      {16, 16, {16}}, {15, 16, {8, 4, 2, 1}}, {13, 16, {8, 4, 1}}, {6, 16, {4, 2}}, {6, 8, {4, 2}},
      {8, 8, {8}},    {3, 4, {2, 1}},         {4, 4, {4}},         {2, 2, {2}},    {1, 2, {1}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> sizes;
    for (std::size_t left = c.started; left > 0;) {
      const std::size_t k = c.n == 16   ? rt::PrimeMover<double, rt::NoParams, 16>::group_size(left)
                            : c.n == 8  ? rt::PrimeMover<double, rt::NoParams, 8>::group_size(left)
                            : c.n == 4  ? rt::PrimeMover<double, rt::NoParams, 4>::group_size(left)
                                        : rt::PrimeMover<double, rt::NoParams, 2>::group_size(left);
      sizes.push_back(k);
      left -= k;
    }
    EXPECT_EQ(sizes, c.sizes) << c.started << " started of " << c.n;
  }
}

TEST(PrimeMover, ThirteenStartedOfSixteenRunAsEightFourOne) {
  // Thirteen lanes start at bar 5 (ties keep the caller's order), three at 20.
  std::array<YardLane, 16> yard_lanes;
  for (std::size_t i = 0; i < 16; ++i) yard_lanes[i] = YardLane{40, i < 13 ? 5u : 20u};
  // Give the late lanes the front places so the sort has something to move.
  std::swap(yard_lanes[0], yard_lanes[13]);
  std::swap(yard_lanes[1], yard_lanes[14]);
  Yard<16> y(yard_lanes);
  // After the swaps lanes 0, 1 and 15 start at 20, lanes 2..14 at 5.
  expect_runs(runs_of(y.mover), {
                                    {5, 15, {{2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13}, {14}}},
                                    {20, 20, {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 1, 15}}},
                                });
}

TEST(PrimeMover, SixStartedOfEightRunAsFourTwo) {
  std::array<YardLane, 8> yard_lanes;
  for (std::size_t i = 0; i < 8; ++i) yard_lanes[i] = YardLane{30, (i == 2 || i == 5) ? 12u : 3u};
  Yard<8> y(yard_lanes);
  expect_runs(runs_of(y.mover), {
                                    {3, 9, {{0, 1, 3, 4}, {6, 7}}},
                                    {12, 18, {{0, 1, 3, 4, 6, 7, 2, 5}}},
                                });
}

TEST(PrimeMover, OptionSetsWithWarmUpsTenFiveFiveTwenty) {
  // One series of 100 bars under four option sets (lookback = warm-up).
  Yard<4> y({YardLane{100, 10, 10}, YardLane{100, 5, 5}, YardLane{100, 5, 5}, YardLane{100, 20, 20}});
  std::vector<LaneSeen> lanes;
  expect_runs(runs_of(y.mover, &lanes), {
                                            {5, 5, {{1, 2}}},
                                            {10, 10, {{1, 2}, {0}}},
                                            {20, 80, {{1, 2, 0, 3}}},
                                        });
  // Each lane's input window holds its lookback then the run; its outputs continue.
  const std::vector<LaneSeen> want = {
      {1, 0, 10, 0, 5, 0, &y.params[1]},    {2, 0, 10, 0, 5, 0, &y.params[2]},
      {1, 5, 15, 5, 10, 0, &y.params[1]},   {2, 5, 15, 5, 10, 0, &y.params[2]},
      {0, 0, 20, 0, 10, 0, &y.params[0]},   {1, 15, 85, 15, 80, 0, &y.params[1]},
      {2, 15, 85, 15, 80, 0, &y.params[2]}, {0, 10, 90, 10, 80, 0, &y.params[0]},
      {3, 0, 100, 0, 80, 0, &y.params[3]},
  };
  EXPECT_EQ(lanes, want);
}

TEST(PrimeMover, DriveReturnsStatesInCallersOrder) {
  Yard<4> y({YardLane{100, 10}, YardLane{100, 5}, YardLane{100, 5}, YardLane{100, 20}});
  std::vector<Recorder::Call> calls;
  const std::vector<Probe> states = std::move(y.mover).drive(Recorder{&calls});
  ASSERT_EQ(states.size(), 4u);
  const std::uint64_t bars[] = {90, 95, 95, 80};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(states[i].id, i);
    EXPECT_EQ(states[i].bars, bars[i]) << "every bar after the warm-up, once";
  }
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].k, 2u);
  EXPECT_EQ(calls[0].ids, (std::vector<int>{1, 2}));
  EXPECT_EQ(calls[1].k, 2u);
  EXPECT_EQ(calls[2].k, 1u);
  EXPECT_EQ(calls[2].ids, (std::vector<int>{0}));
  EXPECT_EQ(calls[3].k, 4u);
  EXPECT_EQ(calls[3].ids, (std::vector<int>{1, 2, 0, 3}));
  EXPECT_EQ(calls[3].params, (std::vector<const Param*>{&y.params[1], &y.params[2], &y.params[0], &y.params[3]}));
  for (std::size_t i = 0; i < 4; ++i)
    for (double cell : y.outs[i]) EXPECT_EQ(cell, 1.0) << "every output cell written";
}

// Asset lanes read series of their own: the mover hands a group of 8 or 16
// to the kernel four lanes at a time, in the group's order, and no asset
// kernel for more than four lanes is ever compiled.
struct AssetRecorder {
  std::vector<std::vector<int>>* calls;
  template <std::size_t K>
  void next_run(rt::LaneInputs<K> inputs, rt::LaneOutputs<K>, rt::LaneStates<Probe, K> states,
                rt::LaneParams<rt::NoParams, K> params) const {
    static_assert(K <= 4, "an asset kernel wider than four lanes");
    std::vector<int> ids;
    for (std::size_t j = 0; j < K; ++j) {
      EXPECT_EQ(params[j], nullptr);
      states[j]->bars += inputs[j][0].size();
      ids.push_back(states[j]->id);
    }
    calls->push_back(ids);
  }
};

TEST(PrimeMover, AssetGroupsOfEightAndSixteenGoFourLanesAtATime) {
  // As in ThirteenStartedOfSixteenRunAsEightFourOne: lanes 0, 1 and 15
  // start at bar 20, the others at 5.
  std::array<YardLane, 16> yard_lanes;
  for (std::size_t i = 0; i < 16; ++i) yard_lanes[i] = YardLane{40, i < 13 ? 5u : 20u};
  std::swap(yard_lanes[0], yard_lanes[13]);
  std::swap(yard_lanes[1], yard_lanes[14]);
  Yard<16, 16, rt::NoParams> y(yard_lanes);
  std::vector<std::vector<int>> calls;
  const std::vector<Probe> states = std::move(y.mover).drive(AssetRecorder{&calls});
  const std::vector<std::vector<int>> want = {
      {2, 3, 4, 5},    {6, 7, 8, 9},    {10, 11, 12, 13}, {14},  // the group of eight in two
      {2, 3, 4, 5},    {6, 7, 8, 9},    {10, 11, 12, 13}, {14, 0, 1, 15},
  };
  EXPECT_EQ(calls, want);
  ASSERT_EQ(states.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(states[i].bars, i == 0 || i == 1 || i == 15 ? 20u : 35u) << i;
}

TEST(PrimeMover, LanesOnALargerMoverRunTheSameBars) {
  const std::array<YardLane, 4> yard_lanes{YardLane{100, 10}, YardLane{100, 5}, YardLane{100, 5}, YardLane{100, 20}};
  Yard<4> plain(yard_lanes);
  Yard<4, 16> wide(yard_lanes);
  std::vector<Recorder::Call> plain_calls, wide_calls;
  const auto a = std::move(plain.mover).drive(Recorder{&plain_calls});
  const auto b = std::move(wide.mover).drive(Recorder{&wide_calls});
  ASSERT_EQ(b.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b[i].id, a[i].id);
    EXPECT_EQ(b[i].bars, a[i].bars);
  }
  ASSERT_EQ(wide_calls.size(), plain_calls.size());
  for (std::size_t i = 0; i < plain_calls.size(); ++i) {
    EXPECT_EQ(wide_calls[i].k, plain_calls[i].k);
    EXPECT_EQ(wide_calls[i].ids, plain_calls[i].ids);
  }
}

// Records each call's lanes as `seen` gives them; Pairs: a driver that
// walks pairs on its own.
template <bool Pairs>
struct SeenRecorder {
  static constexpr bool by_pairs = Pairs;
  std::vector<std::vector<LaneSeen>>* calls;
  template <std::size_t K>
  void next_run(rt::LaneInputs<K> inputs, rt::LaneOutputs<K> outputs, rt::LaneStates<Probe, K> states,
                rt::LaneParams<Param, K> params) const {
    static_assert(!Pairs || K <= 2, "a kernel by pairs handed more than a pair");
    std::vector<LaneSeen> lanes;
    for (std::size_t j = 0; j < K; ++j) {
      Probe& p = *states[j];
      lanes.push_back({p.id, std::size_t(inputs[j][0].data() - p.in_base), inputs[j][0].size(),
                       std::size_t(outputs[j][0].data() - p.out_base), outputs[j][0].size(),
                       outputs[j].size() > 1 ? outputs[j][1].size() : 0, params[j]});
      for (double& cell : outputs[j][0]) cell += 1.0;
      p.bars += outputs[j][0].size();
    }
    calls->push_back(lanes);
  }
};

// Each lane's windows over its calls taken together (first bar and cell,
// last bar and cell, cells of line 1), and the cells of line 0 it was
// handed (which overlap nowhere where their sum is the line's length).
struct Span {
  std::size_t in_lo = ~std::size_t{0}, in_hi = 0, out_lo = ~std::size_t{0}, out_hi = 0, second = 0, cells = 0;
  void add(const LaneSeen& l) {
    in_lo = std::min(in_lo, l.in_lo);
    in_hi = std::max(in_hi, l.in_lo + l.in_len);
    out_lo = std::min(out_lo, l.out_lo);
    out_hi = std::max(out_hi, l.out_lo + l.out_len);
    second += l.second_len;
    cells += l.out_len;
  }
  bool operator==(const Span&) const = default;
};

// The calls a drive makes (each call's lane ids), and each lane's windows
// over them those its runs cut one after another.
template <bool Pairs, std::size_t N>
void expect_calls(const std::array<YardLane, N>& yard_lanes, const std::vector<std::vector<int>>& want) {
  Yard<N, 16> runs(yard_lanes), pairs(yard_lanes);
  std::vector<LaneSeen> cut;
  runs_of(runs.mover, &cut);
  std::vector<std::vector<LaneSeen>> calls;
  const std::vector<Probe> states = std::move(pairs.mover).drive(SeenRecorder<Pairs>{&calls});
  std::vector<std::vector<int>> ids;
  std::array<Span, N> by_runs{}, by_pairs{};
  for (const LaneSeen& l : cut) by_runs[std::size_t(l.id)].add(l);
  for (const std::vector<LaneSeen>& call : calls) {
    ids.emplace_back();
    for (const LaneSeen& l : call) {
      ids.back().push_back(l.id);
      EXPECT_EQ(l.param, &pairs.params[std::size_t(l.id)]) << "lane " << l.id;
      by_pairs[std::size_t(l.id)].add(l);
    }
  }
  EXPECT_EQ(ids, want);
  ASSERT_EQ(states.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(states[i].id, int(i));
    EXPECT_TRUE(by_pairs[i] == by_runs[i]) << "lane " << i << ": the windows its runs cut, no bar twice";
    for (double cell : pairs.outs[i]) EXPECT_EQ(cell, 1.0) << "lane " << i << ": every cell written once";
  }
}

TEST(PrimeMover, DriversByPairsTakeEachPairOnceAfterItsFirstLaneAlone) {
  // Lanes 2m and 2m + 1 in the order of their starts are a pair; the first
  // goes alone until the second starts, then both over every bar left.
  expect_calls<true, 4>({YardLane{100, 10, 10}, YardLane{100, 5, 5}, YardLane{100, 5, 5}, YardLane{100, 20, 20}},
                  {{1, 2}, {0}, {0, 3}});
  // Every start the same: the pairs alone.
  expect_calls<true, 4>({YardLane{50, 5}, YardLane{50, 5}, YardLane{50, 5}, YardLane{50, 5}}, {{0, 1}, {2, 3}});
  // A lane left over goes alone over all its bars; one starting at the end
  // takes no part.
  expect_calls<true, 4>({YardLane{40, 9}, YardLane{40, 5}, YardLane{40, 5}, YardLane{20, 20}}, {{1, 2}, {0}});
  // Assets of other lengths, one lane running a value ahead of the clock (its
  // last cut short), and an optional line beside line 0.
  expect_calls<true, 4>({YardLane{100, 10, 11, 1, true}, YardLane{60, 10, 11, 1, true}, YardLane{80, 0, 0, 0, true, false},
                   YardLane{90, 3, 3}},
                  {{0}, {0, 3}, {2}, {2, 1}});
  // Sixteen option sets of periods 7 .. 22, a bar apart: sixteen calls, where
  // the runs made one per start and pair.
  std::array<YardLane, 16> distinct;
  for (std::size_t i = 0; i < 16; ++i) distinct[i] = YardLane{200, 22 - i, 22 - i};
  std::vector<std::vector<int>> want;
  for (int m = 15; m > 0; m -= 2) {
    want.push_back({m});
    want.push_back({m, m - 1});
  }
  expect_calls<true, 16>(distinct, want);
}

// A pair driver whose lanes may also go alone over all their bars at once:
// records each call's lanes as `seen` gives them.
struct WholeRecorder {
  static constexpr bool by_pairs = true;
  static constexpr bool whole_lanes = true;
  std::vector<std::pair<std::size_t, LaneSeen>>* calls;  // K, lane
  template <std::size_t K>
  void next_run(rt::LaneInputs<K> inputs, rt::LaneOutputs<K> outputs, rt::LaneStates<Probe, K> states,
                rt::LaneParams<Param, K> params) const {
    for (std::size_t j = 0; j < K; ++j) {
      const Probe& p = *states[j];
      calls->push_back({K,
                        {p.id, std::size_t(inputs[j][0].data() - p.in_base), inputs[j][0].size(),
                         std::size_t(outputs[j][0].data() - p.out_base), outputs[j][0].size(),
                         outputs[j].size() > 1 ? outputs[j][1].size() : 0, params[j]}});
      for (double& cell : outputs[j][0]) cell = 1.0;
    }
  }
};

TEST(PrimeMover, WholeLanesTakeEachLaneOnceOverTheWindowsItsRunsCut) {
  // Starts 10, 5, 5 and 30 (one lane of another length, one running a value
  // ahead of the clock): every lane once, alone, over the bars its runs
  // would cut one after another.
  const std::array<YardLane, 4> yard_lanes{YardLane{100, 10, 10}, YardLane{100, 5, 5}, YardLane{100, 5, 6, 1},
                                      YardLane{70, 0, 0, 0, true, true}};
  Yard<4, 16> runs(yard_lanes), whole(yard_lanes);
  std::vector<LaneSeen> cut;
  runs_of(runs.mover, &cut);
  std::vector<std::pair<std::size_t, LaneSeen>> calls;
  std::move(whole.mover).drive(WholeRecorder{&calls});
  ASSERT_EQ(calls.size(), 4u);
  for (const auto& [k, lane] : calls) {
    EXPECT_EQ(k, 1u);
    LaneSeen want{lane.id, ~std::size_t{0}, 0, ~std::size_t{0}, 0, 0, &whole.params[std::size_t(lane.id)]};
    std::size_t in_hi = 0, out_hi = 0;
    for (const LaneSeen& c : cut) {
      if (c.id != lane.id) continue;
      want.in_lo = std::min(want.in_lo, c.in_lo);
      want.out_lo = std::min(want.out_lo, c.out_lo);
      in_hi = std::max(in_hi, c.in_lo + c.in_len);
      out_hi = std::max(out_hi, c.out_lo + c.out_len);
      want.second_len += c.second_len;
    }
    want.in_len = in_hi - want.in_lo;
    want.out_len = out_hi - want.out_lo;
    EXPECT_EQ(lane, want) << "lane " << lane.id;
    for (double cell : whole.outs[std::size_t(lane.id)]) EXPECT_EQ(cell, 1.0) << "every output cell written";
  }
  // Lanes that start together go in pairs, as the runs group them.
  Yard<4, 16> together({YardLane{50, 5}, YardLane{50, 5}, YardLane{50, 5}, YardLane{50, 5}});
  calls.clear();
  std::move(together.mover).drive(WholeRecorder{&calls});
  ASSERT_EQ(calls.size(), 4u);
  for (const auto& [k, lane] : calls) EXPECT_EQ(k, 2u);
}

TEST(PrimeMover, LanesAFewBarsApartGoAloneToTheLastStartWhereThatTakesFewerCalls) {
  // Starts 5, 6, 7, 8: the runs would call four times before bar 8, the
  // lanes alone three.
  expect_calls<false, 4>({YardLane{100, 5}, YardLane{100, 6}, YardLane{100, 7}, YardLane{100, 8}},
                         {{0}, {1}, {2}, {0, 1, 2, 3}});
  // Starts 10, 5, 5, 20: three calls either way, so the runs stay.
  expect_calls<false, 4>({YardLane{100, 10}, YardLane{100, 5}, YardLane{100, 5}, YardLane{100, 20}},
                         {{1, 2}, {1, 2}, {0}, {1, 2, 0, 3}});
  // The last start more than kCatchUp bars after the first: the runs stay.
  expect_calls<false, 4>({YardLane{100, 5}, YardLane{100, 6}, YardLane{100, 7}, YardLane{100, 90}},
                         {{0}, {0, 1}, {0, 1}, {2}, {0, 1, 2, 3}});
  // A lane starting at the end takes no part; the others go as the runs go.
  expect_calls<false, 4>({YardLane{40, 5}, YardLane{40, 6}, YardLane{40, 7}, YardLane{40, 40}},
                         {{0}, {0, 1}, {0, 1}, {2}});
  // Sixteen option sets of periods 7 .. 22: fifteen lanes alone, then one
  // group, where the runs made 33 calls.
  std::array<YardLane, 16> distinct;
  std::vector<std::vector<int>> want;
  for (std::size_t i = 0; i < 16; ++i) distinct[i] = YardLane{200, 22 - i};
  for (int m = 15; m > 0; --m) want.push_back({m});
  want.emplace_back();
  for (int m = 15; m >= 0; --m) want.back().push_back(m);
  expect_calls<false, 16>(distinct, want);
}

TEST(PrimeMover, AssetsOfDifferentLengthsAreRightAligned) {
  // Lengths 100 and 60, warm-up 10, lookback 10: starts 10 and 50.
  Yard<2> y({YardLane{100, 10, 10}, YardLane{60, 10, 10}});
  std::vector<LaneSeen> lanes;
  expect_runs(runs_of(y.mover, &lanes), {{10, 40, {{0}}}, {50, 50, {{0, 1}}}});
  const std::vector<LaneSeen> want = {
      {0, 0, 50, 0, 40, 0, &y.params[0]},   // bars 10..49 after 10 values of lookback
      {0, 40, 60, 40, 50, 0, &y.params[0]},  // bars 50..99
      {1, 0, 60, 0, 50, 0, &y.params[1]},    // its bars 10..59
  };
  EXPECT_EQ(lanes, want);
}

TEST(PrimeMover, LaneRunningAheadIsCutInTheLastRun) {
  // lookback = input_pos + 1: the lane runs one value ahead of the clock and
  // its output line 0 is one cell shorter.
  Yard<2> y({YardLane{100, 10, 11, 1}, YardLane{60, 10, 11, 1}});
  std::vector<LaneSeen> lanes;
  expect_runs(runs_of(y.mover, &lanes), {{10, 40, {{0}}}, {50, 50, {{0, 1}}}});
  const std::vector<LaneSeen> want = {
      {0, 0, 51, 0, 40, 0, &y.params[0]},   // 11 + 40 values from value 0
      {0, 40, 60, 40, 49, 0, &y.params[0]},  // cut at L: 11 + 50 - 1 values; 50 - 1 cells
      {1, 0, 60, 0, 49, 0, &y.params[1]},    // first and last at once: cut the same way
  };
  EXPECT_EQ(lanes, want);
  // Each lane's steps (input window less lookback) equal the cells it gets.
  for (const LaneSeen& l : lanes) EXPECT_EQ(l.in_len - 11, l.out_len);
}

TEST(PrimeMover, UnselectedLineGetsEmptyWindowsSelectedLineFollowsLineZero) {
  Yard<2> y({YardLane{50, 10, 10, 0, true, false}, YardLane{30, 5, 5, 0, true, true}});
  std::vector<LaneSeen> lanes;
  runs_of(y.mover, &lanes);
  ASSERT_FALSE(lanes.empty());
  for (const LaneSeen& l : lanes) EXPECT_EQ(l.second_len, l.id == 0 ? 0u : l.out_len) << "lane " << l.id;
}

TEST(PrimeMover, LaneWithNoBarLeftTakesNoPartAndKeepsItsState) {
  // input_pos = L: starts at the end of the time line.
  Yard<2> y({YardLane{40, 5}, YardLane{20, 20}});
  std::vector<Recorder::Call> calls;
  const auto states = std::move(y.mover).drive(Recorder{&calls});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ids, std::vector<int>{0});
  EXPECT_EQ(states[0].bars, 35u);
  EXPECT_EQ(states[1].bars, 0u);
  EXPECT_EQ(states[1].id, 1);
}

TEST(PrimeMover, EndIsReportedAgainAndChangesNothing) {
  Yard<2> y({YardLane{10, 2}, YardLane{10, 2}});
  EXPECT_FALSE(y.mover.next().empty());
  EXPECT_TRUE(y.mover.next().empty());
  const std::uint64_t clock = y.mover.position();
  EXPECT_EQ(clock, 10u);
  EXPECT_TRUE(y.mover.next().empty());
  EXPECT_EQ(y.mover.position(), clock);
  for (const auto& a : y.mover.assets()) {
    EXPECT_EQ(a.input_pos, 10u);
    EXPECT_EQ(a.output_pos, 8u);
  }
}

TEST(PrimeMover, IntoResultsRestoresCallersOrderWithoutRunning) {
  rt::PrimeMover<double, rt::NoParams, 4> mover;
  std::vector<double> s40(40), s10(10), s20(20), s30(30);
  std::vector<double> o(40);
  const std::vector<double>* series[] = {&s40, &s10, &s20, &s30};
  for (std::size_t i = 0; i < 4; ++i) {
    // Later starts for earlier lanes (39, 38, 37, 36), so the sorted order is the reverse.
    mover.add_asset({.inputs = {*series[i]}, .outputs = {std::span(o).first(1 + i)}, .state = double(i) + 0.5,
                     .index = i, .input_pos = series[i]->size() - 1 - i});
  }
  ASSERT_EQ(mover.assets().size(), 4u);
  EXPECT_EQ(mover.assets().front().index, 3u);
  EXPECT_EQ(mover.position(), 36u);
  EXPECT_EQ(std::move(mover).into_results(), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
}

// ---- the frames -----------------------------------------------------------

namespace frames = orvik::indicators::simd_indicators::frames;
namespace sma = orvik::indicators::sma;
using orvik::indicator_types::Inputs;
using orvik::types::IndicatorError;

// A lane whose kernel copies the bar it computes into every selected line,
// so that each output cell shows which bar landed in it.
struct Copier {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 2;
  using LaneState = std::uint64_t;  // bars seen
  using IndicatorState = std::uint64_t;
  struct Settings {
    std::uint64_t warm_up;
    std::int64_t extra;  // line 1 is this much longer than line 0
  };
  struct Kernel {
    std::uint64_t lookback;
    template <std::size_t K>
    void next_run(rt::LaneInputs<K> in, rt::LaneOutputs<K> out, rt::LaneStates<std::uint64_t, K> st,
                  rt::LaneParams<rt::NoParams, K>) const {
      for (std::size_t j = 0; j < K; ++j) {
        const std::size_t run = in[j][0].size() - lookback;
        ASSERT_EQ(out[j][0].size(), run);
        ASSERT_EQ(out[j][1].size(), run) << "line 1's window follows line 0";
        for (std::size_t t = 0; t < run; ++t) out[j][0][t] = out[j][1][t] = in[j][0][lookback + t];
        *st[j] += run;
      }
    }
  };
  template <std::size_t N>
  static orvik::types::Result<Settings> check(const frames::Assets<1, N>&, const std::array<double, 2>& o,
                                              orvik::indicator_types::OptionalOutputs) {
    return Settings{std::uint64_t(o[0]), std::int64_t(o[1])};
  }
  static frames::Layout<2> layout(const Settings& s, std::size_t length, orvik::indicator_types::OptionalOutputs) {
    const std::size_t main = length - s.warm_up;
    return {.warm_up = s.warm_up, .lookback = 1, .lengths = {main, std::size_t(std::int64_t(main) + s.extra)}};
  }
  static std::uint64_t seed(const Settings& s, const Inputs<1>& in, const frames::Lines<2>& lines) {
    // The seeding owns the leading cells of a longer line 1.
    for (std::int64_t c = 0; c < s.extra; ++c) lines[1][std::size_t(c)] = in[0][s.warm_up - std::size_t(s.extra - c)];
    return 0;
  }
  static Kernel driver(const Settings&, orvik::indicator_types::OptionalOutputs) { return {1}; }
  static std::uint64_t state(const Settings&, const Inputs<1>&, std::uint64_t&& bars) { return bars; }
};

TEST(Frames, LinesOfOtherLengthsEndWithTheLastBar) {
  // Asset i holds 100*i + bar; line 1 must hold the bars of its last cells,
  // whether it is longer (seeded cells in front) or shorter (first bars left out).
  std::vector<std::vector<double>> data(4);
  std::array<Inputs<1>, 4> assets;
  for (std::size_t i = 0; i < 4; ++i) {
    data[i].resize(20 + 3 * i);
    for (std::size_t b = 0; b < data[i].size(); ++b) data[i][b] = double(100 * i + b);
    assets[i] = {data[i]};
  }
  for (const std::int64_t extra : {0, 2, -1, -3}) {
    const auto r = frames::by_assets<Copier, 4>(assets, {5.0, double(extra)}, std::nullopt);
    ASSERT_TRUE(r.has_value());
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& main = r->outputs[i][0];
      const auto& second = r->outputs[i][1];
      ASSERT_EQ(main.size(), data[i].size() - 5);
      ASSERT_EQ(std::int64_t(second.size()), std::int64_t(main.size()) + extra) << "extra " << extra;
      for (std::size_t c = 0; c < main.size(); ++c) EXPECT_EQ(main[c], data[i][5 + c]);
      const std::size_t first_bar = data[i].size() - second.size();
      for (std::size_t c = 0; c < second.size(); ++c)
        EXPECT_EQ(second[c], data[i][first_bar + c]) << "extra " << extra << " asset " << i << " cell " << c;
      EXPECT_EQ(r->states[i], main.size());
    }
  }
}

// Series with rounding in every sum: mixed magnitudes and fractions.
std::vector<double> wiggly(std::size_t n, std::uint64_t seed) {
  std::vector<double> x(n);
  std::uint64_t s = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  for (std::size_t i = 0; i < n; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = double(s >> 11) / 9007199254740992.0;
    x[i] = (u - 0.3) * (i % 7 == 0 ? 1e6 : 1.7) + 100.0 / 3.0;
  }
  return x;
}

void expect_same_state(const sma::IndicatorState& got, const sma::IndicatorState& want, const char* what) {
  expect_identical(got.real, want.real, what);
  EXPECT_TRUE(identical_bits(got.multiplier, want.multiplier)) << what;
  EXPECT_TRUE(identical_bits(got.sum, want.sum)) << what;
  EXPECT_EQ(got.period, want.period) << what;
}

template <std::size_t N>
void check_sma_by_assets(double period) {
  std::vector<std::vector<double>> data(N);
  std::array<Inputs<1>, N> assets;
  for (std::size_t i = 0; i < N; ++i) {
    data[i] = wiggly(41 + (i * 37) % 61, i + 1);  // lengths differ, so lanes join at different runs
    assets[i] = {data[i]};
  }
  data[N - 1][20] = std::nan("");  // stays in its own lane
  const auto r = orvik::indicators::simd_indicators::by_asset::sma::indicator_by_assets<N>(assets, {period});
  ASSERT_TRUE(r.has_value()) << "N " << N << " period " << period;
  ASSERT_EQ(r->outputs.size(), N);
  ASSERT_EQ(r->states.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(testing::Message() << "N " << N << " period " << period << " asset " << i);
    const auto one = sma::indicator(assets[i], {period});
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(r->outputs[i].size(), 1u);
    expect_identical(r->outputs[i][0], one->outputs[0], "output");
    expect_same_state(r->states[i], one->state, "state");
  }
}

TEST(SmaByAssets, EveryLaneEqualsTheOneSeriesCalculation) {
  for (const double period : {1.0, 3.7, 5.0, 13.0, 40.0}) {
    check_sma_by_assets<2>(period);
    check_sma_by_assets<4>(period);
    check_sma_by_assets<8>(period);
    check_sma_by_assets<16>(period);
  }
}

template <std::size_t N>
void check_sma_by_options(const std::array<double, N>& periods) {
  const std::vector<double> x = wiggly(90, 7);
  const Inputs<1> in{x};
  std::array<std::array<double, 1>, N> sets;
  for (std::size_t i = 0; i < N; ++i) sets[i] = {periods[i]};
  const auto r = orvik::indicators::simd_indicators::by_option::sma::indicator_by_options<N>(in, sets);
  ASSERT_TRUE(r.has_value()) << "N " << N;
  ASSERT_EQ(r->outputs.size(), N);
  ASSERT_EQ(r->states.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(testing::Message() << "N " << N << " set " << i << " period " << periods[i]);
    const auto one = sma::indicator(in, {periods[i]});
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(r->outputs[i].size(), 1u);
    expect_identical(r->outputs[i][0], one->outputs[0], "output");
    expect_same_state(r->states[i], one->state, "state");
  }
}

TEST(SmaByOptions, EveryLaneEqualsTheOneSeriesCalculation) {
  check_sma_by_options<2>({7, 3});
  check_sma_by_options<4>({10, 5, 5, 20});
  check_sma_by_options<8>({1, 89, 2.9, 2, 30, 30.5, 11, 4});
  check_sma_by_options<16>({16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
  check_sma_by_options<16>({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9.5});
}

TEST(SmaByAssets, LengthsAreCheckedBeforeThePeriod) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const std::vector<double> long_series = wiggly(30, 1), short_series = wiggly(5, 2), empty;
  struct Case {
    const std::vector<double>* second;
    double period;
    IndicatorError want;
  };
  const Case cases[] = {
      {&short_series, 5.0, IndicatorError::NotEnoughData},  // needs period + 1 values
      {&empty, 0.5, IndicatorError::NotEnoughData},         // too short wins over a bad period
      {&short_series, 0.5, IndicatorError::InvalidOptions},  // a period below 1 asks for one value
      {&empty, nan, IndicatorError::NotEnoughData},
      {&long_series, 0.5, IndicatorError::InvalidOptions},
      {&long_series, nan, IndicatorError::InvalidOptions},  // never a period of 0
      {&long_series, 1e20, IndicatorError::NotEnoughData},
      {&long_series, inf, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    const std::array<Inputs<1>, 2> assets{Inputs<1>{long_series}, Inputs<1>{*c.second}};
    const auto r = orvik::indicators::simd_indicators::by_asset::sma::indicator_by_assets<2>(assets, {c.period});
    ASSERT_FALSE(r.has_value()) << "period " << c.period << ", second asset of " << c.second->size();
    EXPECT_EQ(r.error(), c.want) << "period " << c.period << ", second asset of " << c.second->size();
  }
  // Exactly period + 1 values give one output.
  const auto r = orvik::indicators::simd_indicators::by_asset::sma::indicator_by_assets<2>(
      {Inputs<1>{long_series}, Inputs<1>{short_series}}, {4.0});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->outputs[1][0].size(), 1u);
}

TEST(SmaByOptions, SeriesLengthForTheLongestPeriodIsCheckedFirst) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const std::vector<double> x = wiggly(10, 3), empty;
  struct Case {
    const std::vector<double>* series;
    std::array<double, 4> periods;
    IndicatorError want;
  };
  const Case cases[] = {
      {&x, {0.5, 3, 10, 2}, IndicatorError::NotEnoughData},  // long enough for some sets only
      {&x, {3, 9, 0.5, 2}, IndicatorError::InvalidOptions},
      {&x, {3, nan, 9, 2}, IndicatorError::InvalidOptions},
      {&empty, {0.5, 1, 1, 1}, IndicatorError::NotEnoughData},
      {&empty, {nan, nan, nan, nan}, IndicatorError::NotEnoughData},
      {&x, {3, 1e20, 2, 2}, IndicatorError::NotEnoughData},
      {&x, {3, 2, 2, inf}, IndicatorError::NotEnoughData},
  };
  for (const Case& c : cases) {
    std::array<std::array<double, 1>, 4> sets;
    for (std::size_t i = 0; i < 4; ++i) sets[i] = {c.periods[i]};
    const auto r = orvik::indicators::simd_indicators::by_option::sma::indicator_by_options<4>(Inputs<1>{*c.series}, sets);
    ASSERT_FALSE(r.has_value()) << c.periods[0] << " " << c.periods[1] << " " << c.periods[2] << " " << c.periods[3];
    EXPECT_EQ(r.error(), c.want) << c.periods[0] << " " << c.periods[1] << " " << c.periods[2] << " " << c.periods[3];
  }
}

}  // namespace

}  // namespace test_road_train
