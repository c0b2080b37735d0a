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

// No option value is checked in Python: the core refuses af at or below 0
// and af at or above max_af. min_data is 2 whatever the options; the batch
// forms run the one-series calculation once per lane, and simd_by_assets
// takes all three arguments.
const Descriptor kDescriptor = glue::descriptor<metadata::psar, Core>({
    .wording = Wording::B,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) -> std::uint64_t { return ::orvik::indicators::psar::min_data(); },
    .by_assets_flags_required = true,
});

int register_psar_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::psar
