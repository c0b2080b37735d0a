// The batch engine: the scheduler's runs, groupings and windows, and the SMA
// frames built on it, lane for lane against the one-series calculation.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "indicators/simd_indicators/road_train.hpp"

namespace {

namespace rt = orvik::indicators::simd_indicators::road_train;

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

struct LaneSpec {
  std::size_t length;
  std::uint64_t input_pos;
  std::uint64_t lookback = 0;
  std::size_t lead = 0;               // d: output line 0 is this much shorter
  bool second_line = false;           // an optional output line beside line 0
  bool second_selected = true;
};

// Owns the series and outputs that the assets view.
template <std::size_t N>
struct Yard {
  std::vector<std::vector<double>> ins, outs, seconds;
  std::vector<Param> params;
  rt::PrimeMover<Probe, Param, N> mover;

  explicit Yard(const std::array<LaneSpec, N>& specs) {
    ins.resize(N);
    outs.resize(N);
    seconds.resize(N);
    params.resize(N);
    for (std::size_t i = 0; i < N; ++i) {
      const LaneSpec& s = specs[i];
      ins[i].assign(s.length, double(i));
      outs[i].assign(s.length - s.input_pos - s.lead, 0.0);
      if (s.second_line && s.second_selected) seconds[i].assign(outs[i].size(), 0.0);
      params[i] = Param{int(i)};
    }
    for (std::size_t i = 0; i < N; ++i) {
      const LaneSpec& s = specs[i];
      rt::Asset<Probe, Param> a{
          .inputs = {ins[i], ins[i]},  // two series: both must be cut alike
          .outputs = {outs[i]},
          .state = Probe{int(i), ins[i].data(), outs[i].data(), 0},
          .index = i,
          .start = 0,
          .lookback = s.lookback,
          .input_pos = s.input_pos,
          .output_pos = 0,
          .params = &params[i],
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
  std::array<LaneSpec, 16> specs;
  for (std::size_t i = 0; i < 16; ++i) specs[i] = LaneSpec{40, i < 13 ? 5u : 20u};
  // Give the late lanes the front places so the sort has something to move.
  std::swap(specs[0], specs[13]);
  std::swap(specs[1], specs[14]);
  Yard<16> y(specs);
  // After the swaps lanes 0, 1 and 15 start at 20, lanes 2..14 at 5.
  expect_runs(runs_of(y.mover), {
                                    {5, 15, {{2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13}, {14}}},
                                    {20, 20, {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 1, 15}}},
                                });
}

TEST(PrimeMover, SixStartedOfEightRunAsFourTwo) {
  std::array<LaneSpec, 8> specs;
  for (std::size_t i = 0; i < 8; ++i) specs[i] = LaneSpec{30, (i == 2 || i == 5) ? 12u : 3u};
  Yard<8> y(specs);
  expect_runs(runs_of(y.mover), {
                                    {3, 9, {{0, 1, 3, 4}, {6, 7}}},
                                    {12, 18, {{0, 1, 3, 4, 6, 7, 2, 5}}},
                                });
}

TEST(PrimeMover, OptionSetsWithWarmUpsTenFiveFiveTwenty) {
  // One series of 100 bars under four option sets (lookback = warm-up).
  Yard<4> y({LaneSpec{100, 10, 10}, LaneSpec{100, 5, 5}, LaneSpec{100, 5, 5}, LaneSpec{100, 20, 20}});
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
  Yard<4> y({LaneSpec{100, 10}, LaneSpec{100, 5}, LaneSpec{100, 5}, LaneSpec{100, 20}});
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

TEST(PrimeMover, AssetsOfDifferentLengthsAreRightAligned) {
  // Lengths 100 and 60, warm-up 10, lookback 10: starts 10 and 50.
  Yard<2> y({LaneSpec{100, 10, 10}, LaneSpec{60, 10, 10}});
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
  Yard<2> y({LaneSpec{100, 10, 11, 1}, LaneSpec{60, 10, 11, 1}});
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
  Yard<2> y({LaneSpec{50, 10, 10, 0, true, false}, LaneSpec{30, 5, 5, 0, true, true}});
  std::vector<LaneSeen> lanes;
  runs_of(y.mover, &lanes);
  ASSERT_FALSE(lanes.empty());
  for (const LaneSeen& l : lanes) EXPECT_EQ(l.second_len, l.id == 0 ? 0u : l.out_len) << "lane " << l.id;
}

TEST(PrimeMover, LaneWithNoBarLeftTakesNoPartAndKeepsItsState) {
  // input_pos = L: starts at the end of the time line.
  Yard<2> y({LaneSpec{40, 5}, LaneSpec{20, 20}});
  std::vector<Recorder::Call> calls;
  const auto states = std::move(y.mover).drive(Recorder{&calls});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ids, std::vector<int>{0});
  EXPECT_EQ(states[0].bars, 35u);
  EXPECT_EQ(states[1].bars, 0u);
  EXPECT_EQ(states[1].id, 1);
}

TEST(PrimeMover, EndIsReportedAgainAndChangesNothing) {
  Yard<2> y({LaneSpec{10, 2}, LaneSpec{10, 2}});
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

}  // namespace
