#pragma once
// The descriptor shape shared by the window difference submodules that use
// the second message wording (mom, rocr, cmo, dpo, qstick): no option value
// is checked in Python, min_data reads the period (further options ignored,
// an empty list refused) and applies the core's rule, and both batch forms exist.
#include "indicators/extremes_and_transforms.hpp"

namespace orvik::python::indicators::window_difference {

using namespace binding;

template <class Core, auto MinData>
Descriptor second_wording(const extremes_and_transforms::Names& n, const char* doc_by_assets) {
  Descriptor d = extremes_and_transforms::second_wording<Core>(n);
  d.min_data_form = MinDataForm::Reading;
  d.min_data_reads = 1;
  d.min_data = glue::min_data_of_period<MinData>;
  d.by_assets = glue::by_assets<Core>;
  d.by_options = glue::by_options<Core>;
  d.doc_by_assets = doc_by_assets;
  return d;
}

}  // namespace orvik::python::indicators::window_difference
