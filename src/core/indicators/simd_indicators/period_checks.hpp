#pragma once
// The period checks of the batch frames of single-period indicators (cmo,
// dpo). Both frames test lengths before periods: over assets every
// asset's length comes first, over option sets the series' length for the
// longest period. A NaN period is refused like one below 1, never counted as 0.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::period_checks {

// The shortest series `period` accepts: its count plus `extra`, saturating.
inline std::uint64_t min_length(double period, std::uint64_t extra) {
  return common::sat_add(common::to_count(period), extra);
}

inline types::Result<void> valid(double period) {
  if (!common::valid_period(period)) return types::fail(types::IndicatorError::InvalidOptions);
  return {};
}

// Over assets: NotEnoughData at the first asset, in the caller's order, shorter
// than the period's count plus `extra`, then InvalidOptions; else the count.
template <std::size_t I, std::size_t N>
types::Result<std::uint64_t> assets_then_period(const frames::Assets<I, N>& assets, double period,
                                                std::uint64_t extra) {
  if (auto ok = frames::each_long_enough(assets, min_length(period, extra)); !ok) return types::fail(ok.error());
  if (auto ok = valid(period); !ok) return types::fail(ok.error());
  return common::to_count(period);
}

}  // namespace orvik::indicators::simd_indicators::period_checks
