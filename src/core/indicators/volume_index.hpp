#pragma once
// What the negative and positive volume indices (nvi, pvi) share: an index
// that starts at 1000 and follows the close's relative change, but only on
// bars whose volume moved one way against the previous bar's (fell for nvi,
// rose for pvi). The twins differ in that direction and in the name of their
// index field; everything else lives here once.
#include <cstddef>
#include <span>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "types.hpp"

namespace orvik::indicators::volume_index {

inline constexpr double kStart = 1000.0;
inline constexpr std::size_t kMinData = 2;

enum class Moves { OnFallingVolume, OnRisingVolume };

// One bar, shared by the one-series path and the lanes. The comparisons are
// strict and ordered: equal volumes, or a NaN on either side, leave the
// index. The ratio is rounded before it scales the index (x × (c / pc) and
// (x × c) / pc give adjacent doubles for 1000, 9, 11), and a zero previous
// close is not guarded: its IEEE result is carried on. A bar that leaves the
// index scales it by 1.0, which gives it back bit for bit; the factor is
// chosen apart from the index, so that the index's own chain from bar to bar
// is one multiplication.
template <Moves M, class T>
inline T step(T& index, T& prev_close, T& prev_volume, const T& close, const T& volume) {
  using numeric::select;
  const auto moves = [&] {
    if constexpr (M == Moves::OnFallingVolume) return volume < prev_volume;
    else return volume > prev_volume;
  }();
  index = index * select(moves, close / prev_close, numeric::splat<T>(1.0));
  prev_close = close;
  prev_volume = volume;
  return index;
}

// A state record S holds the index (at `Index`), `close` and `volume`. The
// step runs on a one-lane vector, where its select is a mask and a blend: on
// plain doubles it branches, and volumes rise and fall at random.
template <Moves M, auto Index, class S>
void run(S& s, std::span<const double> close, std::span<const double> volume, std::span<double> out) {
  using One = numeric::Lanes<1>;
  One x = One::splat(s.*Index), pc = One::splat(s.close), pv = One::splat(s.volume);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = step<M>(x, pc, pv, One::splat(close[i]), One::splat(volume[i]))[0];
  s.*Index = x[0];
  s.close = pc[0];
  s.volume = pv[0];
}

// Seeded from bar 0 (which gives no output): n bars give n − 1 values.
template <Moves M, auto Index, class S>
types::Result<indicator_types::Calculation<S>> indicator(const indicator_types::Inputs<2>& inputs) {
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), kMinData); !ok)
    return types::fail(ok.error());
  const auto& [close, volume] = inputs;
  indicator_types::Line out(close.size() - 1);
  indicator_types::Calculation<S> result;
  result.state.*Index = kStart;
  result.state.close = close[0];
  result.state.volume = volume[0];
  run<M, Index>(result.state, close.subspan(1), volume.subspan(1), out);
  result.outputs.push_back(std::move(out));
  return result;
}

template <Moves M, auto Index, class S>
types::Result<indicator_types::Outputs> batch(S& s, const indicator_types::Inputs<2>& inputs) {
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  run<M, Index>(s, inputs[0], inputs[1], out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::volume_index
