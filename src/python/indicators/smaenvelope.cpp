// Python submodule `smaenvelope`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/smaenvelope.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(smaenvelope)

namespace orvik::python::indicators::smaenvelope {

namespace core = ::orvik::indicators::smaenvelope;
using namespace binding;

ORVIK_PY_CORE(smaenvelope, 1, 2);

// Compared on the doubles: a NaN in either place passes here and reaches the
// core, which refuses it as it refuses any invalid option; a percentage of
// −0.0 fails here.
const char* invalid_options(std::span<const double> options) {
  return options[0] < 1.0 || options[1] <= 0.0 ? "Invalid options: period >= 1, percentage > 0" : nullptr;
}

// min_data counts both options and answers p + 1, wrapping; the percentage is
// not read.
const Descriptor kDescriptor = glue::labelled<metadata::smaenvelope, Core>({
    .label = "SmaEnvelope",
    .check_options = invalid_options,
    .min_data = glue::min_data_of_period<core::min_data>,
    .class_doc = "SMA Envelope State wrapper for Python",
    .get_info_text = "SMA Envelope State - internal state for SMA Envelope",
});

int register_smaenvelope_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::smaenvelope
