// Python submodule `msw`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/msw.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(msw)

namespace orvik::python::indicators::msw {

namespace core = ::orvik::indicators::msw;
using namespace binding;

ORVIK_PY_CORE(msw, 1, 1);

// P + 1, wrapping: a period counted at the largest count answers 0.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(common::to_count(options[0])); }

const Descriptor kDescriptor = glue::descriptor<metadata::msw, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = min_data,
    .by_assets_flags_required = true,
});

int register_msw_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::msw
