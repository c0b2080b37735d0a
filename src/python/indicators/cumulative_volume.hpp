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

template <std::uint64_t MinData>
Descriptor shape(Descriptor d, const char* doc_by_assets) {
  d.wording = Wording::B;
  d.min_data_form = MinDataForm::Constant;
  d.min_data = [](std::span<const double>) -> std::uint64_t { return MinData; };
  d.doc_by_assets = doc_by_assets;
  return d;
}

template <const TableRow& Row, class Core, std::uint64_t MinData>
Descriptor descriptor(const char* doc_by_assets = nullptr) {
  return shape<MinData>(glue::descriptor<Row, Core>({}), doc_by_assets);
}

// The same for a descriptor that spells out its names and record.
template <class Core, std::uint64_t MinData>
Descriptor descriptor(const char* name, const char* class_name, const IndicatorInfo* info,
                      const char* doc_by_assets = nullptr) {
  Descriptor d = glue::spelled_out<Core>(name, class_name, info);
  d.n_options = 0;
  d.by_assets = glue::by_assets<Core>;
  return shape<MinData>(d, doc_by_assets);
}

}  // namespace orvik::python::indicators::cumulative_volume
