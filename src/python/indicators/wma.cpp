// Python submodule `wma`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wma.hpp"
#include "metadata.hpp"

// Binds the wma core, with one input series and one period, to Python along with both batch forms.
// Its descriptor goes through the labelled helper, which takes the error wording, an option check,
// the minimum-length rule and separate docstrings for the single, by-assets and continuing calls.
ORVIK_BATCH_FORMS(wma)

namespace orvik::python::indicators::wma {

namespace core = ::orvik::indicators::wma;
using namespace binding;

ORVIK_PY_CORE(wma, 1, 1);

// The count message is written twice, once for the indicator call and once for min_data, so edit
// both to keep the wording equal. Unlike its neighbours that leave the period's value to the core,
// this descriptor also names a check, period_below_one. The minimum length is core::min_data
// applied to the period, with no min_data_plus on top. In the by-assets example Python indexes
// from 0 while assets are numbered from 1, so outputs[0] belongs to asset 1.
const Descriptor kDescriptor = glue::labelled<metadata::wma, Core>({
    .label = "WMA",
    .option_count_message = "WMA requires exactly 1 option (period)",
    .check_options = period_below_one,
    .min_data_count_message = "WMA requires exactly 1 option (period)",
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::returning(metadata::wma, {
        .entry = docs::Entry::Signature,
        .inputs = "Array of input arrays (for WMA: just one array of real values)",
        .options = "Array of options (for WMA: just the period)",
        .optional_outputs = "Optional array of booleans for selecting outputs",
        .outputs = "List of arrays (WMA has 1 output array)",
        .example =
            "    >>> real = np.array([1, 2, 3, 4, 5], dtype=np.float64)\n"
            "    >>> inputs = [real]\n"
            "    >>> options = [3.0]\n"
            "    >>> outputs, state = indicator(inputs, options, None)\n"
            "    >>> print(outputs[0])\n",
    }),
    .doc_by_assets = docs::by_assets(metadata::wma, {
        .title = "Weighted Moving Average",
        .about = "Weighted Moving Average",
        .options = "Vector with 1 option [period]",
        .optional_outputs = "Optional list of booleans for selecting outputs",
        .outputs = "WMA results for each asset",
        .states = docs::States::Objects,
        .example =
            "inputs = [[real1], [real2], [real3], [real4]]\n"
            "options = [10.0]\n"
            "outputs, states = ov.indicators.wma.simd_by_assets(inputs, options, None)\n"
            "# outputs[i] and states[i] belong to asset i + 1\n",
        .note = docs::Note::Short,
    }),
    .method_docs = true,
    .doc_batch = docs::batch(metadata::wma, "(for WMA: just one array)", "(for WMA: just one array of real values)"),
});

int register_wma_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::wma
