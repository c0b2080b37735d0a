// Python submodule `psar`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/psar.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(psar)

namespace orvik::python::indicators::psar {

using namespace binding;

ORVIK_PY_CORE(psar, 2, 2);

// No option value is checked in Python: every form's core refuses an af at
// or below 0, at or above max_af or NaN, and a NaN max_af
// (psar::valid_options). min_data is 2 whatever the options, refused ones
// included; the batch forms run their lanes through the batch engine
// (psar_simd.hpp), and simd_by_assets takes all three arguments.
const Descriptor kDescriptor = glue::descriptor<metadata::psar, Core>({
    .wording = Wording::B,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) -> std::uint64_t { return ::orvik::indicators::psar::min_data(); },
    .by_assets_flags_required = true,
});

int register_psar_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::psar
