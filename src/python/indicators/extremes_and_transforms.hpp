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
inline Descriptor transform_shape(Descriptor d, const char* doc_by_assets) {
  d.min_data_form = MinDataForm::Constant;
  d.min_data = [](std::span<const double>) -> std::uint64_t { return 1; };
  d.doc_by_assets = doc_by_assets;
  return d;
}

template <const TableRow& Row, class Member>
Descriptor price_transform(const char* label, const char* doc_by_assets) {
  return transform_shape(second_wording<Row, TransformCore<Member>>(label), doc_by_assets);
}

// One option, the period, which is also min_data (unchecked, further options
// ignored, an empty list refused). Lanes where the Core has frames.
inline Descriptor period_shape(Descriptor d, const char* doc_by_assets) {
  d.min_data_form = MinDataForm::Reading;
  d.min_data_reads = 1;
  d.min_data = [](std::span<const double> o) { return common::to_count(o[0]); };
  d.doc_by_assets = doc_by_assets;
  return d;
}

template <const TableRow& Row, class Core>
Descriptor period_indicator(const char* label, const char* doc_by_assets = nullptr) {
  return period_shape(second_wording<Row, Core>(label), doc_by_assets);
}

// The same shapes for descriptors that spell out their names and record
// (glue::spelled_out); their Cores say with kLanes whether they have frames.
struct Names {
  const char* name;
  const char* class_name;
  const char* label;
  const IndicatorInfo* info;
};

template <class Core>
Descriptor second_wording(const Names& n) {
  Descriptor d = glue::spelled_out<Core>(n.name, n.class_name, n.info);
  d.wording = Wording::B;
  d.label = n.label;
  return d;
}

template <class Member>
Descriptor price_transform(const Names& n, const char* doc_by_assets) {
  Descriptor d = second_wording<TransformCore<Member>>(n);
  d.by_assets = glue::by_assets<TransformCore<Member>>;
  return transform_shape(d, doc_by_assets);
}

template <class Core>
Descriptor period_indicator(const Names& n, const char* doc_by_assets = nullptr) {
  Descriptor d = second_wording<Core>(n);
  if constexpr (!Core::kLanes) {
    return period_shape(d, nullptr);
  } else {
    d.by_assets = glue::by_assets<Core>;
    d.by_options = glue::by_options<Core>;
    return period_shape(d, doc_by_assets);
  }
}

}  // namespace orvik::python::indicators::extremes_and_transforms
