// Python submodule `mfi`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds a four-series, one-period oscillator to Python. The macros supply the batch forms and
// Core, glue::oscillator joins Core with the metadata row, the minimum-data rule and three
// docstrings, and registration passes the finished descriptor to register_module. The minimum is
// worked out in two parts, the period's count as it stands and then one more, so a period of 14
// answers 15.
ORVIK_BATCH_FORMS(mfi)

namespace orvik::python::indicators::mfi {

using namespace binding;

// Four input series, in the order high, low, close, volume, and one option, the period; the
// docstrings below list the same order. Core comes from this line, so it has to stand before
// kDescriptor.
ORVIK_PY_CORE(mfi, 4, 1);

// No option value is checked in Python: the core refuses a period below 1 or
// NaN. min_data answers the period's count plus one, exactly, past the
// largest count too.
const Descriptor kDescriptor = glue::oscillator<metadata::mfi, Core>({
    .label = "MFI",
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 1,
    .doc_indicator = docs::calculate({
        .title = "MFI (Money Flow Index)",
        .about =
            "The Money Flow Index (MFI) is a momentum indicator that uses price and volume\n"
            "to identify overbought or oversold conditions in a security.",
        .inputs = "List of numpy arrays [high, low, close, volume]",
        .options = "List containing [period]",
        .optional_outputs = "Optional list of booleans for additional outputs [typprice]",
        .returns = "Tuple of (outputs, state) where outputs is [mfi] + selected optional outputs",
    }),
    .doc_by_assets = docs::by_assets(metadata::mfi, {
        .title = "MFI (Money Flow Index)",
        .about =
            "The Money Flow Index is a momentum indicator that uses both price and volume\n"
            "to identify overbought or oversold conditions.",
        .options = "Vector containing [period] for the MFI calculation",
        .optional_outputs = "Optional list of booleans for additional outputs [typprice]",
        .outputs = "Vector of MFI results for each asset ([mfi] + selected optional outputs)",
        .layout = docs::Layout::None,
        .note = docs::Note::LanesOnly,
    }),
    .doc_batch = docs::batch(metadata::mfi, "(for MFI: [mfi] or [mfi, typprice] if optional outputs enabled)"),
});

// The int from register_module goes back unchanged, so a failure there reaches the caller.
int register_mfi_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::mfi
