#pragma once
// The descriptor shape shared by the cumulative volume measures (obv, nvi,
// pvi, vwap, wad, emv, marketfi): the second message wording, no options (so
// `indicator` and `simd_by_assets` refuse any with "Expected 0 options, got
// {}" after counting the inputs), a constant min_data that reads nothing of
// its list, no simd_by_options, and state classes with the three methods only.
#include <cstdint>
#include <span>

#include "binding/descriptor.hpp"
#include "binding/glue.hpp"

namespace orvik::python::indicators::cumulative_volume {

using namespace binding;

template <class Core, std::uint64_t MinData>
Descriptor descriptor(const TableRow& row, const char* doc_by_assets = nullptr) {
  Descriptor d = from_table(row, {});
  d.wording = Wording::B;
  d.min_data_form = MinDataForm::Constant;
  d.min_data = [](std::span<const double>) -> std::uint64_t { return MinData; };
  d.indicator = glue::indicator<Core>;
  d.by_assets = glue::by_assets<Core>;
  d.ops = glue::state_ops<typename Core::State, Core::kInputs>();
  d.doc_by_assets = doc_by_assets;
  return d;
}

}  // namespace orvik::python::indicators::cumulative_volume
