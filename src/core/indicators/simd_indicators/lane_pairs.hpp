#pragma once
// Walking a lane group one 128-bit pair of lanes at a time. Where the lanes
// never interact, a group of K is advanced pair by pair over the whole run:
// each pass reads two series and writes two per line, which the prefetchers
// follow, where stepping all K lanes bar by bar rebuilds K-wide vectors from
// K scattered loads every bar. A pass builds its vectors from two loads
// (or one, shared by both lanes) and stores them lane by lane.
#include <array>
#include <cstddef>

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::lane_pairs {

using ema_simd::Input;

// Lanes advanced together in one pass of a group of K.
template <std::size_t K>
inline constexpr std::size_t kPass = K == 1 ? 1 : 2;

// Pair `pair` of `v` (lanes 2 pair and 2 pair + 1) as a group of G lanes.
template <std::size_t G, std::size_t K>
Lanes<G> pair_of(const Lanes<K>& v, std::size_t pair) {
  Lanes<G> r;
  r.p[0] = v.p[pair];
  return r;
}

// The first input series and the output lines of G lanes from `first` on.
// Lane j reads its own series (PerLane) or lane 0's (Shared: all option sets
// stand at the same bar of the one series). A line whose window is empty in
// a lane (an unselected line) is not written there.
template <std::size_t G, std::size_t Lines, Input In>
class Pass {
 public:
  template <std::size_t K>
  Pass(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs, std::size_t first) {
    for (std::size_t g = 0; g < G; ++g) {
      in_[g] = inputs[In == Input::Shared ? 0 : first + g][0].data();
      for (std::size_t k = 0; k < Lines; ++k)
        out_[k][g] = outputs[first + g][k].empty() ? nullptr : outputs[first + g][k].data();
    }
  }

  Lanes<G> load(std::size_t t) const {
    Lanes<G> v;
    if constexpr (G == 1) v.p[0] = v2d{in_[0][t], 0.0};
    else if constexpr (In == Input::Shared) v.p[0] = v2d{in_[0][t], in_[0][t]};
    else v.p[0] = v2d{in_[0][t], in_[1][t]};
    return v;
  }

  void store(std::size_t line, std::size_t t, const Lanes<G>& v) const {
    for (std::size_t g = 0; g < G; ++g)
      if (out_[line][g] != nullptr) out_[line][g][t] = v.p[0][g];
  }

 private:
  std::array<const double*, G> in_{};
  std::array<std::array<double*, G>, Lines> out_{};
};

}  // namespace orvik::indicators::simd_indicators::lane_pairs
