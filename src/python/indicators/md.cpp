// Python submodule `md`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/md.hpp"
#include "indicators/simd_indicators/by_asset/md.hpp"
#include "indicators/simd_indicators/by_option/md.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::md {

namespace core = ::orvik::indicators::md;
using namespace binding;

ORVIK_PY_CORE(md, 1, 1);

// The second wording: no option check here, the core refuses the period.
// min_data reads the first option and wraps p + 1; an empty list is refused.
const Descriptor kDescriptor = from_table(metadata::md, {
    .wording = Wording::B,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = glue::min_data_of_period<core::min_data>,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
    .doc_by_assets =
        "Calculate MD for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs for MD calculation\n"
        "- options: Vector of options for MD calculation\n"
        "- optional_outputs: Optional list of booleans for additional outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of MD results for each asset\n"
        "  - states: Vector of MdState objects for continuing calculations\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.",
});

int register_md_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::md
