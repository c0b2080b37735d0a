#pragma once
// The bar loop of the cycle filters' lane kernels (highpass, supersmoother,
// roofingfilter, cybercycle, hilberttransform). Their steps are recurrences
// in which every bar waits for the bar before through one to three fused
// multiply-adds and does little else, so a lone pair of lanes leaves the
// processor idle for most of each bar: the walk here steps several pairs side
// by side (G lanes over Lanes<G>), their chains overlapping: two pairs fill
// the wait that one leaves, and four would spill the roofing filter's
// record and lose it again. The cyber cycle's and the Hilbert transform's
// records hold their rings and stay a pair.
//
// The walks need the fused multiply-add as an instruction: a call into the
// maths library clobbers every vector register, spilling the pairs' state
// around each one. The baseline level, where it is such a call, steps each
// lane alone over double (the one-series loop): pairs would gain nothing
// around a library call per lane.
//
// As in lane_walk, bars are taken two at a time: one 16-byte load holds two
// bars of a lane, two shuffles turn two lanes' loads into a pair per bar,
// and the same back for the stores.
#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::cycle_walk {

// Lanes stepped together where the fused multiply-add is an instruction.
inline constexpr std::size_t kWidth = 4;

// The lanes stepped together in a group of K, at most `Most`.
template <std::size_t K, std::size_t Most = kWidth>
inline constexpr std::size_t width = std::min(K, Most);

// `pairs` (a kernel's walk over lane pairs) where the fused multiply-add is
// an instruction, `each` (the kernel's lane by lane loop) where it is not.
template <class Pairs, class Each>
inline void pairs_or_each([[maybe_unused]] Pairs&& pairs, [[maybe_unused]] Each&& each) {
  if constexpr (fma_chain::kInstruction) pairs();
  else each();
}

// Lanes first .. first + G − 1 as one value: get(j) is lane j's double.
template <std::size_t G, class Get>
inline Lanes<G> lanes_of(std::size_t first, Get&& get) {
  return Lanes<G>::gather([&](std::size_t g) { return get(first + g); });
}

// The records of lanes[0 .. G − 1] as one record over Lanes<G>, and back: a
// record's fields() ties its members, each a T.
template <std::size_t G, template <class> class R>
R<Lanes<G>> gather(R<double>* const* lanes) {
  R<Lanes<G>> v{};
  auto dst = v.fields();
  for (std::size_t g = 0; g < G; ++g) {
    auto src = lanes[g]->fields();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (std::get<I>(dst).set(g, std::get<I>(src)), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(dst)>>{});
  }
  return v;
}

template <std::size_t G, template <class> class R>
void scatter(R<Lanes<G>>& v, R<double>* const* lanes) {
  auto src = v.fields();
  for (std::size_t g = 0; g < G; ++g) {
    auto dst = lanes[g]->fields();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((std::get<I>(dst) = std::get<I>(src)[g]), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(src)>>{});
  }
}

