#include "indicators/simd_indicators/by_option/hma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/hma_simd/options.hpp"

namespace orvik::indicators::simd_indicators::by_option::hma {

namespace core = indicators::hma;
using types::IndicatorError;

namespace {

// One option set, precomputed once per call with the one-series operations.
struct Params {
  core::Multipliers multipliers;
  std::uint64_t period;   // offset of the newest value in the lane's input window
  std::uint64_t period2;  // period - period2: offset of the value leaving the half window
};

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<Params, K> params) const {
    auto lanes = hma_simd::options::SimdState<K>::make(states);
    // Lookbacks differ from lane to lane; the output window is the run.
    const std::size_t run = outputs[0][0].size();
    std::array<const double*, K> leaving, half, newest;
    std::array<double*, K> out;
    core::Constants<Lanes<K>> c{};
    for (std::size_t k = 0; k < K; ++k) {
      const Params& p = *params[k];
      leaving[k] = inputs[k][0].data();
      half[k] = leaving[k] + (p.period - p.period2);
      newest[k] = leaving[k] + p.period;
      out[k] = outputs[k][0].data();
      const auto lane = core::Constants<double>::from(p.multipliers);
      c.s.set(k, lane.s);
      c.ds.set(k, lane.ds);
      c.divisor1.set(k, lane.divisor1);
      c.weight1.set(k, lane.weight1);
      c.divisor2.set(k, lane.divisor2);
      c.weight2.set(k, lane.weight2);
    }
    auto& ring = lanes.prev_diff;
    const auto push = [&ring](const Lanes<K>& d) {
      Lanes<K> oldest = Lanes<K>::zero();
      for (std::size_t k = 0; k < K; ++k) {
        ring.push(k, d[k]);
        oldest.set(k, ring.vals[k][ring.index[k]]);
      }
      return oldest;
    };
    hma_simd::advance(lanes, run, newest, leaving, half, c, push, out);
    lanes.write_states(states);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = core::State;
  using IndicatorState = core::IndicatorState;
  using Params = hma::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return core::min_data(common::to_count(set[0]));
  }

  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!core::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {core::multipliers(p), p, p >> 1};
  }

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    const std::uint64_t warm_up = p.period + core::sqrt_period(p.period);
    return {.warm_up = warm_up, .lookback = p.period, .lengths = {length - warm_up}};
  }

  static core::State seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return core::State::init_state(in[0], p.period).second;
  }

  static Driver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, core::State&& final) {
    return IndicatorState::make(in[0], std::move(final), p.period, p.period2, p.multipliers);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::hma
