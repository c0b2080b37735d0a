// Python submodule `mass`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/mass.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(mass)

namespace orvik::python::indicators::mass {

namespace core = ::orvik::indicators::mass;
using namespace binding;

ORVIK_PY_CORE(mass, 2, 1);

// No option check in Python: a period below 1 comes back from the core as
// InvalidOptions. min_data reads the first option only and answers p + 16
// modulo 2^64 (a saturated period answers 15); no option is an orderly
// ValueError.
const Descriptor kDescriptor = glue::descriptor<metadata::mass, Core>({
    .wording = Wording::B,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_by_assets =
        "Calculate MASS for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs for MASS calculation\n"
        "- options: Vector of options for MASS calculation\n"
        "- optional_outputs: Optional list of booleans for additional outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of MASS results for each asset\n"
        "  - states: Vector of MassState objects for continuing calculations\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.",
});

int register_mass_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::mass
