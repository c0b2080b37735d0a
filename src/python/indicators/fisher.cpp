// Python submodule `fisher`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/fisher.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(fisher)
ORVIK_EXTREME_ROWS_FORMS(fisher)

namespace orvik::python::indicators::fisher {

namespace core = ::orvik::indicators::fisher;
using namespace binding;

// Both batch forms take their extremes as rows, which costs a fraction of
// the lanes' own trackers (extreme_rows_forms.hpp).
struct Core {
  ORVIK_PY_CORE_BODY(fisher, 2, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(fisher, indicator_by_assets_extreme_rows)
  ORVIK_PY_CORE_BY_OPTIONS_AS(fisher, indicator_by_options_extreme_rows)
};

// The period as a count (0.5 and NaN give 0, 10.9 gives 10); values after
// the first are ignored, and an empty list is refused by the count check.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(common::to_count(options[0])); }

const Descriptor kDescriptor = glue::descriptor<metadata::fisher, Core>({
    .wording = Wording::B,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = min_data,
    .doc_by_assets =
        "Calculate FISHER for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs for FISHER calculation\n"
        "- options: Vector of options for FISHER calculation\n"
        "- optional_outputs: Optional list of booleans for additional outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of FISHER results for each asset\n"
        "  - states: Vector of FisherState objects for continuing calculations\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.",
});

int register_fisher_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::fisher
