// Python submodule `highpass`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/highpass.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the `highpass` calculation, with one input array and one period, and leaves the refusal of
// a bad period to the core.
ORVIK_BATCH_FORMS(highpass)

namespace orvik::python::indicators::highpass {

namespace core = ::orvik::indicators::highpass;
using namespace binding;

ORVIK_PY_CORE(highpass, 1, 1);

// n + 1, wrapping: a period counted at the largest count answers 0.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(common::to_count(options[0])); }

// No min_data_plus is set because the core's min_data already includes the extra bar: a period of
// 10 answers 11. Setting it as well would count that bar twice.
const Descriptor kDescriptor = glue::descriptor<metadata::highpass, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = min_data,
});

int register_highpass_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::highpass
