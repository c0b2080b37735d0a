// Python submodule `vhf`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vhf.hpp"
#include "metadata.hpp"

// The paths the batch forms take (beside the engine's frames, which
// by_asset/vhf.cpp and by_option/vhf.cpp define too).
ORVIK_BATCH_FORMS_AS(vhf, indicator_by_assets_one_series, indicator_by_options_rows_or_one_series)

namespace orvik::python::indicators::vhf {

using namespace binding;

// Supplies the calls that the descriptor below is built around. The two batch names repeat those
// given to ORVIK_BATCH_FORMS_AS above, so change both places together or the submodule will name a
// form that was not set up for it.
struct Core {
  // The numbers are the count of input arrays and of options: one real series and one period.
  ORVIK_PY_CORE_BODY(vhf, 1, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(vhf, indicator_by_assets_one_series)
  ORVIK_PY_CORE_BY_OPTIONS_AS(vhf, indicator_by_options_rows_or_one_series)
};

// The minimum length is split in two because the sum may not fit in 64 bits: the lambda returns
// the period's count and min_data_plus adds the rest. Period 14 gives 14 + 1 = 15. The lambda
// indexes o[0] without a check, so min_data_reads must stay at least 1.
const Descriptor kDescriptor = glue::descriptor<metadata::vhf, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    // p + 1 exactly: a period counted at the largest count answers 2^64.
    .min_data = [](std::span<const double> o) { return common::to_count(o[0]); },
    .min_data_plus = 1,
    .doc_by_assets = docs::by_assets(metadata::vhf, {
        .title = "Vertical Horizontal Filter",
        .about = "Vertical Horizontal Filter",
        .options = "Vector with 1 option [period]",
        .optional_outputs = "Optional list of booleans for selecting outputs",
        .outputs = "Vector of VHF results for each asset",
        .layout = docs::Layout::Named,
        .example =
            "# real1 ... real4: each asset's series, a float64 array\n"
            "inputs = [[real1], [real2], [real3], [real4]]\n"
            "options = [14.0]  # period=14\n"
            "\n"
            "# Calculate VHF for all assets using SIMD\n"
            "outputs, states = ov.indicators.vhf.simd_by_assets(inputs, options, None)\n"
            "\n",
        .results_of = "VHF",
    }),
});

int register_vhf_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::vhf
