// Python submodule `volatility`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/volatility.hpp"
#include "metadata.hpp"

// Binds the volatility core, with one input series and one period, to Python along with both batch
// forms. The descriptor joins the core's calls, the minimum-length rule and the docstring, and
// registration passes it to the parent module.
ORVIK_BATCH_FORMS(volatility)

namespace orvik::python::indicators::volatility {

namespace core = ::orvik::indicators::volatility;
using namespace binding;

ORVIK_PY_CORE(volatility, 1, 1);

// std::identity leaves the period's count unchanged, so min_data_plus supplies the whole offset:
// period 30 gives 30 + 2 = 32. Keeping the 2 outside the callback is what lets the answer pass the
// 64-bit limit; adding it inside would wrap for the largest counts.
const Descriptor kDescriptor = glue::descriptor<metadata::volatility, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    // p + 2 exactly: a period counted at the largest count answers 2^64 + 1.
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 2,
    .doc_by_assets = docs::by_assets(metadata::volatility, {
        .title = "Annualized Historical Volatility",
        .about = "Annualized Historical Volatility",
        .options = "Vector with 1 option [period]",
        .optional_outputs = "Optional list of booleans for selecting outputs",
        .outputs = "Vector of VOLATILITY results for each asset",
        .layout = docs::Layout::Named,
        .example =
            "inputs = [[real1], [real2], [real3], [real4]]\n"
            "options = [30.0]  # period=30\n"
            "\n"
            "# Calculate VOLATILITY for all assets using SIMD\n"
            "outputs, states = ov.indicators.volatility.simd_by_assets(inputs, options, None)\n"
            "\n",
        .results_of = "VOLATILITY",
    }),
});

int register_volatility_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::volatility
