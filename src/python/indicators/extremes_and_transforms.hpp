#pragma once
// The descriptor shapes shared by the submodules of the rolling extremes
// (max, min), the price transforms and pivotpoint: all use the second message
// wording, check no option value in Python, and have no state-class extras
// or descriptive docstrings beyond simd_by_assets.
#include <cstdint>
#include <span>

#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/price_transform.hpp"
#include "indicators/simd_indicators/by_asset/price_transform.hpp"

namespace orvik::python::indicators::extremes_and_transforms {

using namespace binding;

// The second wording over `Core`, the row `Row` of the indicator table, and
// LABEL as NAME in the messages.
template <const TableRow& Row, class Core>
Descriptor second_wording(const char* label) {
  Descriptor d = glue::descriptor<Row, Core>({});
  d.wording = Wording::B;
  d.label = label;
  return d;
}

// The core entry points of a price transform (indicators::<name>::Member).
template <class Member>
struct TransformCore {
  using State = ::orvik::indicators::price_transform::IndicatorState<Member>;
  static constexpr std::size_t kInputs = Member::kInputs;
  static constexpr std::size_t kOptions = 0;
  static auto indicator(const auto&... a) { return ::orvik::indicators::price_transform::indicator<Member>(a...); }
  template <std::size_t N>
  static auto by_assets(const auto&... a) {
    return ::orvik::indicators::simd_indicators::by_asset::price_transform::indicator_by_assets<Member, N>(a...);
  }
};

// No options; one bar is enough whatever the options list holds; one
// calculation per asset.
template <const TableRow& Row, class Member>
Descriptor price_transform(const char* label, const char* doc_by_assets) {
  Descriptor d = second_wording<Row, TransformCore<Member>>(label);
  d.min_data_form = MinDataForm::Constant;
  d.min_data = [](std::span<const double>) -> std::uint64_t { return 1; };
  d.doc_by_assets = doc_by_assets;
  return d;
}

// One option, the period, which is also min_data (unchecked, further options
// ignored, an empty list refused). Lanes where the Core has frames.
template <const TableRow& Row, class Core>
Descriptor period_indicator(const char* label, const char* doc_by_assets = nullptr) {
  Descriptor d = second_wording<Row, Core>(label);
  d.min_data_form = MinDataForm::Reading;
  d.min_data_reads = 1;
  d.min_data = [](std::span<const double> o) { return common::to_count(o[0]); };
  d.doc_by_assets = doc_by_assets;
  return d;
}

}  // namespace orvik::python::indicators::extremes_and_transforms
