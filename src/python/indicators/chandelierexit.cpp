// Python submodule `chandelierexit`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/chandelierexit.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(chandelierexit)
ORVIK_EXTREME_ROWS_FORMS(chandelierexit)

namespace orvik::python::indicators::chandelierexit {

using namespace binding;

// Both batch forms take their extremes as rows, which costs a fraction of
// the lanes' own trackers (extreme_rows_forms.hpp).
struct Core {
  ORVIK_PY_CORE_BODY(chandelierexit, 3, 2)
  ORVIK_PY_CORE_BY_ASSETS_AS(chandelierexit, indicator_by_assets_extreme_rows)
  ORVIK_PY_CORE_BY_OPTIONS_AS(chandelierexit, indicator_by_options_extreme_rows)
};

// The record names the second option "step"; the option message of
// `indicator` calls it the multiplier.
// Written so that NaN fails both tests; a huge period passes here and is
// NotEnoughData in the core.
const char* invalid_options(std::span<const double> options) {
  return options[0] >= 1.0 && options[1] > 0.0 ? nullptr : "Invalid options: period >= 1, multiplier > 0";
}

// min_data counts the options and answers the period's count plus one,
// exactly, past the largest count too; the step is not read.
const Descriptor kDescriptor = glue::descriptor<metadata::chandelierexit, Core>({
    .wording = Wording::A,
    .label = "ChandelierExit",
    .calc_error = "ChandelierExit calculation error: {}",
    .check_options = invalid_options,
    .min_data_form = MinDataForm::Counted,
    .min_data_reads = 1,
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 1,
    .doc_indicator = "A period below 1 or a step not above 0 (NaN in either included) is refused with\n"
                     "ValueError \"Invalid options: period >= 1, multiplier > 0\": the message calls the step\n"
                     "the multiplier.",
    .class_doc = "Chandelier Exit State wrapper for Python",
    .get_info_text = "Chandelier Exit State - internal state for Chandelier Exit",
    .repr_text = "ChandelierExitState(internal)",
});

int register_chandelierexit_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::chandelierexit
