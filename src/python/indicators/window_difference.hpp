#pragma once
// The descriptor shape shared by the window difference submodules that use
// the second message wording (mom, rocr, cmo, dpo, qstick): no option value
// is checked in Python, min_data reads the period (further options ignored,
// an empty list refused) and applies the core's rule, and both batch forms exist.
#include "indicators/extremes_and_transforms.hpp"

namespace orvik::python::indicators::window_difference {

using namespace binding;

template <const TableRow& Row, class Core, auto MinData>
Descriptor second_wording(const char* label, const char* doc_by_assets) {
  Descriptor d = extremes_and_transforms::second_wording<Row, Core>(label);
  d.min_data_form = MinDataForm::Reading;
  d.min_data_reads = 1;
  d.min_data = glue::min_data_of_period<MinData>;
  d.doc_by_assets = doc_by_assets;
  return d;
}

}  // namespace orvik::python::indicators::window_difference