// Steps `s` over `run` bars of G lanes: lane g reads in[g][t] and writes the
// step's line k to lines[k][g][t] where that pointer is not null (one test
// per run when every line is written). Returns the record after the run.
//   step: (S&, const Lanes<G>&) -> std::array<Lanes<G>, Lines>
// The bar loop takes the record and the pointers by value: behind a reference
// they would live in memory, every store of an output forcing them to be
// reloaded.
template <std::size_t G, std::size_t Lines, class S, class Step>
[[gnu::flatten]] S walk(const S& s, const std::array<const double*, G>& in,
                        const std::array<std::array<double*, G>, Lines>& lines, std::size_t run, Step&& step) {
  constexpr std::size_t P = Lanes<G>::P;
  const auto bars = [run, &step]<bool Every>(S r, const std::array<const double*, G> x,
                                             const std::array<std::array<double*, G>, Lines> out) {
    std::size_t t = 0;
    if constexpr (G >= 2) {
      for (; t + 2 <= run; t += 2) {
        Lanes<G> now, next;
#pragma GCC unroll 4
        for (std::size_t i = 0; i < P; ++i) {
          const v2d a = Lanes<2>::load(x[2 * i] + t).p[0], b = Lanes<2>::load(x[2 * i + 1] + t).p[0];
          now.p[i] = __builtin_shufflevector(a, b, 0, 2);
          next.p[i] = __builtin_shufflevector(a, b, 1, 3);
        }
        const std::array<Lanes<G>, Lines> first = step(r, now);
        const std::array<Lanes<G>, Lines> second = step(r, next);
#pragma GCC unroll 8
        for (std::size_t k = 0; k < Lines; ++k) {
#pragma GCC unroll 4
          for (std::size_t i = 0; i < P; ++i) {
            Lanes<2> even, odd;
            even.p[0] = __builtin_shufflevector(first[k].p[i], second[k].p[i], 0, 2);
            odd.p[0] = __builtin_shufflevector(first[k].p[i], second[k].p[i], 1, 3);
            if (Every || out[k][2 * i] != nullptr) even.store(out[k][2 * i] + t);
            if (Every || out[k][2 * i + 1] != nullptr) odd.store(out[k][2 * i + 1] + t);
          }
        }
      }
    }
    for (; t < run; ++t) {
      const std::array<Lanes<G>, Lines> v = step(r, lanes_of<G>(0, [&](std::size_t g) { return x[g][t]; }));
#pragma GCC unroll 8
      for (std::size_t k = 0; k < Lines; ++k) {
        // Read from a copy with constant indexes: a subscript that is not a
        // constant keeps the vector in memory.
#pragma GCC unroll 4
        for (std::size_t i = 0; i < P; ++i) {
          const v2d p = v[k].p[i];
          if (Every || out[k][2 * i] != nullptr) out[k][2 * i][t] = p[0];
          if constexpr (G >= 2)
            if (Every || out[k][2 * i + 1] != nullptr) out[k][2 * i + 1][t] = p[1];
        }
      }
    }
    return r;
  };
  const bool every = std::ranges::all_of(lines, [](const auto& line) {
    return std::ranges::none_of(line, [](const double* o) { return o == nullptr; });
  });
  return every ? bars.template operator()<true>(s, in, lines) : bars.template operator()<false>(s, in, lines);
}

// Lane j's series (lane 0's when `shared`: every option set stands at the
// same bar of the one series), and its line k or null where it has none.
template <std::size_t G, std::size_t K>
std::array<const double*, G> series_of(road_train::LaneInputs<K> inputs, std::size_t first, bool shared) {
  std::array<const double*, G> x;
  for (std::size_t g = 0; g < G; ++g) x[g] = (shared ? inputs[0] : inputs[first + g])[0].data();
  return x;
}

template <std::size_t G, std::size_t Lines, std::size_t K>
std::array<std::array<double*, G>, Lines> lines_of(road_train::LaneOutputs<K> outputs, std::size_t first) {
  std::array<std::array<double*, G>, Lines> out;
  for (std::size_t k = 0; k < Lines; ++k)
    for (std::size_t g = 0; g < G; ++g)
      out[k][g] = outputs[first + g][k].empty() ? nullptr : outputs[first + g][k].data();
  return out;
}

// One run of a lane group whose lanes are records R<double> (see gather),
// G lanes at a time.
template <std::size_t K, template <class> class R, std::size_t Lines, class Step>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<R<double>, K> states, bool shared, Step&& step) {
  constexpr std::size_t G = width<K>;
  const std::size_t bars = outputs[0][0].size();
  pairs_or_each(
      [&] {
        for (std::size_t j = 0; j < K; j += G) {
          R<Lanes<G>> s = walk<G, Lines>(gather<G, R>(states.data() + j), series_of<G>(inputs, j, shared),
                                         lines_of<G, Lines>(outputs, j), bars, step);
          scatter<G, R>(s, states.data() + j);
        }
      },
      [&] {
        const auto taps = lane_walk::taps_of<K, 1>(inputs, [&](std::size_t, std::size_t, road_train::InList in) {
          return (shared ? inputs[0] : in)[0].data();
        });
        lane_walk::walk_each<K, R>(taps, lane_walk::lines_of<K, Lines>(outputs), states, bars,
                                   [&](auto& s, const auto& x) { return step(s, x[0]); });
      });
}

}  // namespace orvik::indicators::simd_indicators::cycle_walk
