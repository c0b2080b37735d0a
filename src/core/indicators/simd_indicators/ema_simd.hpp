#pragma once
// Lanes of the exponential family: the walk its kernels share (several lane
// pairs at once, see `walk`), the single stage's lane record (ema, wilders,
// elderray) and its kernel, each lane stepped by the core's own step, so
// every lane rounds exactly as the one-series calculation. Also the per-set
// factor pairs the relative-strength and directional frames take.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "indicators/ema.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::ema_simd {

// One option set of the exponential family, precomputed once per call: its
// period count and its factor pair, which becomes the set's `multipliers`.
struct Params {
  std::uint64_t period;
  std::pair<double, double> multipliers;
};

// One exponential stage per lane (EMA, Wilder's smoothing): its value and
// the factor pair of its step, v = fma(v, carry, x * weight).
template <class T>
struct Stage {
  T value{};
  T carry{};
  T weight{};
  auto fields() { return std::tie(value, carry, weight); }
};

// ---- a lane walk for chains of fused multiply-adds -----------------------
//
// Every stage of this family carries its value through one fma a bar, so a
// lane's step waits on the fma's latency whatever else it does. `walk` has
// the lane walk's arguments and steps W lanes at once, W / 2 independent
// pairs whose fmas overlap, two bars per 16-byte load; each lane's record,
// taps and lines are its own, so every lane rounds as the one-series step.
// The pairs pay off where the fused multiply-add is an instruction (the
// x86-64-v3 level); on baseline x86-64 it is a call into the maths library
// per lane, around which every pair is spilled.
//
// Keep W small: W lanes write W times their lines at once, each a stream of
// memory. Two lanes (one pair) suit a step of several stages whose fmas
// overlap within the pair; four a step whose chain one pair would wait on,
// a single stage or macd's signal behind its averages.

namespace detail {

// Q pairs of lanes over the run, two bars a step: one 16-byte load holds a
// lane's two bars, two shuffles make a pair per bar (and back for the
// stores). Each pair keeps its own record over Lanes<2>, so every operation
// stays one instruction on one register.
template <std::size_t Q, template <class> class R, std::size_t Taps, std::size_t Lines, bool Every, class Step>
[[gnu::always_inline]] inline void walk_pairs(std::array<R<Lanes<2>>, Q>& rec,
                                              const std::array<std::array<const double*, 2 * Q>, Taps>& src,
                                              const std::array<std::array<double*, 2 * Q>, Lines>& dst,
                                              std::size_t run, Step& step) {
  using T = Lanes<2>;
  std::array<R<T>, Q> r = rec;
  std::size_t t = 0;
  for (; t + 2 <= run; t += 2) {
#pragma GCC unroll 16
    for (std::size_t q = 0; q < Q; ++q) {
      std::array<T, Taps> now, next;
#pragma GCC unroll 16
      for (std::size_t i = 0; i < Taps; ++i) {
        const v2d a = T::load(src[i][2 * q] + t).p[0], b = T::load(src[i][2 * q + 1] + t).p[0];
        now[i].p[0] = __builtin_shufflevector(a, b, 0, 2);
        next[i].p[0] = __builtin_shufflevector(a, b, 1, 3);
      }
      const std::array<T, Lines> first = step(r[q], now);
      const std::array<T, Lines> second = step(r[q], next);
#pragma GCC unroll 16
      for (std::size_t k = 0; k < Lines; ++k) {
        T lane0, lane1;
        lane0.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 0, 2);
        lane1.p[0] = __builtin_shufflevector(first[k].p[0], second[k].p[0], 1, 3);
        if (Every || dst[k][2 * q] != nullptr) lane0.store(dst[k][2 * q] + t);
        if (Every || dst[k][2 * q + 1] != nullptr) lane1.store(dst[k][2 * q + 1] + t);
      }
    }
  }
  for (; t < run; ++t) {
#pragma GCC unroll 16
    for (std::size_t q = 0; q < Q; ++q) {
      std::array<T, Taps> x;
#pragma GCC unroll 16
      for (std::size_t i = 0; i < Taps; ++i) x[i].p[0] = v2d{src[i][2 * q][t], src[i][2 * q + 1][t]};
      const std::array<T, Lines> v = step(r[q], x);
#pragma GCC unroll 16
      for (std::size_t k = 0; k < Lines; ++k)
#pragma GCC unroll 2
        for (std::size_t g = 0; g < 2; ++g)
          if (Every || dst[k][2 * q + g] != nullptr) dst[k][2 * q + g][t] = v[k].p[0][g];
    }
  }
  rec = r;
}

}  // namespace detail

template <std::size_t W, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void walk(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
          std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  if constexpr (K == 1) {
    // A lone lane: the pair walk's single-lane form.
    fma_chain::flattened([&] { lane_walk::walk<K, R>(taps, lines, states, run, step); });
  } else {
    constexpr std::size_t G = std::min(K, W), Q = G / 2;
    fma_chain::flattened([&] {
      for (std::size_t j = 0; j < K; j += G) {
        std::array<R<Lanes<2>>, Q> r;
        for (std::size_t q = 0; q < Q; ++q) r[q] = lane_walk::gather<2, R>(states.data() + j + 2 * q);
        std::array<std::array<const double*, G>, Taps> src;
        std::array<std::array<double*, G>, Lines> dst;
        bool every = true;
        for (std::size_t g = 0; g < G; ++g) {
          for (std::size_t i = 0; i < Taps; ++i) src[i][g] = taps[j + g][i];
          for (std::size_t k = 0; k < Lines; ++k) {
            dst[k][g] = lines[j + g][k];
            every = every && dst[k][g] != nullptr;
          }
        }
        if (every) detail::walk_pairs<Q, R, Taps, Lines, true>(r, src, dst, run, step);
        else detail::walk_pairs<Q, R, Taps, Lines, false>(r, src, dst, run, step);
        for (std::size_t q = 0; q < Q; ++q) lane_walk::scatter<2, R>(r[q], states.data() + j + 2 * q);
      }
    });
  }
}

// `walk` over the lines a call selected (main_lines::choose): where no lane
// writes a line past the first Main, the step's other lines cost nothing.
template <std::size_t Main, std::size_t W, std::size_t K, template <class> class R, std::size_t Taps,
          std::size_t Lines, class Step>
void walk_main(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
               std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  main_lines::choose<Main>(lines, step, [&](const auto& selected, auto&& selected_step) {
    ema_simd::walk<W, K, R>(taps, selected, states, run, selected_step);
  });
}

// One run of a group of single stages, the one-series step on every lane:
// a bar is one fma per lane, so four lanes are stepped at once.
template <std::size_t K>
void run_single(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<Stage<double>, K> states) {
  const auto taps = lane_walk::taps_of<K, 1>(inputs, [](std::size_t, std::size_t, road_train::InList in) {
    return in[0].data();
  });
  walk<4, K, Stage>(taps, lane_walk::lines_of<K, 1>(outputs), states, lane_walk::run_of<K>(outputs),
                    [](auto& s, const auto& x) {
                      s.value = ema::smooth(s.value, s.carry, x[0], s.weight);
                      return std::array{s.value};
                    });
}

}  // namespace orvik::indicators::simd_indicators::ema_simd
