#include "indicators/emv.hpp"

#include <span>
#include <vector>

#include "common.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::emv {

namespace {

using numeric::Lanes;
using numeric::v2d;

// out[i] = the value of bar i of the spans, whose previous mid-point is
// `prev` for the first bar and bar i − 1's after it; mids[i] = bar i's
// mid-point when `mids` is not null. Returns the last bar's mid-point.
//
// Two bars per step: each bar's arithmetic depends on the bars alone, the
// previous mid-point of a pair's first bar being the preceding pair's second
// mid-point, so every lane performs the scalar step and gives its bits.
double run(std::span<const double> high, std::span<const double> low, std::span<const double> volume, double prev,
           double* out, double* mids) {
  const std::size_t n = high.size();
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const Lanes<2> h = Lanes<2>::load(&high[i]), l = Lanes<2>::load(&low[i]), v = Lanes<2>::load(&volume[i]);
    const Lanes<2> mid = mid_point(h, l);
    Lanes<2> before;
    before.p[0] = v2d{prev, mid.p[0][0]};
    step(mid, before, h, l, v).store(out + i);
    if (mids) mid.store(mids + i);
    prev = mid.p[0][1];
  }
  if (i < n) {
    const double mid = mid_point(high[i], low[i]);
    out[i] = step(mid, prev, high[i], low[i], volume[i]);
    if (mids) mids[i] = mid;
    prev = mid;
  }
  return prev;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs flags) {
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), kMinData); !ok)
    return types::fail(ok.error());
  const auto& [high, low, volume] = inputs;
  const std::size_t n = high.size();
  indicator_types::Line out(n - 1), mids(indicator_types::selected(flags, 0) ? n : 0);
  const double seed = mid_point(high[0], low[0]);
  if (!mids.empty()) mids[0] = seed;
  indicator_types::Calculation<IndicatorState> result;
  result.state.prev_medprice = run(high.subspan(1), low.subspan(1), volume.subspan(1), seed, out.data(),
                                   mids.empty() ? nullptr : mids.data() + 1);
  result.outputs.push_back(std::move(out));
  result.outputs.push_back(std::move(mids));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Line out(m), mids(indicator_types::selected(flags, 0) ? m : 0);
  prev_medprice = run(inputs[0], inputs[1], inputs[2], prev_medprice, out.data(), mids.empty() ? nullptr : mids.data());
  indicator_types::Outputs outputs;
  outputs.reserve(2);
  outputs.push_back(std::move(out));
  outputs.push_back(std::move(mids));
  return outputs;
}

}  // namespace orvik::indicators::emv
