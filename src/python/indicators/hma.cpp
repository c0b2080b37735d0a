// Python submodule `hma`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/by_asset/hma.hpp"
#include "indicators/simd_indicators/by_option/hma.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::hma {

namespace core = ::orvik::indicators::hma;
using namespace binding;

ORVIK_PY_CORE(hma, 1, 1);

const Descriptor kDescriptor = from_table(metadata::hma, {
    .wording = Wording::B,
    .label = "HMA",
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = glue::min_data_of_period<core::min_data>,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
    .doc_by_assets =
        "Calculate HMA for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs for HMA calculation\n"
        "- options: Vector of options for HMA calculation\n"
        "- optional_outputs: Optional list of booleans for additional outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: HMA results for each asset\n"
        "  - states: HmaState objects for continuing calculations\n"
        "\n"
        "Note: Only 2, 4, 8 or 16 assets are supported. For other numbers of assets,\n"
        "use the regular indicator function for each asset individually.",
});

int register_hma_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::hma
