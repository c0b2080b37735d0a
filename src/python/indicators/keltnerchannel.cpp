// Python submodule `keltnerchannel`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(keltnerchannel)

namespace orvik::python::indicators::keltnerchannel {

using namespace binding;

ORVIK_PY_CORE(keltnerchannel, 3, 2);

// Written so that NaN fails both tests; a huge period passes here and is
// NotEnoughData in the core.
const char* invalid_options(std::span<const double> options) {
  return options[0] >= 1.0 && options[1] > 0.0 ? nullptr : "Invalid options: period >= 1, step > 0";
}

// min_data counts the options and answers the period's count plus one,
// exactly, past the largest count too; the step is not read.
const Descriptor kDescriptor = glue::labelled<metadata::keltnerchannel, Core>({
    .label = "KeltnerChannel",
    .check_options = invalid_options,
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 1,
    .class_doc = "Keltner Channel State wrapper for Python",
    .get_info_text = "Keltner Channel State - internal state for Keltner Channel",
});

int register_keltnerchannel_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::keltnerchannel
