#include "indicators/simd_indicators/by_asset/ema.hpp"

#include <cstddef>
#include <tuple>

#include "indicators/ema.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"
#include "indicators/simd_indicators/simd_state.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ema {

namespace core = indicators::ema;

// The averages of K lanes side by side, as simd_state::seeded seeds them.
template <std::size_t K>
struct Averages {
  Lanes<K> value = Lanes<K>::zero();
  static auto fields(auto& r) { return std::tie(r.value); }
};

template <std::size_t N>
Seeds<N> init_state(std::span<const std::span<const double>, N> series, std::uint64_t period) {
  const core::Multipliers m = core::multipliers(period);
  Averages<N> e;
  // A chain of fused multiply-adds: the instructions wherever the processor
  // has them, not a library call per lane and value.
  fma_chain::flattened([&] {
    e = simd_state::seeded<Averages, N>(series, [&](auto& s, auto group) {
      using L = decltype(s.value);
      s.value = core::warm_up_of(period, L::splat(m.second), L::splat(m.first),
                                 [&](std::uint64_t t) { return simd_state::value_at(group, t); });
    });
  });
  Seeds<N> s{{}, m};
  for (std::size_t i = 0; i < N; ++i) s.values[i] = e.value[i];
  return s;
}

ORVIK_EMA_SEEDS(template, 2)
ORVIK_EMA_SEEDS(template, 4)
ORVIK_EMA_SEEDS(template, 8)
ORVIK_EMA_SEEDS(template, 16)

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<ema_simd::Stage<double>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    ema_simd::run_single<K>(in, out, states);
  }
};

// Every asset's warm-up in one pass, the lanes side by side.
struct Frame : exponential_frames::SingleAssetsFrame<core::IndicatorState, core::multipliers, false, Driver> {
  template <std::size_t N>
  static std::array<LaneState, N> seed_lanes(Settings p, const frames::Assets<1, N>& assets) {
    return lanes_of(p, init_state<N>(frames::series_of(assets), p).values);
  }
};

}  // namespace

using EmaDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::ema
