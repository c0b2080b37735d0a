#include "indicators/fisher.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/fisher_simd.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"

ORVIK_EXTREME_ROWS_ASSETS_FORM(fisher)

namespace orvik::indicators::simd_indicators::by_asset::fisher {

namespace core = indicators::fisher;

// Every lane under the call's period: the windows of mids in one lock-step
// buffer, each rescanned only on the bar its extreme leaves (single values
// up to period 14, blocks of 8 from 15).
struct FisherDriver {
  std::uint64_t period;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    using fisher_simd::assets::SimdState;
    const auto bars = [&]<std::size_t W>() {
      window_lanes::drive<SimdState<K>, 2, 2>(in, out, states, false, [](SimdState<K>& s, const auto& x) {
        return s.template step<W>(x[fisher_simd::kHigh], x[fisher_simd::kLow]);
      });
    };
    if (fisher_simd::assets::MinMaxBuffer::scan_width(period) == 1) bars.template operator()<1>();
    else bars.template operator()<8>();
  }
};

namespace {

// What both frames share: each asset's two checks in turn (high against
// the period, low against high), then the period (NaN and periods below 1
// count as 0 until then); the lines; the seed.
struct Lines {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 2;
  using IndicatorState = core::IndicatorState;
  using Settings = std::uint64_t;  // the period

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<2, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_valid(assets, p); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
  static frames::Layout<2> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs) {
    const std::size_t cells = length - p + 1;
    return {.warm_up = p, .lookback = 0, .lengths = {cells, cells}, .seeded = 1};
  }
  static core::State seeded(Settings p, const indicator_types::Inputs<2>& in, const frames::Lines<2>& lines) {
    return core::State::init_state(in[0], in[1], p, lines[0], lines[1]);
  }
};

// The lanes' own trackers: each lane is its one-series State.
struct Frame : Lines {
  using LaneState = core::State;
  static LaneState seed(Settings p, const indicator_types::Inputs<2>& in, const frames::Lines<2>& lines) {
    return seeded(p, in, lines);
  }
  static FisherDriver driver(Settings p, indicator_types::OptionalOutputs) { return {p}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<2>&, LaneState&& lane) {
    return {std::move(lane), p};
  }
};

// The extremes as rows of extreme_rows.hpp; the call's period, which every
// lane's window carries as its capacity.
struct RowsDriver {
  static constexpr bool by_pairs = true;
  std::uint64_t period;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<fisher_simd::LaneState, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    fma_chain::flattened([&] { fisher_simd::run(in, out, states, [this](std::size_t) { return period; }); });
  }
};

struct RowsFrame : Lines {
  using LaneState = fisher_simd::LaneState;
  static LaneState seed(Settings p, const indicator_types::Inputs<2>& in, const frames::Lines<2>& lines) {
    return fisher_simd::lane(seeded(p, in, lines));
  }
  static RowsDriver driver(Settings p, indicator_types::OptionalOutputs) { return {p}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<2>&, LaneState&& lane) {
    return {fisher_simd::state(std::move(lane)), p};
  }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

ORVIK_DEFINE_EXTREME_ROWS_BY_ASSETS(core, RowsFrame)

}  // namespace orvik::indicators::simd_indicators::by_asset::fisher
