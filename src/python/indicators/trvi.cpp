// Python submodule `trvi`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trvi.hpp"
#include "metadata.hpp"

// Binds the True Range Volatility Indicator to Python with its help texts written out as literals
// instead of built by the docs helpers. The minimum length runs through the local min_data, which
// wraps the period for core::min_length. A calculation the core refuses comes back as a value
// error, its message set into the calc_error pattern. Because the literals repeat the input order
// and the optional flags [tr, ema] in several places, a change to either must be made in each of
// them.
ORVIK_BATCH_FORMS(trvi)

namespace orvik::python::indicators::trvi {

namespace core = ::orvik::indicators::trvi;
using namespace binding;

// Three input arrays, in the order high, low, close, and one option, the period. The min_data
// function below reads options[0] without looking at the size, so the option count must be settled
// before it is called. Doubling comes before truncation, which matters for fractions: a period of
// 2.5 gives 5, where truncating first would give 4. Saturation keeps a huge period at the largest
// count instead of wrapping to a small one.
ORVIK_PY_CORE(trvi, 3, 1);

// The core's own minimum: the doubled period, truncated with saturation.
std::uint64_t min_data(std::span<const double> options) { return core::min_length({options[0]}); }

// No option check in Python: a period below 1 comes back from the core as
// "Calculation error: Invalid options provided".
const Descriptor kDescriptor = glue::descriptor<metadata::trvi, Core>({
    .wording = Wording::A,
    .label = "TRVI",
    .calc_error = "Calculation error: {}",
    .calc_error_kind = ErrorKind::Value,
    .min_data_form = MinDataForm::Counted,
    .min_data = min_data,
    .doc_indicator =
        "Calculate TRVI (True Range Volatility Indicator)\n"
        "\n"
        "The True Range Volatility Indicator (TRVI) measures market volatility using\n"
        "an EMA of the True Range normalized by a smoothing period.\n"
        "\n"
        "Parameters:\n"
        "- inputs: List of numpy arrays [high, low, close]\n"
        "- options: List containing [period]\n"
        "- optional_outputs: Optional list of booleans for additional outputs [tr, ema]\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, state) where outputs is [trvi] + optional [tr, ema]",
    .doc_info = "Get TRVI indicator information",
    .doc_min_data = "Get minimum data length required for TRVI calculation",
    .doc_by_assets =
        "Calculate TRVI (True Range Volatility Indicator) for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [high, low, close] arrays\n"
        "- options: Vector containing [period] for the TRVI calculation\n"
        "- optional_outputs: Optional list of booleans for additional outputs [tr, ema]\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of TRVI results for each asset ([trvi] + optional [tr, ema])\n"
        "  - states: Vector of TrviState objects for continuing calculations\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).",
    .class_doc = "TRVI State wrapper for Python",
    .get_info_text = "TRVI State - internal state for True Range Volatility Indicator",
    .method_docs = true,
    .doc_batch =
        "Continue calculation with new data\n"
        "\n"
        "Args:\n"
        "    inputs: Array of input arrays [high, low, close]\n"
        "    optional_outputs: Optional list of booleans for additional outputs [tr, ema]\n"
        "\n"
        "Returns:\n"
        "    List of output arrays (for TRVI: [trvi] + optional [tr, ema])",
    .options_counted_first = true,
});

// The texts in the descriptor are string literals, which last for the whole program, so pointers
// to them stay valid after this returns.
int register_trvi_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::trvi
