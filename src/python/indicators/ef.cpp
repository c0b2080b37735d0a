// Python submodule `ef`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/ef.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the `ef` calculation with a period check made in Python and a bar-count rule written out
// here instead of taken from the core.
ORVIK_BATCH_FORMS(ef)

namespace orvik::python::indicators::ef {

using namespace binding;

ORVIK_PY_CORE(ef, 1, 1);

// NaN is refused here too, before the array is looked at.
const char* period_not_at_least_one(std::span<const double> options) {
  // Reads the first option without a size test, so the list must hold a value by the time this
  // runs.
  return common::valid_period(options[0]) ? nullptr : "Invalid options: period >= 1";
}

// The extra bar is kept apart in min_data_plus so that it is added without wrapping: a period of
// 10 asks for 10 + 1 = 11 bars.
const Descriptor kDescriptor = glue::labelled<metadata::ef, Core>({
    .label = "Ef",
    .check_options = period_not_at_least_one,
    .min_data = [](std::span<const double> o) { return common::to_count(o[0]); },
    .min_data_plus = 1,
    .class_doc = "Efficiency Ratio State wrapper for Python",
});

int register_ef_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ef
