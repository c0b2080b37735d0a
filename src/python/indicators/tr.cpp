// Python submodule `tr`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tr.hpp"
#include "metadata.hpp"

// Binds the True Range to Python for one series and for several assets. With no options to vary,
// Core has just those two entries, and kDescriptor gives a fixed minimum length in place of one
// worked out from a period.
ORVIK_ASSETS_FORM(tr)

namespace orvik::python::indicators::tr {

using namespace binding;

// No options, so no multi-option form.
struct Core {
  // Three input arrays, high, low and close, and no options.
  ORVIK_PY_CORE_BODY(tr, 3, 0)
  ORVIK_PY_CORE_BY_ASSETS(tr)
};

// The minimum is 2 because the range looks back to the previous close, which a single bar lacks.
// The lambda states its return type, since a bare 2 would make it int. With high 10, low 9 and
// previous close 12 the three terms are 1, 2 and 3, so the range is 3.
const Descriptor kDescriptor = glue::descriptor<metadata::tr, Core>({
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) -> std::uint64_t { return 2; },
    .doc_by_assets = docs::by_assets(metadata::tr, {
        .title = "True Range",
        .about =
            "The True Range measures volatility by taking the maximum of:\n"
            "- Current High - Current Low\n"
            "- Absolute value of Current High - Previous Close\n"
            "- Absolute value of Current Low - Previous Close",
        .options = "Empty vector (TR requires no options)",
        .optional_outputs = "Optional list of booleans for additional outputs",
        .outputs = "Vector of TR results for each asset",
        .layout = docs::Layout::Suffixed,
        .example =
            "close = [100.0 + np.cumsum(np.random.default_rng(i).normal(0.0, 1.0, 10)) for i in range(4)]\n"
            "inputs = [[c + 0.5, c - 0.5, c] for c in close]  # four assets of ten bars\n"
            "outputs, states = ov.indicators.tr.simd_by_assets(inputs, [], None)\n"
            "# outputs[i] and states[i] belong to asset i + 1\n",
    }),
});

int register_tr_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::tr
